/*
 * Carries a database through the steps 4.00.000 to 4.01.012. Step 4.00.000 does the most: between
 * two scripts it adds options, builds calendar entries from existing documents and recalculates
 * the prices of order positions, and after its frame it adapts the report templates. Step 4.00.014
 * closes the connection, sets SQL dialect 3 and reconnects before it opens a step frame, because
 * its trigger script runs only under the new dialect. The small progress helpers wrap the calls of
 * UpdateVerarbeitung. Template replacement and dialect change go through replaceable hooks that
 * start with the defaults defined here.
 */
#include "velmaro/dbadmin/uUpdateSchritte_4.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateSchritte_2.h"
#include "velmaro/dbadmin/uUpdateSchritte_3.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Services.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <stdexcept>

namespace dbadmin {

// The default only compares the lengths of the two lists and changes no template; code that can
// edit templates assigns its own function here.
std::function<int(const QString&, const QStringList&, const QStringList&)> ReportVorlagenFelderErsetzen
    = ReportVorlagenFelderErsetzenOhneVorlagen;
// Step 4.00.014 calls this while the connection is closed, so a replacement can use the
// connection's stored data but cannot run SQL on it.
std::function<void(const fb::Connection&, int)> DatenbankDialektSetzen = datenbankDialektUeberDienste;
// Step 4.00.014 waits this long twice, 5 seconds in all with the default. A value of 0 or less
// switches the waiting off.
int DialektWartezeitMs = 2500;

namespace {

QString fehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Lets no exception out, so it can be called in a catch block or just before a disconnect, whether
// a transaction is running or not.
void zurueckrollen(UpdateVerarbeitung& f)
{
    try {
        if (f.IB_TransactionUpdate().started())
            f.IB_TransactionUpdate().rollback();
    } catch (...) {
        // the server undoes an unfinished transaction when its attachment ends
    }
}

// An empty caption selects the mode without text, so a call without one does more than move the
// bar; position() leaves the caption as it is.
void fortschritt(UpdateVerarbeitung& f, int maximum, int position, const QString& caption = {})
{
    f.FortschrittSetzen(
        maximum, position, caption.isEmpty() ? FortschrittText::Keiner : FortschrittText::Caption, caption);
}

// position only, the caption stays
void position(UpdateVerarbeitung& f, int pos)
{
    f.FortschrittPosition(pos);
}

void textAus(UpdateVerarbeitung& f)
{
    f.FortschrittTextAus();
}

// Waits in slices of 10 ms and pumps messages between them, so the window keeps reacting; one long
// sleep would freeze it.
void warten(UpdateVerarbeitung& f, int ms)
{
    if (ms <= 0)
        return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        f.Pumpen();
        QThread::msleep(10);
    }
}

} // namespace

int ReportVorlagenFelderErsetzenOhneVorlagen(const QString&, const QStringList& alt, const QStringList& neu)
{
    // The lists are pairs by index, so different lengths make them unusable: a message is shown
    // and 255 returned. Lists of equal length give 1.
    if (alt.size() != neu.size()) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Information;
        r.text = QStringLiteral("Die Anzahl der zu ersetzenden Felder stimmen nicht überein!");
        ui::showMessage(r);
        return 255;
    }
    return 1;
}

// ------------------------------------------------------------------------------------
// services: the SQL dialect of a database

void datenbankDialektUeberDienste(const fb::Connection& c, int dialekt)
{
    // Reads only connection data from c and works through a service connection of its own, so c
    // may be closed at this point.
    fb::Services dienste;
    // a local connection: the engine of this process
    if (c.protocol() == fb::Protocol::Tcp)
        dienste.setServer(c.server());
    dienste.setUserName(c.userName());
    dienste.setPassword(c.password());
    dienste.setSqlDialect(c.databaseName(), dialekt);
}

// Looks first in the option table and then in the settings file. Text that is no number throws
// instead of counting as 0, since a rate of 0 would make the gross prices equal to the net prices
// without any notice.
double mwstSatz(UpdateVerarbeitung& f, int option)
{
    QString text = optionLesen(f, option).trimmed();
    // A '#' stands where the decimal separator belongs: "19#00" becomes "19,00" and is read as
    // 19.0.
    text.replace('#', ',');
    // Only option 55 falls back to VAT1Percent; any other number takes VAT2Percent, so the
    // function is meant for 55 and 56.
    if (text.isEmpty())
        text = einstellungLesen(f, option == 55 ? "VAT1Percent" : "VAT2Percent");
    double wert = 0;
    if (!prozentAusText(text, wert))
        throw std::runtime_error(QString("'%1' ist kein gültiger Gleitkommawert").arg(text).toStdString());
    return wert;
}

