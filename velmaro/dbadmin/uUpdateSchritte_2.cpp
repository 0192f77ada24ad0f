/*
 * Takes a database through the first steps of the chain: it converts a first-generation database,
 * tidies its master data, and then adds columns, rows and generators version by version. The SQL
 * helpers work on the update transaction and leave the commit to the step. Version_2_00_000_0
 * handles connection, commit and rollback itself, while the later steps pass their work to
 * SchrittRahmen or SkriptSchritt together with the version they write. The steps build on each
 * other: 2.00.006 turns customers' bank details into account rows, which 2.00.007 then copies into
 * the invoices. schritte2Eintragen() hooks the routines into the chain.
 */
#include "velmaro/dbadmin/uUpdateSchritte_2.h"

#include "velmaro/dbadmin/uFormDBConvert.h"
#include "velmaro/dbadmin/uFormUpdateNeuesKennwort.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

namespace dbadmin {

namespace {

const QString ZweiZeilen = QStringLiteral("\r\n\r\n");
// the database server's own administrator and his default password
const char* const AdministratorStandardKennwort = "plovenark";
const char* const StandardLogin = "ADMIN";

QString fehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Used on paths that are already handling an error, so it must not throw in its turn. A
// transaction that is not started is left alone.
void zurueckrollen(UpdateVerarbeitung& f)
{
    try {
        if (f.IB_TransactionUpdate().started())
            f.IB_TransactionUpdate().rollback();
    } catch (...) {
        // the server undoes an unfinished transaction when its attachment ends
    }
}

} // namespace

// ------------------------------------------------------------------------------------
// helpers

void parameterSetzen(fb::Dsql& q, const SqlParameter& p)
{
    // Binding goes by name, so the pairs may stand in any order. The callers set the SQL text
    // before they come here.
    for (const auto& [name, wert] : p)
        q.paramByName(name).setValue(wert);
}

// Commits nothing and catches nothing: an error reaches the step, which then decides about the
// whole transaction.
void SqlAusfuehren(UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p)
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    parameterSetzen(q, p);
    q.execute();
    f.Pumpen();
}

// Keeps "no row" and "null" apart: no row gives an invalid QVariant, a null in the first column
// gives an empty string. Callers use isValid() to ask whether a row exists. "select max(ID)" on an
// empty table still returns one row, whose null becomes 0 through toLongLong().
QVariant SqlWert(UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p)
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    parameterSetzen(q, p);
    q.execute();
    if (!q.hasRow())
        return QVariant();
    fb::Field feld = q.fields(0);
    return feld.isNull() ? QVariant(QString()) : feld.value();
}

// Reads the complete result into memory and closes the cursor, so a caller may change the same
// table while it walks through the rows, as 2.00.006 does with BAS_CUSTOMERS. Unlike in SqlWert, a
// null is an invalid QVariant here.
std::vector<std::vector<std::pair<QString, QVariant>>> SqlZeilen(
    UpdateVerarbeitung& f, const QString& sql, const SqlParameter& p)
{
    std::vector<std::vector<std::pair<QString, QVariant>>> zeilen;
    fb::Cursor q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    parameterSetzen(q, p);
    q.open();
    while (!q.eof()) {
        std::vector<std::pair<QString, QVariant>> z;
        for (int i = 0; i < q.fieldCount(); ++i) {
            fb::Field feld = q.fields(i);
            z.emplace_back(feld.fieldName(), feld.isNull() ? QVariant() : feld.value());
        }
        zeilen.push_back(std::move(z));
        q.next();
    }
    q.close();
    return zeilen;
}

// A column that is null and a name that is not in the row both give an invalid QVariant, so a
// misspelt name looks just like a null.
QVariant spalte(const std::vector<std::pair<QString, QVariant>>& zeile, const QString& name)
{
    for (const auto& [n, w] : zeile)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return QVariant();
}

// A missing option and a null value both come back as an empty string.
QString optionLesen(UpdateVerarbeitung& f, int id)
{
    const QVariant v = SqlWert(f, "select OPTIONVALUE from SYS_OPTIONS where ID = :ID", { { "ID", id } });
    return v.isValid() ? v.toString() : QString();
}

