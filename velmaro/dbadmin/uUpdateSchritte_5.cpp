/*
 * Carries out the schema and data changes of versions 5.00.000 to 6.00.000, mostly one routine per
 * version, which reports success as a bool. Nearly all work sits in a body handed to
 * SchrittRahmen; the small helpers send its SQL over the one update transaction of the
 * UpdateVerarbeitung, so later statements see what earlier ones changed. The steps build on each
 * other and need ascending order: the cash book is numbered in 5.00.000, gets booking times in
 * 5.00.013, moves into the payments in 5.00.027, and 5.00.029 derives bank-statement lines from
 * payments. Scripts can commit in the middle of a step, which is why 5.00.013 and 5.00.027 first
 * ask whether their unrepeatable part is already stored.
 */
#include "velmaro/dbadmin/uUpdateSchritte_5.h"

#include "velmaro/dbadmin/uUpdateKontenplan.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>

namespace dbadmin {

// Decides whether letters are converted: 5.00.042 and 6.00.000 do so only for the value 2, so with
// this default of 1 both leave the letter texts alone.
std::function<int()> ProgrammEdition = [] { return 1; };
// The default changes nothing and reports 1. briefeUmstellen ignores the result, so a replacement
// has to throw if a failure is meant to stop the step.
std::function<int(const QString&)> ReportVorlagenBriefMemoDurchRTFErsetzen = [](const QString&) { return 1; };
// Empty until another part of the program sets it. briefeUmstellen counts an empty function as a
// failure, so it must be set before the chain runs with edition 2. A result above 0 means success.
std::function<int(UpdateVerarbeitung&)> BriefTexteDurchRTFErsetzen;

namespace {

using Parameter = std::vector<std::pair<QString, QVariant>>;
using Zeile = QVariantMap;

// Runs one statement on the update transaction and does not commit; the change lasts only once
// something else commits that transaction. Parameters are bound by name, so their order in the
// list does not matter.
void ausfuehren(UpdateVerarbeitung& f, const QString& sql, const Parameter& p = {})
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    for (const auto& [name, wert] : p)
        q.paramByName(name).setValue(wert);
    q.execute();
    f.Pumpen();
}

// Returns the first column of the first row, and an invalid QVariant when there is no row. With
// leer() a missing row and a NULL therefore look the same, which is why the existence checks
// select the ID. It reads on the update transaction and so sees changes the step has not committed
// yet.
QVariant wert(UpdateVerarbeitung& f, const QString& sql, const Parameter& p = {})
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    for (const auto& [name, w] : p)
        q.paramByName(name).setValue(w);
    q.execute();
    return q.hasRow() ? q.fields(0).value() : QVariant();
}

// Reads the whole result into memory and closes the cursor before returning, so callers can change
// the same table while they loop over the rows. Values are found by column name; calculated
// columns need an alias, and two columns of the same name would leave only the later one.
std::vector<Zeile> zeilen(UpdateVerarbeitung& f, const QString& sql, const Parameter& p = {})
{
    fb::Cursor c(f.verbindung(), &f.IB_TransactionUpdate());
    c.setSql(sql);
    for (const auto& [name, w] : p)
        c.paramByName(name).setValue(w);
    std::vector<Zeile> ergebnis;
    for (c.open(); !c.eof(); c.next()) {
        Zeile z;
        for (int i = 0; i < c.fieldCount(); ++i)
            z.insert(c.fields(i).fieldName(), c.fields(i).value());
        ergebnis.push_back(std::move(z));
    }
    c.close();
    return ergebnis;
}

// True for a missing row as well as for a NULL. A stored 0 is not empty, so callers that must
// exclude 0 test for it themselves.
bool leer(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

void balken(UpdateVerarbeitung& f, int maximum, int position, const QString& caption = {})
{
    f.FortschrittSetzen(
        maximum, position, caption.isEmpty() ? FortschrittText::Keiner : FortschrittText::Caption, caption);
}

void position(UpdateVerarbeitung& f, int pos)
{
    f.FortschrittPosition(pos);
}

// Takes only the file name of the program's settings file and looks for it in the folder of the
// current context. The two are joined without a separator, so ordner() has to end with one.
QString einstellungsDateiName(UpdateVerarbeitung& f)
{
    return f.kontext().ordner() + QFileInfo(programmEinstellungsDatei()).fileName();
}

// a version-only link with its progress bar
bool nurVersion(UpdateVerarbeitung& f, const QString& version)
{
    balken(f, 300, 150);
    // The empty body leaves only what SchrittRahmen does by itself for the version.
    return f.SchrittRahmen(version, [] {});
}

// writes an option on the update transaction; a missing row is appended
void optionSchreiben(UpdateVerarbeitung& f, int id, const QString& text)
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = :V where ID = :ID"));
    q.paramByName("V").setValue(text);
    q.paramByName("ID").setValue(id);
    q.execute();
    // No row touched means the option does not exist yet, so it is appended with an empty
    // OPTIONNAME. An existing row keeps its name, group and edit stamp, since the update sets
    // OPTIONVALUE alone.
    if (q.rowsAffected() == 0)
        ausfuehren(f,
            "insert into SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, "
            "EDITUSER, EDITDATE) values (:ID, 1000, '', :V, 100, 'Systemeinstellungen', 1, -100, 'now')",
            { { "ID", id }, { "V", text } });
}

// A missing option and a NULL value both come back as empty text, so callers cannot tell them
// apart.
QString optionText(UpdateVerarbeitung& f, int id)
{
    const QVariant v = wert(f, "select OPTIONVALUE from SYS_OPTIONS where ID = :ID", { { "ID", id } });
    return leer(v) ? QString() : v.toString();
}

