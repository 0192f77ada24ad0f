/*
 * Calculates the turnover and gross-profit charts and shows them on the eight pages of a report
 * frame. One data module class and one frame class serve both sets; a flag fixed at construction
 * decides which amount columns are summed and which titles, templates and list numbers are used. A
 * changed filter makes the frame gather the page's criteria and call the module, which runs the
 * query for that chart type, fills an in-memory list and calls the frame back to show it. The two
 * sets are kept in separate holders, so each has its own module, lists and frame.
 */
#include "velmaro/reports/uFR_Umsatzdiagramme01.h"

#include "velmaro/reports/uDiagrammFrameHalter.h"
#include "velmaro/reports/uDiagrammGruppen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/documents/engine/uRechnungSerie.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>

namespace {

using T = report::FieldType;

// The key that means "no restriction" for order type, article category and customer category; for
// the country an empty string plays this part.
constexpr int kAlle = -100;

QList<report::FieldDef> mitKopf(QList<report::FieldDef> l)
{
    // The parameter is taken by value, so the header fields are appended to a copy of the caller's
    // list.
    l += KopfFelder();
    return l;
}

std::shared_ptr<TListenDaten> monatsListe()
{
    // The names from INVYEAR to REVENUE are the aliases of the select in monatsvergleich, so a
    // rename has to happen in both places.
    return std::make_shared<TListenDaten>(QStringLiteral("REVENUE_PER_MONTH"),
        mitKopf({ Feld("INVYEAR", T::Integer), Feld("INVMONTH_NUMBER", T::Integer),
            Feld("INVMONTH_LONG", T::String, 30), Feld("INVMONTH_SHORT", T::String, 10), Feld("REVENUE", T::Float) }));
}

std::shared_ptr<TListenDaten> jahresListe()
{
    return std::make_shared<TListenDaten>(
        QStringLiteral("REVENUE_PER_YEAR"), mitKopf({ Feld("INVYEAR", T::Integer), Feld("REVENUE", T::Float) }));
}

std::shared_ptr<TListenDaten> vorschauListe()
{
    return std::make_shared<TListenDaten>(
        QStringLiteral("REVENUE_PREVIEW"), mitKopf({ Feld("LABEL", T::String, 50), Feld("REVENUE", T::Float) }));
}

// the filter lines of the month and year charts; every value is a parameter
QStringList filterZeilen(int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    // Each line begins with "and", so it has to follow an existing "where". The two category lines
    // name BAS_ARTICLES and BAS_CUSTOMERS, which the callers join under exactly the same
    // conditions; otherwise the statement would refer to a table it does not have.
    QStringList l;
    if (auftragsart != kAlle)
        l << QStringLiteral(" and (MOV_INVOICES.ORDERCATEGORY=:ORDERCATEGORY)");
    if (!land.isEmpty())
        l << QStringLiteral(" and (MOV_INVOICES.COUNTRY=:COUNTRY)");
    if (artikelkategorie != kAlle)
        l << QStringLiteral(" and (BAS_ARTICLES.ARTCATEGORY=:ARTCATEGORY)");
    if (kundenkategorie != kAlle)
        l << QStringLiteral(" and (BAS_CUSTOMERS.CUSTCATEGORY=:CUSTCATEGORY)");
    return l;
}

void filterBinden(fb::Cursor& c, int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    // These four tests mirror the ones in filterZeilen. A filter added to one function must be
    // added to the other, because a parameter exists only when its line was written.
    if (auftragsart != kAlle)
        c.paramByName(QStringLiteral("ORDERCATEGORY")).setInteger(auftragsart);
    if (!land.isEmpty())
        c.paramByName(QStringLiteral("COUNTRY")).setString(land);
    if (artikelkategorie != kAlle)
        c.paramByName(QStringLiteral("ARTCATEGORY")).setInteger(artikelkategorie);
    if (kundenkategorie != kAlle)
        c.paramByName(QStringLiteral("CUSTCATEGORY")).setInteger(kundenkategorie);
}

} // namespace

// The lists are created here once and later only emptied and refilled. uhr supplies the current
// day, so a calculation can run for a day other than today's.
TFR_UmsatzdiagrammeDM::TFR_UmsatzdiagrammeDM(bool rohgewinn, fb::Transaction* transaktion, TDiagrammUhr uhr)
    : rohgewinn_(rohgewinn)
    , transaktion_(transaktion)
    , uhr_(std::move(uhr))
    , monate_(monatsListe())
    , jahre_(jahresListe())
    , umsatz_(GruppenDiagrammListe(QStringLiteral("REVENUE_PER_CATEGORY")))
    , vorschau_(vorschauListe())
{
}

