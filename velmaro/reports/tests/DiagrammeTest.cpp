// The turnover and gross-profit charts on a copy of the client database with a clock set to
// 15 June 2026: the month, year, ranked and forecast data sets, the frame with its pages, and
// each of the sixteen shipped chart templates printed to PDF.
#include "platform/report/charts/ChartPainter.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/reports/tests/DiagrammeTestHilfen.h"
#include "velmaro/reports/uDiagrammHilfen.h"
#include "velmaro/reports/uFR_Umsatzdiagramme01.h"

#include <QDir>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using diagramm_test::ausfuehren;
using diagramm_test::ausgabeOrdner;
using diagramm_test::kHeute;

QVariant zelle(const TListenDaten& d, int zeile, const char* feld)
{
    return d.value(zeile, QLatin1String(feld));
}

// Keeps the row order of the data set, so comparing the result with a list checks the ranking as
// well as the labels.
QStringList spalte(const TListenDaten& d, const char* feld)
{
    QStringList l;
    for (int i = 0; i < d.rowCount(); ++i)
        l << d.value(i, QLatin1String(feld)).toString();
    return l;
}

// Adds up REVENUE whatever the chart type. A null field converts to 0, so a row without turnover
// does not disturb the sum.
double summe(const TListenDaten& d)
{
    double s = 0;
    for (int i = 0; i < d.rowCount(); ++i)
        s += zelle(d, i, "REVENUE").toDouble();
    return s;
}