// the letter templates and stored letter texts become rich text (the maker's own edition)
bool briefeUmstellen(UpdateVerarbeitung& f)
{
    // Returns false after it has already rolled back and told the user, so callers only need to
    // stop and must not show a second message.
    f.Pumpen();
    ReportVorlagenBriefMemoDurchRTFErsetzen(QStringLiteral("M_TEXT2"));
    balken(f, 300, 200, QStringLiteral("Brief-Textvorlagen werden angepasst..."));
    f.Pumpen();
    const int r = BriefTexteDurchRTFErsetzen ? BriefTexteDurchRTFErsetzen(f) : -1;
    // The rollback takes back everything still uncommitted on the update transaction, not only the
    // letter texts. It comes before the message, and an error in it is swallowed so that the
    // message still appears.
    if (r <= 0) {
        try {
            if (f.IB_TransactionUpdate().started())
                f.IB_TransactionUpdate().rollback();
        } catch (...) {
            // the server undoes an unfinished transaction when its attachment ends
        }
        ui::MessageRequest m;
        m.text = QStringLiteral("Fehler beim umformatieren von Brieftexten bzw. Textvorlagen!");
        f.Meldung(m);
        return false;
    }
    return true;
}

// Address block with one place, %1, for the line with postcode and town; arg() fills it, so no
// other %1 may appear in the text. Each optional part brings its own following space: with a
// company name set, "Herr", "Dr.", "Max" and "Meier" give "Herr Dr. Max Meier", and without a
// title "Herr Max Meier". When <FIRMENNAME> is empty, a line break follows the salutation instead.
const QString AdressvorlageA = QStringLiteral(
    "<FIRMENANREDE><!if <FIRMENANREDE>=\"\" then \"\" else \" \" !><FIRMENNAME>\r\n"
    "<NAMENSZUSATZ>\r\n"
    "<AP_ANREDE><!if <FIRMENNAME>=\"\" then \"\r\n\" else \"\" !><!if <AP_ANREDE>=\"\" then \"\" else \" \" !>"
    "<AP_TITEL><!if <AP_TITEL>=\"\" then \"\" else \" \" !><AP_VORNAME><!if <AP_VORNAME>=\"\" then \"\" "
    "else \" \" !><AP_NACHNAME>\r\n"
    "<STRASSE>\r\n"
    "%1\r\n"
    "<!if <LAND_MANDANT>=<LAND> then \"\" else <LAND_LANG>!>");
// First form of the town line, used by 5.00.002: the town is <ORTG> whatever the country.
const QString OrtZeileA = QStringLiteral("<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORTG>");
// Second form, written over the first by 5.00.003: <ORT> when the address is in the client's own
// country, <ORTG> for any other.
const QString OrtZeileB
    = QStringLiteral("<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><!if <LAND_MANDANT>=<LAND> then <ORT> else <ORTG>!>");

// Insert for an own bank account (KIND 2) of the customer row -100, which 5.00.014 makes sure
// exists. :LABEL fills both LABEL and CUSTNAME, and :JETZT both DEBITDATE and EDITDATE, so four
// values are enough: ID, LABEL, JETZT and KONTO.
const char* BankkontoSpalten
    = "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, CUSTID, STATE, KIND, OPERATIONKIND, ONLINE, LABEL, "
      "CUSTNAME, "
      "DEBITONCE, DEBITKIND, DEBITDATE, FINANCIALACCOUNT, EDITDATE, EDITUSER) values (:ID, 1000, -100, 1, 2, 1, 0, "
      ":LABEL, :LABEL, 0, 0, :JETZT, :KONTO, :JETZT, -100)";

} // namespace

// ------------------------------------------------------------------------------------
// 5.00.000 to 5.00.012

bool Version_5_00_000(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.000", [&] {
        f.SkriptAusfuehren(QStringLiteral("step_5_00_000.sql"));
        f.LaufanzeigeStoppen();
        // copies of purchase orders
        rtl::IniFile::write(
            einstellungsDateiName(f), kSystemKonfiguration, QStringLiteral("CopiesPurchase"), QStringLiteral("1"));
        // document numbers of the cash book, per calendar year
        const auto buchungen = zeilen(f, "select ID, BOOKINGDATE from MOV_CASHBOOK ORDER BY BOOKINGDATE");
        // Numbers run on within a year and start again at 1 when the year changes. Bookings of
        // 30.12.2003, 05.01.2004 and 09.01.2004 get 1, 1 and 2. This works only because the rows
        // come sorted by date.
        int zaehler = 1;
        int jahr = -1;
        bool erste = true;
        for (const Zeile& b : buchungen) {
            // Bookings without a date count as year 0. The sort keeps them together, so they form
            // a numbered group of their own.
            const int j = leer(b.value("BOOKINGDATE")) ? 0 : b.value("BOOKINGDATE").toDate().year();
            if (!erste && j != jahr)
                zaehler = 1;
            erste = false;
            jahr = j;
            ausfuehren(f, "update MOV_CASHBOOK set DOCNO = :NR where ID = :ID",
                { { "NR", zaehler }, { "ID", b.value("ID") } });
            ++zaehler;
        }
        // "not given" rows of machines and production steps
        if (leer(wert(f, "select ID from SUP_MACHINES where ID = 0")))
            ausfuehren(f, "insert into SUP_MACHINES values (0, 1000, '(k.A.)', 0, -100, 'now')");
        // Like the insert for the machines, this one names no columns. It fits only while the
        // table has exactly these five columns in this order, so a script that adds a column
        // earlier in the chain would break it.
        if (leer(wert(f, "select ID from SUP_PRODSTEPS where ID = 0")))
            ausfuehren(f, "insert into SUP_PRODSTEPS values (0, 1000, '(k.A.)', -100, 'now')");
    });
}