// ------------------------------------------------------------------------------------
// 4.00.000

namespace {

struct KalenderDurchgang
{
    const char* select;
    const char* caption;
    int kind;
    const char* link;
    const char* praefix; // label before the number
    const char* nummer; // column of the document number (none: letters)
};

// the colour of an option; its fallback when the option is empty
int kalenderFarbe(UpdateVerarbeitung& f, int option, int ersatz)
{
    // Only an empty option leads to the fallback. Text that is not an integer as a whole, such as
    // "12a", throws and so ends the step.
    const QString t = optionLesen(f, option).trimmed();
    if (t.isEmpty())
        return ersatz;
    bool ok = false;
    const int wert = t.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QString("'%1' ist kein gültiger Integerwert").arg(t).toStdString());
    return wert;
}

// Writes one calendar entry of half an hour for each row of the select. An empty auswahl takes all
// rows; eintrag supplies kind, colour and label. link names the calendar column that receives the
// document's ID, datumSpalte the document column that gives the day. The select has to deliver ID,
// CUSTID, EMPLID and EDITDATE as well.
void kalenderFuellen(UpdateVerarbeitung& f, const QString& select, const QString& caption,
    const std::function<bool(const std::vector<std::pair<QString, QVariant>>&)>& auswahl,
    const std::function<void(
        const std::vector<std::pair<QString, QVariant>>&, int& art, int& farbe, QString& beschriftung)>& eintrag,
    const char* link, const char* datumSpalte)
{
    const auto belege = SqlZeilen(f, select);
    // Without documents it leaves before the bar gets the new caption.
    if (belege.empty())
        return;
    fortschritt(f, int(belege.size()), 0, caption);
    // One statement serves all rows. Its parameters are set anew for each row, so that no value of
    // the previous document is carried over.
    fb::Statement q(f.verbindung(), &f.IB_TransactionUpdate());
    // A column name cannot be a parameter, so link goes into the text; the callers pass constants.
    // The ID comes from the generator and cannot clash with existing entries.
    q.setSql(QString("insert into MOV_CALENDARITEMS (ID, LOCATION, CUSTID, EMPLID, ITEMBEGIN, ITEMEND, REMINDBEFORE, "
                     "REMIND, LABEL, ITEMCOLOR, ITEMKIND, %1, EVENTTYPE, OPTIONS, RECURRENCEINDEX, SSTATE, EDITUSER, "
                     "EDITDATE) values (GEN_ID(MOV_CALITEMS_PRIMARYKEY, 1), 1000, :CUSTID, -1000, :ITEMBEGIN, "
                     ":ITEMEND, 15, 0, :LABEL, :ITEMCOLOR, :ITEMKIND, :LINK, 0, 2, -1, 0, :EDITUSER, :EDITDATE)")
                 .arg(link));
    int pos = 0;
    for (const auto& b : belege) {
        if (!auswahl || auswahl(b)) {
            int art = 0;
            int farbe = 0;
            QString beschriftung;
            eintrag(b, art, farbe, beschriftung);
            const QVariant kunde = spalte(b, "CUSTID");
            const QVariant datum = spalte(b, datumSpalte);
            const QVariant geaendert = spalte(b, "EDITDATE");
            // The day comes from the document, the time of day from its last change: INVDATE 5
            // March and EDITDATE 6 March 14:20 give an entry on 5 March from 14:20 to 14:50.
            // Without EDITDATE it begins at midnight; without a document date begin and end are
            // both null.
            QVariant beginn;
            if (datum.isValid() && !datum.isNull())
                beginn = QDateTime(datum.toDateTime().date(),
                    geaendert.isValid() && !geaendert.isNull() ? geaendert.toDateTime().time() : QTime(0, 0));
            // A customer number that is missing, 0 or negative is stored as null, so the entry
            // points to no customer.
            q.paramByName("CUSTID").setValue(kunde.isValid() && kunde.toLongLong() > 0 ? kunde : QVariant());
            q.paramByName("ITEMBEGIN").setValue(beginn);
            q.paramByName("ITEMEND").setValue(
                beginn.isValid() ? QVariant(beginn.toDateTime().addSecs(30 * 60)) : QVariant());
            q.paramByName("LABEL").setValue(beschriftung);
            q.paramByName("ITEMCOLOR").setValue(farbe);
            q.paramByName("ITEMKIND").setValue(art);
            q.paramByName("LINK").setValue(spalte(b, "ID"));
            q.paramByName("EDITUSER").setValue(spalte(b, "EMPLID"));
            q.paramByName("EDITDATE").setValue(QDateTime::currentDateTime());
            q.execute();
        }
        // Rows that auswahl leaves out count too; otherwise the bar would not reach its maximum.
        position(f, ++pos);
        f.Pumpen();
    }
}