// Types 3 to 7 share one table, which holds only the ranking calculated last. Any number other
// than 1, 2 or 8 ends up there as well.
std::shared_ptr<TListenDaten> TFR_UmsatzdiagrammeDM::Daten(int berichtsart) const
{
    if (berichtsart == 1)
        return monate_;
    if (berichtsart == 2)
        return jahre_;
    if (berichtsart == 8)
        return vorschau_;
    return umsatz_;
}

// Returns a column name for the SQL text: from the invoice header, or with zeilen from the single
// invoice lines. Lines are needed as soon as articles matter, since one invoice can mix them. With
// lines of 100 and 50 in two categories, a filter on the first must give 100, while the header
// would give 150.
QString TFR_UmsatzdiagrammeDM::betrag(bool zeilen) const
{
    if (zeilen)
        return rohgewinn_ ? QStringLiteral("MOV_INVOICES_POSITIONS.TOTALGROSSPROFIT")
                          : QStringLiteral("MOV_INVOICES_POSITIONS.TOTAL");
    return rohgewinn_ ? QStringLiteral("MOV_INVOICES.GROSSPROFIT") : QStringLiteral("MOV_INVOICES.TOTALNET");
}

void TFR_UmsatzdiagrammeDM::Aktualisieren(int berichtsart, int auftragsart, const QDate& von, const QDate& bis,
    int artikelkategorie, int kundenkategorie, const QString& land, const QString& beschreibung)
{
    // An unknown type returns before anything is touched, so the lists, the dates and the
    // description of the last run remain.
    if (berichtsart < 1 || berichtsart > 8)
        return;
    const ui::WaitCursor warten;
    uFO_Statusanzeige01::Anzeigen(2, QStringLiteral("Daten werden berechnet..."), true);
    // A named local that lasts until the method ends, also when a query throws; a temporary would
    // be gone at the semicolon.
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    FilterBeschreibung = beschreibung;
    // The calculating methods take the period from these members instead of parameters, so they
    // must be set before the dispatch below.
    DatumVon = von;
    DatumBis = bis;
    // The ranking and the forecast are emptied on every run, whatever the type. The month and year
    // lists are emptied in their own methods, so they keep their rows while another chart is
    // calculated.
    umsatz_->leeren();
    vorschau_->leeren();
    if (berichtsart == 1)
        monatsvergleich(auftragsart, artikelkategorie, kundenkategorie, land);
    else if (berichtsart == 2)
        jahresvergleich(auftragsart, artikelkategorie, kundenkategorie, land);
    else if (berichtsart == 8)
        vorschau(auftragsart, land);
    else
        rangliste(berichtsart, land);
    uFO_Statusanzeige01::Aktualisieren();
    // The callback may be unset, in which case the module just calculates. It comes last so that
    // the frame finds the finished list.
    if (FrameAktualisieren)
        FrameAktualisieren();
}

// Sums the invoices by year and month. The from clause grows with the filters: with none it reads
// only the invoice headers and the month names, and the customer and article tables join in when
// their category is restricted.
void TFR_UmsatzdiagrammeDM::monatsvergleich(
    int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    const bool artikel = artikelkategorie != kAlle, kunde = kundenkategorie != kAlle;
    QStringList sql { QStringLiteral("select extract(year from MOV_INVOICES.INVDATE) as INVYEAR, extract(month from "
                                     "MOV_INVOICES.INVDATE) as INVMONTH_NUMBER, SYS_MONTHS.MONTHDESCR_LONG01 as "
                                     "INVMONTH_LONG, "),
        QStringLiteral("SYS_MONTHS.MONTHDESCR_SHORT01 as INVMONTH_SHORT, sum(%1) as REVENUE").arg(betrag(artikel)) };
    const QString monate = QStringLiteral("left join SYS_MONTHS on SYS_MONTHS.ID = extract (month from INVDATE)");
    // Four cases come out of the two flags. With an article filter the invoice lines become the
    // leading table, and the month join has to wait until all its brackets are closed.
    if (!artikel && !kunde)
        sql << QStringLiteral("from MOV_INVOICES ") + monate;
    else if (!artikel)
        sql << QStringLiteral("from (MOV_INVOICES left join BAS_CUSTOMERS ON MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID)")
            << monate;
    else
        sql << QStringLiteral("from %1(MOV_INVOICES_POSITIONS LEFT JOIN MOV_INVOICES ON MOV_INVOICES_POSITIONS.INVID = "
                              "MOV_INVOICES.ID)")
                   .arg(kunde ? QStringLiteral("((") : QStringLiteral("("))
            << QStringLiteral("LEFT JOIN BAS_ARTICLES ON MOV_INVOICES_POSITIONS.ARTID = BAS_ARTICLES.ID)");
    // This closes the extra bracket opened above when both filters are set: "((" plus the fixed
    // bracket makes three, closed after the invoice, article and customer joins. A change to one
    // join means counting the brackets again.
    if (artikel && kunde)
        sql << QStringLiteral("LEFT JOIN BAS_CUSTOMERS ON MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID)");
    if (artikel)
        sql << monate;
    // Both ends belong to the period, so the year 2024 is passed as 1 January to 31 December.
    sql << QStringLiteral("where ((INVDATE>=:DATE_FROM) and (INVDATE<=:DATE_TO))");
    sql << filterZeilen(auftragsart, artikelkategorie, kundenkategorie, land);
    // Everything selected beside the sum must be repeated here, so the two month names are listed
    // although the month number already determines them.
    sql << QStringLiteral(" group by extract(year from INVDATE), extract(month from INVDATE), "
                          "SYS_MONTHS.MONTHDESCR_LONG01, SYS_MONTHS.MONTHDESCR_SHORT01");
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(DatumVon);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(DatumBis);
    filterBinden(c, auftragsart, artikelkategorie, kundenkategorie, land);
    uFO_Statusanzeige01::Aktualisieren();
    const fb::CloseAtEnd zu { &c };
    TListenDaten& d = *monate_;
    // The old months go only once the new statement is set and bound; a failure before this point
    // leaves the previous chart's rows in place.
    d.leeren();
    for (c.open(); !c.eof(); c.next()) {
        const int z = d.anhaengen();
        d.uebernehmen(z, c);
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    }
}

