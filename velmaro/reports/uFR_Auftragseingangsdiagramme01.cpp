/*
 * Computes the order-intake charts and shows them as previews in a tabbed frame. A changed filter
 * calls Ausloesen, which turns the filters of the current tab into ids, a date range and a
 * readable description and passes them to Aktualisieren of the data module. That runs one grouped
 * query, through vergleich for the month and year charts or rangliste for the rankings, and
 * refills a list that lives as long as the module. It then calls back into the frame, which hands
 * this list to the preview. The chart number 1-7 ties together tabs, filter arrays, queries,
 * templates and list numbers.
 */
#include "velmaro/reports/uFR_Auftragseingangsdiagramme01.h"

#include "velmaro/reports/uDiagrammGruppen.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>

namespace {

using T = report::FieldType;

// Also stands in for a filter that a page does not have, so that vergleich leaves out the
// condition, its parameter and the extra join.
constexpr int kAlle = -100;

QList<report::FieldDef> mitKopf(QList<report::FieldDef> l)
{
    l += KopfFelder();
    return l;
}

// The field names equal the column aliases of the monthly select in vergleich, so rename them only
// together.
std::shared_ptr<TListenDaten> monatsListe()
{
    return std::make_shared<TListenDaten>(QStringLiteral("ORDERS_PER_MONTH"),
        mitKopf({ Feld("ORDERYEAR", T::Integer), Feld("ORDERMONTH_NUMBER", T::Integer),
            Feld("ORDERMONTH_LONG", T::String, 30), Feld("ORDERMONTH_SHORT", T::String, 10),
            Feld("REVENUE", T::Float) }));
}

std::shared_ptr<TListenDaten> jahresListe()
{
    return std::make_shared<TListenDaten>(
        QStringLiteral("ORDERS_PER_YEAR"), mitKopf({ Feld("ORDERYEAR", T::Integer), Feld("REVENUE", T::Float) }));
}

} // namespace

// The three lists are created once here and later refilled in place, so a pointer handed out by
// Daten stays valid across refreshes.
TFR_AuftragseingangsdiagrammeDM::TFR_AuftragseingangsdiagrammeDM(fb::Transaction* transaktion, TDiagrammUhr uhr)
    : transaktion_(transaktion)
    , uhr_(std::move(uhr))
    , monate_(monatsListe())
    , jahre_(jahresListe())
    , gruppen_(GruppenDiagrammListe(QStringLiteral("ORDERS_PER_CATEGORY")))
{
}

// Charts 3-7 share one list, so computing one of them replaces what the others would show. There
// is no range check here: any number other than 1 and 2 gives the shared list.
std::shared_ptr<TListenDaten> TFR_AuftragseingangsdiagrammeDM::Daten(int berichtsart) const
{
    if (berichtsart == 1)
        return monate_;
    if (berichtsart == 2)
        return jahre_;
    return gruppen_;
}

void TFR_AuftragseingangsdiagrammeDM::Aktualisieren(int berichtsart, int auftragsart, const QString& beschreibung,
    const QString& land, int kundenkategorie, int artikelkategorie, const QDate& von, const QDate& bis)
{
    // This check also protects the array access in rangliste, which uses berichtsart - 3 as its
    // index.
    if (berichtsart < 1 || berichtsart > 7)
        return;
    // The wait cursor and the closing object below live until the function ends, so they cover the
    // query and the preview callback and are also released when a query throws.
    const ui::WaitCursor warten;
    uFO_Statusanzeige01::Anzeigen(2, QStringLiteral("Daten werden berechnet..."), true);
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    // Description and dates must be stored before the query runs, because vergleich and rangliste
    // read them from these members and not from parameters.
    FilterBeschreibung = beschreibung;
    DatumVon = von;
    DatumBis = bis;
    // Only charts 1 and 2 use the category filters. The rankings take the country alone, besides
    // the dates.
    if (berichtsart <= 2)
        vergleich(berichtsart == 1, auftragsart, artikelkategorie, kundenkategorie, land);
    else
        rangliste(berichtsart, land);
    uFO_Statusanzeige01::Aktualisieren();
    // The callback comes last, when the list is filled. It may be unset, so the module can also
    // compute without a frame.
    if (FrameAktualisieren)
        FrameAktualisieren();
}