// Null has to be caught first, because toLongLong would turn it into 0 and the label would show a
// number 0 that the document does not have.
QString nummerText(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? QString::number(v.toLongLong()) : QString();
}

} // namespace

bool Version_4_00_000(UpdateVerarbeitung& f)
{
    // The frame covers both scripts and the data work between them. The report templates follow
    // only after it has reported success, since they are files outside the schema.
    const bool ok = f.SchrittRahmen("4.00.000", [&] {
        // script 1
        f.SkriptAusfuehren("step_4_00_000.sql", QStringLiteral("Skript 1 wird ausgeführt..."));
        // The values and options below are not repeatable (inserts with fixed keys). They are
        // committed with the first commit of the second script; a run that resumes after it
        // leaves them out.
        if (!f.AbschnittFestgeschrieben()) {
            // country and decimals
            f.LaufanzeigeStoppen();
            fortschritt(f, 300, 0, QStringLiteral("Neue Werte werden eingefügt..."));
            // Taken once, so both options carry the same time; it is put into the statement as a
            // literal.
            const QString datum = ortsDatumZeit();
            SqlAusfuehren(f,
                "insert into SYS_OPTIONS values(61, 1000, 'Länderkürzel', :COUNTRY, 100, 'Systemeinstellungen', 1, "
                "-100, '"
                    + datum + "')",
                { { "COUNTRY", einstellungLesen(f, "Country") } });
            SqlAusfuehren(f,
                "insert into SYS_OPTIONS values(62, 1000, 'Nachkommastellen für EditFormat', '2', 100, "
                "'Systemeinstellungen', 1, -100, '"
                    + datum + "')");
            // every user gets the rights 1 to 5
            position(f, 100);
            SqlAusfuehren(f,
                "update BAS_EMPLOYEES set USERRIGHT01=1, USERRIGHT02=1, USERRIGHT03=1, USERRIGHT04=1, USERRIGHT05=1");
            position(f, 200);
            // documents of customers and employees that no longer exist (result not looked at)
            f.DatenIntegritaetPruefen();
            position(f, 290);

            // the calendar gets one entry per document
            const int farbeRechnung = kalenderFarbe(f, 94, 13735772);
            kalenderFuellen(
                f, "SELECT * FROM MOV_INVOICES ORDER BY INVDATE",
                QStringLiteral("Kalender wird mit Rechnungen gefüllt..."), {},
                [&](const auto& b, int& art, int& farbe, QString& l) {
                    art = 4;
                    farbe = farbeRechnung;
                    // Invoice 1204 for "Muster GmbH" gets the label "Re. 1204 an Muster GmbH".
                    l = "Re. " + nummerText(spalte(b, "INVNO")) + " an " + spalte(b, "NAME1").toString();
                },
                "INVID", "INVDATE");
            const int farbeLieferschein = kalenderFarbe(f, 93, 50372);
            kalenderFuellen(
                f, "SELECT * FROM MOV_DELIVERIES ORDER BY DELDATE",
                QStringLiteral("Kalender wird mit Lieferscheinen gefüllt..."), {},
                [&](const auto& b, int& art, int& farbe, QString& l) {
                    art = 3;
                    farbe = farbeLieferschein;
                    l = "Li. " + nummerText(spalte(b, "DELNO")) + " an " + spalte(b, "NAME1").toString();
                },
                "DELID", "DELDATE");
            // Quotes and orders share the table MOV_ORDERS and are filled in one pass, so both
            // colours are needed beforehand.
            const int farbeAngebot = kalenderFarbe(f, 91, 12582847);
            const int farbeAuftrag = kalenderFarbe(f, 92, 16766894);
            kalenderFuellen(
                f, "SELECT * FROM MOV_ORDERS ORDER BY ORDERDATE",
                QStringLiteral("Kalender wird mit Angeboten/Aufträgen gefüllt..."), {},
                [&](const auto& b, int& art, int& farbe, QString& l) {
                    // Only ORDERTYPE 1 counts as a quote; any other value, null included, is
                    // treated as an order with kind 2.
                    const bool angebot = spalte(b, "ORDERTYPE").toInt() == 1;
                    art = angebot ? 1 : 2;
                    farbe = angebot ? farbeAngebot : farbeAuftrag;
                    l = QString(angebot ? "Agb. " : "Aft. ") + nummerText(spalte(b, "ORDERNO")) + " an "
                        + spalte(b, "NAME1").toString();
                },
                "ORDERID", "ORDERDATE");
            const int farbeBrief = kalenderFarbe(f, 90, 7314943);
            kalenderFuellen(
                f, "SELECT * FROM MOV_LETTERS ORDER BY LETTERDATE",
                QStringLiteral("Kalender wird mit Briefen gefüllt..."), {},
                [&](const auto& b, int& art, int& farbe, QString& l) {
                    // Letters have no number column here, so the label consists of the name alone.
                    art = 7;
                    farbe = farbeBrief;
                    l = "Brief an " + spalte(b, "NAME1").toString();
                },
                "LETTERID", "LETTERDATE");

            // net and gross prices of the order positions
            fortschritt(f, 11, 0, QStringLiteral("Felder werden aktualisiert..."));
            // Both rates are read before the first update, so an unreadable rate stops the step
            // while the prices are still unchanged.
            const double mwst1 = mwstSatz(f, 55);
            const double mwst2 = mwstSatz(f, 56);
            // the rate is bound as a double: in "100 + ?" the server would take the parameter
            // as an integer
            const QString mwst = QStringLiteral("CAST(:MWST AS DOUBLE PRECISION)");
            // The order matters, because later statements use columns that earlier ones fill. With
            // PRICENET_AD 90 and DISCPERC 10, PRICENET becomes 9000 / 90 = 100; at a rate of 19
            // PRICEGROSS is 119, and an AMOUNT of 3 gives TOTALGROSS 357. DISCPERC 100 would
            // divide by zero and therefore has its own statement, which takes the price from
            // DISCOUNT.
            const struct
            {
                QString sql;
                int satz; // 0 none, 1 or 2
            } statements[] = {
                { "update MOV_ORDERS_POSITIONS set PRICENET = ((PRICENET_AD * 100) / (100 - DISCPERC)) where DISCPERC "
                  "<> "
                  "100",
                    0 },
                { "update MOV_ORDERS_POSITIONS set PRICENET = DISCOUNT where DISCPERC = 100", 0 },
                { "update MOV_ORDERS_POSITIONS set TOTALNET = (PRICENET * AMOUNT)", 0 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS = PRICENET where VATCODE = 0", 0 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS = ((PRICENET / 100) * (100 + " + mwst
                        + ")) where VATCODE = 1",
                    1 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS = ((PRICENET / 100) * (100 + " + mwst
                        + ")) where VATCODE = 2",
                    2 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS_AD = PRICENET_AD where VATCODE = 0", 0 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS_AD = ((PRICENET_AD / 100) * (100 + " + mwst
                        + ")) where VATCODE = 1",
                    1 },
                { "update MOV_ORDERS_POSITIONS set PRICEGROSS_AD = ((PRICENET_AD / 100) * (100 + " + mwst
                        + ")) where VATCODE = 2",
                    2 },
                { "update MOV_ORDERS_POSITIONS set TOTALGROSS = (PRICEGROSS * AMOUNT)", 0 },
                { "update MOV_ORDERS_POSITIONS set TOTALGROSS_AD = (PRICEGROSS_AD * AMOUNT)", 0 },
            };
            // The array holds eleven statements, matching the bar's maximum of 11 set above;
            // whoever adds one has to raise that number too.
            int pos = 0;
            for (const auto& s : statements) {
                position(f, ++pos);
                // Statements with satz 0 contain no :MWST, so nothing is bound for them.
                if (s.satz == 0)
                    SqlAusfuehren(f, s.sql);
                else
                    SqlAusfuehren(f, s.sql, { { "MWST", s.satz == 1 ? mwst1 : mwst2 } });
            }
        }
        // the triggers
        f.SkriptAusfuehren("step_4_00_000_teil2.sql", QStringLiteral("Skript 2 wird ausgeführt..."));
        // the grid layouts of the changed frames are made again
        for (const char* datei :
            { "GridFrameVorgangsPositionenBearbeiten.INI", "GridFrameVorgangsPositionenBearbeitenAuftrag.INI",
                "GridFrameArtikel.INI", "GridFrameAngebote.INI", "GridFrameAuftraege.INI" })
            f.SettingsINILoeschen(datei);
        // the bar is full
        f.LaufanzeigeStoppen();
        fortschritt(f, 300, 300);
    });
    // When the frame failed, the templates keep their old field names, which still fit the
    // unchanged database.
    if (!ok)
        return false;

    // new price field names in the templates of quotes, orders and invoices; every
    // error of this phase is ignored
    fortschritt(f, 300, 0, QStringLiteral("Reportvorlagen werden angepasst..."));
    // Old and new names belong together by position: P_PRICENET becomes P_PRICE, P_TOTALNET
    // becomes P_TOTAL. Both lists have to keep the same length.
    const QStringList alt = { "P_PRICENET", "P_TOTALNET", "P_DISCOUNTNET", "P_TOTALDISCOUNTNET" };
    const QStringList neu = { "P_PRICE", "P_TOTAL", "P_DISCOUNT", "P_TOTALDISCOUNT" };
    int pos = 0;
    // Each category has its own try, so an error in one does not keep the next from being adapted.
    // Three times 100 fills the bar of 300.
    for (const char* kategorie : { "01", "02", "04" }) {
        try {
            if (ReportVorlagenFelderErsetzen)
                ReportVorlagenFelderErsetzen(kategorie, alt, neu);
        } catch (...) {
            // templates are no part of the schema: one left unchanged only keeps its old field names
        }
        pos += 100;
        position(f, pos);
    }
    textAus(f);
    return true;
}

// ------------------------------------------------------------------------------------
// 4.00.001 to 4.01.012

namespace {

// The label is UTF-8 and is converted when it is inserted. standard goes into DEFAULTTXT and is 1
// for a single template of the list.
struct AnschriftVorlage
{
    const char* label;
    int standard;
    QString text;
};

// Builds the templates from shared pieces, so a change to one piece affects each template that
// uses it. The conditions in the text, such as <!if <PLZ>="" then "" else " " !>, put a separator
// only where the field before it is filled.
std::vector<AnschriftVorlage> anschriftVorlagen()
{
    const QString zeile = QStringLiteral("\r\n");
    const QString firma = QStringLiteral("<FIRMENANREDE><!if <FIRMENANREDE>=\"\" then \"\" else \" \" !><FIRMENNAME>")
        + zeile + "<NAMENSZUSATZ>" + zeile;
    const QString person = QStringLiteral(
        "<AP_TITEL><!if <AP_TITEL>=\"\" then \"\" else \" \" !><AP_VORNAME><!if <AP_VORNAME>=\"\" then \"\" else \" \" "
        "!><AP_NACHNAME>");
    // Without FIRMENNAME a line break follows AP_ANREDE; with a company name the person stays on
    // the same line as the form of address.
    const QString kopf = firma + "<AP_ANREDE><!if <FIRMENNAME>=\"\" then \"" + zeile
        + "\" else \"\" !><!if <AP_ANREDE>=\"\" then \"\" else \" \" !>" + person + zeile + "<STRASSE>" + zeile;
    const QString ort = QStringLiteral("<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORT>");
    // In the first template LAND "D", PLZ "12345" and ORT "Musterstadt" give "D-12345
    // Musterstadt"; with an empty LAND the hyphen disappears as well. The last template puts the
    // person above the company, the others below it.
    return {
        { "DIN 5008", 1, kopf + "<LEER>" + zeile + "<LAND><!if <LAND>=\"\" then \"\" else \"-\" !>" + ort },
        { "DIN 5008 ohne Land", 0, kopf + "<LEER>" + zeile + ort },
        { "DIN 5008/A1", 0, kopf + "<LAND><!if <LAND>=\"\" then \"\" else \" \" !>" + ort },
        { "DIN 5008/A1 persönlich", 0,
            "<AP_ANREDE><!if <AP_ANREDE>=\"\" then \"\" else \"" + zeile + "\" !>" + person + zeile + firma
                + "<STRASSE>" + zeile + "<LAND><!if <LAND>=\"\" then \"\" else \" \" !>" + ort },
    };
}

} // namespace

bool Version_4_00_001(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.00.001", [&] {
        for (const AnschriftVorlage& v : anschriftVorlagen()) {
            // The template texts contain quotes and line breaks, so they are bound as parameters
            // instead of being written into the statement. IDs from the generator cannot meet
            // those of texts that users have already added.
            SqlAusfuehren(f,
                "insert into SYS_TEXTMODULES (ID, LOCATION, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, "
                "EDITUSER, EDITDATE) values (GEN_ID(SYS_TXT_PRIMARYKEY, 1), 1000, 1, 7, :DEFAULTTXT, :LABEL, "
                ":TEXT, -100, :EDITDATE)",
                { { "DEFAULTTXT", v.standard }, { "LABEL", QString::fromUtf8(v.label) }, { "TEXT", v.text },
                    { "EDITDATE", QDateTime::currentDateTime() } });
        }
        f.SettingsINILoeschen("GridFrameKunden.INI");
    });
}