// Starts from the table of years instead of the invoices, so that without further filters a year
// with no invoices still gets its row.
void TFR_UmsatzdiagrammeDM::jahresvergleich(
    int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    const bool artikel = artikelkategorie != kAlle, kunde = kundenkategorie != kAlle;
    // As in the month chart, an article filter switches the sum from invoice headers to invoice
    // lines.
    QStringList sql { QStringLiteral("select SYS_YEARS.ID as INVYEAR, sum(%1) as REVENUE").arg(betrag(artikel)) };
    const QString jahr = QStringLiteral("on SYS_YEARS.ID = extract(year from INVDATE)");
    if (!artikel && !kunde)
        sql << QStringLiteral("from SYS_YEARS left join MOV_INVOICES ") + jahr;
    else if (!artikel)
        sql << QStringLiteral("from SYS_YEARS left join (MOV_INVOICES")
            << QStringLiteral("left join BAS_CUSTOMERS on MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID)") << jahr;
    else {
        // The invoice joins are bracketed so that they are put together first and then attached to
        // the year as one unit. Each join inside closes one bracket, so two are opened without and
        // three with the customer filter.
        sql << QStringLiteral("from SYS_YEARS left join %1MOV_INVOICES")
                   .arg(kunde ? QStringLiteral("(((") : QStringLiteral("(("))
            << QStringLiteral("left join MOV_INVOICES_POSITIONS ON MOV_INVOICES_POSITIONS.INVID = MOV_INVOICES.ID)")
            << QStringLiteral("LEFT JOIN BAS_ARTICLES ON MOV_INVOICES_POSITIONS.ARTID = BAS_ARTICLES.ID)");
        if (kunde)
            sql << QStringLiteral("LEFT JOIN BAS_CUSTOMERS ON MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID)");
        sql << jahr;
    }
    sql << QStringLiteral("where (SYS_YEARS.ID >= :JAHR_VON) and (SYS_YEARS.ID <= :JAHR_BIS)");
    sql << filterZeilen(auftragsart, artikelkategorie, kundenkategorie, land);
    sql << QStringLiteral("group by SYS_YEARS.ID");
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    // Only the years of the period count here, and both ends are included: 1 January 2015 to 31
    // December 2024 binds 2015 and 2024, which allows ten rows.
    c.paramByName(QStringLiteral("JAHR_VON")).setInteger(DatumVon.year());
    c.paramByName(QStringLiteral("JAHR_BIS")).setInteger(DatumBis.year());
    filterBinden(c, auftragsart, artikelkategorie, kundenkategorie, land);
    uFO_Statusanzeige01::Aktualisieren();
    const fb::CloseAtEnd zu { &c };
    TListenDaten& d = *jahre_;
    d.leeren();
    for (c.open(); !c.eof(); c.next()) {
        const int z = d.anhaengen();
        d.uebernehmen(z, c);
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    }
}