QString einstellungsDatei(UpdateVerarbeitung& f)
{
    // Takes only the file name from the program's own settings file and looks for it in the folder
    // of the update's context. The two parts are joined without a separator, so ordner() has to
    // end with one.
    return f.kontext().ordner() + QFileInfo(programmEinstellungsDatei()).fileName();
}

QString einstellungLesen(UpdateVerarbeitung& f, const QString& schluessel)
{
    return rtl::IniFile::read(einstellungsDatei(f), kSystemKonfiguration, schluessel);
}

QString ortsDatumZeit()
{
    return QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss");
}

// An empty caption is replaced by the application's display name. The icon is cast to ui::Icon
// unchecked, so callers have to pass one of its values.
void schrittMeldung(UpdateVerarbeitung& f, const QString& text, const QString& caption, int icon)
{
    ui::MessageRequest r;
    r.icon = static_cast<ui::Icon>(icon);
    r.caption = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
    r.text = text;
    f.Meldung(r);
}

QString administratorKennwort()
{
    return ReadINIPassword(programmEinstellungsDatei(), QStringLiteral("Database Server"),
        QStringLiteral("AdminPassword"), QString::fromLatin1(AdministratorStandardKennwort));
}

// The first step uses this login to find the employee row that it turns into the administrator.
QString standardBenutzerLogin()
{
    return rtl::IniFile::read(programmEinstellungsDatei(), "Database Server", "DefaultLogin", StandardLogin);
}

// ------------------------------------------------------------------------------------
// 2.00.000.0: conversion of a first-generation database and its master data