TEST(DiagrammHilfen, RoundingCutsAndLabels)
{
    // Ties go to the even neighbour: 2.5 falls to 2, 3.5 rises to 4 and -2.5 becomes -2. 2.4999 is
    // no tie and rounds normally. The tie values are exact in binary, so comparing with EXPECT_EQ
    // is sound.
    const struct
    {
        double wert, erwartet;
    } runden[] = { { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { 2.4999, 2 }, { 0.5, 0 }, { 1.5, 2 } };
    for (const auto& r : runden)
        EXPECT_EQ(RundenHalbGerade(r.wert), r.erwartet) << r.wert;

    // 35 characters is the longest description that stays whole. With 36 the first 35 are kept and
    // three dots follow, so a cut label is 38 characters long.
    const QString f35(35, QLatin1Char('x'));
    EXPECT_EQ(ArtikelBeschreibungLabel(f35), f35);
    EXPECT_EQ(ArtikelBeschreibungLabel(f35 + QLatin1Char('y')), f35 + QStringLiteral("..."));
    EXPECT_EQ(ArtikelBeschreibungLabel({}), "(nicht im Artikelstamm vorhanden)");
    // A line feed ends the label, while a carriage return turns into a space. That is why the
    // first result keeps a trailing blank and the second has one inside the word.
    EXPECT_EQ(ArtikelBeschreibungLabel(QStringLiteral("Schraube\r\nM8 verzinkt")), "Schraube ");
    EXPECT_EQ(ArtikelBeschreibungLabel(QStringLiteral("Mut\rter")), "Mut ter");

    // The limit of 45 applies to name and city joined, not to each of them: 37 + 2 for the comma
    // and blank + 7 for Hamburg is 46. The dots come on top of the 45 characters kept.
    const QString name(37, QLatin1Char('n'));
    EXPECT_EQ(KundenLabel(name, QStringLiteral("Hamburg")), name + QStringLiteral(", Hambur...")); // 46: cut
    EXPECT_EQ(KundenLabel(name, QStringLiteral("Hambur")), name + QStringLiteral(", Hambur")); // 45 whole
}

TEST(DiagrammHilfen, RankingKeepsTwentyThreeAndSumsTheRest)
{
    // Builds groups "1" to "n" already in falling order, 99, 98 and so on, each with a count of
    // 1.5. Only the amount of the last group is chosen by the caller, so it alone decides what
    // ends up in the remainder.
    auto rangliste = [](int gruppen, double letzter) {
        TRangliste r;
        for (int i = 1; i <= gruppen; ++i)
            r.hinzufuegen({ QString::number(i), {}, 1.5, i == gruppen ? letzter : 100.0 - i });
        return r.zeilen();
    };
    // Exactly 23 groups still fit, and the last row keeps its own label.
    EXPECT_EQ(rangliste(23, 5).size(), 23u);
    EXPECT_EQ(rangliste(23, 5).back().label1, "23");
    const auto vier = rangliste(24, 5);
    // One group too many is enough for a remainder row. The 24th group loses its label "24", but
    // its amount of 5 is carried over unchanged.
    ASSERT_EQ(vier.size(), 24u);
    EXPECT_EQ(vier.back().label1, "Sonstige");
    EXPECT_EQ(vier.back().betrag, 5);
    EXPECT_EQ(vier.back().anzahl, 2); // 1.5 rounded half to even
    // a negative remainder is still shown, so the chart adds up to the turnover
    const auto negativ = rangliste(24, -40);
    ASSERT_EQ(negativ.size(), 24u);
    EXPECT_EQ(negativ.back().betrag, -40);
    // Without groups there is no remainder row either, so an empty period gives an empty chart and
    // not a "Sonstige" of zero.
    EXPECT_TRUE(rangliste(0, 0).empty());
}

TEST(DiagrammHilfen, ForecastMonthsStartToday)
{
    // 30 November is the last day of its month, so the first span is a single day. The later spans
    // start on the 1st, cross into 2027 at index 2 and end on the true month end, here 28
    // February.
    const auto m = VorschauMonate(QDate(2026, 11, 30));
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].von, QDate(2026, 11, 30));
    EXPECT_EQ(m[0].bis, QDate(2026, 11, 30));
    EXPECT_EQ(m[1].von, QDate(2026, 12, 1));
    EXPECT_EQ(m[2].von, QDate(2027, 1, 1));
    EXPECT_EQ(m[3].bis, QDate(2027, 2, 28));
    EXPECT_EQ(MonatsName(QDate(2026, 3, 1)), "März");
    // Chart types run from 1 to 8. The ends checked here fit type + 1 for turnover and type + 32
    // for gross profit, written with two digits. A type outside the range gives an empty string
    // and no number.
    EXPECT_EQ(TFR_Umsatzdiagramme01::ListenNummer(false, 1), "02");
    EXPECT_EQ(TFR_Umsatzdiagramme01::ListenNummer(false, 8), "09");
    EXPECT_EQ(TFR_Umsatzdiagramme01::ListenNummer(true, 1), "33");
    EXPECT_EQ(TFR_Umsatzdiagramme01::ListenNummer(true, 8), "40");
    // The name comes without its file extension; callers append ".rtm" themselves.
    EXPECT_EQ(TFR_Umsatzdiagramme01::Vorlage(false, 4), "Umsatz je Artikel.01");
    EXPECT_EQ(TFR_Umsatzdiagramme01::Vorlage(true, 8), "Rohgewinnvorschau.01");
    EXPECT_TRUE(TFR_Umsatzdiagramme01::ListenNummer(false, 9).isEmpty());
}