void TFR_AuftragseingangsdiagrammeDM::vergleich(
    bool monate, int auftragsart, int artikelkategorie, int kundenkategorie, const QString& land)
{
    // These two flags decide the joins, the conditions and the parameters below, which have to
    // agree with each other.
    const bool artikel = artikelkategorie != kAlle, kunde = kundenkategorie != kAlle;
    // an article category values the order lines of that category, otherwise the orders
    const QString betrag = artikel ? QStringLiteral("sum(MOV_ORDERS_POSITIONS.TOTALNET_AD) as REVENUE")
                                   : QStringLiteral("sum(MOV_ORDERS.TOTALNET) as REVENUE");
    QString quelle;
    // Starting from the order lines repeats an order once per line. An order with a total of 300
    // and two lines of the category would count as 600 if its total were summed, which is why
    // betrag switches to the line value together with this source.
    if (artikel)
        quelle = QStringLiteral("((MOV_ORDERS_POSITIONS left join MOV_ORDERS on MOV_ORDERS_POSITIONS.ORDERID = "
                                "MOV_ORDERS.ID) left join BAS_ARTICLES on MOV_ORDERS_POSITIONS.ARTID = "
                                "BAS_ARTICLES.ID)");
    else
        quelle = QStringLiteral("MOV_ORDERS");
    // The previous source is wrapped in brackets, so the result is again a single join operand for
    // the from clauses below. MOV_ORDERS is part of both sources, so the customer join works with
    // either.
    if (kunde)
        quelle = QStringLiteral("(%1 left join BAS_CUSTOMERS on MOV_ORDERS.CUSTID = BAS_CUSTOMERS.ID)").arg(quelle);
    QStringList sql;
    // The months come from the orders themselves, so a month without matching orders gives no row.
    // SYS_MONTHS only supplies the names.
    if (monate) {
        sql << QStringLiteral("select extract(year from MOV_ORDERS.ORDERDATE) as ORDERYEAR, extract(month from "
                              "MOV_ORDERS.ORDERDATE) as ORDERMONTH_NUMBER, SYS_MONTHS.MONTHDESCR_LONG01 as "
                              "ORDERMONTH_LONG, ")
            << QStringLiteral("SYS_MONTHS.MONTHDESCR_SHORT01 as ORDERMONTH_SHORT, ") + betrag
            << QStringLiteral("from %1 left join SYS_MONTHS on SYS_MONTHS.ID = extract(month from "
                              "MOV_ORDERS.ORDERDATE)")
                   .arg(quelle)
            << QStringLiteral("where ((MOV_ORDERS.ORDERDATE>=:DATE_FROM) and (MOV_ORDERS.ORDERDATE<=:DATE_TO)) and "
                              "(MOV_ORDERS.ORDERTYPE=2)");
    } else {
        // Only the years of the stored dates count here: a range from 1 January 2015 to 31
        // December 2024 is bound as 2015 and 2024.
        sql << QStringLiteral("select SYS_YEARS.ID as ORDERYEAR, ") + betrag
            << QStringLiteral("from SYS_YEARS left join %1 on SYS_YEARS.ID = extract(year from MOV_ORDERS.ORDERDATE)")
                   .arg(quelle)
            << QStringLiteral("where (SYS_YEARS.ID >= :JAHR_VON) and (SYS_YEARS.ID <= :JAHR_BIS) and "
                              "(MOV_ORDERS.ORDERTYPE=2)");
    }
    // every filter value is a parameter
    if (auftragsart != kAlle)
        sql << QStringLiteral(" and (MOV_ORDERS.ORDERCATEGORY=:ORDERCATEGORY)");
    if (!land.isEmpty())
        sql << QStringLiteral(" and (MOV_ORDERS.COUNTRY=:COUNTRY)");
    if (artikel)
        sql << QStringLiteral(" and (BAS_ARTICLES.ARTCATEGORY=:ARTCATEGORY)");
    if (kunde)
        sql << QStringLiteral(" and (BAS_CUSTOMERS.CUSTCATEGORY=:CUSTCATEGORY)");
    // The month names have to be grouped as well, because they are selected without an aggregate.
    // Sorting goes by columns 1 and 2, year and month number, as sorting by name would put the
    // months in alphabetical order.
    if (monate)
        sql << QStringLiteral(" group by extract(year from MOV_ORDERS.ORDERDATE), extract(month from "
                              "MOV_ORDERS.ORDERDATE), SYS_MONTHS.MONTHDESCR_LONG01, SYS_MONTHS.MONTHDESCR_SHORT01")
            << QStringLiteral(" order by 1, 2");
    else
        sql << QStringLiteral("group by SYS_YEARS.ID") << QStringLiteral("order by SYS_YEARS.ID");
    // Stored before the statement runs, so the text can still be read after a failed query.
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    if (monate) {
        c.paramByName(QStringLiteral("DATE_FROM")).setDate(DatumVon);
        c.paramByName(QStringLiteral("DATE_TO")).setDate(DatumBis);
    } else {
        c.paramByName(QStringLiteral("JAHR_VON")).setInteger(DatumVon.year());
        c.paramByName(QStringLiteral("JAHR_BIS")).setInteger(DatumBis.year());
    }
    // The conditions from here on mirror those that added the clauses above. A new filter needs
    // both places, since a parameter exists only if its clause was added.
    if (auftragsart != kAlle)
        c.paramByName(QStringLiteral("ORDERCATEGORY")).setInteger(auftragsart);
    if (!land.isEmpty())
        c.paramByName(QStringLiteral("COUNTRY")).setString(land);
    if (artikel)
        c.paramByName(QStringLiteral("ARTCATEGORY")).setInteger(artikelkategorie);
    if (kunde)
        c.paramByName(QStringLiteral("CUSTCATEGORY")).setInteger(kundenkategorie);
    uFO_Statusanzeige01::Aktualisieren();
    const fb::CloseAtEnd zu { &c };
    TListenDaten& d = monate ? *monate_ : *jahre_;
    // Emptied only now, directly before the cursor opens. If opening fails, the list stays empty
    // and does not keep the rows of an earlier filter.
    d.leeren();
    for (c.open(); !c.eof(); c.next()) {
        const int z = d.anhaengen();
        d.uebernehmen(z, c);
        // The filter description is repeated in each row, next to the values of the query.
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    }
}