// Builds the ranking for types 3 to 7: one group per order type, article, article category,
// customer or customer category, with the largest amount first. Of the filters only country and
// period apply.
void TFR_UmsatzdiagrammeDM::rangliste(int berichtsart, const QString& land)
{
    // Both amount columns are prepared because the type decides which one fits; select and
    // ordering must then use the same one.
    const QString rechnung = betrag(false), zeile = betrag(true);
    QStringList sql;
    switch (berichtsart) {
    case 3:
        sql << QStringLiteral("select SUP_ORDERCATEGORIES.LABEL as ORDERCATEGORY, count(MOV_INVOICES.ID) as "
                              "NUMBER_OF_ITEMS, sum(%1) as REVENUE")
                   .arg(rechnung)
            << QStringLiteral("from MOV_INVOICES left join SUP_ORDERCATEGORIES on (MOV_INVOICES.ORDERCATEGORY = "
                              "SUP_ORDERCATEGORIES.ID)");
        break;
    case 4:
        // NUMBER_OF_ITEMS is the summed quantity for the two article rankings, while the other
        // types count invoices. The amount comes from the lines, since the header total would be
        // added again for each line of an invoice.
        sql << QStringLiteral("select BAS_ARTICLES.ARTNO, sum(MOV_INVOICES_POSITIONS.AMOUNT) as NUMBER_OF_ITEMS, "
                              "sum(%1) as REVENUE")
                   .arg(zeile)
            << QStringLiteral("from (MOV_INVOICES left join MOV_INVOICES_POSITIONS on MOV_INVOICES_POSITIONS.INVID = "
                              "MOV_INVOICES.ID) left join BAS_ARTICLES on MOV_INVOICES_POSITIONS.ARTID = "
                              "BAS_ARTICLES.ID");
        break;
    case 5:
        sql << QStringLiteral("select SUP_ARTCATEGORIES.LABEL as ARTCATEGORY, sum(MOV_INVOICES_POSITIONS.AMOUNT) as "
                              "NUMBER_OF_ITEMS, sum(%1) as REVENUE")
                   .arg(zeile)
            << QStringLiteral("from ((MOV_INVOICES left join MOV_INVOICES_POSITIONS on MOV_INVOICES_POSITIONS.INVID = "
                              "MOV_INVOICES.ID) left join BAS_ARTICLES on MOV_INVOICES_POSITIONS.ARTID = "
                              "BAS_ARTICLES.ID)")
            << QStringLiteral("left join SUP_ARTCATEGORIES on BAS_ARTICLES.ARTCATEGORY = SUP_ARTCATEGORIES.ID");
        break;
    case 6:
        // Customers are grouped by name and city, so two records that agree in both are added up
        // in one row.
        sql << QStringLiteral("select BAS_CUSTOMERS.NAME1 as CUSTOMER, BAS_CUSTOMERS.CITY, count(MOV_INVOICES.ID) as "
                              "NUMBER_OF_ITEMS, sum(%1) as REVENUE")
                   .arg(rechnung)
            << QStringLiteral("from MOV_INVOICES left join BAS_CUSTOMERS on MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID");
        break;
    // Only type 7 arrives here, because Aktualisieren sends nothing but 3 to 7 to this method.
    default:
        sql << QStringLiteral("select SUP_CUSTCATEGORIES.LABEL as CUSTCATEGORY, count(MOV_INVOICES.ID) as "
                              "NUMBER_OF_ITEMS, sum(%1) as REVENUE")
                   .arg(rechnung)
            << QStringLiteral("from (MOV_INVOICES left join BAS_CUSTOMERS on MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID) "
                              "left join SUP_CUSTCATEGORIES on BAS_CUSTOMERS.CUSTCATEGORY = SUP_CUSTCATEGORIES.ID");
    }
    sql << QStringLiteral("where (MOV_INVOICES.INVDATE >= :DATE_FROM) and (MOV_INVOICES.INVDATE <= :DATE_TO)");
    if (!land.isEmpty())
        sql << QStringLiteral("and (MOV_INVOICES.COUNTRY = :COUNTRY)");
    // Indexed by type minus three, so type 3 takes the first entry and type 7 the last. Each entry
    // has to list the plain columns of its select above, which is why type 6 names two.
    static const char* const gruppen[] = { "SUP_ORDERCATEGORIES.LABEL", "BAS_ARTICLES.ARTNO", "SUP_ARTCATEGORIES.LABEL",
        "BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.CITY", "SUP_CUSTCATEGORIES.LABEL" };
    sql << QStringLiteral("group by ") + QLatin1String(gruppen[berichtsart - 3]);
    // Types 4 and 5 sum invoice lines in their select, so the ordering has to use the line amount
    // as well.
    sql << QStringLiteral("order by sum(%1) desc").arg(berichtsart == 4 || berichtsart == 5 ? zeile : rechnung);
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(DatumVon);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(DatumBis);
    if (!land.isEmpty())
        c.paramByName(QStringLiteral("COUNTRY")).setString(land);
    uFO_Statusanzeige01::Aktualisieren();

    // The cursor is passed on with its values bound but not yet opened here. The list was already
    // emptied in Aktualisieren.
    GruppenDiagrammFuellen(c, transaktion_, { berichtsart, false, FilterBeschreibung, DatumVon, DatumBis }, *umsatz_);
}