bool Version_5_00_002(UpdateVerarbeitung& f)
{
    balken(f, 300, 150);
    return f.SchrittRahmen("5.00.002", [&] {
        // The key comes from the generator, so each execution adds another row instead of
        // replacing the first. The label is what 5.00.003 searches for and has to stay identical
        // in both steps.
        ausfuehren(f,
            "insert into SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, "
            "EDITUSER, EDITDATE) values (GEN_ID(SYS_TXT_PRIMARYKEY, 1), 1000, 1, 7, 0, :LABEL, :INTRO, -100, "
            "'now')",
            { { "LABEL", QStringLiteral("DIN 5008 ab Jahr 2005") }, { "INTRO", AdressvorlageA.arg(OrtZeileA) } });
    });
}

bool Version_5_00_003(UpdateVerarbeitung& f)
{
    balken(f, 300, 150);
    return f.SchrittRahmen("5.00.003", [&] {
        const QString b = AdressvorlageA.arg(OrtZeileB);
        // Finds the template that 5.00.002 inserted, by its label. If several rows carry it, the
        // one with the lowest ID is taken: of IDs 12 and 40 only 12 is rewritten.
        const QVariant id = wert(f, "SELECT ID FROM SYS_TEXTMODULES WHERE (KIND=7) AND (LABEL=:DINNEU) ORDER BY ID",
            { { "DINNEU", QStringLiteral("DIN 5008 ab Jahr 2005") } });
        if (leer(id))
            ausfuehren(f,
                "insert into SYS_TEXTMODULES (ID, TEXTMODULE_INTRO, EDITUSER, EDITDATE) "
                "values (GEN_ID(SYS_TXT_PRIMARYKEY, 1), :INTRO, -100, 'now')",
                { { "INTRO", b } });
        else
            ausfuehren(f,
                "update SYS_TEXTMODULES set TEXTMODULE_INTRO = :INTRO, EDITUSER = -100, EDITDATE = 'now' "
                "where ID = :ID",
                { { "INTRO", b }, { "ID", id } });
        position(f, 250);
    });
}

bool Version_5_00_010(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.010", [&] {
        // STOCKKIND being NULL marks an article without stock data. The update fills that column
        // too, so a second run finds nothing to do and values entered since then are kept.
        ausfuehren(f,
            "update BAS_ARTICLES set STOCKKIND=0, STOCK_MINIMUM=0, STOCK_CRITICAL=0, STOCK_REAL=0, "
            "STOCK_RESERVED=0, STOCK_PURCHASED=0, REPLACEMENT_DURATION=14 where STOCKKIND is null");
    });
}

bool Version_5_00_012(UpdateVerarbeitung& f)
{
    // Not repeatable: a REPEATS of 0 becomes 1, and another committed run would make it 2. A NULL
    // stays NULL, because NULL + 1 is NULL in SQL.
    return f.SchrittRahmen("5.00.012", [&] { ausfuehren(f, "update SUP_PAYCONDITIONS set REPEATS = REPEATS + 1"); });
}

const SchrittRoutine Version_5_00_001 = skriptRoutine("5.00.001");

// ------------------------------------------------------------------------------------
// 5.00.013 to 5.00.022

bool Version_5_00_013(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.013", [&] {
        // The new booking times are not repeatable (each run moves them again). They are
        // committed with the script's first commit; a run that resumes after it leaves them out.
        if (!f.AbschnittFestgeschrieben()) {
            // The count only sets the length of the progress bar; std::max keeps it at 1 or more
            // for an empty cash book.
            const int anzahl = int(f.LeseInteger("SELECT COUNT(ID) AS ANZAHL FROM MOV_CASHBOOK", "ANZAHL"));
            balken(f, std::max(anzahl, 1), 0, QStringLiteral("Kassenbuchdaten werden erweitert..."));
            // bookings of one day get the times 00:00, 00:01, ... in document-number order
            const auto buchungen
                = zeilen(f, "SELECT ID, DOCNO, BOOKINGDATE FROM MOV_CASHBOOK ORDER BY BOOKINGDATE, DOCNO");
            // Seconds added to the stored time of the current booking, raised by 60 after each
            // one. Three bookings stored at midnight on one day become 00:00, 00:01 and 00:02, and
            // the first of the next day is back at 00:00. DOCNO as second sort key decides the
            // order among equal times.
            qint64 versatzSek = 0;
            QDate tag;
            bool erste = true;
            int pos = 0;
            for (const Zeile& b : buchungen) {
                const QVariant d = b.value("BOOKINGDATE");
                // A booking without a date gets no time and does not use up a minute; only the
                // progress bar moves on.
                if (leer(d)) {
                    position(f, ++pos);
                    continue;
                }
                const QDateTime zeit = d.toDateTime();
                // The first dated booking sets the starting day and takes the offset from its own
                // time of day, which is 0 for one stored at midnight.
                if (erste) {
                    versatzSek = QTime(0, 0).secsTo(zeit.time());
                    tag = zeit.date();
                    erste = false;
                }
                // Each new day starts the minutes again. The test compares only with the previous
                // booking, so it depends on the sort by date.
                if (zeit.date() != tag) {
                    tag = zeit.date();
                    versatzSek = 0;
                }
                // only the time of day of the offset counts
                const QDateTime neu = zeit.addSecs(versatzSek % 86400);
                ausfuehren(f, "update MOV_CASHBOOK set BOOKINGDATE = :D where ID = :ID",
                    { { "D", neu }, { "ID", b.value("ID") } });
                position(f, ++pos);
                versatzSek += 60;
            }
        }
        // Has to stay behind the loop. If the script committed first, a run resuming after that
        // commit would find the section stored and leave out booking times that were never
        // written.
        f.SkriptAusfuehren(QStringLiteral("step_5_00_013.sql"));
    });
}