namespace {

const QString VerbindungsFehler = QStringLiteral(
    "Es konnte keine Verbindung zur Datenbank hergestellt werden. Überprüfen Sie bitte die Einstellungen der "
    "ausgewählten Datenbank.");

void verbindungsFehlerZeigen(UpdateVerarbeitung& f)
{
    schrittMeldung(f, VerbindungsFehler, QStringLiteral("Fehler beim Öffnen der Datenbank..."), int(ui::Icon::Error));
}

// connects as the server administrator; false after the messages of a failure
bool alsAdministratorVerbinden(UpdateVerarbeitung& f)
{
    fb::Connection& c = f.verbindung();
    // User name and password count only when a connection is made, so an open one has to be closed
    // before they are changed.
    if (c.connected())
        c.disconnect();
    c.setUserName(fb::kAdministrator);
    c.setPassword(administratorKennwort());
    try {
        datenbankVerbinden(c);
        return true;
    } catch (const std::exception& e) {
        // Only fb::Error carries the server's codes. For any other exception the pointer is null,
        // and the code goes straight to the general connection message.
        const auto* fehler = dynamic_cast<const fb::Error*>(&e);
        if (fehler && fehler->hasCode(fb::isc::login)) {
            schrittMeldung(f,
                QStringLiteral("Die Anmeldung an der Datenbank war nicht erfolgreich.") + "\r\n"
                    + "Bitte geben Sie das Kennwort für den Benutzer 'SYSDBA' ein." + "\r\n"
                    + "Wenn nötig, erfragen Sie das Kennwort bei ihrem Administrator.",
                QStringLiteral("Falsche Kennwort..."), int(ui::Icon::Error));
            // Only a rejected login leads to the password dialog; an unreachable server or a
            // missing file would not be cured by another password. If the dialog succeeds, the
            // connection counts as made, otherwise the general message follows.
            if (NeuesPasswortEingeben(c, f.kontext().layout))
                return true;
        }
        verbindungsFehlerZeigen(f);
        return false;
    }
}

// moves the uses of a "(keine Angabe)" term to row 0 (delivery or payment terms)
struct Bedingungen
{
    const char* tabelle;
    // The complete insert for row 0, with the parameters :LABEL and :DATUM. It has no column list,
    // so its values must match the table's columns in number and order at this point of the chain.
    const char* nullZeile;
    // The ID of the SYS_OPTIONS row that may name the old term. It and optionWert are put into the
    // SQL text without quotes, so both have to be plain numbers.
    const char* option;
    const char* optionWert;
    std::vector<std::pair<const char*, const char*>> verwendungen; // table, column
    const char* fehler;
};

// Example: if "(keine Angabe)" has ID 4, row 0 is created when missing, every listed column
// holding 4 is set to 0, the option is changed if it holds '4', and row 4 is deleted. Row 0 has to
// exist before anything points at it, and the old row goes last, when nothing listed refers to it
// any more. An error ends in a message only, and the calling step carries on.
void bedingungenVereinheitlichen(UpdateVerarbeitung& f, const Bedingungen& b)
{
    try {
        const QVariant alt
            = SqlWert(f, QString("select first 1 ID from %1 where LABEL = :LABEL order by ID").arg(b.tabelle),
                { { "LABEL", QStringLiteral("(keine Angabe)") } });
        // No row and a null ID both become -1. An ID of 0 means the term already sits in row 0, so
        // only a positive ID has anything to move.
        const qint64 altId = alt.isValid() && !alt.toString().isEmpty() ? alt.toLongLong() : -1;
        if (!SqlWert(f, QString("select ID from %1 where ID = 0").arg(b.tabelle)).isValid())
            SqlAusfuehren(f, b.nullZeile,
                { { "LABEL", QStringLiteral("(keine Angabe)") }, { "DATUM", QDateTime::currentDateTime() } });
        if (altId > 0) {
            for (const auto& [tabelle, sp] : b.verwendungen)
                SqlAusfuehren(f, QString("update %1 set %2 = 0 where %2=:ALT").arg(tabelle, sp), { { "ALT", altId } });
            // OPTIONVALUE is text, so the old ID is passed as a string here and as a number in the
            // statements around it.
            SqlAusfuehren(f,
                QString("update SYS_OPTIONS set OPTIONVALUE = %1 where (ID=%2) and (OPTIONVALUE=:ALT)")
                    .arg(b.optionWert, b.option),
                { { "ALT", QString::number(altId) } });
            SqlAusfuehren(f, QString("DELETE FROM %1 WHERE ID=:ID").arg(b.tabelle), { { "ID", altId } });
        }
    } catch (const std::exception&) {
        schrittMeldung(f,
            QString::fromUtf8(b.fehler) + ZweiZeilen + "Melden Sie den Fehler Ihrem " + f.kontext().anwendungsnameKurz
                + "-Partner!",
            QStringLiteral("Fehler..."), int(ui::Icon::Error));
    }
}

void textbausteineVerschieben(UpdateVerarbeitung& f)
{
    qint64 zaehler = SqlWert(f, "select max(ID) as MAXID FROM SYS_TEXTMODULES").toLongLong();
    const QVariant art = SqlWert(f, "select KIND FROM SYS_TEXTMODULES WHERE ID=1");
    if (art.isValid() && !art.toString().isEmpty() && art.toInt() == 5) {
        // the dunning texts still occupy the ids 1 to 5: make room for them at 5 to 9
        const qint64 n = zaehler;
        // The order keeps every target ID free. With a highest ID of 12, the rows 6 to 9 first go
        // to 13 to 16; then 5 goes to 9, 4 to 8, and so on down to 1 to 5. Starting with 1 to 5
        // would run into the row that still holds 5. Moves for IDs that do not exist change
        // nothing.
        const std::pair<qint64, qint64> zuege[] = { { 6, n + 1 }, { 7, n + 2 }, { 8, n + 3 }, { 9, n + 4 }, { 5, 9 },
            { 4, 8 }, { 3, 7 }, { 2, 6 }, { 1, 5 } };
        for (const auto& [von, nach] : zuege)
            SqlAusfuehren(
                f, "UPDATE SYS_TEXTMODULES SET ID=:NEXTID where ID=:ID", { { "NEXTID", nach }, { "ID", von } });
        // Together with the increment and the +1 in the insert, the new row gets n + 5, just past
        // the n + 4 of the last move: with n = 12 that is 17.
        zaehler = n + 3;
    }
    ++zaehler;
    SqlAusfuehren(f, "insert into SYS_TEXTMODULES values (:ID, 1000, 1, 6, 1, :LABEL, null, null, -100, :DATUM);",
        { { "ID", zaehler + 1 }, { "LABEL", QStringLiteral("<leer>") }, { "DATUM", QDateTime::currentDateTime() } });
}

} // namespace