bool Version_4_00_002(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.00.002", [&] {
        f.SkriptAusfuehren("step_4_00_002.sql");
        f.SettingsINILoeschen("GridFrameArtikel.INI");
        f.SettingsINILoeschen("FrameArtikel.INI");
        // The running display is stopped before the bar is set to full, so that it no longer moves
        // the bar afterwards.
        f.LaufanzeigeStoppen();
        fortschritt(f, 300, 300);
    });
}

bool Version_4_00_003(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.00.003", [&] {
        fortschritt(f, 300, 0, QStringLiteral("Datensätze werden überprüft..."));
        // Removes order positions that have neither an article number nor a description. Firebird
        // keeps null and the empty text apart, so ARTNO is tested for both.
        f.EinzelStatement(
            "delete from MOV_ORDERS_POSITIONS where ((ARTNO is null) or (ARTNO='')) and (ARTDESCR is null)");
        f.EinzelStatement("delete from SYS_OPTIONS where ID=89");
        // Firebird reads the literal 'now' as the current time when it is stored in a date column,
        // so no locale text is needed here.
        f.EinzelStatement("insert into SYS_OPTIONS values(110, 1000, 'Mandant ESR Belegart', '1', 100, "
                          "'Systemeinstellungen', 1, -100, 'now')");
        f.EinzelStatement(
            "insert into SYS_OPTIONS values(111, 1000, 'Mandant ESR Konto', '', 100, 'Systemeinstellungen', "
            "1, -100, 'now')");
        fortschritt(f, 300, 100, QStringLiteral("Artikelpreise werden überprüft..."));
        // Has to come before the search for duplicates: an article with one price under -1000 and
        // one under -100 has two rows under the same key only after this update.
        f.EinzelStatement("update BAS_ARTICLES_PRICES set CUSTID = -100 where CUSTID = -1000");
        position(f, 200);
        // Finds, for each article, how many prices exist for amount 1 and customer -100, and the
        // highest ID among them.
        const auto gruppen = SqlZeilen(f,
            "select count(ID) as ANZAHLDATENSAETZE, max(ID) AS MAXID, ARTID, CUSTID, AMOUNT "
            "from BAS_ARTICLES_PRICES where (AMOUNT = 1) AND (CUSTID=-100) group by ARTID, "
            "CUSTID, AMOUNT");
        fortschritt(f, int(gruppen.size()), 0, QStringLiteral("Artikelpreise werden bearbeitet..."));
        fb::Statement loeschen(f.verbindung(), &f.IB_TransactionUpdate());
        loeschen.setSql("DELETE from BAS_ARTICLES_PRICES where (ARTID = :ARTID) AND (CUSTID=-100) AND (AMOUNT=1) AND "
                        "(ID<>:MAXID)");
        int pos = 0;
        for (const auto& g : gruppen) {
            // The row with the highest ID stays. If an article has the rows 12, 40 and 57, MAXID
            // is 57 and the rows 12 and 40 are deleted; a group with a single row needs no
            // statement.
            if (spalte(g, "ANZAHLDATENSAETZE").toLongLong() > 1) {
                loeschen.paramByName("ARTID").setValue(spalte(g, "ARTID"));
                loeschen.paramByName("MAXID").setValue(spalte(g, "MAXID"));
                loeschen.execute();
            }
            position(f, ++pos);
            f.Pumpen();
        }
        fortschritt(f, 300, 295);
        // The file is written as an INI file in spite of its ending. ordner() is joined without a
        // separator, so it has to end with one. The entry comes last because a rollback of the
        // transaction would not take it back.
        rtl::IniFile::write(f.kontext().ordner() + "qvint.dll", "FUNKTIONSBEREICHE", "FUNKTIONSBEREICH_EVENTS", "1");
    });
}