// Forecasts from the open order positions plus the series sums: one row for positions without a
// date, one for the backlog and one per forecast month. Period and category filters do not apply,
// only order type and country.
void TFR_UmsatzdiagrammeDM::vorschau(int auftragsart, const QString& land)
{
    // Read once, so that all limits below refer to the same day even if midnight passes during the
    // calculation.
    const QDate heute = uhr_();
    // an empty purchase price counts as 0, as the documents do
    const QString select = rohgewinn_
        ? QStringLiteral("select sum((MOV_ORDERS_POSITIONS.TMPAMOUNT*MOV_ORDERS_POSITIONS.PRICENET_AD) - "
                         "(MOV_ORDERS_POSITIONS.TMPAMOUNT*coalesce(MOV_ORDERS_POSITIONS.PURCHASEPRICE, 0))) as REVENUE")
        : QStringLiteral("select sum(MOV_ORDERS_POSITIONS.TMPAMOUNT*MOV_ORDERS_POSITIONS.PRICENET_AD) as REVENUE");
    // Completes the select with one of the three conditions and the optional filters. A position
    // with TMPAMOUNT 3, PRICENET_AD 10 and PURCHASEPRICE 4 adds 30 to the turnover, or 30 - 12 =
    // 18 to the gross profit.
    auto statement = [&](const QString& bedingung) {
        QStringList sql { select,
            QStringLiteral("from MOV_ORDERS_POSITIONS inner join MOV_ORDERS on "
                           "(MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID)"),
            bedingung };
        if (auftragsart != kAlle)
            sql << QStringLiteral(" and (MOV_ORDERS.ORDERCATEGORY=:ORDERCATEGORY)");
        if (!land.isEmpty())
            sql << QStringLiteral("and (MOV_ORDERS.COUNTRY = :COUNTRY)");
        return sql.join(QLatin1Char('\n'));
    };
    // Binds the filters that statement wrote, opens the cursor and returns the single sum.
    // Parameters special to one query, such as the dates, must be bound before the call. The
    // cursor is closed on leaving, so the month query can be opened again with new dates.
    auto oeffnen = [&](fb::Cursor& c) {
        if (auftragsart != kAlle)
            c.paramByName(QStringLiteral("ORDERCATEGORY")).setInteger(auftragsart);
        if (!land.isEmpty())
            c.paramByName(QStringLiteral("COUNTRY")).setString(land);
        const fb::CloseAtEnd zu { &c };
        c.open();
        return c.eof() ? 0.0 : fb::Field(&c, 0).asDouble();
    };
    // the series sums read one snapshot of their own
    fb::Transaction IB_TransactionUmsatzdiagramme(DataModuleMain->IB_ConnectionMain);
    IB_TransactionUmsatzdiagramme.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionUmsatzdiagramme.setReadOnly(true);
    // A transaction passed to the module takes precedence, and the series are then read in it; the
    // local one serves only when none was given.
    fb::Transaction* serienTransaktion = transaktion_ ? transaktion_ : &IB_TransactionUmsatzdiagramme;
    // Any result other than 1 counts as no amount, so the row then shows the order positions
    // alone.
    auto serien = [&](const QDate& von, const QDate& bis) {
        double netto = 0, rohgewinn = 0;
        if (SerienSummenHolen(serienTransaktion, land, auftragsart, von, bis, netto, rohgewinn) != 1)
            return 0.0;
        return rohgewinn_ ? rohgewinn : netto;
    };
    TListenDaten& d = *vorschau_;
    d.leeren();
    auto zeile = [&](const QString& label, double wert) {
        const int z = d.anhaengen();
        d.setzen(z, QStringLiteral("LABEL"), label);
        d.setzen(z, QStringLiteral("REVENUE"), wert);
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    };

    fb::Cursor ohne(DataModuleMain->IB_ConnectionMain, transaktion_);
    ohne.setSql(statement(QStringLiteral("where (MOV_ORDERS_POSITIONS.DELCOMPLETE=0) and "
                                         "(MOV_ORDERS_POSITIONS.DELDATE is null) and (MOV_ORDERS.ORDERTYPE=2)")));
    uFO_Statusanzeige01::Aktualisieren();
    // Series are left out here, as their sums are fetched by date range and this row is for
    // positions without a date.
    zeile(QStringLiteral("Ohne Termin"), oeffnen(ohne));

    // due until today: the injected day stands for the database's 'now'
    fb::Cursor rueckstand(DataModuleMain->IB_ConnectionMain, transaktion_);
    rueckstand.setSql(
        statement(QStringLiteral("where (MOV_ORDERS_POSITIONS.DELCOMPLETE=0) and "
                                 "(MOV_ORDERS_POSITIONS.DELDATE < :MORGEN) and (MOV_ORDERS.ORDERTYPE=2)")));
    // The condition is "before tomorrow" rather than "up to today", so a due date that carries a
    // time is still included. If today is 15 March, the limit is 16 March 00:00 and a position due
    // on the 15th at 14:00 counts as backlog.
    rueckstand.paramByName(QStringLiteral("MORGEN")).setDate(heute.addDays(1));
    // The series range ends with today itself, which matches the limit used for the positions.
    zeile(QStringLiteral("Rückstand"), oeffnen(rueckstand) + serien(QDate(1899, 12, 30), heute));

    fb::Cursor monat(DataModuleMain->IB_ConnectionMain, transaktion_);
    monat.setSql(statement(QStringLiteral(
        "where (MOV_ORDERS_POSITIONS.DELCOMPLETE=0) and (MOV_ORDERS_POSITIONS.DELDATE >= :DATE_FROM) and "
        "(MOV_ORDERS_POSITIONS.DELDATE <= :DATE_TO) and (MOV_ORDERS.ORDERTYPE=2)")));
    // One prepared cursor serves all months; only its two dates change from run to run.
    for (const TMonatsBereich& b : VorschauMonate(heute)) {
        monat.paramByName(QStringLiteral("DATE_FROM")).setDate(b.von);
        monat.paramByName(QStringLiteral("DATE_TO")).setDate(b.bis);
        zeile(MonatsName(b.von), oeffnen(monat) + serien(b.von, b.bis));
    }
    // Keeps the text of the month query only; the other two statements of the forecast are not
    // recorded.
    LetzteAbfrage = monat.sql();
    // When the caller's transaction was used, the local one may never have started, and then there
    // is nothing to commit.
    if (IB_TransactionUmsatzdiagramme.started())
        IB_TransactionUmsatzdiagramme.commit();
}