// Fixture with a document engine and a few records whose sums can be checked by hand. Without
// filters the invoices give 300 for 2020, 100 for 2025 and 200 - 30 + 70 = 240 for 2026, and most
// expected figures below go back to these. Changing a record here means recalculating the tests
// that use it.
class DiagrammeTest : public diagramm_test::DiagrammeTestBasis
{
protected:
    void SetUp() override
    {
        // The base class must come first because the engine is built on its connection. A skip or
        // fatal failure in there only leaves the base method, so it has to be checked here before
        // the connection is touched.
        ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixture owns the engine; the global DataModuleVorgaenge is only a plain pointer to
        // it.
        engine_ = std::make_unique<TDataModuleVorgaenge>(DataModuleMain->IB_ConnectionMain);
        DataModuleVorgaenge = engine_.get();
        kalenderFuellen();
        sql(QStringLiteral(
            "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (9001, 'Handel');"
            "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (9002, 'Privat');"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (9001, 'Befestigung');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, CUSTCATEGORY) values (9001, 90001, 'Anton', 'Berlin', "
            "9001);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, CUSTCATEGORY) values (9002, 90002, 'Berta', 'Wien', "
            "9002);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, ARTCATEGORY) values (9001, 'A-1', 'Schraube M8', 9001);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (9002, 'A-2', 'Mutter');"
            // 2025 an invoice; 2026 two invoices, a credit note and a line without article
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, TOTALNET, GROSSPROFIT) values (9101, "
            "990101, '2025-03-10', 9001, 'DE', 100, 40);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (9111, "
            "9101, "
            "9001, 2.5, 100, 40);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, TOTALNET, GROSSPROFIT) values (9102, "
            "990102, '2026-02-05', 9002, 'AT', 200, 50);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (9112, "
            "9102, "
            "9002, 3.5, 150, 45);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (9113, "
            "9102, "
            "null, 1, 50, 5);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, TOTALNET, GROSSPROFIT) values (9103, "
            "990103, '2026-02-20', 9001, 'DE', -30, -10);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (9114, "
            "9103, "
            "9001, -1, -30, -10);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, TOTALNET, GROSSPROFIT) values (9104, "
            "990104, '2026-05-01', 9002, 'AT', 70, 20);"
            // the base invoice of a series due today, monthly on the 15th
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, TOTALNET, GROSSPROFIT) values (9105, "
            "990105, '2020-01-15', 9001, 'DE', 300, 120);"
            "insert into MOV_INVOICES_SERIES (ID, INVID, DAYOFMONTH, MONTHSTEP, NEXTEXEC) values (9201, 9105, 15, 1, "
            "'2026-06-15');"
            // open order lines: without date, overdue, in July; a quote line is no order
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, COUNTRY) values (9301, 5001, 2, 'DE');"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, COUNTRY) values (9302, 5002, 1, 'DE');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, TMPAMOUNT, PRICENET_AD, PURCHASEPRICE, DELCOMPLETE, "
            "DELDATE) values (9311, 9301, 2, 10, null, 0, null);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, TMPAMOUNT, PRICENET_AD, PURCHASEPRICE, DELCOMPLETE, "
            "DELDATE) values (9312, 9301, 1, 100, 0, 0, '2026-06-10');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, TMPAMOUNT, PRICENET_AD, PURCHASEPRICE, DELCOMPLETE, "
            "DELDATE) values (9313, 9301, 1, 50, 80, 0, '2026-07-20');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, TMPAMOUNT, PRICENET_AD, PURCHASEPRICE, DELCOMPLETE, "
            "DELDATE) values (9314, 9302, 1, 999, 0, 0, '2026-07-20');"));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed or skipped SetUp, and several tests never
        // open a frame. These calls and the reset below therefore also run when there is nothing
        // to close.
        uFR_UmsatzdiagrammeDM::Deaktivieren();
        uFR_RohgewinndiagrammeDM::Deaktivieren();
        // The global pointer is cleared before the engine goes, so it never refers to a destroyed
        // object. The engine in turn goes before the base class takes down the database it was
        // built on.
        DataModuleVorgaenge = nullptr;
        engine_.reset();
        ClientDatenbankTest::TearDown();
    }
    // 24 customers with one invoice each in 2024, the last two on New Year's Eve
    void vieleKunden(double letzter)
    {
        QString s;
        // Creates K01 to K25. The first 23 get 999 down to 977 on 1 June, K24 gets 1 and K25 the
        // amount passed in, both on 31 December. A period ending on 30 June therefore holds
        // exactly 23 groups, and the full year 25.
        for (int i = 1; i <= 25; ++i) {
            s += QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (%1, %1, 'K%2', 'Ort');")
                     .arg(9400 + i)
                     .arg(i, 2, 10, QLatin1Char('0'));
            const double betrag = i < 24 ? 1000 - i : (i == 24 ? 1 : letzter);
            // Country, gross profit and invoice lines are left out, so these invoices add nothing
            // to charts by article and match no country filter.
            s += QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET) values (%1, %1, '%2', "
                                "%3, %4);")
                     .arg(9500 + i)
                     .arg(i < 24 ? QStringLiteral("2024-06-01") : QStringLiteral("2024-12-31"))
                     .arg(9400 + i)
                     .arg(betrag);
        }
        sql(s);
    }
    // Keeps one data module and replaces it when the other kind is asked for. The old module is
    // destroyed then, so references taken from it, including those to its data sets, must not be
    // used after the switch. The clock is fixed to kHeute, which keeps the forecast independent of
    // the real date.
    TFR_UmsatzdiagrammeDM& dm(bool rohgewinn = false)
    {
        if (!dm_ || dm_->Rohgewinn() != rohgewinn)
            dm_ = std::make_unique<TFR_UmsatzdiagrammeDM>(rohgewinn, nullptr, [] { return kHeute; });
        return *dm_;
    }
    // Owner of the object behind DataModuleVorgaenge.
    std::unique_ptr<TDataModuleVorgaenge> engine_;
    // Empty until a test first calls dm().
    std::unique_ptr<TFR_UmsatzdiagrammeDM> dm_;
};