bool Version_4_00_004(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.00.004", [&] {
        fortschritt(f, 300, 0, QStringLiteral("Daten werden erweitert..."));
        // pos is the place of the bar after the insert, on the scale of 300 set above. Name and
        // value go into the statement as literals, so neither may contain an apostrophe.
        const struct
        {
            int id;
            const char* name;
            const char* wert;
            int pos;
        } optionen[] = { { 112, "ESR Mandant Name 1", "1", 50 }, { 113, "ESR Mandant Name 2", "", 100 },
            { 114, "ESR Mandant Name 3", "", 150 }, { 115, "ESR Mandant Name 4", "", 200 },
            { 116, "ESR Bank Name 1", "", 250 }, { 117, "ESR Bank Name 2", "", 280 } };
        for (const auto& o : optionen) {
            f.EinzelStatement(
                QString("insert into SYS_OPTIONS values(%1, 1000, '%2', '%3', 100, 'Systemeinstellungen', 1, "
                        "-100, 'now')")
                    .arg(o.id)
                    .arg(o.name, o.wert));
            position(f, o.pos);
        }
        // There is no where clause: each letter loses its stored SIGNATURE.
        f.EinzelStatement("UPDATE MOV_LETTERS SET SIGNATURE=null");
        fortschritt(f, 300, 295);
    });
}