bool Version_5_00_014(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.014", [&] {
        f.SkriptAusfuehren(QStringLiteral("step_5_00_014.sql"));
        f.LaufanzeigeStoppen();
        balken(f, 500, 100, QStringLiteral("Daten werden ergänzt..."));
        // Own bank accounts belong to the customer row -100 (the client firm itself);
        // the key of the bank-account table needs that row.
        if (leer(wert(f, "select ID from BAS_CUSTOMERS where ID = -100")))
            ausfuehren(f,
                "insert into BAS_CUSTOMERS (ID, LOCATION, NAME1, EDITUSER, EDITDATE) values (-100, 1000, :NAME, "
                "-100, 'now')",
                { { "NAME", optionText(f, 80).left(50) } });
        // own bank accounts
        const auto konten = zeilen(f, "SELECT ID FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE KIND=2 ORDER BY LABEL");
        // The account that old payments are assigned to if option 50 names no other: either the
        // one created here or the first own account by label.
        qint64 erstesKonto = 0;
        if (konten.empty()) {
            // The key is fetched beforehand because it is needed twice, for the new row and as the
            // value of option 50.
            erstesKonto = f.verbindung().genId("BAS_CUSTACC_PRIMARY");
            ausfuehren(f,
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, CUSTID, STATE, KIND, OPERATIONKIND, LABEL, "
                "DEBITONCE, CUSTNAME, DEBITDATE, DEBITKIND, FINANCIALACCOUNT, EDITDATE, EDITUSER) values (:ID, "
                "1000, -100, 1, 2, 1, 'Bankverbindung 1', 0, :NAME, 'now', 0, 1200, 'now', -100)",
                { { "ID", erstesKonto }, { "NAME", optionText(f, 80).left(27) } });
            ausfuehren(f, "update SYS_OPTIONS set OPTIONVALUE = " + QString::number(erstesKonto) + " where ID = 50");
        } else {
            erstesKonto = konten.front().value("ID").toLongLong();
            // The own accounts get 1200, 1210, 1220 and so on in the order of their labels,
            // replacing any FINANCIALACCOUNT they had.
            int konto = 1200;
            for (const Zeile& k : konten) {
                ausfuehren(f,
                    "update BAS_CUSTOMERS_BANKACCOUNTS set FINANCIALACCOUNT = :KONTO, EDITDATE = 'now', "
                    "EDITUSER = -100 where ID = :ID",
                    { { "KONTO", konto }, { "ID", k.value("ID") } });
                konto += 10;
            }
        }
        const bool mehrere = konten.size() >= 2;
        // the account of the old payments
        qint64 bank = erstesKonto;
        // A filled option 50 takes precedence over the first account. If an account was just
        // created, this reads back its ID on the same transaction; if the option row is missing,
        // bank keeps erstesKonto. Text that is no whole number ends the step's body with an
        // exception.
        const QString opt50 = optionText(f, 50).trimmed();
        if (!opt50.isEmpty()) {
            bool ok = false;
            bank = opt50.toLongLong(&ok);
            if (!ok)
                throw std::runtime_error(QString("'%1' ist kein gültiger Integerwert").arg(opt50).toStdString());
        }
        // start of the bookkeeping export
        QDate start = QDate::currentDate();
        // With two or more own accounts the export starts today. Otherwise it starts the day
        // before the first invoice: 15.03.2001 gives 14.03.2001. Without invoices, 02.01.1995 less
        // one day gives 01.01.1995.
        if (!mehrere) {
            const QVariant erste = wert(f, "SELECT min(INVDATE) AS STARTDATUM FROM MOV_INVOICES where ID > 0");
            start = leer(erste) ? QDate(1995, 1, 2) : erste.toDate();
            start = start.addDays(-1);
            // 30.12.1899 is day zero of Delphi's date type, so a date on or before it counts as
            // not set and is replaced by the same 01.01.1995.
            if (!start.isValid() || start <= QDate(1899, 12, 30))
                start = QDate(1995, 1, 1);
        }
        ausfuehren(f, "update SYS_OPTIONS set OPTIONVALUE =:OPTIONVALUE where ID = 505",
            { { "OPTIONVALUE", rtl::DateToStr(start) } });
        position(f, 200);
        // Only payments without an account are filled in; an assignment already made is kept.
        ausfuehren(f, "UPDATE MOV_PAYMENTS SET ACCOUNTNOID=:BANK WHERE ACCOUNTNOID IS NULL", { { "BANK", bank } });
        position(f, 300);
        ausfuehren(f, "UPDATE MOV_CASHBOOK SET ACCOUNTNO=4900 WHERE KIND = 2");
        ausfuehren(f, "UPDATE MOV_CASHBOOK SET ACCOUNTNO=8200 WHERE KIND = 1");
        KontenplanImportieren(f);
    });
}