TEST_F(DiagrammeTest, MonthAndYearCharts)
{
    TFR_UmsatzdiagrammeDM& d = dm();
    // After the dates come article category, customer category, country and the filter text
    // printed on the chart. -100 leaves a category open, as {} does for the country.
    d.Aktualisieren(1, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    // Refers to the module's own data set, which each Aktualisieren refills. The checks further
    // down see the new rows without fetching it again.
    const TListenDaten& m = *d.Monatsvergleich();
    ASSERT_EQ(m.rowCount(), 2); // no row for empty months
    EXPECT_EQ(zelle(m, 0, "INVMONTH_NUMBER").toInt(), 2);
    // 200 from invoice 9102 less 30 from credit note 9103.
    EXPECT_DOUBLE_EQ(zelle(m, 0, "REVENUE").toDouble(), 170); // the credit note lowers February
    EXPECT_EQ(zelle(m, 1, "INVMONTH_NUMBER").toInt(), 5);
    EXPECT_EQ(zelle(m, 0, "REGISTRATION_NAME").toString(), "Muster GmbH");
    EXPECT_FALSE(zelle(m, 0, "INVMONTH_LONG").toString().isEmpty());

    // an article category sums the lines of that category
    d.Aktualisieren(1, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), 9001, -100, {}, QStringLiteral("Filter: x"));
    // With an article category the lines count and not the heads. The only 2026 line of A-1 is the
    // credit of -30, and May drops out because its invoice has no lines.
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_DOUBLE_EQ(zelle(m, 0, "REVENUE").toDouble(), -30);
    EXPECT_EQ(zelle(m, 0, "FILTER_DESCRIPTION").toString(), "Filter: x");
    d.Aktualisieren(1, -100, QDate(2023, 1, 1), QDate(2023, 12, 31), -100, -100, {}, {});
    EXPECT_EQ(m.rowCount(), 0);

    d.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    const TListenDaten& j = *d.Jahresvergleich();
    // Unlike the months, the unfiltered year chart has a row for each year of the period, so the
    // row index is the year minus 2017. A year without invoices has a null turnover, not a zero.
    ASSERT_EQ(j.rowCount(), 10);
    EXPECT_EQ(zelle(j, 0, "INVYEAR").toInt(), 2017);
    EXPECT_TRUE(zelle(j, 0, "REVENUE").isNull());
    EXPECT_DOUBLE_EQ(zelle(j, 3, "REVENUE").toDouble(), 300); // 2020, the series' base
    EXPECT_DOUBLE_EQ(zelle(j, 8, "REVENUE").toDouble(), 100);
    EXPECT_DOUBLE_EQ(zelle(j, 9, "REVENUE").toDouble(), 240);
    // The figures are copied because j becomes invalid once dm(true) replaces the module, and they
    // are still needed for the comparison at the end.
    QMap<int, double> jahre;
    for (int jahr : { 2020, 2025, 2026 })
        jahre[jahr] = zelle(j, jahr - 2017, "REVENUE").toDouble();
    // a filter drops the years without matching invoices; a quote in the code stays a value
    d.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), -100, -100, QStringLiteral("AT"), {});
    ASSERT_EQ(j.rowCount(), 1);
    // Both Austrian invoices lie in 2026: 200 + 70.
    EXPECT_DOUBLE_EQ(zelle(j, 0, "REVENUE").toDouble(), 270);
    d.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), -100, 9001, QStringLiteral("D'E"), {});
    EXPECT_EQ(j.rowCount(), 0);
    d.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), 9001, 9001, {}, {});
    // Both categories together leave the lines of A-1 sold to Anton: 100 in 2025 and -30 in 2026.
    ASSERT_EQ(j.rowCount(), 2);
    EXPECT_DOUBLE_EQ(zelle(j, 1, "REVENUE").toDouble(), -30);

    // gross profit sums the stored gross profit
    TFR_UmsatzdiagrammeDM& r = dm(true);
    r.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    // 2026 from the invoice heads: 50 - 10 + 20.
    EXPECT_DOUBLE_EQ(zelle(*r.Jahresvergleich(), 9, "REVENUE").toDouble(), 60);
    r.Aktualisieren(1, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), 9001, -100, {}, {});
    // Under the article category the gross profit comes from the line as well, here the -10 of the
    // credit note.
    EXPECT_DOUBLE_EQ(zelle(*r.Monatsvergleich(), 0, "REVENUE").toDouble(), -10);

    // the same sums from outside the program (isql-fb needs the file to itself)
    DataModuleMain->IB_ConnectionMain.disconnect();
    // Only the copied figures are read from here on; with the connection closed the data module
    // can no longer be refreshed.
    for (auto it = jahre.cbegin(); it != jahre.cend(); ++it)
        EXPECT_DOUBLE_EQ(it.value(),
            isqlSumme(QStringLiteral("(select sum(TOTALNET) from MOV_INVOICES where extract(year from INVDATE) = %1)")
                          .arg(it.key())))
            << it.key();
}

