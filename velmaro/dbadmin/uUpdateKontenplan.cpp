/*
 * Fills, prunes and corrects the table BAS_FINACC_PLAN, one function for one update step. The
 * statements built here run on the update transaction of the UpdateVerarbeitung passed in, and no
 * function here commits it directly, so the steps see each other's rows as long as it stays open.
 * Small helpers run a statement, read a column into memory and move the progress bar. Order
 * matters within the steps: later updates overwrite values set by earlier ones, and duplicates
 * must go before rows change their year. Unusable input and unreadable files end a step with an
 * exception.
 */
#include "velmaro/dbadmin/uUpdateKontenplan.h"

#include "velmaro/dbadmin/uKontenplanDatei.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace dbadmin {

namespace {

// Parameters are given by name without the colon. Pumpen follows the finished statement, so a long
// one reports nothing while it runs.
void ausfuehren(UpdateVerarbeitung& f, const QString& sql, const std::vector<std::pair<QString, QVariant>>& p = {})
{
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(sql);
    for (const auto& [name, wert] : p)
        q.paramByName(name).setValue(wert);
    q.execute();
    f.Pumpen();
}

// the first column of every row
QList<QVariant> spalte(UpdateVerarbeitung& f, const QString& sql)
{
    fb::Cursor c(f.verbindung(), &f.IB_TransactionUpdate());
    c.setSql(sql);
    QList<QVariant> werte;
    for (c.open(); !c.eof(); c.next())
        werte << c.fields(0).value();
    c.close();
    return werte;
}

// Starts a new bar section; an empty caption is passed on as FortschrittText::Keiner.
void balken(UpdateVerarbeitung& f, int maximum, int position, const QString& caption = {})
{
    f.FortschrittSetzen(
        maximum, position, caption.isEmpty() ? FortschrittText::Keiner : FortschrittText::Caption, caption);
}

void position(UpdateVerarbeitung& f, int pos)
{
    f.FortschrittPosition(pos);
    f.Pumpen();
}

// The order is fixed by the value list in UmsatzsteuerKontenErgaenzen, which is matched by
// position: a column added or moved here needs the same change there.
const char* StandardSpalten
    = "ID, KIND, ACCOUNTTEXT, AUTOACCOUNT, USTCODE, CATEGORY, TERNVERSION, PRIORITY, VATDEFAULT, NONREMOVABLEPERC, "
      "NONREMOVABLEACCOUNTNO, BOOKINGYEAR, REPORTVAT, POSVATNOTIFICATION, POSVATDECLARATION, EUER_SH, EUER_POSTOTAL, "
      "EUER_CATEGORY, EUER_POSS, EUER_CATEGORY_S, EUER_POSH, EUER_CATEGORY_H";

} // namespace

// Inserts row by row with one statement whose parameters are set anew for each line. The first bad
// line throws and ends the import; rows inserted before it are left to the transaction.
void KontenplanImportieren(UpdateVerarbeitung& f)
{
    const QString pfad = f.kontext().ordner() + KontenplanImportDatei;
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("Die Datei %1 kann nicht geöffnet werden.").arg(pfad).toStdString());
    const QStringList zeilen = KontenplanDateiZeilen(datei.readAll());

    balken(f, int(zeilen.size()), 0, QStringLiteral("Daten werden importiert..."));
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    q.setSql(QStringLiteral("insert into BAS_FINACC_PLAN (ID, KIND, ACCOUNTTEXT, AUTOACCOUNT) "
                            "values (:ID, :KIND, :ACCOUNTTEXT, :AUTOACCOUNT)"));
    int nr = 0;
    for (const QString& z : zeilen) {
        ++nr;
        const QStringList feld = KontenplanZeileFelder(z);
        // Fields count from 0, and one missing at the end of a short line reads as empty text
        // instead of running past the list.
        const auto text = [&](int i) { return i < feld.size() ? feld.at(i) : QString(); };
        bool ok = false;
        const int konto = text(0).trimmed().toInt(&ok);
        // An empty first field fails the conversion too. The path and the field text are put in by
        // one arg call, so a percent sign in the path is not taken for a placeholder.
        if (!ok)
            throw std::runtime_error(
                QString("Zeile %1 der Datei %2: '%3' ist keine Kontonummer.").arg(nr).arg(pfad, text(0)).toStdString());
        q.paramByName("ID").setValue(konto);
        q.paramByName("KIND").setValue(text(1));
        q.paramByName("ACCOUNTTEXT").setValue(text(2));
        // An empty field is passed as an empty QVariant, which keeps "not given" apart from the
        // account number 0.
        const QString auto_ = text(3).trimmed();
        q.paramByName("AUTOACCOUNT").setValue(auto_.isEmpty() ? QVariant() : QVariant(auto_.toInt()));
        q.execute();
        f.IB_Import1NotifyCount(nr);
    }
    f.Pumpen();
    // There is no WHERE, so rows that were in the table before the import get these values as
    // well. 'now' is turned into the current time by the database.
    ausfuehren(f,
        "UPDATE BAS_FINACC_PLAN SET LOCATION=1000, INSERTUSER=-100, INSERTDATE='now', EDITUSER=-101,"
        "EDITDATE='now'");
}