bool Version_5_00_022(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.022", [&] {
        // The script of 5.00.020 also has a step of its own. If option 600 is still missing at
        // this point, the script is run here, ahead of the one for 5.00.022.
        if (leer(wert(f, "Select ID from SYS_OPTIONS WHERE (ID=600)")))
            f.SkriptAusfuehren(QStringLiteral("step_5_00_020.sql"), QStringLiteral("Skript 20 wird ausgeführt..."));
        f.SkriptAusfuehren(QStringLiteral("step_5_00_022.sql"));
    });
}

// ------------------------------------------------------------------------------------
// 5.00.023 to 5.00.028

bool Version_5_00_027(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.027", [&] {
        // The payments taken over from the cash book are not repeatable (new keys). They
        // are committed with the script's first commit; a run that resumes after it leaves them out.
        if (!f.AbschnittFestgeschrieben()) {
            // the cash book moves into the payments
            const auto buchungen = zeilen(f, "select * from MOV_CASHBOOK");
            balken(f, std::max<int>(int(buchungen.size()), 1), 0,
                QStringLiteral("Kassenbucheinträge werden übernommen..."));
            // Resets the mark on all payments before the loop sets CASHBOOKID to -100 on those
            // that come from the cash book. After the loop it would wipe out those marks.
            ausfuehren(f, "update MOV_PAYMENTS set CASHBOOKID = 0");
            int pos = 0;
            for (const Zeile& b : buchungen) {
                const auto v = [&](const char* n) { return b.value(QString::fromLatin1(n)); };
                // The fields that both branches take from the booking. Each branch copies the list
                // and adds its own values.
                const Parameter uebernommen = { { "DOCNO", v("DOCNO") }, { "CONTACT", v("CONTACT") },
                    { "MAINCATEGORY", v("MAINCATEGORY") }, { "SUBCATEGORY", v("SUBCATEGORY") },
                    { "ACCOUNTNO", v("ACCOUNTNO") }, { "VATCODE", v("VATCODE") } };
                // A booking that already belongs to a payment (PAYMENTID above 0) only completes
                // that payment, so the amount is not entered twice. NULL, 0 and negative values
                // lead to a new payment.
                if (!leer(v("PAYMENTID")) && v("PAYMENTID").toLongLong() > 0) {
                    const QVariant notiz
                        = wert(f, "select NOTES from MOV_PAYMENTS where ID = :ID", { { "ID", v("PAYMENTID") } });
                    Parameter p = uebernommen;
                    p.emplace_back("ID", v("PAYMENTID"));
                    const bool notizLeer = leer(notiz) || notiz.toString().isEmpty();
                    // A note already on the payment wins; the booking's description is used only
                    // where the note is NULL or empty.
                    p.emplace_back("NOTES", notizLeer && !leer(v("DESCRIPTION")) ? v("DESCRIPTION") : notiz);
                    ausfuehren(f,
                        "update MOV_PAYMENTS set CASHBOOKID = -100, NOTES = :NOTES, DOCNO = :DOCNO, CONTACT = "
                        ":CONTACT, MAINCATEGORY = :MAINCATEGORY, SUBCATEGORY = :SUBCATEGORY, ACCOUNTNO = :ACCOUNTNO, "
                        "VATCODE = :VATCODE where ID = :ID",
                        p);
                } else {
                    Parameter p = uebernommen;
                    const double ein = v("AMOUNTIN").toDouble();
                    // Generator values are not taken back by a rollback, so an aborted run leaves
                    // gaps in the numbers but no duplicate keys.
                    p.emplace_back("ID", f.verbindung().genId("MOV_PAYM_PRIMARYKEY"));
                    p.emplace_back("MAIN", f.verbindung().genId("MOV_PAYM_MAINPAYMENT"));
                    p.emplace_back("LOCATION", leer(v("LOCATION")) ? QVariant(1000) : v("LOCATION"));
                    p.emplace_back("EMPLID", v("EMPLID"));
                    p.emplace_back("EMPLNAME", v("EMPLNAME"));
                    p.emplace_back("PAYDATE", v("BOOKINGDATE"));
                    p.emplace_back("INVID", v("INVID"));
                    p.emplace_back("NOTES", v("DESCRIPTION"));
                    // Turns the two amount columns into one signed amount. AMOUNTIN 50 gives 50;
                    // AMOUNTIN 0 or NULL with AMOUNTOUT 20 gives -20. If both are filled, AMOUNTIN
                    // counts.
                    p.emplace_back("AMOUNT", std::abs(ein) > 0 ? ein : -v("AMOUNTOUT").toDouble());
                    p.emplace_back("EDITUSER", leer(v("EDITUSER")) ? QVariant(-100) : v("EDITUSER"));
                    p.emplace_back(
                        "EDITDATE", leer(v("EDITDATE")) ? QVariant(QDateTime::currentDateTime()) : v("EDITDATE"));
                    // ACCOUNTNOID 0 stands for cash: 5.00.029 creates the account "Kasse" under
                    // this ID and leaves payments on it out of the bank-statement lines.
                    ausfuehren(f,
                        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, EMPLID, EMPLNAME, PAYDATE, INVID, "
                        "NOTES, AMOUNT, ACCOUNTNOID, EDITUSER, EDITDATE, CASHBOOKID, DOCNO, CONTACT, MAINCATEGORY, "
                        "SUBCATEGORY, ACCOUNTNO, VATCODE) values (:ID, :MAIN, :LOCATION, :EMPLID, :EMPLNAME, "
                        ":PAYDATE, :INVID, :NOTES, :AMOUNT, 0, :EDITUSER, :EDITDATE, -100, :DOCNO, :CONTACT, "
                        ":MAINCATEGORY, :SUBCATEGORY, :ACCOUNTNO, :VATCODE)",
                        p);
                }
                position(f, ++pos);
            }
        }
        // the name of the chart's key
        QVariant name = wert(f,
            "select RDB$CONSTRAINT_NAME as KNAME from RDB$RELATION_CONSTRAINTS WHERE "
            "(RDB$CONSTRAINT_TYPE='PRIMARY KEY') AND (RDB$RELATION_NAME='BAS_FINACC_PLAN')");
        // Trimmed because the system tables pad names with blanks, which would count as part of
        // the name inside quotes. INTEG_125 is tried when no primary key was found.
        const QString schluessel = leer(name) ? QStringLiteral("INTEG_125") : name.toString().trimmed();
        // script
        f.SkriptAusfuehren(QStringLiteral("step_5_00_027.sql"));
        f.LaufanzeigeStoppen();
        // the key per booking year; the name is the server's own and quoted as an identifier
        QString zitiert = schluessel;
        // A quote inside the name has to be doubled to stay part of the identifier. Double quotes
        // mark identifiers only in SQL dialect 3, so this statement needs a database already
        // switched to it.
        zitiert.replace('"', QStringLiteral("\"\""));
        ausfuehren(f, "ALTER TABLE BAS_FINACC_PLAN DROP CONSTRAINT \"" + zitiert + "\"");
        // Has to come before the new key, since a primary key accepts no NULL. With the key over
        // both columns, the same account ID can then exist once for each booking year, for example
        // in 2005 and in 2006.
        ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET BOOKINGYEAR = '2005' WHERE BOOKINGYEAR IS NULL");
        ausfuehren(
            f, "ALTER TABLE BAS_FINACC_PLAN ADD CONSTRAINT BAS_FINACC_PLAN_PRIMARYKEY PRIMARY KEY (ID, BOOKINGYEAR)");
    });
}