bool Version_4_00_008(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.00.008", [&] {
        // Changes only the payment condition with ID 0. If that row does not exist, the statement
        // changes nothing and reports no error, and the step still counts as done.
        f.EinzelStatement(QStringLiteral("update SUP_PAYCONDITIONS set KIND=5, BANKINGDAYS=7, BANKCHARGE=5, REPEATS=2, "
                                         "REPEATDAYS=7, PAYDAYS=7, PAYED=0, CASHBOOK=0, ")
            + "REMINDDAYS1=7, REMINDDAYS2=14, REMINDDAYS3=21, REMINDDAYS4=28, REMINDTEXTID1=5, "
              "REMINDTEXTID2=6, REMINDTEXTID3=7, REMINDTEXTID4=8, NOREMINDACTIONS=0 where ID = 0");
    });
}

// The connection must be closed to change the dialect, so this part runs before the step frame and
// reports its status itself. The order is rollback, disconnect, wait, service call, reconnect,
// check of the dialect. Each way out with false comes before the frame, so the version is not
// written and the step is still to be done.
bool Version_4_00_014(UpdateVerarbeitung& f)
{
    f.StatusMeldung(QStringLiteral("Updates durchführen für Version: 4.00.014"));
    f.Pumpen();
    fb::Connection& c = f.verbindung();
    const QString partner
        = QStringLiteral("\n\rWenden Sie sich bitte an Ihren ") + f.kontext().anwendungsnameKurz + "-Partner.";
    try {
        // close the database
        fortschritt(f, 100, 0, QStringLiteral("Datenbank wird geschlossen..."));
        position(f, 20);
        // An unfinished transaction is ended before the disconnect, so no work is left open on the
        // attachment that is being closed.
        zurueckrollen(f);
        c.disconnect();
        f.Pumpen();
        // the dialect change is prepared
        fortschritt(f, 100, 30, QStringLiteral("Datenbankänderungen werden vorbereitet..."));
        position(f, 40);
        warten(f, DialektWartezeitMs);
        position(f, 50);
        warten(f, DialektWartezeitMs);
        // 4.-6. the dialect, through the server's services; only the dialect reported after
        // reconnecting decides
        fortschritt(f, 100, 60, QStringLiteral("Datenbank-Dialekt wird aktualisiert..."));
        f.Pumpen();
        try {
            if (DatenbankDialektSetzen)
                DatenbankDialektSetzen(c, 3);
        } catch (...) {
            // a failure shows in the dialect read after reconnecting, which decides below
        }
        // open again
        fortschritt(f, 100, 70, QStringLiteral("Datenbank wird geöffnet..."));
        f.Pumpen();
        // Runs after a failed service call as well, because the inner catch swallows that error;
        // the program thus gets its connection back in either case. Only a failure to reconnect
        // reaches the outer catch.
        datenbankVerbinden(c);
    } catch (const std::exception& e) {
        zurueckrollen(f);
        schrittMeldung(f, fehlerText(e), QString(), int(ui::Icon::None));
        return false;
    }
    // The dialect of the reopened connection is the only proof that the change worked. Without
    // this check the trigger script would run under the old dialect.
    if (c.sqlDialect() != 3) {
        // the connection could not take dialect 3: undo
        zurueckrollen(f);
        textAus(f);
        position(f, 0);
        schrittMeldung(f, QStringLiteral("SQL-Dialect der Datenbank konnte nicht geändert werden!") + partner,
            QString(), int(ui::Icon::None));
        return false;
    }
    // the calendar triggers for dialect 3
    return f.SchrittRahmen("4.00.014", [&] {
        f.SkriptAusfuehren("step_4_00_014_trigger.sql");
        f.LaufanzeigeStoppen();
        fortschritt(f, 300, 300);
    });
}

