/*
 * Compares orders and revenue of a chosen year with the year before, as one overview row or as one
 * row per order category, article category, customer category or country. The frame reads its
 * filters in Ausloesen and calls Aktualisieren of the data module, which builds the value
 * statements for the page, runs them once per period and fills the list data. The module then
 * calls FrameAktualisieren, and the frame shows the list with the template of its page. The
 * statements are shared state: abfragenBauen has to run before a value is calculated, and they fit
 * only the page they were built for. Tabs and pages are numbered differently, and kSeiteZuTab
 * translates between them.
 */
#include "velmaro/reports/uFR_AllgemeineEntwicklung01.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <array>

namespace {

using T = report::FieldType;

// The key that stands for no restriction. On page 1 a key other than this one adds its condition
// to the statements; the detailed pages pass it for the criteria they do not group by, whose
// parameters do not occur in their statements.
constexpr int kAlle = -100;

// Month k sits at index k - 1, and the thirteenth entry is the total. The texts are part of the
// field names, so the templates depend on them.
const char* const kMonatsBloecke[]
    = { "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "TOTAL" };

// Adds the four fields of one measure, for example 01_ORDERS_LY, 01_ORDERS_CY, 01_ORDERS_PERCENT
// and 01_ORDERS_TREND. gruppeSetzen puts the same names together when it writes, so both have to
// change at the same time.
void massGruppe(QList<report::FieldDef>& l, const QString& block, const char* mass)
{
    const QString p = block + QLatin1Char('_') + QLatin1String(mass) + QLatin1Char('_');
    for (const char* teil : { "LY", "CY" }) {
        report::FieldDef f = Feld("", T::Float);
        f.name = f.label = p + QLatin1String(teil);
        f.format = QStringLiteral("#,##0.00");
        l << f;
    }
    // The change is a text field because it holds the finished string with sign and percent
    // character, and it can stay empty where no change is shown.
    report::FieldDef prozent = Feld("", T::String, 20);
    prozent.name = prozent.label = p + QStringLiteral("PERCENT");
    report::FieldDef trend = Feld("", T::Picture);
    trend.name = trend.label = p + QStringLiteral("TREND");
    l << prozent << trend;
}

// The overview is a single wide row: 4 leading fields, 3 period blocks of 1 + 2 * 4 fields, 13
// month and total blocks of 2 * 4 fields and 2 closing fields make 4 + 27 + 104 + 2 = 137.
std::shared_ptr<TListenDaten> uebersichtListe()
{
    QList<report::FieldDef> l { Feld("REGISTRATION_NAME", T::String, 200), Feld("LAST_YEAR", T::String, 4),
        Feld("CURRENT_YEAR", T::String, 4), Feld("FILTER_DESCRIPTION", T::String, 255) };
    for (const char* block : { "TODAY", "MONTH", "YEAR" }) {
        report::FieldDef periode = Feld("", T::String, 50);
        periode.name = periode.label = QLatin1String(block) + QStringLiteral("_PERIOD");
        l << periode;
        massGruppe(l, QLatin1String(block), "ORDERS");
        massGruppe(l, QLatin1String(block), "REVENUE");
    }
    for (const char* block : kMonatsBloecke) {
        massGruppe(l, QLatin1String(block), "ORDERS");
        massGruppe(l, QLatin1String(block), "REVENUE");
    }
    l << Feld("CURRENCY", T::String, 3) << Feld("MANDATOR", T::String, 100);
    return std::make_shared<TListenDaten>(QStringLiteral("COMMON_OVERVIEW"), l);
}

// One row per group with three measures in each block, the number of invoices being the third: 5 +
// 13 * 3 * 4 + 2 = 163 fields. There are no period blocks here, so the page works with whole
// months only.
std::shared_ptr<TListenDaten> detailListe()
{
    QList<report::FieldDef> l { Feld("REGISTRATION_NAME", T::String, 200), Feld("CURRENT_YEAR", T::String, 4),
        Feld("LAST_YEAR", T::String, 4), Feld("FILTER_DESCRIPTION", T::String, 255), Feld("GROUP_BY", T::String, 200) };
    for (const char* block : kMonatsBloecke)
        for (const char* mass : { "ORDERS", "REVENUE", "NUMBER_OF_INVOICES" })
            massGruppe(l, QLatin1String(block), mass);
    l << Feld("CURRENCY", T::String, 3) << Feld("MANDATOR", T::String, 100);
    return std::make_shared<TListenDaten>(QStringLiteral("COMMON_DETAILED"), l);
}

// (y, m, d); a day the month does not have (29 February) becomes its last day
QDate tag(int y, int m, int d)
{
    return QDate(y, m, std::min(d, QDate(y, m, 1).daysInMonth()));
}

// Takes the length from the month itself, so February ends on the 28th or 29th depending on y.
QDate monatsEnde(int y, int m)
{
    return QDate(y, m, QDate(y, m, 1).daysInMonth());
}

// one measure group of a row: values, change text and symbol
void gruppeSetzen(
    TListenDaten& d, int zeile, const QString& block, const char* mass, double ly, double cy, const TTrend& trend)
{
    const QString p = block + QLatin1Char('_') + QLatin1String(mass) + QLatin1Char('_');
    d.setzen(zeile, p + QStringLiteral("LY"), ly);
    d.setzen(zeile, p + QStringLiteral("CY"), cy);
    d.setzen(zeile, p + QStringLiteral("PERCENT"), trend.text);
    // the symbol field is cleared first, then takes the chosen picture
    d.setzen(zeile, p + QStringLiteral("TREND"), QVariant());
    // A negative symbol means that there is no change to show; the picture field then stays empty.
    if (trend.symbol >= 0)
        d.setzen(zeile, p + QStringLiteral("TREND"), TFR_AllgemeineEntwicklungDM::Trendsymbol(trend.symbol));
}

// The value statement of one measure. auftraege: order intake, else invoices; anzahl: the
// number of invoices (lines with an article category); the filter lines only for the filters
// given, every value a parameter.
QString wertAbfrage(
    bool auftraege, bool anzahl, bool auftragsart, bool artikel, bool kunde, bool land, bool landOhneCode)
{
    // Orders and invoices have the same structure here, a header table and a table of positions
    // that points to it by ORDERID or INVID, so one builder serves both by exchanging the names.
    const QString kopf = auftraege ? QStringLiteral("MOV_ORDERS") : QStringLiteral("MOV_INVOICES");
    const QString zeilen
        = auftraege ? QStringLiteral("MOV_ORDERS_POSITIONS") : QStringLiteral("MOV_INVOICES_POSITIONS");
    const QString bezug = auftraege ? QStringLiteral("ORDERID") : QStringLiteral("INVID");
    QString select;
    // With an article category the amounts of the positions are summed instead of the header
    // totals. The join repeats a header for each of its positions, so an invoice with three
    // matching positions would otherwise count its total three times, and positions of other
    // categories would be included. The count reads MOV_INVOICES and therefore needs auftraege to
    // be false.
    if (anzahl)
        select = QStringLiteral("select count(MOV_INVOICES.ID) as INVOICELINE ");
    else if (auftraege)
        select = artikel ? QStringLiteral("select sum(MOV_ORDERS_POSITIONS.TOTALNET_AD) as ORDERNET ")
                         : QStringLiteral("select sum(MOV_ORDERS.TOTALNET) as ORDERNET ");
    else
        select = artikel ? QStringLiteral("select sum(MOV_INVOICES_POSITIONS.TOTAL) as REVENUE ")
                         : QStringLiteral("select sum(MOV_INVOICES.TOTALNET) as REVENUE ");
    // %1 is the table of positions, %2 the header table and %3 the column that links them. The
    // positions are joined only when the article category is needed; otherwise the header table
    // alone is enough.
    QString from = artikel ? QStringLiteral("from (%1 left join %2 ON %1.%3 = %2.ID) left join BAS_ARTICLES on "
                                            "%1.ARTID = BAS_ARTICLES.ID")
                                 .arg(zeilen, kopf, bezug)
                           : QStringLiteral("from ") + kopf;
    // Appended after the article joins and tied to the header table, which is present in both
    // forms of the from part.
    if (kunde)
        from += QStringLiteral(" left join BAS_CUSTOMERS on BAS_CUSTOMERS.ID = %1.CUSTID").arg(kopf);
    // Both ends of the period belong to it, so a single day is asked for with the same date twice.
    // For orders only those with ORDERTYPE 2 count.
    QString where = auftraege
        ? QStringLiteral("where (MOV_ORDERS.ORDERTYPE = 2) and (MOV_ORDERS.ORDERDATE >= "
                         ":DATE_FROM) and (MOV_ORDERS.ORDERDATE <= :DATE_TO) ")
        : QStringLiteral("where (MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE <= "
                         ":DATE_TO) ");
    // The parameter names in these conditions are the ones berechnen looks for. A condition with
    // another name would run without its value being set.
    if (auftragsart)
        where += QStringLiteral(" and (%1.ORDERCATEGORY=:ORDERCATEGORY)").arg(kopf);
    // In SQL a comparison with null is never true. The country page therefore compares after
    // coalesce, so that the group of invoices without a country finds its rows; the country filter
    // of the overview compares the column directly.
    if (land)
        where += landOhneCode ? QStringLiteral(" and (coalesce(%1.COUNTRY, '')=:COUNTRY)").arg(kopf)
                              : QStringLiteral(" and (%1.COUNTRY=:COUNTRY)").arg(kopf);
    if (artikel)
        where += QStringLiteral(" and (BAS_ARTICLES.ARTCATEGORY=:ARTCATEGORY)");
    if (kunde)
        where += QStringLiteral(" and (BAS_CUSTOMERS.CUSTCATEGORY=:CUSTCATEGORY)");
    return select + QLatin1Char('\n') + from + QLatin1Char('\n') + where;
}

} // namespace

TFR_AllgemeineEntwicklungDM::TFR_AllgemeineEntwicklungDM(fb::Transaction* transaktion, TDiagrammUhr uhr)
    : transaktion_(transaktion)
    , uhr_(std::move(uhr))
    , uebersicht_(uebersichtListe())
    , detailliert_(detailListe())
{
}

TFR_AllgemeineEntwicklungDM::~TFR_AllgemeineEntwicklungDM() = default;

// The change from ly to cy in percent: 200 to 250 gives 250 / 200 * 100 - 100 = 25. When last year
// is zero or negative there is no usable base, and the result is a flat 100.
double TFR_AllgemeineEntwicklungDM::BerechneTrendInProzent(double ly, double cy)
{
    return ly > 0 ? cy / ly * 100 - 100 : 100;
}

// Handles a current value that is not positive before the percentage is calculated: 500 to 0 gives
// -100, 0 to 0 gives 0. Without this the second case would be reported as a rise of 100 percent.
double TFR_AllgemeineEntwicklungDM::TrendNachRegel(double ly, double cy)
{
    if (cy > 0)
        return BerechneTrendInProzent(ly, cy);
    return ly > 0 ? -100 : 0;
}

// Only the plus sign is added here, since a negative number brings its own minus. Zero counts as
// not negative and gets the plus as well.
QString TFR_AllgemeineEntwicklungDM::FormatiereTrendInProzent(double aenderung)
{
    const QString zahl = rtl::FormatFloat(QStringLiteral("#,##0.00"), aenderung);
    return (aenderung >= 0 ? QStringLiteral("+") : QString()) + zahl + QLatin1Char('%');
}

int TFR_AllgemeineEntwicklungDM::ErmittleGrafikZuTrendInProzent(double aenderung)
{
    if (aenderung >= 50)
        return 0;
    if (aenderung >= 5)
        return 1;
    if (aenderung > -5)
        return 2;
    if (aenderung > -50)
        return 3;
    return 4;
}

// Text and symbol come from the same unrounded number. A change of 4.999 is therefore shown with
// the symbol of the middle range even though its text is formatted to two decimals.
TTrend TFR_AllgemeineEntwicklungDM::Trend(double aenderung)
{
    return { aenderung, FormatiereTrendInProzent(aenderung), ErmittleGrafikZuTrendInProzent(aenderung) };
}

// The five pictures are read from the resources on the first call and kept for the rest of the
// run. A picture that cannot be opened stays an empty array, and an index outside 0 to 4 returns
// one too.
QByteArray TFR_AllgemeineEntwicklungDM::Trendsymbol(int index)
{
    // ImageListTrendsymbole: arrows from strong rise to strong fall
    static const std::array<QByteArray, 5> bilder = [] {
        std::array<QByteArray, 5> b;
        for (int i = 0; i < 5; ++i) {
            QFile f(QStringLiteral(":/velmaro/reports/trend%1.svg").arg(i));
            if (f.open(QIODevice::ReadOnly))
                b[size_t(i)] = f.readAll();
        }
        return b;
    }();
    if (index < 0 || index > 4)
        return {};
    return bilder[size_t(index)];
}

// Creates a cursor on the main connection in the transaction of this module. The caller takes it
// over and has to delete it. It is prepared once, since berechnen runs the same statement many
// times with other dates.
fb::Cursor* TFR_AllgemeineEntwicklungDM::cursor(const QString& sql)
{
    auto* c = new fb::Cursor(DataModuleMain->IB_ConnectionMain, transaktion_);
    c->setSql(sql);
    c->prepare();
    return c;
}

// Replaces the value cursors for the page. Page 1 may combine any of the four conditions,
// depending on the keys and the country given; each of the pages 2 to 5 uses exactly one, the
// criterion by which its rows are grouped.
void TFR_AllgemeineEntwicklungDM::abfragenBauen(
    int seite, int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    auftragseingang_.reset();
    umsatz_.reset();
    anzahl_.reset();
    bool art = false, artikel = false, kunde = false, laender = false;
    if (seite == 1) {
        art = auftragsart != kAlle;
        artikel = artikelkategorie != kAlle;
        kunde = kundenkategorie != kAlle;
        laender = !land.isEmpty();
    } else {
        art = seite == 2;
        artikel = seite == 3;
        kunde = seite == 4;
        laender = seite == 5;
    }
    const bool ohneCode = seite == 5;
    auftragseingang_.reset(cursor(wertAbfrage(true, false, art, artikel, kunde, laender, ohneCode)));
    umsatz_.reset(cursor(wertAbfrage(false, false, art, artikel, kunde, laender, ohneCode)));
    // The overview has no number of invoices, so this cursor stays empty on page 1 and
    // BerechneAnzahlAuftraege returns 0 there.
    if (seite != 1)
        anzahl_.reset(cursor(wertAbfrage(false, true, art, artikel, kunde, laender, ohneCode)));
    // Keeps the text of the revenue statement, not that of the orders or of the count.
    LetzteAbfrage = umsatz_->sql();
}

// Runs one of the value cursors for a period and returns its single number. The cursor is closed
// again on every way out, which allows the next call to set new parameters and open it again.
double TFR_AllgemeineEntwicklungDM::berechnen(fb::Cursor& c, int auftragsart, int artikelkategorie, const QString& land,
    int kundenkategorie, const QDate& von, const QDate& bis)
{
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(von);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(bis);
    // The statement contains only the conditions chosen in abfragenBauen, so each of these
    // parameters may be absent. findParam is used to skip the absent ones, whereas the two dates
    // occur in every statement.
    if (fb::Param* p = c.findParam(QStringLiteral("ORDERCATEGORY")))
        p->setInteger(auftragsart);
    if (fb::Param* p = c.findParam(QStringLiteral("ARTCATEGORY")))
        p->setInteger(artikelkategorie);
    if (fb::Param* p = c.findParam(QStringLiteral("CUSTCATEGORY")))
        p->setInteger(kundenkategorie);
    if (fb::Param* p = c.findParam(QStringLiteral("COUNTRY")))
        p->setString(land);
    const fb::CloseAtEnd zu { &c };
    c.open();
    if (c.eof())
        return 0;
    // A sum over no rows is null in SQL, not zero; a period without orders or invoices thus counts
    // as 0.
    const fb::Field f(&c, 0);
    return f.isNull() ? 0.0 : f.asDouble();
}

// Relies on abfragenBauen having built the cursor, which Aktualisieren does before it fills either
// list. The same holds for BerechneUmsatz.
double TFR_AllgemeineEntwicklungDM::BerechneAuftragseingang(
    int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie, const QDate& von, const QDate& bis)
{
    return berechnen(*auftragseingang_, auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
}

double TFR_AllgemeineEntwicklungDM::BerechneUmsatz(
    int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie, const QDate& von, const QDate& bis)
{
    return berechnen(*umsatz_, auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
}

int TFR_AllgemeineEntwicklungDM::BerechneAnzahlAuftraege(
    int auftragsart, int artikelkategorie, const QString& land, int kundenkategorie, const QDate& von, const QDate& bis)
{
    if (!anzahl_)
        return 0;
    // berechnen returns every value as a double; the count is a whole number, so the cast back to
    // int loses nothing.
    return int(berechnen(*anzahl_, auftragsart, artikelkategorie, land, kundenkategorie, von, bis));
}

// The entry point for the frame. The order is fixed: first the statements for the page, then the
// list data, at last the callback that makes the frame show them. The keys and the description
// matter only on page 1; the other pages take their criterion from the groups they read.
void TFR_AllgemeineEntwicklungDM::Aktualisieren(int seite, int jahr, const QString& beschreibung, const QString& land,
    int kundenkategorie, int artikelkategorie, int auftragsart)
{
    // An unknown page returns before anything is changed, so the cursors, the list data and the
    // display stay as they were.
    if (seite < 1 || seite > 5)
        return;
    const ui::WaitCursor warten;
    seite_ = seite;
    abfragenBauen(seite, auftragsart, artikelkategorie, kundenkategorie, land);
    if (seite == 1) {
        FuellenMemTableUebersicht(jahr, auftragsart, beschreibung, land, kundenkategorie, artikelkategorie);
    } else {
        // Emptied once here, because each call of FuellenMemTableDetailliert appends a row.
        detailliert_->leeren();
        struct Gruppe
        {
            QString name;
            QVariant wert;
        };
        // The groups are collected completely before the first value is calculated, so the group
        // cursor is already closed while the value statements run.
        std::vector<Gruppe> gruppen;
        fb::Cursor g(DataModuleMain->IB_ConnectionMain, transaktion_);
        // The country groups come from the invoices of the chosen year. The other pages list the
        // entries of their category table with an ID from 0 upwards, including those without any
        // turnover.
        if (seite == 5) {
            g.setSql(QStringLiteral("select MOV_INVOICES.COUNTRY as CODE, SUP_COUNTRIES.COUNTRY as COUNTRY\n"
                                    "from MOV_INVOICES left join SUP_COUNTRIES on SUP_COUNTRIES.CODE = "
                                    "MOV_INVOICES.COUNTRY\n"
                                    "where MOV_INVOICES.INVDATE >= :DATE_FROM and MOV_INVOICES.INVDATE <= :DATE_TO\n"
                                    "group by MOV_INVOICES.COUNTRY, SUP_COUNTRIES.COUNTRY\n"
                                    "order by SUP_COUNTRIES.COUNTRY collate en_us;"));
            g.paramByName(QStringLiteral("DATE_FROM")).setDate(QDate(jahr, 1, 1));
            g.paramByName(QStringLiteral("DATE_TO")).setDate(QDate(jahr, 12, 31));
        } else {
            // Indexed by page minus 2: page 2 reads the order categories, page 3 the article
            // categories and page 4 the customer categories.
            static const char* const tabellen[] = { "SUP_ORDERCATEGORIES", "SUP_ARTCATEGORIES", "SUP_CUSTCATEGORIES" };
            g.setSql(QStringLiteral("select ID, LABEL\nfrom %1\nwhere ID>=0\norder by LABEL collate en_us;")
                         .arg(QLatin1String(tabellen[seite - 2])));
        }
        {
            const fb::CloseAtEnd zu { &g };
            for (g.open(); !g.eof(); g.next()) {
                if (seite == 5) {
                    const QString code = fb::Field(&g, 0).asString();
                    QString name = fb::Field(&g, 1).asString();
                    // invoices without a (known) country form a group of their own
                    if (name.isEmpty())
                        name = code.isEmpty() ? QStringLiteral("(keine Angabe)") : code;
                    // Only the displayed name is replaced. The code goes along unchanged, because
                    // it is the value the statements compare with.
                    gruppen.push_back({ name, code });
                } else {
                    gruppen.push_back({ fb::Field(&g, 1).asString(), fb::Field(&g, 0).asInteger() });
                }
            }
        }
        for (const Gruppe& gr : gruppen) {
            // Only the criterion of the page gets a value. On page 3, for example, the ID of the
            // group goes into the article category, and the other two keys stay at kAlle.
            if (seite == 5)
                FuellenMemTableDetailliert(jahr, kAlle, gr.name, {}, gr.wert.toString(), kAlle, kAlle);
            else
                FuellenMemTableDetailliert(jahr, seite == 2 ? gr.wert.toInt() : kAlle, gr.name, {}, {},
                    seite == 4 ? gr.wert.toInt() : kAlle, seite == 3 ? gr.wert.toInt() : kAlle);
        }
    }
    // Called after all rows are written, so the frame never shows a half filled list. Without a
    // frame the callback is empty and is skipped.
    if (FrameAktualisieren)
        FrameAktualisieren();
}

// Fills the single overview row in three steps: the blocks for today, the month so far and the
// year so far, then the twelve months, then the total. The order matters, since the later steps
// use results kept from the first.
void TFR_AllgemeineEntwicklungDM::FuellenMemTableUebersicht(int jahr, int auftragsart, const QString& beschreibung,
    const QString& land, int kundenkategorie, int artikelkategorie)
{
    const QDate heute = Heute();
    const int m = heute.month(), d = heute.day();
    uFO_Statusanzeige01::Anzeigen(
        30, QStringLiteral("Daten werden berechnet für ") + QString::number(jahr) + QStringLiteral("..."), true);
    // Closes the progress display when the method is left, also when a query throws.
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    TListenDaten& t = *uebersicht_;
    t.leeren();
    const int z = t.anhaengen();
    t.setzen(z, QStringLiteral("CURRENT_YEAR"), QString::number(jahr));
    t.setzen(z, QStringLiteral("LAST_YEAR"), QString::number(jahr - 1));
    KopfSpaltenSetzen(t, z, beschreibung);

    auto wert = [&](bool auftraege, const QDate& von, const QDate& bis) {
        return auftraege ? BerechneAuftragseingang(auftragsart, artikelkategorie, land, kundenkategorie, von, bis)
                         : BerechneUmsatz(auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
    };
    const auto tt = [](const QDate& x) { return x.toString(QStringLiteral("dd.MM.")); };
    struct Block
    {
        const char* name;
        QDate von, bis;
        QString periode;
    };
    // Today's day and month are moved into the chosen year, so an earlier year is compared up to
    // the same point. On 15 May the blocks cover 15 May, 1 to 15 May and 1 January to 15 May of
    // that year. The period texts leave out the year, as they hold for both years compared.
    const Block bloecke[] = {
        { "TODAY", tag(jahr, m, d), tag(jahr, m, d), QStringLiteral("(%1)").arg(tt(tag(jahr, m, d))) },
        { "MONTH", QDate(jahr, m, 1), tag(jahr, m, d),
            QStringLiteral("(%1 - %2)").arg(tt(QDate(jahr, m, 1)), tt(tag(jahr, m, d))) },
        { "YEAR", QDate(jahr, 1, 1), tag(jahr, m, d),
            QStringLiteral("(%1 - %2)").arg(tt(QDate(jahr, 1, 1)), tt(tag(jahr, m, d))) },
    };
    // per measure: last year's value of the month so far and the year so far's result
    std::array<double, 2> monatVorjahr {};
    std::array<TTrend, 2> jahrBisher {};
    for (const Block& b : bloecke) {
        const QString block = QLatin1String(b.name);
        t.setzen(z, block + QStringLiteral("_PERIOD"), b.periode);
        for (int i = 0; i < 2; ++i) {
            const bool auftraege = i == 0;
            // The same day a year earlier goes through tag again: 29 February exists in the chosen
            // year at most, and becomes 28 February in the year before.
            const QDate vonLy = tag(jahr - 1, b.von.month(), b.von.day());
            const QDate bisLy = tag(jahr - 1, b.bis.month(), b.bis.day());
            const double ly = wert(auftraege, vonLy, bisLy);
            const double cy = wert(auftraege, b.von, b.bis);
            const TTrend trend = Trend(TrendNachRegel(ly, cy));
            gruppeSetzen(t, z, block, auftraege ? "ORDERS" : "REVENUE", ly, cy, trend);
            // Kept for the month loop below, which needs last year's value up to today's day for
            // the running month.
            if (block == QLatin1String("MONTH"))
                monatVorjahr[size_t(i)] = ly;
            if (block == QLatin1String("YEAR"))
                jahrBisher[size_t(i)] = trend;
            uFO_Statusanzeige01::Aktualisieren();
        }
    }
    // The totals are added up from the months, so they need no statements of their own.
    std::array<double, 2> summeLy {}, summeCy {};
    for (int k = 1; k <= 12; ++k) {
        const QString block = QLatin1String(kMonatsBloecke[k - 1]);
        const QDate erster(jahr, k, 1), letzter = monatsEnde(jahr, k);
        for (int i = 0; i < 2; ++i) {
            const bool auftraege = i == 0;
            // Last year's value is always that of the whole month, also for the running month.
            // This is what the LY field shows and what goes into the total.
            const double ly = wert(auftraege, QDate(jahr - 1, k, 1), monatsEnde(jahr - 1, k));
            const double cy = wert(auftraege, erster, letzter);
            summeLy[size_t(i)] += ly;
            summeCy[size_t(i)] += cy;
            TTrend trend;
            if (cy > 0) {
                // the running month compares with last year's month up to the same day
                const bool laufend = heute >= erster && heute <= letzter;
                // Say today is 10 May, last May brought 3000 in all and 900 up to the 10th, and
                // this May stands at 990. The LY field shows 3000, but the change is 990 / 900 *
                // 100 - 100 = 10 percent. Measured against the whole month it would look like a
                // loss of 67 percent.
                trend = Trend(BerechneTrendInProzent(laufend ? monatVorjahr[size_t(i)] : ly, cy));
            } else if (heute >= letzter) {
                // A month without a positive value gets a change only once its last day is
                // reached. Before that the empty trend stays, so a month still to come is not
                // shown as a loss of 100 percent.
                trend = Trend(TrendNachRegel(ly, cy));
            }
            gruppeSetzen(t, z, block, auftraege ? "ORDERS" : "REVENUE", ly, cy, trend);
        }
    }
    uFO_Statusanzeige01::Aktualisieren();
    // LY and CY hold the sums of all twelve months. For the current year the change beside them is
    // that of the year so far, so it cannot be recalculated from the two totals.
    for (int i = 0; i < 2; ++i) {
        // the current year's total is the year so far
        const TTrend trend = jahr == heute.year() ? jahrBisher[size_t(i)]
                                                  : Trend(TrendNachRegel(summeLy[size_t(i)], summeCy[size_t(i)]));
        gruppeSetzen(t, z, QStringLiteral("TOTAL"), i == 0 ? "ORDERS" : "REVENUE", summeLy[size_t(i)],
            summeCy[size_t(i)], trend);
    }
    uFO_Statusanzeige01::Aktualisieren();
}

// Appends one row for a group with its twelve months and the total. It expects statements that
// match the group's criterion and a list emptied by the caller.
void TFR_AllgemeineEntwicklungDM::FuellenMemTableDetailliert(int jahr, int auftragsart, const QString& gruppe,
    const QString& beschreibung, const QString& land, int kundenkategorie, int artikelkategorie)
{
    const QDate heute = Heute();
    // The display is given 36, which matches the loop below: 12 months with 3 measures each, and
    // one Aktualisieren after every measure.
    uFO_Statusanzeige01::Anzeigen(
        36, QStringLiteral("Daten werden berechnet für ") + gruppe + QStringLiteral("..."), true);
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    TListenDaten& t = *detailliert_;
    const int z = t.anhaengen();
    t.setzen(z, QStringLiteral("CURRENT_YEAR"), QString::number(jahr));
    t.setzen(z, QStringLiteral("LAST_YEAR"), QString::number(jahr - 1));
    t.setzen(z, QStringLiteral("GROUP_BY"), gruppe);
    KopfSpaltenSetzen(t, z, beschreibung);

    // The index of a measure is used in three places that have to agree: the field name here, the
    // choice of the query in wert and the slot in the two sums.
    static const char* const masse[] = { "ORDERS", "REVENUE", "NUMBER_OF_INVOICES" };
    auto wert = [&](int mass, const QDate& von, const QDate& bis) -> double {
        if (mass == 0)
            return BerechneAuftragseingang(auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
        if (mass == 1)
            return BerechneUmsatz(auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
        return BerechneAnzahlAuftraege(auftragsart, artikelkategorie, land, kundenkategorie, von, bis);
    };
    std::array<double, 3> summeLy {}, summeCy {};
    for (int k = 1; k <= 12; ++k) {
        // A month counts as over on its last day. Unlike the overview, the running month gets no
        // change here even if it already has values, because last year's part of the month is not
        // calculated.
        const bool vorbei = heute >= monatsEnde(jahr, k);
        for (int mass = 0; mass < 3; ++mass) {
            const double ly = wert(mass, QDate(jahr - 1, k, 1), monatsEnde(jahr - 1, k));
            const double cy = wert(mass, QDate(jahr, k, 1), monatsEnde(jahr, k));
            summeLy[size_t(mass)] += ly;
            summeCy[size_t(mass)] += cy;
            // a month not over yet has no change
            gruppeSetzen(t, z, QLatin1String(kMonatsBloecke[k - 1]), masse[mass], ly, cy,
                vorbei ? Trend(TrendNachRegel(ly, cy)) : TTrend {});
            uFO_Statusanzeige01::Aktualisieren();
        }
    }
    // The total follows the same rule as the months: its change appears from 31 December of the
    // chosen year onwards, so past years have it and the running year does not.
    const bool jahrVorbei = heute >= QDate(jahr, 12, 31);
    for (int mass = 0; mass < 3; ++mass)
        gruppeSetzen(t, z, QStringLiteral("TOTAL"), masse[mass], summeLy[size_t(mass)], summeCy[size_t(mass)],
            jahrVorbei ? Trend(TrendNachRegel(summeLy[size_t(mass)], summeCy[size_t(mass)])) : TTrend {});
}

namespace {

// tab index -> page
constexpr int kSeiteZuTab[] = { 1, 2, 5, 3, 4 };

} // namespace

// Indexed by page, not by tab: the country template is the last one although its tab is the third.
// The names contain umlauts and are therefore read as UTF-8. An unknown page gives an empty name.
QString TFR_AllgemeineEntwicklung01::Vorlage(int seite)
{
    static const char* const namen[] = { "Übersicht Geschäftsentwicklung.01",
        "Detaillierte Geschäftsentwicklung je Auftragsart.01",
        "Detaillierte Geschäftsentwicklung je Artikelkategorie.01",
        "Detaillierte Geschäftsentwicklung je Kundenkategorie.01", "Detaillierte Geschäftsentwicklung je Land.01" };
    if (seite < 1 || seite > 5)
        return {};
    return QString::fromUtf8(namen[seite - 1]);
}

// The pages 1 to 5 have the list numbers 10 to 14.
QString TFR_AllgemeineEntwicklung01::ListenNummer(int seite)
{
    if (seite < 1 || seite > 5)
        return {};
    return QString::number(9 + seite);
}

// Sets up the five tabs with their filters and connects the frame with the data module. The tab
// titles, the names in seiten and the array Jahre share one order, and kSeiteZuTab has to follow
// it when a tab is moved.
TFR_AllgemeineEntwicklung01::TFR_AllgemeineEntwicklung01(TFR_AllgemeineEntwicklungDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Allgemeine Geschäftsentwicklung"),
        { QStringLiteral("Übersicht"), QStringLiteral("Detailliert je Auftragsart"),
            QStringLiteral("Detailliert je Land"), QStringLiteral("Detailliert je Artikelkategorie"),
            QStringLiteral("Detailliert je Kundenkategorie") },
        parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_AllgemeineEntwicklung01"));
    Seiten->setObjectName(QStringLiteral("RzPageControlDetailliert"));
    // Taken from the clock of the data module, so the year filters start from the same day that
    // the calculation uses.
    const QDate heute = dm.Heute();
    static const char* const seiten[] = { "Uebersicht", "DetailliertAuftragsart", "DetailliertLand",
        "DetailliertArtikelkategorie", "DetailliertKundenkategorie" };
    // Names the filter after its kind and tab, puts it on its page and lets each change of it
    // start a new calculation. Tabs are counted from 0 here, while filterHinzufuegen and seite
    // expect numbers from 1.
    auto einsetzen = [this](TFR_Filterkriterium* f, const char* typ, int tab) {
        f->setObjectName(QStringLiteral("FR_Filterkriterien%1%2").arg(QLatin1String(typ), QLatin1String(seiten[tab])));
        filterHinzufuegen(tab + 1, f);
        f->FilterGeaendert = [this] { Ausloesen(); };
    };
    FR_FilterkriterienJahr01Uebersicht = new TFR_FilterkriterienJahr01(this, heute);
    einsetzen(FR_FilterkriterienJahr01Uebersicht, "Jahr01", 0);
    FR_FilterkriterienAuftragsarten01Uebersicht = new TFR_FilterkriterienAuftragsarten01(this);
    einsetzen(FR_FilterkriterienAuftragsarten01Uebersicht, "Auftragsarten01", 0);
    FR_FilterkriterienArtikelkategorien01Uebersicht = new TFR_FilterkriterienArtikelkategorien01(this);
    einsetzen(FR_FilterkriterienArtikelkategorien01Uebersicht, "Artikelkategorien01", 0);
    FR_FilterkriterienKundenkategorien01Uebersicht = new TFR_FilterkriterienKundenkategorien01(this);
    einsetzen(FR_FilterkriterienKundenkategorien01Uebersicht, "Kundenkategorien01", 0);
    FR_FilterkriterienLaender01Uebersicht = new TFR_FilterkriterienLaender01(this);
    einsetzen(FR_FilterkriterienLaender01Uebersicht, "Laender01", 0);
    Jahre[0] = FR_FilterkriterienJahr01Uebersicht;
    // The detailed tabs have the year as their only filter; everything else about them comes from
    // the groups.
    for (int tab = 1; tab <= 4; ++tab) {
        Jahre[size_t(tab)] = new TFR_FilterkriterienJahr01(this, heute);
        einsetzen(Jahre[size_t(tab)], "Jahr01", tab);
    }
    for (int tab = 0; tab < 5; ++tab) {
        QWidget* panel = seite(tab + 1).filter;
        panel->setObjectName(QStringLiteral("RzPanelFilterkriterien") + QLatin1String(seiten[tab]));
        panel->setFixedHeight(45);
    }
    // the invoicing edition shows the overview only
    if (Global && Global->Frontend && Global->Frontend->Edition == 3) {
        for (int tab = 0; tab < 5; ++tab)
            Seiten->setTabVisible(tab, false);
        Seiten->setCurrentIndex(0);
    }
    // Both callbacks point to this frame. The data module may therefore call its one only as long
    // as the frame exists.
    AusloesenAktualisierung = [this] { Ausloesen(); };
    dm_.FrameAktualisieren = [this] { FrameAktualisieren(); };
}

// Berichtsart is the number of the tab from 1 to 5. The third tab, for example, gives page 5, the
// countries. 0 means that no valid tab is chosen, and the callers then do nothing.
int TFR_AllgemeineEntwicklung01::Seite() const
{
    return Berichtsart >= 1 && Berichtsart <= 5 ? kSeiteZuTab[Berichtsart - 1] : 0;
}

// Checks the year first and leaves the shown list untouched if it is not valid. Only then is the
// data module called, which reports back through FrameAktualisieren.
void TFR_AllgemeineEntwicklung01::Ausloesen()
{
    const int seite = Seite();
    if (seite == 0)
        return;
    // The year filters are stored by tab, so the index comes from Berichtsart and not from the
    // page.
    const int jahr = Jahre[size_t(Berichtsart - 1)]->Jahr();
    if (!DiagrammJahrPruefen(jahr))
        return;
    if (seite != 1) {
        dm_.Aktualisieren(seite, jahr, {}, {}, kAlle, kAlle, kAlle);
        return;
    }
    auto schluessel = [](TFR_FilterkriteriumNachschlagen* f) { return f->Schluessel().toInt(); };
    // Collects a readable text of the filters in use. Filters set to all are left out, so the text
    // stays empty when nothing is restricted.
    QString beschreibung;
    if (!FR_FilterkriterienAuftragsarten01Uebersicht->Alle())
        FilterTeilAnhaengen(
            beschreibung, QStringLiteral("Auftragsart = "), FR_FilterkriterienAuftragsarten01Uebersicht->Text());
    if (!FR_FilterkriterienArtikelkategorien01Uebersicht->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Artikelkategorie = "),
            FR_FilterkriterienArtikelkategorien01Uebersicht->Text());
    if (!FR_FilterkriterienKundenkategorien01Uebersicht->Alle())
        FilterTeilAnhaengen(
            beschreibung, QStringLiteral("Kundenkategorie = "), FR_FilterkriterienKundenkategorien01Uebersicht->Text());
    if (!FR_FilterkriterienLaender01Uebersicht->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Land = "), FR_FilterkriterienLaender01Uebersicht->Text());
    // The three keys are plain integers in the order customer, article, order category, which
    // differs from the order of the filters above. The compiler would not notice a swap.
    dm_.Aktualisieren(1, jahr, beschreibung, FR_FilterkriterienLaender01Uebersicht->Code(),
        schluessel(FR_FilterkriterienKundenkategorien01Uebersicht),
        schluessel(FR_FilterkriterienArtikelkategorien01Uebersicht),
        schluessel(FR_FilterkriterienAuftragsarten01Uebersicht));
}

// Runs as the callback at the end of Aktualisieren. List data, template and list number are all
// chosen by the same page, which keeps them matching.
void TFR_AllgemeineEntwicklung01::FrameAktualisieren()
{
    const int seite = Seite();
    if (seite == 0)
        return;
    VorschauZeigen(dm_.Daten(seite), Vorlage(seite), ListenNummer(seite));
}

// Only hands over the two functions for activating and deactivating under the number 11; neither
// is called here.
void AllgemeineEntwicklungFrameRegistrieren()
{
    DiagrammFrameRegistrieren(11, QStringLiteral("uFR_AllgemeineEntwicklungDM"),
        uFR_AllgemeineEntwicklungDM::Aktivieren, uFR_AllgemeineEntwicklungDM::Deaktivieren);
}