TEST_F(DiagrammeTest, RankedChartsWithTheirLabels)
{
    TFR_UmsatzdiagrammeDM& d = dm();
    // The ranked chart types 3 to 7 share this one data set, so each call replaces the rows of the
    // previous type.
    const TListenDaten& u = *d.Umsatz();
    d.Aktualisieren(4, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    // Sorted by turnover: 150, 50, -30. The line without an article is a group of its own,
    // labelled "---", and takes its place by amount like the others.
    EXPECT_EQ(spalte(u, "LABEL1"), (QStringList { "A-2", "---", "A-1" }));
    EXPECT_EQ(spalte(u, "LABEL2"), (QStringList { "Mutter", "(nicht im Artikelstamm vorhanden)", "Schraube M8" }));
    // The same field is rounded for article categories, as the next block shows, so 3.5 would come
    // back as 4 if articles were treated alike.
    EXPECT_DOUBLE_EQ(zelle(u, 0, "NUMBER_OF_ITEMS").toDouble(), 3.5); // exact for articles
    EXPECT_EQ(zelle(u, 0, "DATE_FROM").toDateTime().date(), QDate(2026, 1, 1));

    d.Aktualisieren(5, -100, QDate(2025, 1, 1), QDate(2025, 12, 31), -100, -100, {}, {});
    ASSERT_EQ(u.rowCount(), 1);
    EXPECT_EQ(zelle(u, 0, "LABEL1").toString(), "Befestigung");
    EXPECT_DOUBLE_EQ(zelle(u, 0, "NUMBER_OF_ITEMS").toDouble(), 2); // 2.5 to the even 2

    d.Aktualisieren(6, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    // Berta has 200 + 70 = 270 and Anton only his credit of -30. A customer with a negative total
    // is listed, not dropped.
    EXPECT_EQ(spalte(u, "LABEL1"), (QStringList { "Berta, Wien", "Anton, Berlin" })); // negative last
    d.Aktualisieren(7, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), -100, -100, QStringLiteral("DE"), {});
    // Germany leaves just Anton's credit note in 2026, and with it a single customer category.
    EXPECT_EQ(spalte(u, "LABEL1"), (QStringList { "Handel" }));
    d.Aktualisieren(3, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), -100, -100, {}, {});
    // However type 3 groups the invoices, its rows must add up to the year's 240.
    EXPECT_DOUBLE_EQ(summe(u), 240);
    d.Aktualisieren(6, -100, QDate(2030, 1, 1), QDate(2030, 12, 31), -100, -100, {}, {});
    EXPECT_EQ(u.rowCount(), 0);
}