// Collects the account numbers in use from payments, options and articles, deletes the other
// accounts and then sets the attributes of those that stay.
void KontenplanBereinigen(UpdateVerarbeitung& f)
{
    QStringList konten;
    // Passes the numbers through toLongLong and back, so " 8400 " becomes 8400 and nothing but
    // digits and a sign reaches the SQL text of the delete. Nulls are skipped, other text throws.
    // A number found in several sources appears several times, which does not matter to NOT IN.
    const auto sammeln = [&](const QList<QVariant>& werte) {
        for (const QVariant& v : werte) {
            if (v.isNull())
                continue;
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (!ok)
                throw std::runtime_error(QString("'%1' ist kein gültiger Integerwert").arg(v.toString()).toStdString());
            konten << QString::number(n);
        }
    };
    balken(f, 100, 0, QStringLiteral("Zahlungseingänge werden geprüft..."));
    sammeln(spalte(f,
        "select ACCOUNTNO from MOV_PAYMENTS where (ACCOUNTNO > 0) and (CASHBOOKID = -100) "
        "group by ACCOUNTNO"));
    position(f, 100);
    balken(f, 100, 0, QStringLiteral("Standardkonten werden geprüft..."));
    // Blank option values are taken out first, because sammeln would throw on them; a value with
    // other non-numeric text still stops the step.
    QList<QVariant> optionen;
    for (const QVariant& v : spalte(f,
             "select OPTIONVALUE from SYS_OPTIONS where ((SYS_OPTIONS.ID >= 550) and "
             "(SYS_OPTIONS.ID <= 564)) or (SYS_OPTIONS.ID = 568) group by OPTIONVALUE"))
        if (!v.isNull() && !v.toString().trimmed().isEmpty())
            optionen << v;
    sammeln(optionen);
    position(f, 100);
    balken(f, 100, 0, QStringLiteral("Artikel werden geprüft..."));
    // The column names are constants of this loop; arg replaces all three %1 of the text with the
    // same name.
    for (const char* s : { "FINANCIALACCOUNTVAT0", "FINANCIALACCOUNTVAT1", "FINANCIALACCOUNTVAT2" })
        sammeln(spalte(f, QString("select %1 from BAS_ARTICLES where %1 > 0 group by %1").arg(s)));
    position(f, 100);

    balken(f, 900, 0, QStringLiteral("Kontenplan wird angepasst..."));
    // With no number collected the list would be "()", which is not valid SQL; the delete is then
    // left out and the chart keeps all its accounts.
    if (!konten.isEmpty())
        ausfuehren(f, "delete from BAS_FINACC_PLAN where ID not in (" + konten.join(", ") + ")");
    position(f, 200);
    ausfuehren(f, "update BAS_FINACC_PLAN set TERNVERSION = 1, PRIORITY = 1");
    position(f, 300);
    // Comes before the updates by KIND, so accounts of other kinds end with 0 instead of null and
    // are passed over by the VATDEFAULT update.
    ausfuehren(f, "update BAS_FINACC_PLAN set USTCODE = 0 where USTCODE is null");
    position(f, 400);
    ausfuehren(f, "update BAS_FINACC_PLAN set USTCODE = 1, CATEGORY = 'Einnahme' where KIND = 'E'");
    position(f, 500);
    ausfuehren(f, "update BAS_FINACC_PLAN set USTCODE = 2, CATEGORY = 'Ausgabe' where KIND = 'A'");
    position(f, 700);
    // Must follow the updates by KIND because it overrides them: account 490 of kind 'A' first
    // gets 'Ausgabe' and ends as 'Vermögen'.
    ausfuehren(f, "update BAS_FINACC_PLAN set USTCODE = 2, CATEGORY = 'Vermögen' where ID < 1000");
    position(f, 800);
    // Reads the USTCODE set above, so it has to come last: an account 8400 of kind 'E' has 1 by
    // now and gets 16.
    ausfuehren(f, "update BAS_FINACC_PLAN set VATDEFAULT = 16 where USTCODE > 0");
    position(f, 900);
}