// ------------------------------------------------------------------------------------
// 5.00.029 to 6.00.000

bool Version_5_00_029(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.029", [&] {
        balken(f, 500, 100, QStringLiteral("Daten werden ergänzt..."));
        const QDateTime jetzt = QDateTime::currentDateTime();
        // the undefined account and the cash account
        const struct
        {
            int id;
            const char* label;
            int konto;
        } sonderkonten[] = { { -100, "(undefiniertes Bankkonto)", 1299 }, { 0, "Kasse", 1000 } };
        for (const auto& s : sonderkonten) {
            // An existing row is deleted and inserted anew, so both accounts end up with the same
            // values whether or not they were there before.
            if (!leer(wert(f, "SELECT ID FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE KIND=2 AND ID=:ID", { { "ID", s.id } })))
                ausfuehren(f, "delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND=2 AND ID=:ID", { { "ID", s.id } });
            ausfuehren(f, BankkontoSpalten,
                { { "ID", s.id }, { "LABEL", QString::fromUtf8(s.label) }, { "JETZT", jetzt }, { "KONTO", s.konto } });
        }
        // the default bank account, the online switches and the own accounts of payments
        ausfuehren(f, "update SYS_OPTIONS set OPTIONVALUE = -100 where ID = 50");
        ausfuehren(f, "update BAS_CUSTOMERS_BANKACCOUNTS set ONLINE=0 where ONLINE IS NULL");
        // Needs the two accounts inserted above: without the row for ID 0, all cash payments would
        // be moved to -100 here. Payments whose ACCOUNTNOID is NULL stay as they are, because NOT
        // IN is not true for NULL.
        ausfuehren(f,
            "update MOV_PAYMENTS set ACCOUNTNOID=-100 where ACCOUNTNOID not in (SELECT ID FROM "
            "BAS_CUSTOMERS_BANKACCOUNTS WHERE KIND=2)");
        // column defaults
        f.SkriptAusfuehren(QStringLiteral("step_5_00_029.sql"));
        f.LaufanzeigeStoppen();
        // the chart keeps the accounts in use
        KontenplanBereinigen(f);
        // bank-statement lines for the payments through the bank
        balken(f, 500, 0, QStringLiteral("Zahlungen werden ermittelt..."));
        // One group becomes one bank-statement line: payments sharing main payment, date, account
        // and existing bank line. Cash (0) is left out, and so are payments without an account,
        // because NULL <> 0 is not true. The rows are read in full first, since the loop changes
        // BANKINGPAYMENTID, one of the grouping columns.
        const auto gruppen = zeilen(f,
            "select MAINPAYMENTID, count(MOV_PAYMENTS.ID) AS ANZAHL, min(MOV_PAYMENTS.CUSTID) AS MINCUSTID, "
            "max(MOV_PAYMENTS.CUSTID) AS MAXCUSTID, PAYDATE, SUM(MOV_PAYMENTS.AMOUNT) AS SUMME, ACCOUNTNOID, "
            "BANKINGPAYMENTID from MOV_PAYMENTS where (ACCOUNTNOID <> 0) and ((FINANCIALACCOUNTING is null) or "
            "(FINANCIALACCOUNTING not in (1, 3, 4))) group by MAINPAYMENTID, PAYDATE, ACCOUNTNOID, BANKINGPAYMENTID");
        // Leaves only the body; the step itself still goes on in SchrittRahmen as after a full
        // run.
        if (gruppen.empty())
            return;
        balken(f, int(gruppen.size()), 0, QStringLiteral("Zahlungen werden ergänzt..."));
        const QString waehrung
            = rtl::IniFile::read(einstellungsDateiName(f), kSystemKonfiguration, QStringLiteral("Currency"));
        int index = 0;
        for (const Zeile& g : gruppen) {
            ++index;
            const qint64 anzahl = g.value("ANZAHL").toLongLong();
            const qint64 konto = g.value("ACCOUNTNOID").toLongLong();
            if (anzahl <= 0 || konto == 0) {
                position(f, index);
                continue;
            }
            // A group without a usable payment date is booked as of today.
            QDate buchung = leer(g.value("PAYDATE")) ? QDate() : g.value("PAYDATE").toDate();
            if (!buchung.isValid() || buchung <= QDate(1899, 12, 30))
                buchung = QDate::currentDate();
            QVariant empfaenger = QStringLiteral("(keine Angabe)");
            // Equal minimum and maximum mean that the group has one customer, whose name becomes
            // the recipient; with several customers the text "(keine Angabe)" stays. MIN and MAX
            // skip NULL, so payments without a customer do not count as a second one.
            if (g.value("MINCUSTID") == g.value("MAXCUSTID")) {
                // a group without customer reads the customer row 0
                const qint64 kunde = leer(g.value("MINCUSTID")) ? 0 : g.value("MINCUSTID").toLongLong();
                const QVariant n = wert(f, "select NAME1 from BAS_CUSTOMERS where ID = :ID", { { "ID", kunde } });
                empfaenger = leer(n) ? QVariant(QString()) : n;
            }
            const qint64 id = f.verbindung().genId("MOV_BANKPAYM_PRIMARYKEY");
            // Two payments of 60 and 40 under one main payment, with the same date and account,
            // give one line of 100 with the category "Splittbuchung". A group of one payment gets
            // "Zahlung vom Kunden".
            ausfuehren(f,
                "insert into MOV_BANKINGPAYMENTS (ID, LOCATION, ALLOCATION, CURRENCY, INSERTUSER, INSERTDATE, "
                "CATEGORY, BANKACCOUNT, AMOUNT, PAYMENTTEXT, BOOKINGDATE, VALUTADATE, RECIEVERNAME, EDITUSER) "
                "values (:ID, 1000, 1, :CURRENCY, -100, :JETZT, :CATEGORY, :BANKACCOUNT, :AMOUNT, "
                "'Zahlung automatisch erfasst', :BOOKINGDATE, :BOOKINGDATE, :NAME, -100)",
                { { "ID", id }, { "CURRENCY", waehrung }, { "JETZT", QDateTime::currentDateTime() },
                    { "CATEGORY",
                        anzahl == 1 ? QStringLiteral("Zahlung vom Kunden") : QStringLiteral("Splittbuchung") },
                    { "BANKACCOUNT", konto }, { "AMOUNT", g.value("SUMME").toDouble() },
                    { "BOOKINGDATE", QDateTime(buchung, QTime(0, 0)) }, { "NAME", empfaenger } });
            ausfuehren(f,
                "update MOV_PAYMENTS set BANKINGPAYMENTID=:BPID where (MOV_PAYMENTS.MAINPAYMENTID = :MPID) and "
                "(MOV_PAYMENTS.ACCOUNTNOID <> 0)",
                { { "BPID", id }, { "MPID", g.value("MAINPAYMENTID") } });
            position(f, index);
        }
    });
}