void TFR_AuftragseingangsdiagrammeDM::rangliste(int berichtsart, const QString& land)
{
    QStringList sql;
    // The left joins keep orders whose category, article or customer is not found; they are
    // gathered in a row with a null label. NUMBER_OF_ITEMS is the number of orders in charts 3, 6
    // and 7 but the summed line amount in charts 4 and 5.
    switch (berichtsart) {
    case 3:
        sql << QStringLiteral("select SUP_ORDERCATEGORIES.LABEL as ORDERCATEGORY, count(MOV_ORDERS.ID) as "
                              "NUMBER_OF_ITEMS, sum(MOV_ORDERS.TOTALNET) as REVENUE")
            << QStringLiteral("from MOV_ORDERS left join SUP_ORDERCATEGORIES on (MOV_ORDERS.ORDERCATEGORY = "
                              "SUP_ORDERCATEGORIES.ID)");
        break;
    // Article values have to come from the lines, since one order can hold several articles.
    case 4:
        sql << QStringLiteral("select BAS_ARTICLES.ARTNO, sum(MOV_ORDERS_POSITIONS.AMOUNT) as NUMBER_OF_ITEMS, "
                              "sum(MOV_ORDERS_POSITIONS.TOTALNET_AD) as REVENUE")
            << QStringLiteral("from (MOV_ORDERS left join MOV_ORDERS_POSITIONS on MOV_ORDERS_POSITIONS.ORDERID = "
                              "MOV_ORDERS.ID) left join BAS_ARTICLES on MOV_ORDERS_POSITIONS.ARTID = BAS_ARTICLES.ID");
        break;
    case 5:
        sql << QStringLiteral("select SUP_ARTCATEGORIES.LABEL as ARTCATEGORY, sum(MOV_ORDERS_POSITIONS.AMOUNT) as "
                              "NUMBER_OF_ITEMS, sum(MOV_ORDERS_POSITIONS.TOTALNET_AD) as REVENUE")
            << QStringLiteral("from ((MOV_ORDERS left join MOV_ORDERS_POSITIONS on MOV_ORDERS_POSITIONS.ORDERID = "
                              "MOV_ORDERS.ID) left join BAS_ARTICLES on MOV_ORDERS_POSITIONS.ARTID = BAS_ARTICLES.ID)")
            << QStringLiteral("left join SUP_ARTCATEGORIES on BAS_ARTICLES.ARTCATEGORY = SUP_ARTCATEGORIES.ID");
        break;
    // The city is selected and grouped too, so customers of the same name in different cities stay
    // separate.
    case 6:
        sql << QStringLiteral("select BAS_CUSTOMERS.NAME1 as CUSTOMER, BAS_CUSTOMERS.CITY, count(MOV_ORDERS.ID) as "
                              "NUMBER_OF_ITEMS, sum(MOV_ORDERS.TOTALNET) as REVENUE")
            << QStringLiteral("from MOV_ORDERS left join BAS_CUSTOMERS on MOV_ORDERS.CUSTID = BAS_CUSTOMERS.ID");
        break;
    // Only chart 7 arrives here, as Aktualisieren lets no other number through.
    default:
        sql << QStringLiteral("select SUP_CUSTCATEGORIES.LABEL as CUSTCATEGORY, count(MOV_ORDERS.ID) as "
                              "NUMBER_OF_ITEMS, sum(MOV_ORDERS.TOTALNET) as REVENUE")
            << QStringLiteral("from (MOV_ORDERS left join BAS_CUSTOMERS on MOV_ORDERS.CUSTID = BAS_CUSTOMERS.ID) "
                              "left join SUP_CUSTCATEGORIES on BAS_CUSTOMERS.CUSTCATEGORY = SUP_CUSTCATEGORIES.ID");
    }
    // Both dates are inclusive. The conditions touch MOV_ORDERS alone, so they fit each of the
    // five selects.
    sql << QStringLiteral("where (MOV_ORDERS.ORDERDATE >= :DATE_FROM) and (MOV_ORDERS.ORDERDATE <= :DATE_TO) and "
                          "(MOV_ORDERS.ORDERTYPE=2)");
    if (!land.isEmpty())
        sql << QStringLiteral("and (MOV_ORDERS.COUNTRY = :COUNTRY)");
    // The entries follow the order of the charts from 3 on: chart 4 reads index 1 and groups by
    // article number. Each entry must name the columns its select shows without an aggregate.
    static const char* const gruppen[] = { "SUP_ORDERCATEGORIES.LABEL", "BAS_ARTICLES.ARTNO", "SUP_ARTCATEGORIES.LABEL",
        "BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.CITY", "SUP_CUSTCATEGORIES.LABEL" };
    sql << QStringLiteral("group by ") + QLatin1String(gruppen[berichtsart - 3]);
    // Sorts by the same sum that the select returns as REVENUE, largest first: line values for
    // charts 4 and 5, order totals for the rest.
    sql << (berichtsart == 4 || berichtsart == 5 ? QStringLiteral("order by sum(MOV_ORDERS_POSITIONS.TOTALNET_AD) desc")
                                                 : QStringLiteral("order by sum(MOV_ORDERS.TOTALNET) desc"));
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(DatumVon);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(DatumBis);
    if (!land.isEmpty())
        c.paramByName(QStringLiteral("COUNTRY")).setString(land);
    uFO_Statusanzeige01::Aktualisieren();

    // The cursor is handed over with its parameters bound but not yet opened; the helper does the
    // reading and fills the shared list.
    GruppenDiagrammFuellen(c, transaktion_, { berichtsart, true, FilterBeschreibung, DatumVon, DatumBis }, *gruppen_);
}