void StandardKontenplanEinfuegen(UpdateVerarbeitung& f)
{
    f.SkriptAusfuehren(QStringLiteral("step_5_00_030_kontenplan.sql"), QStringLiteral("Kontenplan wird gefüllt..."));
}

// Checks each account by ID and booking year before inserting it, so a second run adds nothing.
void UmsatzsteuerKontenErgaenzen(UpdateVerarbeitung& f)
{
    const struct
    {
        int konto;
        const char* text;
    } konten[] = { { 1771, "Umsatzsteuer 7%" }, { 1775, "Umsatzsteuer 16%" } };
    for (const auto& k : konten) {
        fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
        q.setSql(QStringLiteral("select COUNT(ID) from BAS_FINACC_PLAN where BOOKINGYEAR=2006 AND ID=:ID"));
        q.paramByName("ID").setValue(k.konto);
        q.execute();
        // COUNT gives one row even when no account matches, so the field can be read without a row
        // check.
        if (q.fields(0).asInt64() != 0)
            continue;
        // The 22 values follow StandardSpalten by position: 2006 is the twelfth, BOOKINGYEAR, and
        // 140 the seventeenth, EUER_POSTOTAL.
        ausfuehren(f,
            QString("insert into BAS_FINACC_PLAN (%1) values (:ID, 'D', :TEXT, 0, 0, 'Einnahme', 1, 4, 0, 0, 0, "
                    "2006, 0, 0, 0, 0, 140, 2, 0, 0, 0, 0)")
                .arg(StandardSpalten),
            { { "ID", k.konto }, { "TEXT", QString::fromUtf8(k.text) } });
    }
}

// Sets fixed values by account number, without regard to the former ones, so a repeated run gives
// the same result. An account that is missing is simply not matched. The text set for 4500 is
// replaced again in KontenplanKorrigieren5038.
void KontenplanKorrigieren5036(UpdateVerarbeitung& f)
{
    balken(f, 600, 0);
    ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET USTCODE=2 WHERE (ID<1000)");
    position(f, 100);
    ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET PRIORITY=2 WHERE ID IN (490, 8800, 2113, 2114, 2125, 4640, 4652)");
    position(f, 200);
    ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET ACCOUNTTEXT=:TEXTNEU WHERE ID=4500",
        { { "TEXTNEU", QStringLiteral("Fahrzeugkosten (Benzin, Versicherung, Steuer, Reparatur)") } });
    position(f, 300);
    ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET ACCOUNTTEXT=:TEXTNEU WHERE ID=4610",
        { { "TEXTNEU", QStringLiteral("Werbe- und Reisekosten") } });
    position(f, 400);
    ausfuehren(f,
        "UPDATE BAS_FINACC_PLAN SET EUER_SH=1, EUER_POSTOTAL=0, EUER_CATEGORY=0, EUER_POSS=186, "
        "EUER_CATEGORY_S=3, EUER_POSH=141, EUER_CATEGORY_H=2 WHERE ID=1770");
    position(f, 500);
    balken(f, 600, 600);
}