namespace {

const QStringList& seitenTitel(bool rohgewinn)
{
    static const QStringList umsatz { QStringLiteral("Monatsvergleich"), QStringLiteral("Jahresvergleich"),
        QStringLiteral("Auftragsarten"), QStringLiteral("Artikel"), QStringLiteral("Artikelkategorien"),
        QStringLiteral("Kunden"), QStringLiteral("Kundenkategorien"), QStringLiteral("Umsatzvorschau") };
    // Copies the turnover titles and replaces the last one, so the forecast has to stay at the
    // end. The copy also relies on umsatz being declared first, since function statics are
    // initialised in the order they are reached.
    static const QStringList roh = [] {
        QStringList l = umsatz;
        l.last() = QStringLiteral("Rohgewinnvorschau");
        return l;
    }();
    return rohgewinn ? roh : umsatz;
}

bool edition3()
{
    // Both pointers are tested first, so without loaded settings the answer is no.
    return Global && Global->Frontend && Global->Frontend->Edition == 3;
}

QString titel(bool rohgewinn)
{
    if (rohgewinn)
        return QStringLiteral("Rohgewinn");
    // The edition changes only the turnover title; the gross-profit frame has the same title
    // everywhere.
    return edition3() ? QStringLiteral("Rechnungsstellung") : QStringLiteral("Umsatz");
}

} // namespace

// Returns the template name, for example "Umsatz je Kunde.01" for type 6 or "Rohgewinnvorschau.01"
// for type 8. Type 8 is written without a space and has no entry in namen, so it must be handled
// before the array is read.
QString TFR_Umsatzdiagramme01::Vorlage(bool rohgewinn, int berichtsart)
{
    static const char* const namen[] = { "Monatsvergleich", "Jahresvergleich", "je Auftragsart", "je Artikel",
        "je Artikelkategorie", "je Kunde", "je Kundenkategorie" };
    if (berichtsart < 1 || berichtsart > 8)
        return {};
    const QString art = rohgewinn ? QStringLiteral("Rohgewinn") : QStringLiteral("Umsatz");
    if (berichtsart == 8)
        return art + QStringLiteral("vorschau.01");
    return art + QLatin1Char(' ') + QLatin1String(namen[berichtsart - 1]) + QStringLiteral(".01");
}

// Turnover types 1 to 8 give "02" to "09", and the gross-profit ones "33" to "40". The number is
// padded to two digits with a zero; a type outside the range gives an empty string.
QString TFR_Umsatzdiagramme01::ListenNummer(bool rohgewinn, int berichtsart)
{
    if (berichtsart < 1 || berichtsart > 8)
        return {};
    return QStringLiteral("%1").arg((rohgewinn ? 32 : 1) + berichtsart, 2, 10, QLatin1Char('0'));
}