TEST_F(DiagrammeTest, RemainderRowSonstige)
{
    vieleKunden(-40);
    TFR_UmsatzdiagrammeDM& d = dm();
    const TListenDaten& u = *d.Umsatz();
    // Stopping at the end of June leaves out K24 and K25, so the 23 remaining customers fill the
    // ranking exactly.
    d.Aktualisieren(6, -100, QDate(2024, 1, 1), QDate(2024, 6, 30), -100, -100, {}, {});
    ASSERT_EQ(u.rowCount(), 23);
    EXPECT_FALSE(spalte(u, "LABEL1").contains(QStringLiteral("Sonstige")));

    // 24 groups and a 25th with a credit: the remainder is negative and still shown
    d.Aktualisieren(6, -100, QDate(2024, 1, 1), QDate(2024, 12, 31), -100, -100, {}, {});
    ASSERT_EQ(u.rowCount(), 24);
    EXPECT_EQ(zelle(u, 23, "LABEL1").toString(), "Sonstige");
    // K24 and K25 together: 1 - 40 = -39, with one invoice each making the count of 2.
    EXPECT_DOUBLE_EQ(zelle(u, 23, "REVENUE").toDouble(), -39);
    EXPECT_DOUBLE_EQ(zelle(u, 23, "NUMBER_OF_ITEMS").toDouble(), 2);
    // 999 down to 977 is 22724; with the remainder of -39 the chart must show 22685, the full
    // turnover of the year.
    double umsatz = 0;
    for (int i = 1; i <= 23; ++i)
        umsatz += 1000 - i;
    EXPECT_DOUBLE_EQ(summe(u), umsatz + 1 - 40);
}

TEST_F(DiagrammeTest, ForecastOfOrdersAndSeries)
{
    TFR_UmsatzdiagrammeDM& d = dm();
    // The period passed is only today, yet the rows reach to November: the forecast is not limited
    // by it.
    d.Aktualisieren(8, -100, kHeute, kHeute, -100, -100, {}, {});
    const TListenDaten& v = *d.Umsatzvorschau();
    // Two rows for undated and overdue items come before the six months, the first of which is the
    // current one.
    EXPECT_EQ(spalte(v, "LABEL"),
        (QStringList { "Ohne Termin", "Rückstand", "Juni", "Juli", "August", "September", "Oktober", "November" }));
    // the series due today counts in the backlog and in June
    const QList<double> netto { 20, 400, 300, 350, 300, 300, 300, 300 };
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(zelle(v, i, "REVENUE").toDouble(), netto[i]) << i;
    d.Aktualisieren(8, -100, kHeute, kHeute, -100, -100, QStringLiteral("AT"), {});
    // The open orders and the base invoice of the series are all German, so the Austrian forecast
    // has nothing to add up.
    EXPECT_DOUBLE_EQ(summe(v), 0);

    // gross profit: an empty purchase price counts as 0, one above the price gives a loss
    TFR_UmsatzdiagrammeDM& r = dm(true);
    r.Aktualisieren(8, -100, kHeute, kHeute, -100, -100, {}, {});
    // The series brings 120 a month. The backlog is 100 + 120 = 220, and July loses 30 because the
    // line sells at 50 what cost 80: 120 - 30 = 90.
    const QList<double> roh { 20, 220, 120, 90, 120, 120, 120, 120 };
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(zelle(*r.Umsatzvorschau(), i, "REVENUE").toDouble(), roh[i]) << i;
}

// puts a shipped list template into the client's list folder, as the installation does
void vorlageInstallieren(bool rohgewinn, int art)
{
    // VELMARO_LISTENVORLAGEN must name a folder with one subfolder per list number. QFile::copy
    // does not overwrite, so a template already present in the client's folder stays as it is.
    const QString liste = TFR_Umsatzdiagramme01::ListenNummer(rohgewinn, art);
    const QString vorlage = TFR_Umsatzdiagramme01::Vorlage(rohgewinn, art) + QStringLiteral(".rtm");
    const QString ordner = output::ListenOrdner(liste.toInt());
    QDir().mkpath(ordner);
    // The file name is appended directly to ordner, which relies on ListenOrdner returning a path
    // that ends with a separator.
    QFile::copy(qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste + QLatin1Char('/') + vorlage,
        ordner + vorlage);
}