bool Version_5_00_030(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.030", [&] {
        f.SkriptAusfuehren(QStringLiteral("step_5_00_030.sql"));
        StandardKontenplanEinfuegen(f);
        f.LaufanzeigeStoppen();
        const struct
        {
            int id;
            const char* wert;
        } optionen[] = { { 553, "1765" }, { 554, "1761" }, { 555, "8730" }, { 556, "2747" }, { 557, "4760" },
            { 558, "1575" }, { 559, "1571" }, { 560, "4900" }, { 561, "8400" }, { 562, "8105" }, { 563, "8405" },
            { 564, "8305" } };
        // Goes through optionSchreiben because a plain update would silently do nothing for an
        // option that has no row yet.
        for (const auto& o : optionen)
            optionSchreiben(f, o.id, QString::fromLatin1(o.wert));
        // Turns the account -100 from 5.00.029, created as undefined with account 1299, into the
        // clearing account 1360. The ID stays the same, so payments assigned to it need no change.
        ausfuehren(f,
            "update BAS_CUSTOMERS_BANKACCOUNTS set ID = -100, LABEL = '(Verrechnungskonto)', "
            "CUSTNAME = '(Verrechnungskonto)', FINANCIALACCOUNT = 1360, EDITDATE = 'now' "
            "where KIND=2 AND ID=-100");
    });
}

bool Version_5_00_031(UpdateVerarbeitung& f)
{
    balken(f, 300, 150);
    return f.SchrittRahmen("5.00.031", [&] {
        UmsatzsteuerKontenErgaenzen(f);
        optionSchreiben(f, 573, QStringLiteral("1775"));
        optionSchreiben(f, 574, QStringLiteral("1771"));
    });
}

bool Version_5_00_034(UpdateVerarbeitung& f)
{
    balken(f, 300, 100);
    return f.SchrittRahmen("5.00.034", [&] {
        // Both tests are needed: in SQL a comparison with NULL is not true, so the equality test
        // alone would miss rows without a category.
        ausfuehren(f,
            "UPDATE MOV_BANKINGPAYMENTS SET CATEGORY=:CATEGORY WHERE ((CATEGORY IS NULL) OR (CATEGORY=:LEER))",
            { { "CATEGORY", QStringLiteral("Keine") }, { "LEER", QString() } });
        position(f, 200);
    });
}