// Creates the filter panels page by page. The base class is set up from the parameter dm because
// the member dm_ does not exist yet at that point.
TFR_Umsatzdiagramme01::TFR_Umsatzdiagramme01(TFR_UmsatzdiagrammeDM& dm, QWidget* parent)
    : TBerichtsFrame(titel(dm.Rohgewinn()), seitenTitel(dm.Rohgewinn()), parent)
    , dm_(dm)
{
    setObjectName(dm.Rohgewinn() ? QStringLiteral("FR_Rohgewinndiagramme01") : QStringLiteral("FR_Umsatzdiagramme01"));
    Seiten->setObjectName(QStringLiteral("RzPageControlUmsatz"));
    const QDate heute = dm.Heute();
    // The empty first entry lets the array be indexed directly with the page number, which starts
    // at 1. The names are used for the object names of the filters and panels, also in the
    // gross-profit frame.
    static const char* const seiten[] = { "", "Monatsvergleich", "Jahresvergleich", "Auftragsarten", "Artikel",
        "Artikelkategorien", "Kunden", "Kundenkategorien", "Umsatzvorschau" };
    // Every panel reports its changes to the same method, which then reads the page that is shown.
    const auto melden = [this](TFR_Filterkriterium* f) { f->FilterGeaendert = [this] { Ausloesen(); }; };
    auto benennen = [](QWidget* w, const char* typ, int art) {
        w->setObjectName(QStringLiteral("FR_Filterkriterien%1%2").arg(QLatin1String(typ), QLatin1String(seiten[art])));
    };
    FR_FilterkriterienJahr01Monatsvergleich = new TFR_FilterkriterienJahr01(this, heute);
    benennen(FR_FilterkriterienJahr01Monatsvergleich, "Jahr01", 1);
    filterHinzufuegen(1, FR_FilterkriterienJahr01Monatsvergleich);
    melden(FR_FilterkriterienJahr01Monatsvergleich);
    for (int art = 1; art <= 8; ++art) {
        // Pages 1, 2 and 8 filter by order type, the rankings on 3 to 7 by a period. Ausloesen
        // relies on this split when it picks the dates.
        if (art <= 2 || art == 8) {
            Auftragsarten[art] = new TFR_FilterkriterienAuftragsarten01(this);
            benennen(Auftragsarten[art], "Auftragsarten01", art);
            filterHinzufuegen(art, Auftragsarten[art]);
            melden(Auftragsarten[art]);
        } else {
            DatumVonBis[art] = new TFR_FilterkriterienDatumVonBis01(this, heute);
            benennen(DatumVonBis[art], "DatumVonBis01", art);
            filterHinzufuegen(art, DatumVonBis[art]);
            melden(DatumVonBis[art]);
        }
        Laender[art] = new TFR_FilterkriterienLaender01(this);
        benennen(Laender[art], "Laender01", art);
        filterHinzufuegen(art, Laender[art]);
        melden(Laender[art]);
        // Only the month and year charts have category filters, just as only their queries have
        // conditions for them.
        if (art <= 2) {
            Artikelkategorien[art] = new TFR_FilterkriterienArtikelkategorien01(this);
            benennen(Artikelkategorien[art], "Artikelkategorien01", art);
            filterHinzufuegen(art, Artikelkategorien[art]);
            melden(Artikelkategorien[art]);
            Kundenkategorien[art] = new TFR_FilterkriterienKundenkategorien01(this);
            benennen(Kundenkategorien[art], "Kundenkategorien01", art);
            filterHinzufuegen(art, Kundenkategorien[art]);
            melden(Kundenkategorien[art]);
        }
    }
    // the turnover filter panels take the grid background; the gross-profit ones keep the
    // panel colour. The invoicing edition shows no forecast and colours the pages' back.
    TAnwendungslayout standard;
    // The local default layout steps in when no settings are loaded. It has to be declared outside
    // this line because the reference may point to it until the constructor ends.
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    for (int art = 1; art <= 8; ++art) {
        QWidget* panel = seite(art).filter;
        panel->setObjectName(QStringLiteral("RzPanelFilterkriterien") + QLatin1String(seiten[art]));
        panel->setFixedHeight(45);
        if (!dm.Rohgewinn()) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_Gridhintergrund));
            panel->setPalette(pal);
        }
    }
    if (!dm.Rohgewinn() && edition3()) {
        // Tab indexes start at 0 while pages start at 1, so 7 is the forecast page 8. Its panels
        // exist all the same and are merely not reachable.
        Seiten->setTabVisible(7, false);
        Seiten->setAutoFillBackground(true);
        QPalette pal = Seiten->palette();
        pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd));
        Seiten->setPalette(pal);
    }
    AusloesenAktualisierung = [this] { Ausloesen(); };
    // The module calls this at the end of each calculation. The callback keeps a plain this
    // pointer, so it may be used only while the frame exists.
    dm_.FrameAktualisieren = [this] { FrameAktualisieren(); };
}