bool Version_2_00_000_0(UpdateVerarbeitung& f)
{
    f.StatusMeldung(QStringLiteral("Updates durchführen für Version: 2.00.001"));
    f.Pumpen();
    fb::Connection& c = f.verbindung();

    // the conversion
    if (f.aktuelleVersion() != "1.99.999.9") {
        // The administrator's connection only has to succeed; it is closed again at once, and
        // DBConvert is given the context and not this connection.
        if (!alsAdministratorVerbinden(f))
            return false;
        c.disconnect();
        if (DBConvert(f.kontext()) < 1)
            return false;
        if (c.connected())
            c.disconnect();
        const DatenbankZugang z = f.kontext().zugang();
        // Goes back to the access data of the context, because the administrator's login was
        // needed for the conversion only. The schema cache is emptied, since what it holds
        // describes the tables from before the conversion.
        c.setUserName(z.benutzer);
        c.setPassword(z.kennwort);
        c.flushSchemaCache();
        try {
            datenbankVerbinden(c);
        } catch (const std::exception&) {
            verbindungsFehlerZeigen(f);
            return false;
        }
        f.setAktuelleVersion("1.99.999.9");
    }
    // only a database that the conversion has just made
    if (f.aktuelleVersion() != "1.99.999.9")
        return false;
    // the next reminder dates
    if (f.AktualisiereNEXTREMINDDATE() < 0) {
        schrittMeldung(f, QStringLiteral("Fehler beim Aktualisieren des Nextreminddates!"), QStringLiteral("Fehler..."),
            int(ui::Icon::Error));
        zurueckrollen(f);
        return false;
    }
    // the administrator of the converted database
    try {
        // Without an employee of that login the update touches no row, and the step goes on.
        SqlAusfuehren(f,
            "Update BAS_EMPLOYEES set ADDRESS=:ADR,NAME1=:N1,NAME2=:N2, Usergroup=20, hidden=0 where (login=:LOG)",
            { { "ADR", QStringLiteral("Herr") }, { "N1", QStringLiteral("Mustermann") },
                { "N2", QStringLiteral("Max") }, { "LOG", standardBenutzerLogin() } });
        // A payment without a main payment becomes its own, so the column is filled in every row
        // afterwards.
        SqlAusfuehren(f, "Update MOV_PAYMENTS set MAINPAYMENTID=ID where MAINPAYMENTID is null");
        SqlAusfuehren(f, "update SYS_OPTIONS set OPTIONVALUE = 'Mahnung Kundenkonten Standard.01' where ID = 26");
        // Has to come before the generators are set: it assigns IDs by hand, and
        // SYS_TXT_PRIMARYKEY takes its value from the highest of them.
        textbausteineVerschieben(f);

        bedingungenVereinheitlichen(f,
            { "SUP_DELCONDITIONS",
                "insert into SUP_DELCONDITIONS values (0, 1000, :LABEL, null, null, null, -100, :DATUM);", "6", "1",
                { { "BAS_CUSTOMERS", "DELCONDITIONS" }, { "MOV_ORDERS", "DELCONDITION" },
                    { "MOV_DELIVERIES", "DELCONDITION" } },
                "Fehler beim Aktualisieren der Lieferbedingungen. Update wird dennoch fortgesetzt." });
        bedingungenVereinheitlichen(f,
            { "SUP_PAYCONDITIONS",
                "insert into SUP_PAYCONDITIONS values (0, 1000, :LABEL, 0, null, null, 0, null, null, null, -100, "
                ":DATUM, 0);",
                "7", "0",
                { { "BAS_CUSTOMERS", "PAYCONDITIONS" }, { "MOV_ORDERS", "PAYCONDITION" },
                    { "MOV_INVOICES", "PAYCONDITION" } },
                "Fehler beim Aktualisieren der Zahlungsbedingungen. Update wird dennoch fortgesetzt." });

        // the generators of tables that later steps create are left out
        if (f.AktualisiereGeneratoren(1, true) < 0) {
            schrittMeldung(f, QStringLiteral("Fehler beim Aktualisieren der Generators!"), QStringLiteral("Fehler..."),
                int(ui::Icon::Error));
            zurueckrollen(f);
            return false;
        }
        // Option 17 holds the schema version. Writing it in the same transaction as the data means
        // that the database never shows the new version without its changes.
        SqlAusfuehren(f, "update SYS_OPTIONS set OPTIONVALUE = '2.00.000.0' where ID = 17");
        f.IB_TransactionUpdate().commit();
    } catch (const std::exception& e) {
        zurueckrollen(f);
        schrittMeldung(f, fehlerText(e), QString(), int(ui::Icon::None));
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------
// 2.00.003 to 2.00.013

namespace {

// The insert names no columns, so it fits SYS_OPTIONS only in the form the table has during these
// steps. The ID must not be in use yet.
void optionEinfuegen(UpdateVerarbeitung& f, int id, const QString& name, const QString& wert)
{
    SqlAusfuehren(f,
        "INSERT INTO SYS_OPTIONS VALUES(:ID, 1000, :OPTIONNAME, :OPTIONVALUE, 100, :GROUPNAME, 1, -100, "
        ":EDITDATE)",
        { { "ID", id }, { "OPTIONNAME", name }, { "OPTIONVALUE", wert },
            { "GROUPNAME", QStringLiteral("Systemeinstellungen") }, { "EDITDATE", QDateTime::currentDateTime() } });
}

// Runs the statements in list order within one step frame; an exception from one of them leaves
// the loop, and the rest are not run.
bool einzelStatements(UpdateVerarbeitung& f, const QString& version, const QStringList& statements)
{
    return f.SchrittRahmen(version, [&] {
        for (const QString& s : statements)
            f.EinzelStatement(s);
    });
}

} // namespace

bool Version_2_00_003(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("2.00.003", [&] {
        // The options 50 to 53 last only until 2.00.007, which deletes them and gives 50 a new
        // meaning.
        optionEinfuegen(f, 50, QStringLiteral("gesperrte Angebotsnummer"), QString());
        optionEinfuegen(f, 51, QStringLiteral("gesperrte Auftragsnummer"), QString());
        optionEinfuegen(f, 52, QStringLiteral("gesperrte Lieferscheinnummer"), QString());
        optionEinfuegen(f, 53, QStringLiteral("gesperrte Rechnungsnummer"), QString());
    });
}

bool Version_2_00_004(UpdateVerarbeitung& f)
{
    static const char* const tabellen[] = { "BAS_CUSTOMERS", "BAS_ARTICLES", "MOV_ORDERS", "MOV_DELIVERIES",
        "MOV_INVOICES", "MOV_PAYMENTS", "MOV_LETTERS" };
    // Step 2.00.006 reads DEBITONCE and DEBITDATE from the customers and moves them to the account
    // rows. With ARCHIV and LOCKED for seven tables the list comes to 2 + 7 + 7 = 16 statements.
    QStringList s
        = { "ALTER TABLE BAS_CUSTOMERS ADD DEBITONCE D_BOOLEAN;", "ALTER TABLE BAS_CUSTOMERS ADD DEBITDATE date;" };
    for (const char* t : tabellen)
        s << QString("ALTER TABLE %1 ADD ARCHIV D_BOOLEAN;").arg(t);
    for (const char* t : tabellen)
        s << QString("ALTER TABLE %1 ADD LOCKED D_BOOLEAN;").arg(t);
    return einzelStatements(f, "2.00.004", s);
}

bool Version_2_00_005(UpdateVerarbeitung& f)
{
    return f.SkriptSchritt("2.00.005", "step_2_00_005.sql");
}

// Makes one account row per customer with bank details, links the customer to it and copies the
// details into his invoices of PAYSTATE 10. BAS_CUSTOMERS_BANKACCOUNTS and its generator have to
// exist by then.
bool Version_2_00_006(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("2.00.006", [&] {
        const auto kunden = SqlZeilen(f,
            "Select ID, LOCATION, NAME1, CUSTACCNO, BANKACCOUNT, BANKNAME, BANKCODE, DEBITONCE, DEBITDATE from "
            "BAS_CUSTOMERS WHERE ((CUSTACCNO is not null) or (BANKNAME is not null) or (BANKCODE is not null) and "
            "(ID>0))");
        for (const auto& k : kunden) {
            const QString bankCode = spalte(k, "BANKCODE").toString();
            const QString konto = spalte(k, "CUSTACCNO").toString();
            QString ohneLeer = bankCode;
            ohneLeer.remove(' ');
            // Blanks are ignored for the test only: "100 200 30" counts as eight characters and,
            // with an account number, gives 2, while the stored BANKCODE keeps its blanks. Step
            // 2.00.007 considers only accounts with an OPERATIONKIND above 1.
            const int art = (ohneLeer.size() == 8 && !konto.isEmpty()) ? 2 : 1;
            // The ID is drawn before the insert because it is needed twice, as the key of the
            // account and as the customer's BANKACCOUNT. Firebird does not take generator values
            // back on a rollback, so a failed run leaves a gap.
            const qint64 id = f.verbindung().genId("BAS_CUSTACC_PRIMARY");
            // A null date has to stay null, so it is passed on as an invalid QVariant and not
            // converted to a date.
            const QVariant debitDatum
                = spalte(k, "DEBITDATE").isValid() ? QVariant(spalte(k, "DEBITDATE").toDate()) : QVariant();
            SqlAusfuehren(f,
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, "
                "CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE, DEBITONCE, DEBITDATE, EDITUSER, EDITDATE) values (:ID, "
                ":LOCATION, 1, :OPERATIONKIND, 1, :CUSTID, :LABEL, :CUSTNAME, :CUSTACCNO, :BANKNAME, :BANKCODE, "
                ":DEBITONCE, :DEBITDATE, -100, :EDITDATE)",
                { { "ID", id }, { "LOCATION", spalte(k, "LOCATION") }, { "OPERATIONKIND", art },
                    { "CUSTID", spalte(k, "ID") }, { "LABEL", QStringLiteral("Bankverbindung 1") },
                    { "CUSTNAME", spalte(k, "NAME1").toString().left(27) }, { "CUSTACCNO", spalte(k, "CUSTACCNO") },
                    { "BANKNAME", spalte(k, "BANKNAME") }, { "BANKCODE", spalte(k, "BANKCODE") },
                    { "DEBITONCE", spalte(k, "DEBITONCE") }, { "DEBITDATE", debitDatum },
                    { "EDITDATE", QDateTime::currentDateTime() } });
            SqlAusfuehren(f, "update BAS_CUSTOMERS set BANKACCOUNT = :KONTO where ID = :ID",
                { { "KONTO", id }, { "ID", spalte(k, "ID") } });
            SqlAusfuehren(f,
                "UPDATE MOV_INVOICES SET CUSTACCNAME=:CUSTACCNAME, CUSTACCNO=:CUSTACCNO, BANKNAME=:BANKNAME, "
                "BANKCODE=:BANKCODE WHERE (CUSTID=:CUSTID) AND (PAYSTATE=10)",
                { { "CUSTACCNAME", spalte(k, "NAME1").toString().left(27) }, { "CUSTACCNO", spalte(k, "CUSTACCNO") },
                    { "BANKNAME", spalte(k, "BANKNAME") }, { "BANKCODE", spalte(k, "BANKCODE") },
                    { "CUSTID", spalte(k, "ID") } });
        }
    });
}

bool Version_2_00_007(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("2.00.007", [&] {
        // The defaults for the options 10 to 13, used when these do not all hold whole numbers.
        int tage[4] = { 14, 21, 28, 35 };
        int gelesen[4];
        bool alleZahlen = true;
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            gelesen[i] = optionLesen(f, 10 + i).trimmed().toInt(&ok);
            alleZahlen = alleZahlen && ok;
        }
        // All four or none: if the options read 10, 20, "x" and 40, the defaults 14, 21, 28 and 35
        // are used, so values from the two sources are never mixed in one sequence.
        if (alleZahlen)
            std::copy(gelesen, gelesen + 4, tage);

        // Sets KIND 1 for all terms, and the next statement changes the paid ones to 2, so the two
        // cannot be swapped. ID>0 leaves out row 0, the "(keine Angabe)" term.
        SqlAusfuehren(
            f, "UPDATE SUP_PAYCONDITIONS SET KIND=1, BANKINGDAYS=7, REPEATS=2, REPEATDAYS=7, BANKCHARGE=5 WHERE ID>0");
        SqlAusfuehren(f, "UPDATE SUP_PAYCONDITIONS SET KIND=2 WHERE (ID>0) AND (PAYED=1)");
        SqlAusfuehren(f, "UPDATE SUP_PAYCONDITIONS SET CASHBOOKLABEL=LABEL WHERE (ID>0) AND (CASHBOOK=1)");
        SqlAusfuehren(f, "UPDATE SUP_PAYCONDITIONS SET BANKINGDESC1=:VW1, BANKINGDESC2=:VW2 WHERE (ID>0)",
            { { "VW1", QStringLiteral("Re.Nr. <RENR>") }, { "VW2", QStringLiteral("vom <REDAT>") } });
        SqlAusfuehren(f,
            "UPDATE SUP_PAYCONDITIONS SET REMINDDAYS1=:MT1, REMINDDAYS2=:MT2, REMINDDAYS3=:MT3, REMINDDAYS4=:MT4,"
            " REMINDTEXTID1=5, REMINDTEXTID2=6, REMINDTEXTID3=7, REMINDTEXTID4=8, NOREMINDACTIONS=0 WHERE (ID>0)",
            { { "MT1", tage[0] }, { "MT2", tage[1] }, { "MT3", tage[2] }, { "MT4", tage[3] } });
        // Builds a subselect that fetches one column of the customer's account. It may find one
        // row at most, or Firebird reports an error and the step fails; 2.00.006 creates a single
        // account per customer. If there is no such account, the invoice's field becomes null.
        auto konto = [](const char* sp) {
            return QString(
                "(SELECT %1 FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (BAS_CUSTOMERS_BANKACCOUNTS.CUSTID=MOV_INVOICES."
                "CUSTID) AND (BAS_CUSTOMERS_BANKACCOUNTS.STATE=1) AND (BAS_CUSTOMERS_BANKACCOUNTS.OPERATIONKIND>1))")
                .arg(sp);
        };
        SqlAusfuehren(f,
            "UPDATE MOV_INVOICES SET BANKINGDESC1=:VW1, BANKINGDESC2=:VW2, CUSTACCNAME=" + konto("CUSTNAME")
                + ", CUSTACCNO=" + konto("CUSTACCNO") + ", BANKNAME=" + konto("BANKNAME")
                + ", BANKCODE=" + konto("BANKCODE") + " WHERE (PAYSTATE<>30)",
            { { "VW1", QStringLiteral("Re.Nr. <RENR>") }, { "VW2", QStringLiteral("vom <REDAT>") } });
        SqlAusfuehren(f,
            "UPDATE MOV_INVOICES SET ATTEMPTSFAIL=2"
            " WHERE ((REMINDDATE1 is not null) or (REMINDDATE2 is not null) or (REMINDDATE3 is not null) or "
            "(REMINDDATE4 is not null)) and (PAYSTATE<>30)");
        SqlAusfuehren(f, "UPDATE MOV_INVOICES SET LOCKED=10");
        SqlAusfuehren(f, "update SYS_TEXTMODULES set DEFAULTTXT=1,TEXT_HEADER=LABEL where (ID>=5) and (ID<=8)");
        // Has to come before the insert below, which uses ID 50 again.
        SqlAusfuehren(f, "DELETE FROM SYS_OPTIONS where (ID>=50) and (ID<=53)");
        optionEinfuegen(f, 50, QStringLiteral("Standard-Bankverbindung"), QString());
    });
}

bool Version_2_00_008(UpdateVerarbeitung& f)
{
    // The column has to exist before it can be moved, and Firebird counts positions from 1, so
    // JOBID becomes the second column. The new generator is the one AktualisiereGeneratoren later
    // sets from this column.
    return einzelStatements(f, "2.00.008",
        { "alter table MOV_BANKINGRECORDS add JOBID integer not null;",
            "alter table MOV_BANKINGRECORDS alter JOBID POSITION 2;", "create generator MOV_BANKREC_JOBID;" });
}

bool Version_2_00_009(UpdateVerarbeitung& f)
{
    // DEBITKIND starts as null in the existing rows. It is filled by 2.00.010, a step of its own,
    // as Firebird makes a new column available to data statements only after the commit.
    return einzelStatements(f, "2.00.009",
        { "alter table BAS_CUSTOMERS_BANKACCOUNTS add DEBITKIND D_BOOLEAN;",
            "alter table BAS_CUSTOMERS_BANKACCOUNTS alter DEBITKIND Position 12;" });
}

bool Version_2_00_010(UpdateVerarbeitung& f)
{
    return einzelStatements(f, "2.00.010", { "Update BAS_CUSTOMERS_BANKACCOUNTS Set DEBITKIND=0;" });
}

bool Version_2_00_011(UpdateVerarbeitung& f)
{
    // The negative key keeps the "(alle)" rows out of the range the generators count in. 'now' is
    // a Firebird literal that becomes the current time when it is stored.
    return einzelStatements(f, "2.00.011",
        { "insert into SUP_ORDERCATEGORIES values (-100, 1000, '(alle)', -102, 'now');",
            "insert into SUP_CUSTCATEGORIES values (-100, 1000, '(alle)', -102, 'now');",
            "insert into SUP_ARTCATEGORIES values (-100, 1000, '(alle)', -102, 'now');" });
}

bool Version_2_00_012(UpdateVerarbeitung& f)
{
    // A new generator starts at 0. DTAUS_JOB_NR belongs to neither generator group, so
    // AktualisiereGeneratoren does not touch it.
    return einzelStatements(f, "2.00.012",
        { "insert into SUP_COUNTRIES values (-100, 1000, '-ALL-', '(alle)', null, -100, 'now')",
            "CREATE GENERATOR DTAUS_JOB_NR " });
}

bool Version_2_00_013(UpdateVerarbeitung& f)
{
    // The contents of STDDRAWING are lost with the column and are not carried over. The six new
    // columns start out null.
    return einzelStatements(f, "2.00.013",
        { "alter table BAS_ARTICLES drop STDDRAWING;", "alter table BAS_ARTICLES add DRAWING1PRINT smallint;",
            "alter table BAS_ARTICLES add DRAWING2PRINT smallint;",
            "alter table BAS_ARTICLES add DRAWING3PRINT smallint;",
            "alter table BAS_ARTICLES add DRAWING4PRINT smallint;",
            "alter table BAS_ARTICLES add DRAWING5PRINT smallint;",
            "alter table BAS_ARTICLES add CUSTOMDRAWINGPRINT smallint;" });
}

void schritte2Eintragen(UpdateKette& k)
{
    k.setze({ { "2.00.000.0", Version_2_00_000_0 }, { "2.00.003", Version_2_00_003 }, { "2.00.004", Version_2_00_004 },
        { "2.00.005", Version_2_00_005 }, { "2.00.006", Version_2_00_006 }, { "2.00.007", Version_2_00_007 },
        { "2.00.008", Version_2_00_008 }, { "2.00.009", Version_2_00_009 }, { "2.00.010", Version_2_00_010 },
        { "2.00.011", Version_2_00_011 }, { "2.00.012", Version_2_00_012 }, { "2.00.013", Version_2_00_013 } });
}

} // namespace dbadmin