bool Version_5_00_036(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.036", [&] { KontenplanKorrigieren5036(f); });
}

bool Version_5_00_038(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("5.00.038", [&] { KontenplanKorrigieren5038(f); });
}

bool Version_5_00_042(UpdateVerarbeitung& f)
{
    // Remembers a failed letter conversion outside the body, so the step returns false whatever
    // SchrittRahmen makes of the exception.
    bool umgestellt = true;
    const bool ok = f.SchrittRahmen("5.00.042", [&] {
        f.SkriptAusfuehren(QStringLiteral("step_5_00_042.sql"));
        f.LaufanzeigeStoppen();
        KontenplanNach2006(f);
        // Comes after the script and the chart changes. A failure here rolls back only what is
        // still uncommitted by then, not what the script has already committed.
        if (ProgrammEdition() == 2) {
            balken(f, 300, 0, QStringLiteral("Briefvorlagen werden angepasst..."));
            position(f, 100);
            if (!briefeUmstellen(f)) {
                umgestellt = false;
                // The text is empty because briefeUmstellen has already shown its message; the
                // exception serves only to leave the body early.
                throw std::runtime_error("");
            }
        }
    });
    return ok && umgestellt;
}

bool Version_6_00_000(UpdateVerarbeitung& f)
{
    balken(f, 300, 0, QStringLiteral("Briefvorlagen werden angepasst..."));
    position(f, 100);
    // Runs ahead of SchrittRahmen, so a failed conversion returns before the version's frame is
    // even entered. With edition 2, a chain passing through both steps converts in 5.00.042 and
    // again here, so the conversion functions must cope with texts that are already rich text.
    if (ProgrammEdition() == 2) {
        f.StatusMeldung("Updates durchführen für Version: 6.00.000");
        if (!briefeUmstellen(f))
            return false;
    }
    return f.SchrittRahmen("6.00.000", [] {});
}

// Versions whose whole work is a script need no function of their own; skriptRoutine builds the
// routine from the version number. A step that also changes data in code, such as 5.00.014, is
// written out above.
const SchrittRoutine Version_5_00_015 = skriptRoutine("5.00.015");
const SchrittRoutine Version_5_00_016 = skriptRoutine("5.00.016");
const SchrittRoutine Version_5_00_017 = skriptRoutine("5.00.017");
const SchrittRoutine Version_5_00_019 = skriptRoutine("5.00.019");
const SchrittRoutine Version_5_00_020 = skriptRoutine("5.00.020");
const SchrittRoutine Version_5_00_024 = skriptRoutine("5.00.024");
const SchrittRoutine Version_5_00_025 = skriptRoutine("5.00.025");
const SchrittRoutine Version_5_00_026 = skriptRoutine("5.00.026");
const SchrittRoutine Version_5_00_028 = skriptRoutine("5.00.028");
const SchrittRoutine Version_5_00_043 = skriptRoutine("5.00.043");
const SchrittRoutine Version_5_00_044 = skriptRoutine("5.00.044");

// Gives each version from 5.00.000 to 5.00.044, and 6.00.000, its routine. The calls are grouped
// by kind and not by version: 5.00.023 is entered before 5.00.010. A new step has to be added here
// as well, or the chain does not get its routine.
void schritte5Eintragen(UpdateKette& k)
{
    k.setze({ { "5.00.000", Version_5_00_000 }, { "5.00.001", Version_5_00_001 }, { "5.00.002", Version_5_00_002 },
        { "5.00.003", Version_5_00_003 } });
    // One routine serves all these versions; setzeJe passes it the version number as second
    // argument.
    k.setzeJe({ "5.00.004", "5.00.005", "5.00.006", "5.00.007", "5.00.008", "5.00.009", "5.00.011", "5.00.018",
                  "5.00.021", "5.00.023" },
        nurVersion);
    k.setze({ { "5.00.010", Version_5_00_010 }, { "5.00.012", Version_5_00_012 }, { "5.00.013", Version_5_00_013 },
        { "5.00.014", Version_5_00_014 }, { "5.00.015", Version_5_00_015 }, { "5.00.016", Version_5_00_016 },
        { "5.00.017", Version_5_00_017 }, { "5.00.019", Version_5_00_019 }, { "5.00.020", Version_5_00_020 },
        { "5.00.022", Version_5_00_022 }, { "5.00.024", Version_5_00_024 }, { "5.00.025", Version_5_00_025 },
        { "5.00.026", Version_5_00_026 }, { "5.00.027", Version_5_00_027 }, { "5.00.028", Version_5_00_028 },
        { "5.00.029", Version_5_00_029 }, { "5.00.030", Version_5_00_030 }, { "5.00.031", Version_5_00_031 } });
    // These versions also change nothing but the number, but they use NurVersionsnummerHochsetzen
    // directly instead of nurVersion with its progress bar.
    k.setzeJe({ "5.00.032", "5.00.033", "5.00.035", "5.00.037", "5.00.039", "5.00.040", "5.00.041" },
        [](UpdateVerarbeitung& f, const QString& v) { return f.NurVersionsnummerHochsetzen(v); });
    k.setze({ { "5.00.034", Version_5_00_034 }, { "5.00.036", Version_5_00_036 }, { "5.00.038", Version_5_00_038 },
        { "5.00.042", Version_5_00_042 }, { "5.00.043", Version_5_00_043 }, { "5.00.044", Version_5_00_044 },
        { "6.00.000", Version_6_00_000 } });
}

} // namespace dbadmin