// Turns the state of the shown page into one call of the module: first the period, then the filter
// keys, then the description for the printed header.
void TFR_Umsatzdiagramme01::Ausloesen()
{
    const int art = Berichtsart;
    const QDate heute = dm_.Heute();
    QDate von = heute, bis = heute;
    if (art == 1) {
        const int jahr = FR_FilterkriterienJahr01Monatsvergleich->Jahr();
        // A year that is refused ends the method before the module is called, so the chart shown
        // so far stays.
        if (!DiagrammJahrPruefen(jahr))
            return;
        von = QDate(jahr, 1, 1);
        bis = QDate(jahr, 12, 31);
    } else if (art == 2) {
        // Covers ten calendar years including the current one: in 2024 the range runs from 2015 to
        // 2024.
        von = QDate(heute.year() - 9, 1, 1);
        bis = QDate(heute.year(), 12, 31);
    } else if (art != 8) {
        von = DatumVonBis[art]->Vom();
        bis = DatumVonBis[art]->Bis();
    }
    // Pages without a given panel have a null pointer here, and that counts as "all".
    auto schluessel = [](TFR_FilterkriteriumNachschlagen* f) { return f ? f->Schluessel().toInt() : kAlle; };
    const int auftragsart = schluessel(Auftragsarten[art]);
    const int artikelkategorie = schluessel(Artikelkategorien[art]);
    const int kundenkategorie = schluessel(Kundenkategorien[art]);
    const QString land = Laender[art]->Code();
    // Lists only the restricted criteria; the country panel needs no null test because every page
    // has one.
    QString beschreibung;
    if (Auftragsarten[art] && !Auftragsarten[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Auftragsart = "), Auftragsarten[art]->Text());
    if (Artikelkategorien[art] && !Artikelkategorien[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Artikelkategorie = "), Artikelkategorien[art]->Text());
    if (Kundenkategorien[art] && !Kundenkategorien[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Kundenkategorie = "), Kundenkategorien[art]->Text());
    if (!Laender[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Land = "), Laender[art]->Text());
    dm_.Aktualisieren(art, auftragsart, von, bis, artikelkategorie, kundenkategorie, land, beschreibung);
}

void TFR_Umsatzdiagramme01::FrameAktualisieren()
{
    const bool roh = dm_.Rohgewinn();
    // The check comes first because the page number also selects the list, and Daten would return
    // the ranking for an unknown one.
    if (Berichtsart < 1 || Berichtsart > 8)
        return;
    VorschauZeigen(dm_.Daten(Berichtsart), Vorlage(roh, Berichtsart), ListenNummer(roh, Berichtsart));
}

namespace {

// Two holders of the same type, one per set, so activating or closing the turnover charts does not
// affect the gross-profit ones.
TDiagrammFrameHalter<TFR_UmsatzdiagrammeDM, TFR_Umsatzdiagramme01> umsatz, rohgewinn;

} // namespace

namespace uFR_UmsatzdiagrammeDM {
void Aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr)
{
    // The first function captures by reference and moves uhr, so it is valid only during this call
    // and can deliver a module with the clock only once.
    umsatz.aktivieren(
        panel, [&] { return std::make_unique<TFR_UmsatzdiagrammeDM>(false, transaktion, std::move(uhr)); },
        [](TFR_UmsatzdiagrammeDM& dm, QWidget* p) { return new TFR_Umsatzdiagramme01(dm, p); });
}
void Deaktivieren()
{
    umsatz.deaktivieren();
}
TFR_Umsatzdiagramme01* Frame()
{
    return umsatz.frame.data();
}
TFR_UmsatzdiagrammeDM* DataModule()
{
    return umsatz.dm.get();
}
} // namespace uFR_UmsatzdiagrammeDM

namespace uFR_RohgewinndiagrammeDM {
void Aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr)
{
    // Uses the derived gross-profit classes, but they are held and returned through the turnover
    // types, which is why the second function takes the base module.
    rohgewinn.aktivieren(
        panel, [&] { return std::make_unique<TFR_RohgewinndiagrammeDM>(transaktion, std::move(uhr)); },
        [](TFR_UmsatzdiagrammeDM& dm, QWidget* p) { return new TFR_Rohgewinndiagramme01(dm, p); });
}
void Deaktivieren()
{
    rohgewinn.deaktivieren();
}
TFR_Umsatzdiagramme01* Frame()
{
    return rohgewinn.frame.data();
}
TFR_UmsatzdiagrammeDM* DataModule()
{
    return rohgewinn.dm.get();
}
} // namespace uFR_RohgewinndiagrammeDM

// Makes both chart sets known to the frame register, each with its number, its name and its pair
// of functions for opening and closing. The two sets need different numbers.
void DiagrammFramesEinrichten()
{
    DiagrammFrameRegistrieren(10, QStringLiteral("uFR_UmsatzdiagrammeDM"), uFR_UmsatzdiagrammeDM::Aktivieren,
        uFR_UmsatzdiagrammeDM::Deaktivieren);
    DiagrammFrameRegistrieren(26, QStringLiteral("uFR_RohgewinndiagrammeDM"), uFR_RohgewinndiagrammeDM::Aktivieren,
        uFR_RohgewinndiagrammeDM::Deaktivieren);
}