// Chart 2, for example, gives "Auftragseingang Jahresvergleich.01". A number outside 1-7 gives an
// empty string.
QString TFR_Auftragseingangsdiagramme01::Vorlage(int berichtsart)
{
    static const char* const namen[] = { "Monatsvergleich", "Jahresvergleich", "je Auftragsart", "je Artikel",
        "je Artikelkategorie", "je Kunde", "je Kundenkategorie" };
    if (berichtsart < 1 || berichtsart > 7)
        return {};
    return QStringLiteral("Auftragseingang ") + QLatin1String(namen[berichtsart - 1]) + QStringLiteral(".01");
}

// Charts 1-7 become the list numbers 15-21; other numbers give an empty string.
QString TFR_Auftragseingangsdiagramme01::ListenNummer(int berichtsart)
{
    if (berichtsart < 1 || berichtsart > 7)
        return {};
    return QString::number(14 + berichtsart);
}

// The order of the tab titles must match the chart numbers, because the filters are placed by
// number.
TFR_Auftragseingangsdiagramme01::TFR_Auftragseingangsdiagramme01(TFR_AuftragseingangsdiagrammeDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Auftragseingang"),
        { QStringLiteral("Monatsvergleich"), QStringLiteral("Jahresvergleich"), QStringLiteral("Auftragsarten"),
            QStringLiteral("Artikel"), QStringLiteral("Artikelkategorien"), QStringLiteral("Kunden"),
            QStringLiteral("Kundenkategorien") },
        parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_Auftragseingangsdiagramme01"));
    Seiten->setObjectName(QStringLiteral("RzPageControlUmsatz"));
    const QDate heute = dm.Heute();
    // The empty first entry lets the chart number serve directly as the index.
    static const char* const seiten[] = { "", "Monatsvergleich", "Jahresvergleich", "Auftragsarten", "Artikel",
        "Artikelkategorien", "Kunden", "Kundenkategorien" };
    // Names the filter after its type and page, such as "FR_FilterkriterienLaender01Kunden",
    // places it on the page and makes each change of it start a new computation.
    auto einsetzen = [this](TFR_Filterkriterium* f, const char* typ, int art) {
        f->setObjectName(QStringLiteral("FR_Filterkriterien%1%2").arg(QLatin1String(typ), QLatin1String(seiten[art])));
        filterHinzufuegen(art, f);
        f->FilterGeaendert = [this] { Ausloesen(); };
    };
    FR_FilterkriterienJahr01Monatsvergleich = new TFR_FilterkriterienJahr01(this, heute);
    einsetzen(FR_FilterkriterienJahr01Monatsvergleich, "Jahr01", 1);
    // Array slots of filters a page does not get stay null, and Ausloesen relies on that. Pages 1
    // and 2 have category filters, pages 3-7 a date range, and all seven a country.
    for (int art = 1; art <= 7; ++art) {
        if (art <= 2) {
            Auftragsarten[art] = new TFR_FilterkriterienAuftragsarten01(this);
            einsetzen(Auftragsarten[art], "Auftragsarten01", art);
        } else {
            DatumVonBis[art] = new TFR_FilterkriterienDatumVonBis01(this, heute);
            einsetzen(DatumVonBis[art], "DatumVonBis01", art);
        }
        Laender[art] = new TFR_FilterkriterienLaender01(this);
        einsetzen(Laender[art], "Laender01", art);
        if (art <= 2) {
            Artikelkategorien[art] = new TFR_FilterkriterienArtikelkategorien01(this);
            einsetzen(Artikelkategorien[art], "Artikelkategorien01", art);
            Kundenkategorien[art] = new TFR_FilterkriterienKundenkategorien01(this);
            einsetzen(Kundenkategorien[art], "Kundenkategorien01", art);
        }
    }
    // The default layout is a named local because the reference below may point to it until the
    // panels are coloured.
    TAnwendungslayout standard;
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    for (int art = 1; art <= 7; ++art) {
        QWidget* panel = seite(art).filter;
        panel->setObjectName(QStringLiteral("RzPanelFilterkriterien") + QLatin1String(seiten[art]));
        panel->setFixedHeight(45);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_Gridhintergrund));
        panel->setPalette(pal);
    }
    AusloesenAktualisierung = [this] { Ausloesen(); };
    // The callback holds a pointer to this frame, so the data module must not refresh once the
    // frame is gone.
    dm_.FrameAktualisieren = [this] { FrameAktualisieren(); };
}