bool Version_4_01_001(UpdateVerarbeitung& f)
{
    return f.SchrittRahmen("4.01.001", [&] {
        fortschritt(f, 300, 0, QStringLiteral("Datensätze werden überprüft..."));
        fortschritt(f, 300, 150, QStringLiteral("Rechnungspositionen werden bearbeitet..."));
        // Each invoice position takes the DELDATE of the delivery that its DELPOSID leads to.
        // Without a where clause on the update, a position with no matching delivery gets null.
        // The subselect may return one row at most, so it relies on the ID of a delivery position
        // being unique.
        f.EinzelStatement(QStringLiteral("UPDATE MOV_INVOICES_POSITIONS SET MOV_INVOICES_POSITIONS.DELDATE=(SELECT "
                                         "MOV_DELIVERIES.DELDATE")
            + " FROM MOV_DELIVERIES_POSITIONS INNER JOIN MOV_DELIVERIES ON "
              "(MOV_DELIVERIES_POSITIONS.DELID=MOV_DELIVERIES.ID)"
            + " WHERE MOV_DELIVERIES_POSITIONS.ID=MOV_INVOICES_POSITIONS.DELPOSID)");
        fortschritt(f, 300, 295);
    });
}

// Steps without work share NurVersion from the 3.x steps; a step that gains work moves from the
// first list to the second with a function of its own.
void schritte4Eintragen(UpdateKette& k)
{
    k.setzeJe({ "4.00.005", "4.00.006", "4.00.007", "4.00.009", "4.00.010", "4.00.011", "4.00.012", "4.00.013",
                  "4.01.002", "4.01.003", "4.01.004", "4.01.005", "4.01.006", "4.01.007", "4.01.008", "4.01.009",
                  "4.01.010", "4.01.011", "4.01.012" },
        NurVersion);
    k.setze({ { "4.00.000", Version_4_00_000 }, { "4.00.001", Version_4_00_001 }, { "4.00.002", Version_4_00_002 },
        { "4.00.003", Version_4_00_003 }, { "4.00.004", Version_4_00_004 }, { "4.00.008", Version_4_00_008 },
        { "4.00.014", Version_4_00_014 }, { "4.01.001", Version_4_01_001 } });
}

} // namespace dbadmin

// Stands outside the namespace, which is why the test uses the qualified name. It is true as long
// as the hook holds a function, and the default assigned at its definition already meets that.
VELMARO_PLATZ_VERZEICHNEN(ReportVorlagenFelderErsetzen, bool(dbadmin::ReportVorlagenFelderErsetzen))