TEST_F(DiagrammeTest, FramePagesTitlesAndEdition)
{
    report::ChartPainter::install();
    // Only the three pages this test opens get their template.
    for (int art : { 1, 6, 8 })
        vorlageInstallieren(false, art);
    QWidget panel;
    panel.resize(1100, 800);
    // The frame gets the same fixed clock as the data module in dm(), which is why the year filter
    // starts at 2026.
    uFR_UmsatzdiagrammeDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    TFR_Umsatzdiagramme01* f = uFR_UmsatzdiagrammeDM::Frame();
    ASSERT_TRUE(f);
    // Tabs count from 0 and chart types from 1, so type 8, the forecast, is tab 7.
    ASSERT_EQ(f->Seiten->count(), 8);
    EXPECT_EQ(f->Seiten->tabText(0), "Monatsvergleich");
    EXPECT_EQ(f->Seiten->tabText(7), "Umsatzvorschau");
    EXPECT_EQ(f->LabelTitel->text(), "Umsatz");
    EXPECT_TRUE(f->Seiten->isTabVisible(7));
    EXPECT_EQ(f->FR_FilterkriterienJahr01Monatsvergleich->Jahr(), 2026);
    EXPECT_EQ(f->findChild<QWidget*>(QStringLiteral("RzPanelFilterkriterienKunden"))->height(), 45);
    // The filter controls are looked up by object name, made of the filter's name and that of the
    // page. Renaming one breaks this check without a compile error.
    EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("FR_FilterkriterienDatumVonBis01Kunden")));
    EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("FR_FilterkriterienLaender01Umsatzvorschau")));
    // Opening the frame has already loaded the month chart, with rows for February and May.
    EXPECT_EQ(uFR_UmsatzdiagrammeDM::DataModule()->Monatsvergleich()->rowCount(), 2);
    ui::test::processEvents();
    f->grab().save(ausgabeOrdner() + QStringLiteral("/frame-umsatz-monate.png"));
    // while a preview is being built the page stays
    FrameWechselGesperrt = true;
    // A refused change must leave both the chart type and the visible tab alone, or the frame
    // would show one page and hold the data of another.
    EXPECT_FALSE(f->SeiteWaehlen(6));
    EXPECT_EQ(f->Berichtsart, 1);
    EXPECT_EQ(f->Seiten->currentIndex(), 0);
    // The lock is a global flag, so it has to be lifted before the next page change can succeed.
    FrameWechselGesperrt = false;
    ASSERT_TRUE(f->SeiteWaehlen(6));
    EXPECT_EQ(f->Berichtsart, 6);
    EXPECT_EQ(uFR_UmsatzdiagrammeDM::DataModule()->Umsatz()->rowCount(), 2);
    ui::test::processEvents();
    f->grab().save(ausgabeOrdner() + QStringLiteral("/frame-umsatz-kunden.png"));
    ASSERT_TRUE(f->SeiteWaehlen(8));
    EXPECT_EQ(uFR_UmsatzdiagrammeDM::DataModule()->Umsatzvorschau()->rowCount(), 8);
    ui::test::processEvents();
    f->grab().save(ausgabeOrdner() + QStringLiteral("/frame-umsatz-vorschau.png"));
    uFR_UmsatzdiagrammeDM::Deaktivieren();

    // The edition is changed while no turnover frame is open; the next one created then shows the
    // other title and hides its forecast tab.
    Global->Frontend->Edition = 3;
    uFR_UmsatzdiagrammeDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    EXPECT_EQ(uFR_UmsatzdiagrammeDM::Frame()->LabelTitel->text(), "Rechnungsstellung");
    EXPECT_FALSE(uFR_UmsatzdiagrammeDM::Frame()->Seiten->isTabVisible(7));
    // Gross profit has a frame of its own beside the turnover one. Edition 3 changes neither its
    // title nor its forecast tab.
    uFR_RohgewinndiagrammeDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    TFR_Umsatzdiagramme01* r = uFR_RohgewinndiagrammeDM::Frame();
    EXPECT_EQ(r->LabelTitel->text(), "Rohgewinn");
    EXPECT_EQ(r->Seiten->tabText(7), "Rohgewinnvorschau");
    EXPECT_TRUE(r->Seiten->isTabVisible(7));
    // Edition 3 and the installed painter are undone so that they do not carry over into later
    // tests.
    Global->Frontend->Edition = 2;
    report::setChartPainter({});
}