void KontenplanKorrigieren5038(UpdateVerarbeitung& f)
{
    f.SkriptAusfuehren(QStringLiteral("step_5_00_038.sql"));
    balken(f, 600, 0);
    const struct
    {
        int konto;
        const char* text;
    } texte[] = {
        { 4280, "Sonstige Raumkosten (Strom, Wasser, Gas, Heizung, Reinigung)" },
        { 4100, "Personalaufwand (Löhne, Gehälter, Aushilfe, Ehegattengehalt)" },
        { 4500, "Fahrzeugkosten (Reparaturen, Steuern, Versicherungen, Benzin, Bus, Taxi)" },
        { 4210, "Miete, Pacht" },
        { 4900, "Sonstige betriebliche Aufwendungen (Werkzeuge, Wartungskosten)" },
    };
    int pos = 0;
    // The cut counts characters after the conversion from UTF-8, so an umlaut counts as one. Of
    // these texts the one for 4500 is too long: it has 72 characters and is stored ending in "Bus,
    // Tax".
    for (const auto& t : texte) {
        // the column holds 70 characters; a longer text is cut there
        ausfuehren(f, "UPDATE BAS_FINACC_PLAN SET ACCOUNTTEXT=:TEXTNEU WHERE ID=:ID",
            { { "TEXTNEU", QString::fromUtf8(t.text).left(70) }, { "ID", t.konto } });
        position(f, pos += 100);
    }
}

// Deletes the 2005 rows that have a 2006 counterpart, moves the others and then copies attributes.
// The delete must come first: an account 8400 present in both years would otherwise stand twice in
// 2006.
void KontenplanNach2006(UpdateVerarbeitung& f)
{
    // a 2005 account that the chart of 2006 has too gives way
    for (const QVariant& id : spalte(f, "select ID from BAS_FINACC_PLAN where BOOKINGYEAR = 2005")) {
        fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
        q.setSql(QStringLiteral("select ID from BAS_FINACC_PLAN where (ID = :ID) and (BOOKINGYEAR = 2006)"));
        q.paramByName("ID").setValue(id);
        q.execute();
        if (q.hasRow())
            ausfuehren(f, "delete from BAS_FINACC_PLAN where (ID = :ID) and (BOOKINGYEAR = 2005)", { { "ID", id } });
    }
    // the rest becomes part of 2006
    ausfuehren(f, "update BAS_FINACC_PLAN set BOOKINGYEAR = 2006 where BOOKINGYEAR = 2005");
    // the attributes of a source account copied to its neighbours
    const struct
    {
        // Account numbers, both ends of the range included. No source lies inside its own range.
        int quelle, von, bis;
    } kopien[] = { { 8100, 8000, 8004 }, { 8300, 8301, 8304 }, { 8400, 8401, 8404 } };
    for (const auto& k : kopien) {
        fb::Cursor q(f.verbindung(), &f.IB_TransactionUpdate());
        q.setSql(QStringLiteral("select * from BAS_FINACC_PLAN where ID = :ID"));
        q.paramByName("ID").setValue(k.quelle);
        q.open();
        // Without the source account its neighbours keep their values.
        if (q.eof()) {
            q.close();
            continue;
        }
        QStringList zuweisungen;
        std::vector<std::pair<QString, QVariant>> werte;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString name = q.fields(i).fieldName();
            // What makes an account itself stays out of the copy: number, year and text. The other
            // columns of the table go along, including those added to it later.
            if (name == "ID" || name == "BOOKINGYEAR" || name == "ACCOUNTTEXT")
                continue;
            // the names come from the table itself
            zuweisungen << name + " = :" + name;
            werte.emplace_back(name, q.fields(i).value());
        }
        // The values are held in werte by now, so the cursor is closed before the same table is
        // updated.
        q.close();
        // The range limits share the parameter list with the copied columns, so no column of the
        // table may be called VON or BIS. Only accounts that exist are changed; the range creates
        // none.
        werte.emplace_back("VON", k.von);
        werte.emplace_back("BIS", k.bis);
        ausfuehren(
            f, "update BAS_FINACC_PLAN set " + zuweisungen.join(", ") + " where (ID >= :VON) and (ID <= :BIS)", werte);
    }
}

} // namespace dbadmin
