/*
 * Carries a database through the schema steps 3.00.001 to 3.01.019. schritte3Eintragen enters the
 * steps into the chain; a step hands its version and its work to SchrittRahmen, and a step without
 * work goes through NurVersion. Steps 3.00.003 to 3.00.006 are one conversion in four parts and
 * depend on their order, because the texts live only in a temporary column between dropping and
 * refilling the old one. Step 3.01.005 works on folders instead of tables and writes its version
 * only after the moves. Step 3.01.011 carries values from the settings file into SYS_OPTIONS and
 * then to a hook that the program may fill.
 */
#include "velmaro/dbadmin/uUpdateSchritte_3.h"
#include "velmaro/dbadmin/uSchemaAbgleich.h"

#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateSchritte_2.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace dbadmin {

// Starts empty, so step 3.01.011 tests it before the call: calling an empty std::function throws,
// and that would happen in the middle of the step's work.
std::function<void(const WaehrungsEinstellungen&)> WaehrungsEinstellungenUebernehmen;

namespace {

// The exceptions thrown in this unit carry text made with toStdString, which is UTF-8; reading it
// back as UTF-8 keeps the umlauts of the German messages.
QString fehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// Passes empty work to the step frame. It takes the version as an argument, so one function can
// serve a whole list of chain entries, and Version_3_01_005 ends with it as well.
bool NurVersion(UpdateVerarbeitung& f, const QString& version)
{
    return f.SchrittRahmen(version, [] {});
}

// The output is set in both cases, to 0.0 for unreadable text. A caller has to look at the return
// value to tell a real rate of 0 from text that is no number.
bool prozentAusText(const QString& text, double& wert)
{
    const std::optional<double> v = rtl::StrToFloatStored(text);
    wert = v.value_or(0.0);
    return v.has_value();
}

QString prozentAlsText(double wert)
{
    return rtl::FormatFixed(wert, 2);
}

// ------------------------------------------------------------------------------------
// 3.00.003 to 3.00.006: the description columns become text blobs

namespace {
// The statements run in list order inside one step frame, which lets a list drop a column and add
// it again under the same name.
bool statements(UpdateVerarbeitung& f, const QString& version, const QStringList& s)
{
    return f.SchrittRahmen(version, [&] {
        for (const QString& sql : s)
            f.EinzelStatement(sql);
    });
}
} // namespace

// First of four steps. Firebird lets data statements use a new column only once the DDL that adds
// it is committed, so the column is added here and filled in 3.00.004.
bool Version_3_00_003(UpdateVerarbeitung& f)
{
    return statements(f, "3.00.003",
        { "ALTER TABLE BAS_ARTICLES ADD TMP_DESCRIPTION blob sub_type 1;",
            "ALTER TABLE MOV_ORDERS_POSITIONS ADD TMP_DESCRIPTION blob sub_type 1;" });
}

// Has to be complete before 3.00.005 drops the original columns, since from then on these copies
// are the only place where the texts exist.
bool Version_3_00_004(UpdateVerarbeitung& f)
{
    return statements(f, "3.00.004",
        { "UPDATE BAS_ARTICLES SET TMP_DESCRIPTION=DESCRIPTION;",
            "UPDATE MOV_ORDERS_POSITIONS SET TMP_DESCRIPTION=ARTDESCR;" });
}

bool Version_3_00_005(UpdateVerarbeitung& f)
{
    return statements(f, "3.00.005",
        { "ALTER TABLE BAS_ARTICLES DROP DESCRIPTION;", "ALTER TABLE BAS_ARTICLES ADD DESCRIPTION blob sub_type 1;",
            "ALTER TABLE BAS_ARTICLES ALTER DESCRIPTION Position 6;", "ALTER TABLE MOV_ORDERS_POSITIONS DROP ARTDESCR;",
            "ALTER TABLE MOV_ORDERS_POSITIONS ADD ARTDESCR blob sub_type 1;",
            "ALTER TABLE MOV_ORDERS_POSITIONS ALTER ARTDESCR Position 10;" });
}

// For each table the copy back stands before the drop of the temporary column; the other way round
// the texts would be lost.
bool Version_3_00_006(UpdateVerarbeitung& f)
{
    return statements(f, "3.00.006",
        { "UPDATE BAS_ARTICLES SET DESCRIPTION=TMP_DESCRIPTION;", "ALTER TABLE BAS_ARTICLES DROP TMP_DESCRIPTION;",
            "UPDATE MOV_ORDERS_POSITIONS SET ARTDESCR=TMP_DESCRIPTION;",
            "ALTER TABLE MOV_ORDERS_POSITIONS DROP TMP_DESCRIPTION;" });
}

// ------------------------------------------------------------------------------------
// 3.01.003: payment state and first reminder date of open invoices

bool Version_3_01_003(UpdateVerarbeitung& f)
{
    // Two passes whose order matters: the first settles PAYSTATE from the payments, the second
    // selects by PAYSTATE < 30. An invoice found fully paid in the first pass therefore gets no
    // new reminder date in the second.
    return f.SchrittRahmen("3.01.003", [&] {
        const auto offen = SqlZeilen(f, "select ID, TOTALGROSS, PAYSTATE from MOV_INVOICES where PAYSTATE = 10");
        f.FortschrittSetzen(int(offen.size()), 0, FortschrittText::Keiner);
        int pos = 0;
        for (const auto& r : offen) {
            const QVariant summe = SqlWert(f, "select sum(AMOUNT) as SUMME from MOV_PAYMENTS where INVID = :INVID",
                { { "INVID", spalte(r, "ID") } });
            // sum() over no payments still returns one row, holding null. Null gives an empty text
            // and so 0.0, and the invoice keeps state 10.
            const double s = summe.isValid() && !summe.toString().isEmpty() ? summe.toDouble() : 0.0;
            if (s > 0) {
                // amounts are stored with two decimals: compare them in cents
                const bool bezahlt
                    = rtl::Money::fromAmount(s) == rtl::Money::fromAmount(spalte(r, "TOTALGROSS").toDouble());
                // With TOTALGROSS 119.00, payments of 100.00 and 19.00 lead to state 30, a single
                // payment of 50.00 to state 20.
                SqlAusfuehren(f, "update MOV_INVOICES set PAYSTATE = :PAYSTATE where ID = :ID",
                    { { "PAYSTATE", bezahlt ? 30 : 20 }, { "ID", spalte(r, "ID") } });
            }
            f.FortschrittSetzen(int(offen.size()), ++pos, FortschrittText::Keiner);
            f.Pumpen();
        }
        // INVDATE = NEXTREMINDDATE picks the invoices where no reminder days were added yet. Once
        // the update below has moved the date, the row no longer matches, so the days cannot be
        // added twice. Rows with a null date do not match either.
        const auto ohneMahnung = SqlZeilen(f,
            "select ID, INVDATE, PAYCONDITION, PAYSTATE, NEXTREMINDDATE, REMINDDATE1 from "
            "MOV_INVOICES"
            " where (PAYSTATE < 30) and (REMINDDATE1 is null) and (INVDATE = NEXTREMINDDATE)");
        f.FortschrittSetzen(int(ohneMahnung.size()), 0, FortschrittText::Keiner);
        pos = 0;
        for (const auto& r : ohneMahnung) {
            const QVariant tage = SqlWert(f, "select REMINDDAYS1 from SUP_PAYCONDITIONS where ID = :PAYID",
                { { "PAYID", spalte(r, "PAYCONDITION") } });
            // An invoice of 1 March with REMINDDAYS1 = 7 gets 8 March. A missing payment
            // condition, a null or 0 days leave the date alone. The cast gives the parameter an
            // integer type, so the server adds whole days to the date.
            if (tage.isValid() && !tage.toString().isEmpty() && tage.toInt() > 0)
                SqlAusfuehren(f,
                    "update MOV_INVOICES set NEXTREMINDDATE = INVDATE + CAST(:TAGE AS INTEGER) where ID = :ID",
                    { { "TAGE", tage.toInt() }, { "ID", spalte(r, "ID") } });
            f.FortschrittSetzen(int(ohneMahnung.size()), ++pos, FortschrittText::Keiner);
            f.Pumpen();
        }
    });
}

// ------------------------------------------------------------------------------------
// 3.01.005: documents and pictures of the first client into a subfolder "1"

namespace {

// moves a file or folder into the folder ziel (a move across volumes copies and deletes)
void verschieben(const QString& quelle, const QString& ziel)
{
    const QFileInfo fi(quelle);
    const QString neu = QDir(ziel).filePath(fi.fileName());
    // Happens for instance when an earlier run stopped halfway and "1/Kunden" is already there.
    // The contents are merged entry by entry, and rmdir afterwards removes the source only if it
    // is empty.
    if (QFileInfo::exists(neu) && fi.isDir()) {
        // the folder exists in the target already: move its entries one by one
        QDir d(quelle);
        for (const QFileInfo& e :
            d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            verschieben(e.absoluteFilePath(), neu);
        d.rmdir(quelle);
        return;
    }
    // The source wins over a file of the same name in the target. The old file has to go first,
    // because rename does not overwrite an existing one.
    if (QFileInfo::exists(neu) && !fi.isDir())
        QFile::remove(neu);
    if (QDir().rename(quelle, neu))
        return;
    // Reached when the rename failed, as it can between volumes. The folder is rebuilt in the
    // target and emptied by recursion; the closing rmdir succeeds only if every entry has left.
    if (fi.isDir()) {
        if (!QDir().mkpath(neu))
            throw std::runtime_error(
                QString("Das Verzeichnis %1 konnte nicht verschoben werden.").arg(quelle).toStdString());
        QDir d(quelle);
        for (const QFileInfo& e :
            d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            verschieben(e.absoluteFilePath(), neu);
        if (!QDir().rmdir(quelle))
            throw std::runtime_error(
                QString("Das Verzeichnis %1 konnte nicht entfernt werden.").arg(quelle).toStdString());
        return;
    }
    // The source is removed only after a successful copy, because || stops at a failed copy. A
    // failure thus leaves the original file in place.
    if (!QFile::copy(quelle, neu) || !QFile::remove(quelle))
        throw std::runtime_error(QString("Die Datei %1 konnte nicht verschoben werden.").arg(quelle).toStdString());
}

// the target subfolder "1"; a message when it cannot be made
QString zielOrdner(UpdateVerarbeitung& f, const QString& ordner)
{
    // The path is returned even when the folder could not be made; whether the step fails is then
    // decided by the moves in verschieben, which throw.
    const QString ziel = QDir(ordner).filePath("1");
    if (!QFileInfo(ziel).isDir() && !QDir().mkpath(ziel))
        schrittMeldung(f, "Verzeichnis " + QDir::toNativeSeparators(ziel) + " konnte nicht erzeugt werden!",
            QStringLiteral("Fehler beim Erzeugen"), int(ui::Icon::Error));
    return ziel;
}

} // namespace

bool Version_3_01_005(UpdateVerarbeitung& f)
{
    // File moves are not covered by a database transaction, so they come first and the version is
    // written last. After a failure the step can run again: what has moved already is no longer
    // found in the source folders and is skipped.
    try {
        const QString dokumente = einstellungLesen(f, "PathDocuments");
        const QString bilder = einstellungLesen(f, "PathImages");
        if (!dokumente.isEmpty() && QFileInfo(dokumente).isDir()) {
            const QString ziel = zielOrdner(f, dokumente);
            // Only these two subfolders move; anything else directly under the documents folder
            // stays, including the target "1".
            for (const char* unter : { "Artikel", "Kunden" }) {
                const QString q = QDir(dokumente).filePath(unter);
                if (QFileInfo(q).isDir())
                    verschieben(q, ziel);
            }
        }
        if (!bilder.isEmpty() && QFileInfo(bilder).isDir()) {
            const QString ziel = zielOrdner(f, bilder);
            QDir d(bilder);
            // files only: the subfolders (the target among them) stay where they are
            for (const QFileInfo& e : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                verschieben(e.absoluteFilePath(), ziel);
        }
    } catch (const std::exception& e) {
        schrittMeldung(f, fehlerText(e), QString(), int(ui::Icon::None));
        return false;
    }
    return NurVersion(f, "3.01.005");
}

// ------------------------------------------------------------------------------------
// 3.01.007: the server functions

bool Version_3_01_007(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("3.01.007", [&] {
        // the bar cycles while the script runs
        f.FortschrittSetzen(300, 0, FortschrittText::Keiner);
        f.LaufanzeigeStarten();
        try {
            fb::Script s(f.verbindung(), &f.IB_TransactionUpdate());
            s.setSql(sqlSkriptLesen(f.kontext(), "freeudf_3_01_007.sql"));
            // Each statement of the script is replaced by the text that AnweisungNachSchema
            // returns for it on the same connection and transaction.
            s.statementText = [&f](const QString& sql) {
                return AnweisungNachSchema(f.verbindung(), f.IB_TransactionUpdate(), sql);
            };
            // The progress value is not used; the call only keeps the window responsive during the
            // long script.
            s.onProgress = [&f](int) { f.Pumpen(); };
            s.execute();
        } catch (...) {
            // The running display has to stop on failure too; the exception then goes on to the
            // step frame.
            f.LaufanzeigeStoppen();
            throw;
        }
        f.LaufanzeigeStoppen();
        f.FortschrittSetzen(300, 300, FortschrittText::Keiner);
    });
}

// ------------------------------------------------------------------------------------
// 3.01.011: currency, VAT and rounding from the settings file into the option table

bool Version_3_01_011(UpdateVerarbeitung& f)
{
    // All values are collected in w before the first insert, so a rate that is no number stops the
    // step before it has written an option.
    return f.SchrittRahmen("3.01.011", [&] {
        WaehrungsEinstellungen w;
        const QString t1 = einstellungLesen(f, "VAT1Percent");
        if (!prozentAusText(t1, w.mwst1))
            throw std::runtime_error(QString("'%1' ist kein gültiger Gleitkommawert").arg(t1).toStdString());
        const QString t2 = einstellungLesen(f, "VAT2Percent");
        if (!prozentAusText(t2, w.mwst2))
            throw std::runtime_error(QString("'%1' ist kein gültiger Gleitkommawert").arg(t2).toStdString());
        w.standardMwst = einstellungLesen(f, "VATDefault");
        w.waehrung = einstellungLesen(f, "Currency");
        // The comparison ignores case, but the format keeps the spelling of the settings file:
        // "CHF" gives "CHF #,##0.00", "EUR" gives "#,##0.00 EUR".
        if (w.waehrung.toLower() == "chf") {
            w.preisFormatLang = w.waehrung + " #,##0.00";
            w.preisFormatKurz = w.waehrung + " #,##0";
        } else {
            w.preisFormatLang = "#,##0.00 " + w.waehrung;
            w.preisFormatKurz = "#,##0 " + w.waehrung;
        }
        w.schweizerRundung = einstellungLesen(f, "SWISSROUND").toLower() == "true";

        const QString datum = ortsDatumZeit();
        // The insert names no columns, so the values must follow the column order of SYS_OPTIONS.
        // The parameter name goes into the text and into the binding: for id 54 the text holds
        // :CURRENCY and the value is bound under that name. Binding keeps an apostrophe in a
        // setting from ending the literal.
        auto option = [&](int id, const char* name, const char* param, const QString& wert) {
            SqlAusfuehren(f,
                QString("insert into SYS_OPTIONS values(%1, 1000, '%2', :%3, 100, 'Systemeinstellungen', 1, -100, "
                        "'%4')")
                    .arg(id)
                    .arg(QString::fromUtf8(name), param, datum),
                { { param, wert } });
        };
        // The ids are fixed. Step 4.00.000 reads the rates back from options 55 and 56, which
        // prozentAlsText writes in a form that prozentAusText can read, such as "7,70".
        option(54, "Waehrung", "CURRENCY", w.waehrung);
        option(55, "MwSt. Satz 1", "VATPERC1", prozentAlsText(w.mwst1));
        option(56, "MwSt. Satz 2", "VATPERC2", prozentAlsText(w.mwst2));
        option(57, "Standard MwSt. Satz", "STD_VATCODE", w.standardMwst);
        option(58, "Waehrungsformat lang", "PRICEFORMAT", w.preisFormatLang);
        option(59, "Waehrungsformat kurz", "SHORTPRICEFORMAT", w.preisFormatKurz);
        option(60, "Schweizer Rundung", "SWISSROUND", w.schweizerRundung ? "true" : "false");
        // Called after the inserts, so the program's variables stay as they are when one of them
        // throws.
        if (WaehrungsEinstellungenUebernehmen)
            WaehrungsEinstellungenUebernehmen(w);
    });
}

bool Version_3_01_012(UpdateVerarbeitung& f)
{
    return statements(f, "3.01.012",
        { "alter table MOV_PAYMENTS add FINANCIALACCOUNTING smallint;",
            "alter table MOV_PAYMENTS alter FINANCIALACCOUNTING position 13;" });
}

// The version texts here repeat those that the step functions pass to SchrittRahmen, so a change
// has to be made in both places.
void schritte3Eintragen(UpdateKette& k)
{
    k.setzeJe({ "3.00.001", "3.00.002", "3.00.007", "3.01.000", "3.01.001", "3.01.002", "3.01.004", "3.01.006",
                  "3.01.008", "3.01.009", "3.01.010", "3.01.013", "3.01.014", "3.01.015", "3.01.016", "3.01.017",
                  "3.01.018", "3.01.019" },
        NurVersion);
    k.setze({ { "3.00.003", Version_3_00_003 }, { "3.00.004", Version_3_00_004 }, { "3.00.005", Version_3_00_005 },
        { "3.00.006", Version_3_00_006 }, { "3.01.003", Version_3_01_003 }, { "3.01.005", Version_3_01_005 },
        { "3.01.007", Version_3_01_007 }, { "3.01.011", Version_3_01_011 }, { "3.01.012", Version_3_01_012 } });
}

} // namespace dbadmin