TEST_F(DiagrammeTest, EachChartPrintsAsVectorsWithItsTemplate)
{
    // Supplies the 25 customers of 2024 needed for the remainder row in the customer chart.
    vieleKunden(-40);
    report::ChartPainter::install();
    struct Fall
    {
        int art;
        QDate von, bis;
    };
    // The periods are chosen so that each chart has something to draw. Types 4 and 5 start in 2025
    // because the 2024 invoices have no lines, and type 6 covers all of 2024 to get past 23
    // customers.
    const Fall faelle[]
        = { { 1, QDate(2026, 1, 1), QDate(2026, 12, 31) }, { 2, QDate(2017, 1, 1), QDate(2026, 12, 31) },
              { 3, QDate(2024, 1, 1), QDate(2026, 12, 31) }, { 4, QDate(2025, 1, 1), QDate(2026, 12, 31) },
              { 5, QDate(2025, 1, 1), QDate(2026, 12, 31) }, { 6, QDate(2024, 1, 1), QDate(2024, 12, 31) },
              { 7, QDate(2024, 1, 1), QDate(2026, 12, 31) }, { 8, kHeute, kHeute } };
    // With the kind in the outer loop dm() rebuilds its module only once, when turnover gives way
    // to gross profit.
    for (bool roh : { false, true })
        for (const Fall& f : faelle) {
            TFR_UmsatzdiagrammeDM& d = dm(roh);
            d.Aktualisieren(f.art, -100, f.von, f.bis, -100, -100, {}, {});
            // The list number names the template folder and the output files alike. Turnover uses
            // 02 to 09 and gross profit 33 to 40, so no PDF overwrites another.
            const QString liste = TFR_Umsatzdiagramme01::ListenNummer(roh, f.art);
            const QString datei = qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste
                + QLatin1Char('/') + TFR_Umsatzdiagramme01::Vorlage(roh, f.art) + QStringLiteral(".rtm");
            // Reads the shipped template directly, so nothing has to be installed in the client's
            // list folder first.
            ASSERT_TRUE(QFile::exists(datei)) << datei.toStdString();
            report::Report r(report::Template::load(datei), { d.Daten(f.art) });
            const QString pdf = ausgabeOrdner() + QStringLiteral("/liste-") + liste + QStringLiteral(".pdf");
            report::writePdf(r.render(), pdf);
            // Renders the first page as a small PNG for viewing; none of the checks below read it.
            ausfuehren(QStringLiteral("pdftoppm"),
                { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                    ausgabeOrdner() + QStringLiteral("/liste-") + liste });
            // The final "-" sends the text to standard output, from where ausfuehren returns it.
            const QString text = ausfuehren(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, "-" });
            EXPECT_TRUE(text.contains(roh ? QStringLiteral("Rohgewinn") : QStringLiteral("Umsatz")))
                << liste.toStdString();
            // vector charts: no raster image on the page (two header lines of pdfimages -list)
            const QString bilder = ausfuehren(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf });
            EXPECT_LE(bilder.trimmed().split(QLatin1Char('\n')).size(), 2) << bilder.toStdString();
            if (f.art == 1) {
                EXPECT_TRUE(text.contains(QStringLiteral("Februar"))) << text.toStdString();
            }
            // Checked for turnover only, since the customers from vieleKunden have no gross profit
            // entered.
            if (f.art == 6 && !roh) {
                EXPECT_TRUE(text.contains(QStringLiteral("Sonstige")));
            }
            if (f.art == 8) {
                EXPECT_TRUE(text.contains(QStringLiteral("Rückstand")));
            }
        }
    report::setChartPainter({});
}

} // namespace