void TFR_Auftragseingangsdiagramme01::Ausloesen()
{
    const int art = Berichtsart;
    const QDate heute = dm_.Heute();
    QDate von, bis;
    // A year that fails the check ends the run before any query, and the lists and the preview
    // stay as they are.
    if (art == 1) {
        const int jahr = FR_FilterkriterienJahr01Monatsvergleich->Jahr();
        if (!DiagrammJahrPruefen(jahr))
            return;
        von = QDate(jahr, 1, 1);
        bis = QDate(jahr, 12, 31);
    } else if (art == 2) {
        // Nine years back plus the current one makes ten: in 2024 the range starts on 1 January
        // 2015 and ends on 31 December 2024.
        von = QDate(heute.year() - 9, 1, 1);
        bis = QDate(heute.year(), 12, 31);
    } else {
        von = DatumVonBis[art]->Vom();
        bis = DatumVonBis[art]->Bis();
    }
    // A null filter means the page has none and counts as all.
    auto schluessel = [](TFR_FilterkriteriumNachschlagen* f) { return f ? f->Schluessel().toInt() : kAlle; };
    QString beschreibung;
    if (Auftragsarten[art] && !Auftragsarten[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Auftragsart = "), Auftragsarten[art]->Text());
    if (Artikelkategorien[art] && !Artikelkategorien[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Artikelkategorie = "), Artikelkategorien[art]->Text());
    if (Kundenkategorien[art] && !Kundenkategorien[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Kundenkategorie = "), Kundenkategorien[art]->Text());
    // Needs no null test, unlike the filters above, because each page has a country filter.
    if (!Laender[art]->Alle())
        FilterTeilAnhaengen(beschreibung, QStringLiteral("Land = "), Laender[art]->Text());
    // Watch the order of the ids: customer category comes before article category here, but after
    // it in vergleich. All are plain integers, so the compiler would not notice a swap.
    dm_.Aktualisieren(art, schluessel(Auftragsarten[art]), beschreibung, Laender[art]->Code(),
        schluessel(Kundenkategorien[art]), schluessel(Artikelkategorien[art]), von, bis);
}

void TFR_Auftragseingangsdiagramme01::FrameAktualisieren()
{
    // Without this check a number outside 1-7 would pair the shared ranking list with an empty
    // template name.
    if (Berichtsart < 1 || Berichtsart > 7)
        return;
    VorschauZeigen(dm_.Daten(Berichtsart), Vorlage(Berichtsart), ListenNummer(Berichtsart));
}

void AuftragseingangsdiagrammeFrameRegistrieren()
{
    // Passes the two entry points as functions without calling them here.
    DiagrammFrameRegistrieren(9, QStringLiteral("uFR_AuftragseingangsdiagrammeDM"),
        uFR_AuftragseingangsdiagrammeDM::Aktivieren, uFR_AuftragseingangsdiagrammeDM::Deaktivieren);
}
