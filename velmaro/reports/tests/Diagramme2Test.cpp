// The expense, order-intake and business-development charts on a copy of the client database
// with a clock set to 15 June 2026: their data sets, the trend rule, the frames with their pages
// and each shipped template printed to PDF.
#include "platform/report/charts/ChartPainter.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/reports/tests/DiagrammeTestHilfen.h"
#include "velmaro/reports/uFR_AllgemeineEntwicklung01.h"
#include "velmaro/reports/uFR_Auftragseingangsdiagramme01.h"
#include "velmaro/reports/uFR_Kostendiagramme01.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using diagramm_test::ausfuehren;
using diagramm_test::ausgabeOrdner;
using diagramm_test::kHeute;

// Returns the raw cell, so a test can tell null from 0 or from an empty text.
QVariant zelle(const TListenDaten& d, int zeile, const QString& feld)
{
    return d.value(zeile, feld);
}

// A null cell also reads as 0 here; where the difference matters the tests ask zelle for isNull.
double betrag(const TListenDaten& d, int zeile, const QString& feld)
{
    return d.value(zeile, feld).toDouble();
}

// The texts come in row order, so one comparison checks the content, the number of rows and the
// sorting.
QStringList spalte(const TListenDaten& d, const char* feld)
{
    QStringList l;
    for (int i = 0; i < d.rowCount(); ++i)
        l << d.value(i, QLatin1String(feld)).toString();
    return l;
}

// Gives -1 when the text is missing; callers assert a row of 0 or more before they read cells with
// it.
int zeileVon(const TListenDaten& d, const char* feld, const QString& text)
{
    return int(spalte(d, feld).indexOf(text));
}

// the symbol a trend field holds (-1 when empty)
int symbol(const TListenDaten& d, int zeile, const QString& feld)
{
    // The field holds the picture itself, so the symbol number is found by comparing its bytes
    // with the five known pictures.
    const QByteArray b = d.value(zeile, feld).toByteArray();
    if (b.isEmpty())
        return -1;
    for (int i = 0; i < 5; ++i)
        if (b == TFR_AllgemeineEntwicklungDM::Trendsymbol(i))
            return i;
    // Bytes that match none of the five get their own result, so a wrong picture cannot pass for
    // an empty field.
    return -2;
}

// Checks the trend rule on pairs of last year's and this year's value, then the numbering of lists
// and templates. It needs no database.
TEST(Geschaeftsentwicklung, TrendRuleTextsAndSymbols)
{
    using DM = TFR_AllgemeineEntwicklungDM;
    // The cases pin the borders on both sides: a change of 5 % gives symbol 1 and 4.99 % gives 2,
    // while 50 % gives 0; the falling side mirrors this with 3 and 4. Going from 80 to 90 is 10 /
    // 80, "+12,50%".
    const struct
    {
        double ly, cy;
        const char* text;
        int symbol;
    } faelle[] = {
        { 0, 250, "+100,00%", 0 }, // nothing last year
        { 80, 0, "-100,00%", 4 }, // nothing this year
        { 0, 0, "+0,00%", 2 },
        { 100, 105, "+5,00%", 1 },
        { 100, 95, "-5,00%", 3 },
        { 100, 150, "+50,00%", 0 },
        { 100, 50, "-50,00%", 4 },
        { 100, 104.99, "+4,99%", 2 },
        { 100, 95.01, "-4,99%", 2 },
        { 80, 90, "+12,50%", 1 },
        { 1000, 12500, "+1.150,00%", 0 },
        { -40, 30, "+100,00%", 0 }, // a negative last year counts as none
        { -40, -30, "+0,00%", 2 },
        { 50, -20, "-100,00%", 4 },
    };
    // TrendNachRegel works out the change and Trend turns it into text and symbol. From 50 to -20
    // the result is -100 %, not -140 %, because a negative value counts as none on either side.
    for (const auto& f : faelle) {
        const TTrend t = DM::Trend(DM::TrendNachRegel(f.ly, f.cy));
        EXPECT_EQ(t.text, QLatin1String(f.text)) << f.ly << " " << f.cy;
        EXPECT_EQ(t.symbol, f.symbol) << f.ly << " " << f.cy;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(DM::Trendsymbol(i).contains("<svg")) << i;
    // The symbols run from 0 to 4; an index beyond them gives an empty picture instead of an
    // error.
    EXPECT_TRUE(DM::Trendsymbol(5).isEmpty());
    EXPECT_NE(DM::Trendsymbol(0), DM::Trendsymbol(4));
    // List numbers run on from a first number per frame: page 1 is 10 and page 5 is 14 here, order
    // intake covers 15 to 21 and expenses 47 to 50. The same numbers name the template folders
    // further down.
    EXPECT_EQ(TFR_AllgemeineEntwicklung01::ListenNummer(1), "10");
    EXPECT_EQ(TFR_AllgemeineEntwicklung01::ListenNummer(5), "14");
    EXPECT_EQ(TFR_AllgemeineEntwicklung01::Vorlage(5), "Detaillierte Geschäftsentwicklung je Land.01");
    EXPECT_EQ(TFR_Auftragseingangsdiagramme01::ListenNummer(1), "15");
    EXPECT_EQ(TFR_Auftragseingangsdiagramme01::ListenNummer(7), "21");
    EXPECT_EQ(TFR_Auftragseingangsdiagramme01::Vorlage(6), "Auftragseingang je Kunde.01");
    EXPECT_EQ(TFR_Kostendiagramme01::ListenNummer(1), "47");
    EXPECT_EQ(TFR_Kostendiagramme01::ListenNummer(4), "50");
    EXPECT_EQ(TFR_Kostendiagramme01::Vorlage(4), "Ausgabenhitliste.01");
    // A chart number past the last one yields no template name.
    EXPECT_TRUE(TFR_Kostendiagramme01::Vorlage(5).isEmpty());
}

TEST(Geschaeftsentwicklung, RankingWithZeroGroupsAndItsOwnRemainder)
{
    // Groups are taken in the order they are added, not sorted here. The three places go to 30, 0
    // and 10; the remaining 5 and -2 form the remainder.
    TRangliste r(3, QStringLiteral("Sonstige Ausgaben"), true);
    for (double b : { 30.0, 0.0, 10.0, 5.0, -2.0 })
        r.hinzufuegen({ QString::number(b), {}, 1, b });
    const auto z = r.zeilen();
    // the zero group keeps its place, unseen; the remainder takes the rest
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0].label1, "30");
    EXPECT_EQ(z[1].label1, "10");
    EXPECT_EQ(z[2].label1, "Sonstige Ausgaben");
    // The remainder is 5 + (-2) = 3, so a negative group lowers it.
    EXPECT_EQ(z[2].betrag, 3);
    // Each group was added with a count of 1, and two of them went into the remainder.
    EXPECT_EQ(z[2].anzahl, 2);
}

// Fixture with a small, fully known set of orders, invoices, expenses and statement lines, mostly
// in 2025 and 2026. The expected figures in the tests are sums over these rows, so a changed or
// added row here shifts results in several tests at once.
class Diagramme2Test : public diagramm_test::DiagrammeTestBasis
{
protected:
    void SetUp() override
    {
        // The base has to prepare the database before the inserts below can run.
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base leaves only the base's function, so this one has to
        // check and stop by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        kalenderFuellen();
        // Customer Berta and article Mutter have no category. They feed the groups without a label
        // or with "(keine Angabe)" that the rankings are checked for.
        sql(QStringLiteral(
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9901, 'XA', 'Atlantis');"
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9902, 'XB', 'Borduria');"
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9903, 'XC', 'Chimera');"
            "insert into SUP_ORDERCATEGORIES (ID, LABEL) values (9001, 'Direktverkauf');"
            "insert into SUP_ORDERCATEGORIES (ID, LABEL) values (9002, 'Webshop');"
            "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (9001, 'Handel');"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (9001, 'Befestigung');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY, CUSTCATEGORY) values (9001, 90001, 'Anton', 'Berlin', "
            "9001);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (9002, 90002, 'Berta', 'Wien');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, ARTCATEGORY) values (9001, 'A-1', 'Schraube M8', 9001);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (9002, 'A-2', 'Mutter');"));
        // orders over two years; a quote never counts
        sql(QStringLiteral(
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9301, 5001, 2, '2025-01-20', 9002, 'XA', 9002, 80);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9302, 5002, 2, '2025-06-10', 9001, 'XA', 9001, 300);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9311, 9302, 9001, 2, "
            "200);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9312, 9302, 9002, 1, "
            "100);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9303, 5003, 2, '2025-07-01', 9002, 'XC', 9002, 80);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9304, 5004, 2, '2026-02-05', 9002, 'XB', 9001, 500);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9313, 9304, 9001, 1.5, "
            "120);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9314, 9304, null, 1, "
            "380);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9305, 5005, 2, '2026-06-15', 9001, 'XC', 9002, 250);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9315, 9305, 9002, 5, "
            "250);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) "
            "values (9306, 5006, 1, '2026-02-06', 9001, 'XA', 9001, 9999);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, TOTALNET_AD) values (9316, 9306, 9001, 9, "
            "9999);"));
        // invoices in two countries this year, one of them last year; none for XC
        sql(QStringLiteral(
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) values (9101, "
            "990101, '2025-03-10', 9001, 'XA', 9001, 100);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) values (9102, "
            "990102, '2026-02-05', 9002, 'XB', 9001, 200);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, COUNTRY, ORDERCATEGORY, TOTALNET) values (9103, "
            "990103, '2026-05-01', 9001, 'XA', 9002, 70);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL) values (9111, 9101, 9001, 1, 100);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL) values (9112, 9102, 9001, 1, 150);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL) values (9113, 9102, 9002, 1, 50);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL) values (9114, 9103, 9001, 1, "
            "70);"));
        // expense accounts and payments: rent and office supplies with a refund; an income
        // account does not count
        sql(QStringLiteral(
            "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, CATEGORY, ACCOUNTTEXT) values (99001, 2026, 'Ausgabe', "
            "'Miete');"
            "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, CATEGORY, ACCOUNTTEXT) values (99002, 2026, 'Ausgabe', "
            "'Büromaterial');"
            "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, CATEGORY, ACCOUNTTEXT) values (99003, 2026, 'Einnahme', "
            "'Erlöse');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99501, 99501, -500, "
            "99001, "
            "'2026-01-10');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99502, 99502, -80, "
            "99002, "
            "'2026-03-05');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99503, 99503, 30, 99002, "
            "'2026-03-20');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99504, 99504, -1000, "
            "99003, '2026-03-21');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99505, 99505, -400, "
            "99001, "
            "'2025-07-01');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values (99506, 99506, -100, "
            "99001, "
            "'2019-05-05');"
            // statement lines: unassigned (0, empty), partly assigned (2) and assigned (1)
            "insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, AMOUNT, ALLOCATION) values (99601, '2026-02-01 "
            "10:00', -12, 0);"
            "insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, AMOUNT, ALLOCATION) values (99602, '2026-04-01 "
            "15:30', 40, 2);"
            "insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, AMOUNT, ALLOCATION) values (99603, '2026-05-01 "
            "09:00', -7, null);"
            "insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, AMOUNT, ALLOCATION) values (99604, '2026-06-01 "
            "09:00', -7, 1);"
            "insert into MOV_BANKINGPAYMENTS (ID, BOOKINGDATE, AMOUNT, ALLOCATION) values (99605, '2025-12-31 "
            "23:00', -7, 0);"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its own Deaktivieren, so the frames and their data
        // modules are released here, ahead of the database they work on. In tests that opened no
        // frame these calls find nothing to release.
        uFR_KostendiagrammeDM::Deaktivieren();
        uFR_AuftragseingangsdiagrammeDM::Deaktivieren();
        uFR_AllgemeineEntwicklungDM::Deaktivieren();
        ClientDatenbankTest::TearDown();
    }
    // twelve expense accounts with payments in 2024: in the first half twelve real expenses,
    // in the second ten, one that nets 0 and one refund; one text of 51 and one of 50 characters
    void zwoelfKonten()
    {
        QString s;
        // The accounts get the IDs 99101 to 99112 and two-digit names, so "Konto 02" and "Konto
        // 12" stay distinct.
        for (int i = 1; i <= 12; ++i) {
            QString text = QStringLiteral("Konto %1").arg(i, 2, 10, QLatin1Char('0'));
            // One character over the limit of 50 and, in the next case, exactly at it: the first
            // text must be shortened and the second must not.
            if (i == 1)
                text = text.leftJustified(51, QLatin1Char('x'));
            if (i == 2)
                text = text.leftJustified(50, QLatin1Char('y'));
            s += QStringLiteral(
                "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, CATEGORY, ACCOUNTTEXT) values (%1, 2024, "
                "'Ausgabe', '%2');")
                     .arg(99100 + i)
                     .arg(text);
            // Adds one payment of the current account to the script. Its number serves both as the
            // row's ID and as its group, as %1 stands twice in the text, so each call needs a
            // number not used before.
            auto zahlung = [&](int nr, double betrag, const char* datum) {
                s += QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, AMOUNT, ACCOUNTNO, PAYDATE) values "
                                    "(%1, %1, %2, %3, '%4');")
                         .arg(nr)
                         .arg(betrag)
                         .arg(99100 + i)
                         .arg(QLatin1String(datum));
            };
            // Expenses are negative payments. Account 1 spends 199 and account 12 spends 188, so
            // the accounts already stand in falling order.
            zahlung(99700 + i, -(200 - i), "2024-03-01");
            // In the second half accounts 1 to 10 spend 99 down to 90.
            if (i <= 10) {
                zahlung(99720 + i, -(100 - i), "2024-09-01");
            } else if (i == 11) {
                // Spending 50 and getting 50 back nets to 0, although the account does have
                // payments.
                zahlung(99720 + i, -50, "2024-09-01");
                zahlung(99740 + i, 50, "2024-09-02");
            } else {
                // Account 12 has nothing but a refund here, so its expense is -25.
                zahlung(99720 + i, 25, "2024-09-01");
            }
        }
        // The script runs in one go, once the texts of the twelve accounts are complete.
        sql(s);
    }
};

// Covers the month chart and the year chart, which share one data set, with and without an account
// filter.
TEST_F(Diagramme2Test, ExpensesPerMonthAndYear)
{
    // The clock is handed in as a function, so results do not depend on the day the test runs.
    TFR_KostendiagrammeDM dm(nullptr, [] { return kHeute; });
    // The reference stays valid over the following calls: Aktualisieren refills this data set in
    // place.
    const TListenDaten& d = *dm.AusgabenJeZeitraum();
    // The first argument picks the chart, 1 for months and 2 for years; -100 as the account means
    // no filter.
    dm.Aktualisieren(1, -100, QDate(2026, 1, 1), QDate(2026, 12, 31), {});
    ASSERT_EQ(d.rowCount(), 12); // every month, 0 where nothing was spent
    EXPECT_EQ(spalte(d, "PAYMONTH_NUMBER").join(','), "1,2,3,4,5,6,7,8,9,10,11,12");
    // The payment of -500 for rent appears as a positive expense.
    EXPECT_DOUBLE_EQ(betrag(d, 0, "EXPENDITURE"), 500);
    EXPECT_DOUBLE_EQ(betrag(d, 1, "EXPENDITURE"), 0);
    // betrag would also give 0 for null, so this line makes sure that an empty month holds a real
    // 0.
    EXPECT_FALSE(zelle(d, 1, "EXPENDITURE").isNull());
    // March is 80 less the refund of 30. The -1000 on the income account would show up here if the
    // account's category were ignored.
    EXPECT_DOUBLE_EQ(betrag(d, 2, "EXPENDITURE"), 50); // the refund lowers March; income is no expense
    EXPECT_EQ(zelle(d, 2, "PAYMONTH_LONG").toString(), "März");
    EXPECT_EQ(zelle(d, 0, "REGISTRATION_NAME").toString(), "Muster GmbH");
    EXPECT_EQ(zelle(d, 0, "CURRENCY").toString(), "EUR");
    // unassigned statement lines of the year (0, 2 and empty), in every row
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(zelle(d, i, "PAYMENTS_WITHOUT_CATEGORY").toInt(), 3) << i;

    // one account: the others drop out
    dm.Aktualisieren(1, 99002, QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("Filter: x"));
    // The rent of January belongs to the other account.
    EXPECT_DOUBLE_EQ(betrag(d, 0, "EXPENDITURE"), 0);
    EXPECT_DOUBLE_EQ(betrag(d, 2, "EXPENDITURE"), 50);
    EXPECT_EQ(zelle(d, 2, "FILTER_DESCRIPTION").toString(), "Filter: x");

    // The year chart gives a row for each of the ten years, also for those without expenses.
    dm.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), {});
    ASSERT_EQ(d.rowCount(), 10);
    EXPECT_EQ(zelle(d, 0, "PAYYEAR").toInt(), 2017);
    EXPECT_EQ(zelle(d, 9, "PAYYEAR").toInt(), 2026);
    EXPECT_TRUE(zelle(d, 0, "PAYMONTH_NUMBER").isNull());
    // 2019 has the single payment of 100, 2025 has 400, and 2026 has 500 for rent plus 50 net for
    // office supplies. 2024 stays at 0 because this test does not call zwoelfKonten.
    const double jahre[] = { 0, 0, 100, 0, 0, 0, 0, 0, 400, 550 };
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(betrag(d, i, "EXPENDITURE"), jahre[i]) << i;
    EXPECT_EQ(zelle(d, 0, "PAYMENTS_WITHOUT_CATEGORY").toInt(), 4); // the ten years
}

// Compares the category chart, which has a limited number of places and a remainder, with the hit
// list on the same twelve accounts.
TEST_F(Diagramme2Test, ExpensesPerCategoryAndHitList)
{
    // The accounts must be in the database before the first Aktualisieren reads them.
    zwoelfKonten();
    TFR_KostendiagrammeDM dm(nullptr, [] { return kHeute; });
    const TListenDaten& d = *dm.AusgabenJeKategorie();
    // twelve accounts: eleven places and the twelfth as "Sonstige Ausgaben"
    dm.Aktualisieren(3, -100, QDate(2024, 1, 1), QDate(2024, 6, 30), {});
    ASSERT_EQ(d.rowCount(), 12);
    // The text of 51 characters is cut to 50 and gets three dots; the one of exactly 50 below
    // stays as it is.
    EXPECT_EQ(zelle(d, 0, "CATEGORY").toString(), QStringLiteral("Konto 01").leftJustified(50, 'x') + "...");
    EXPECT_EQ(zelle(d, 1, "CATEGORY").toString(), QStringLiteral("Konto 02").leftJustified(50, 'y'));
    EXPECT_DOUBLE_EQ(betrag(d, 0, "EXPENDITURE"), 199);
    EXPECT_EQ(zelle(d, 11, "CATEGORY").toString(), "Sonstige Ausgaben");
    // Only account 12 is left for the remainder: 200 - 12 = 188, with a count of 1.
    EXPECT_DOUBLE_EQ(betrag(d, 11, "EXPENDITURE"), 188);
    EXPECT_EQ(zelle(d, 11, "NUMBER_OF_ITEMS").toInt(), 1);
    EXPECT_EQ(zelle(d, 0, "DATE_FROM").toDate(), QDate(2024, 1, 1));

    // the hit list has room for all twelve
    dm.Aktualisieren(4, -100, QDate(2024, 1, 1), QDate(2024, 6, 30), {});
    // The number of rows is the same as before, but the twelfth is now the account itself and no
    // remainder.
    ASSERT_EQ(d.rowCount(), 12);
    EXPECT_FALSE(spalte(d, "CATEGORY").contains(QStringLiteral("Sonstige Ausgaben")));

    // a category netting 0 takes the eleventh place unseen; the refund is the remainder
    dm.Aktualisieren(3, -100, QDate(2024, 7, 1), QDate(2024, 12, 31), {});
    // Ten accounts with expenses and the remainder make 11 rows; account 11 uses up a place
    // without a row.
    ASSERT_EQ(d.rowCount(), 11);
    EXPECT_FALSE(spalte(d, "CATEGORY").contains(QStringLiteral("Konto 11")));
    EXPECT_EQ(zelle(d, 10, "CATEGORY").toString(), "Sonstige Ausgaben");
    // The remainder may be negative: it is the refund of account 12 alone.
    EXPECT_DOUBLE_EQ(betrag(d, 10, "EXPENDITURE"), -25);

    // an end date with a time of day covers that day's statement lines
    dm.Aktualisieren(4, -100, QDate(2026, 1, 1), QDate(2026, 4, 1), {});
    ASSERT_EQ(d.rowCount(), 2);
    // Rent with 500 comes before office supplies with 50, so the larger expense leads.
    EXPECT_EQ(spalte(d, "CATEGORY"), (QStringList { "Miete", "Büromaterial" }));
    EXPECT_EQ(zelle(d, 0, "PAYMENTS_WITHOUT_CATEGORY").toInt(), 2);
    // The one statement line of June, 99604, is assigned already.
    EXPECT_EQ(dm.ErmittleNichtKategorisierteBuchungen(QDate(2026, 6, 1), QDate(2026, 6, 30)), 0);
}

// Walks through the seven order charts, which fill three data sets: months, years and one that the
// rankings 3 to 7 share.
TEST_F(Diagramme2Test, OrderIntakeCharts)
{
    TFR_AuftragseingangsdiagrammeDM dm(nullptr, [] { return kHeute; });
    const TListenDaten& m = *dm.Monatsvergleich();
    dm.Aktualisieren(1, -100, {}, {}, -100, -100, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // the quote of February never counts
    ASSERT_EQ(m.rowCount(), 2);
    // Unlike the expense chart, this one has rows just for months with orders: February with 500
    // and June with 250.
    EXPECT_EQ(zelle(m, 0, "ORDERMONTH_NUMBER").toInt(), 2);
    EXPECT_DOUBLE_EQ(betrag(m, 0, "REVENUE"), 500);
    EXPECT_EQ(zelle(m, 0, "ORDERMONTH_LONG").toString(), "Februar");
    EXPECT_DOUBLE_EQ(betrag(m, 1, "REVENUE"), 250);
    // the article category sums that category's lines
    dm.Aktualisieren(1, -100, QStringLiteral("Filter: x"), {}, -100, 9001, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // June drops out as well, since its order has no line of that article category.
    ASSERT_EQ(m.rowCount(), 1);
    // The filter switches from order totals to lines: of the 500 in February just the line of 120
    // belongs to the category.
    EXPECT_DOUBLE_EQ(betrag(m, 0, "REVENUE"), 120);
    EXPECT_EQ(zelle(m, 0, "FILTER_DESCRIPTION").toString(), "Filter: x");
    dm.Aktualisieren(1, -100, {}, {}, -100, -100, QDate(2023, 1, 1), QDate(2023, 12, 31));
    // A range without orders empties the data set, so no rows of the previous call remain.
    EXPECT_EQ(m.rowCount(), 0);

    // only the years with orders
    const TListenDaten& j = *dm.Jahresvergleich();
    dm.Aktualisieren(2, -100, {}, {}, -100, -100, QDate(2017, 1, 1), QDate(2026, 12, 31));
    EXPECT_EQ(spalte(j, "ORDERYEAR"), (QStringList { "2025", "2026" }));
    // Copied here because the next calls refill the data set, while the two sums are needed again
    // at the end.
    const double y2025 = betrag(j, 0, "REVENUE"), y2026 = betrag(j, 1, "REVENUE");
    // 80 + 300 + 80 from the three orders of 2025; 2026 below is 500 + 250.
    EXPECT_DOUBLE_EQ(y2025, 460);
    EXPECT_DOUBLE_EQ(y2026, 750);
    dm.Aktualisieren(2, -100, {}, {}, -100, 9001, QDate(2017, 1, 1), QDate(2026, 12, 31));
    // With the article category the sum comes from the lines, so the two orders of 2025 without
    // lines add nothing.
    EXPECT_DOUBLE_EQ(betrag(j, 0, "REVENUE"), 200);
    EXPECT_DOUBLE_EQ(betrag(j, 1, "REVENUE"), 120);
    // The second argument is the order category and the fifth the customer category. Orders 9303
    // and 9305 both match country and order category, but the customer of 9303 has no category,
    // which leaves 2026.
    dm.Aktualisieren(2, 9002, {}, QStringLiteral("XC"), 9001, -100, QDate(2017, 1, 1), QDate(2026, 12, 31));
    EXPECT_EQ(spalte(j, "ORDERYEAR"), (QStringList { "2026" }));
    dm.Aktualisieren(2, -100, {}, QStringLiteral("X'A"), -100, -100, QDate(2017, 1, 1), QDate(2026, 12, 31));
    EXPECT_EQ(j.rowCount(), 0); // a quote in the code stays a value

    const TListenDaten& g = *dm.Auftragseingang();
    dm.Aktualisieren(4, -100, {}, {}, -100, -100, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // Ranked by amount: 380 for the line without an article, 250 for A-2 and 120 for A-1.
    EXPECT_EQ(spalte(g, "LABEL1"), (QStringList { "---", "A-2", "A-1" }));
    EXPECT_EQ(spalte(g, "LABEL2"), (QStringList { "(nicht im Artikelstamm vorhanden)", "Mutter", "Schraube M8" }));
    dm.Aktualisieren(5, -100, {}, {}, -100, -100, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // The group without a category joins the line without an article and the article without a
    // category: 380 + 250 = 630 against 120.
    EXPECT_EQ(spalte(g, "LABEL1"), (QStringList { "(keine Angabe)", "Befestigung" }));
    EXPECT_DOUBLE_EQ(betrag(g, 1, "NUMBER_OF_ITEMS"), 2); // 1.5 to the even 2
    dm.Aktualisieren(6, -100, {}, QStringLiteral("XB"), -100, -100, QDate(2025, 1, 1), QDate(2026, 12, 31));
    // The country is that of the order; 9304 is the one order with XB.
    EXPECT_EQ(spalte(g, "LABEL1"), (QStringList { "Berta, Wien" }));
    dm.Aktualisieren(3, -100, {}, {}, -100, -100, QDate(2025, 1, 1), QDate(2026, 12, 31));
    // Direktverkauf leads with 300 + 500 = 800 over Webshop with 80 + 80 + 250 = 410, although
    // Webshop has more orders.
    EXPECT_EQ(spalte(g, "LABEL1"), (QStringList { "Direktverkauf", "Webshop" }));
    EXPECT_EQ(spalte(g, "NUMBER_OF_ITEMS"), (QStringList { "2", "3" }));
    dm.Aktualisieren(7, -100, {}, {}, -100, -100, QDate(2025, 1, 1), QDate(2026, 12, 31));
    // Orders of the customer without a category come to 660 and lead over Handel with 550. This
    // ranking leaves the label empty instead of writing "(keine Angabe)".
    EXPECT_EQ(spalte(g, "LABEL1"), (QStringList { "", "Handel" }));

    // the same sums from outside the program
    DataModuleMain->IB_ConnectionMain.disconnect();
    // The control query repeats just the two basic conditions, order type and year, so an error in
    // the chart's own query cannot hide in it.
    EXPECT_DOUBLE_EQ(y2025,
        isqlSumme(QStringLiteral("(select sum(TOTALNET) from MOV_ORDERS where ORDERTYPE = 2 and extract(year from "
                                 "ORDERDATE) = 2025)")));
    EXPECT_DOUBLE_EQ(y2026,
        isqlSumme(QStringLiteral("(select sum(TOTALNET) from MOV_ORDERS where ORDERTYPE = 2 and extract(year from "
                                 "ORDERDATE) = 2026)")));
}

// Checks the overview, a single row whose column names combine period, figure and suffix, against
// figures worked out from the fixture's rows.
TEST_F(Diagramme2Test, OverviewComparesTheYearSoFar)
{
    TFR_AllgemeineEntwicklungDM dm(nullptr, [] { return kHeute; });
    const TListenDaten& u = *dm.Uebersicht();
    dm.Aktualisieren(1, 2026, {}, {}, -100, -100, -100);
    ASSERT_EQ(u.rowCount(), 1);
    EXPECT_EQ(zelle(u, 0, "CURRENT_YEAR").toString(), "2026");
    EXPECT_EQ(zelle(u, 0, "LAST_YEAR").toString(), "2025");
    // The three periods end on the clock's day, which is also where last year's side of the
    // comparison is cut.
    EXPECT_EQ(zelle(u, 0, "TODAY_PERIOD").toString(), "(15.06.)");
    EXPECT_EQ(zelle(u, 0, "MONTH_PERIOD").toString(), "(01.06. - 15.06.)");
    EXPECT_EQ(zelle(u, 0, "YEAR_PERIOD").toString(), "(01.01. - 15.06.)");
    // Each name stands for four columns, with _LY, _CY, _PERCENT and _TREND appended. YEAR_ORDERS
    // leaves out last year's order of 1 July: 80 + 300 = 380, and (750 - 380) / 380 is 97.37 %.
    // TOTAL_ORDERS shows the full 460 of last year but takes its change from the year so far; 460
    // against 750 would be 63.04 %.
    const struct
    {
        const char* feld;
        double ly, cy;
        const char* text;
        int symbol;
    } faelle[] = {
        { "TODAY_ORDERS", 0, 250, "+100,00%", 0 },
        { "MONTH_ORDERS", 300, 250, "-16,67%", 3 },
        { "YEAR_ORDERS", 380, 750, "+97,37%", 0 },
        { "01_ORDERS", 80, 0, "-100,00%", 4 },
        { "02_ORDERS", 0, 500, "+100,00%", 0 },
        { "03_ORDERS", 0, 0, "+0,00%", 2 },
        // the running month against last year's month up to today
        { "06_ORDERS", 300, 250, "-16,67%", 3 },
        // a month not over without order intake: no text, no symbol
        { "07_ORDERS", 80, 0, "", -1 },
        { "TOTAL_ORDERS", 460, 750, "+97,37%", 0 },
        { "YEAR_REVENUE", 100, 270, "+170,00%", 0 },
        { "05_REVENUE", 0, 70, "+100,00%", 0 },
    };
    for (const auto& f : faelle) {
        const QString p = QLatin1String(f.feld);
        EXPECT_DOUBLE_EQ(betrag(u, 0, p + "_LY"), f.ly) << f.feld;
        EXPECT_DOUBLE_EQ(betrag(u, 0, p + "_CY"), f.cy) << f.feld;
        EXPECT_EQ(zelle(u, 0, p + "_PERCENT").toString(), QLatin1String(f.text)) << f.feld;
        // Text and symbol are checked apart, since a month that is not over must leave both empty.
        EXPECT_EQ(symbol(u, 0, p + "_TREND"), f.symbol) << f.feld;
    }

    // a past year: the total is the change of the two sums
    dm.Aktualisieren(1, 2025, {}, {}, -100, -100, -100);
    // 2024 has no orders, so 460 against 0 gives the fixed +100 %.
    EXPECT_DOUBLE_EQ(betrag(u, 0, "TOTAL_ORDERS_CY"), 460);
    EXPECT_EQ(zelle(u, 0, "TOTAL_ORDERS_PERCENT").toString(), "+100,00%");
    // In a past year July is over, so its change is filled in, unlike in the call for 2026.
    EXPECT_EQ(zelle(u, 0, "07_ORDERS_PERCENT").toString(), "+100,00%");

    // filters: the article category values that category's lines
    dm.Aktualisieren(1, 2026, QStringLiteral("Filter: Artikelkategorie = Befestigung"), {}, -100, 9001, -100);
    // Orders give the line of 120 and invoices the lines of 150 and 70, together 220.
    EXPECT_DOUBLE_EQ(betrag(u, 0, "TOTAL_ORDERS_CY"), 120);
    EXPECT_DOUBLE_EQ(betrag(u, 0, "TOTAL_REVENUE_CY"), 220);
    EXPECT_EQ(zelle(u, 0, "FILTER_DESCRIPTION").toString(), "Filter: Artikelkategorie = Befestigung");
    // Here the customer category is the fifth argument and the order category the last, while the
    // order charts take the order category second. Mixing up the two signatures would still
    // compile.
    dm.Aktualisieren(1, 2026, {}, QStringLiteral("XA"), 9001, -100, 9002);
    // Invoice 9103 alone meets the three filters. The orders below stay at 0 because the one order
    // of 2026 with XA is a quote.
    EXPECT_DOUBLE_EQ(betrag(u, 0, "TOTAL_REVENUE_CY"), 70);
    EXPECT_DOUBLE_EQ(betrag(u, 0, "TOTAL_ORDERS_CY"), 0);

    // on 29 February a year without that day compares its 28th
    TFR_AllgemeineEntwicklungDM schalttag(nullptr, [] { return QDate(2028, 2, 29); });
    schalttag.Aktualisieren(1, 2026, {}, {}, -100, -100, -100);
    EXPECT_EQ(zelle(*schalttag.Uebersicht(), 0, "TODAY_PERIOD").toString(), "(28.02.)");
    EXPECT_EQ(zelle(*schalttag.Uebersicht(), 0, "YEAR_PERIOD").toString(), "(01.01. - 28.02.)");
    // Up to 28 February there is just the order of 5 February.
    EXPECT_DOUBLE_EQ(betrag(*schalttag.Uebersicht(), 0, "YEAR_ORDERS_CY"), 500);
}

// Checks the detailed pages, one row per group, for order categories, countries, article
// categories and customer categories. The clock is moved during the test to see when a change may
// appear.
TEST_F(Diagramme2Test, DetailedPagesPerGroup)
{
    // The clock function reads this variable by reference, so an assignment further down moves the
    // module's date without building a new one.
    QDate heute = kHeute;
    TFR_AllgemeineEntwicklungDM dm(nullptr, [&heute] { return heute; });
    const TListenDaten& d = *dm.Detailliert();
    dm.Aktualisieren(2, 2026, {}, {}, -100, -100, -100);
    // Rows are looked up by label, so these checks do not depend on where a group stands.
    const int direkt = zeileVon(d, "GROUP_BY", QStringLiteral("Direktverkauf"));
    const int web = zeileVon(d, "GROUP_BY", QStringLiteral("Webshop"));
    // A row of -1 would make the checks below meaningless, so the test stops here.
    ASSERT_GE(direkt, 0);
    ASSERT_GE(web, 0);
    EXPECT_DOUBLE_EQ(betrag(d, direkt, "02_ORDERS_CY"), 500);
    EXPECT_EQ(zelle(d, direkt, "02_ORDERS_PERCENT").toString(), "+100,00%");
    EXPECT_DOUBLE_EQ(betrag(d, direkt, "02_NUMBER_OF_INVOICES_CY"), 1);
    // No invoice last year and one this year is a change of +100 %, hence the strongest rising
    // symbol.
    EXPECT_EQ(symbol(d, direkt, "02_NUMBER_OF_INVOICES_TREND"), 0);
    // The invoice of March 2025 has no counterpart in 2026.
    EXPECT_EQ(zelle(d, direkt, "03_REVENUE_PERCENT").toString(), "-100,00%");
    // June is not over: order intake but no change; the total waits for 31 December
    EXPECT_DOUBLE_EQ(betrag(d, web, "06_ORDERS_CY"), 250);
    // This differs from the overview, which compares the running month up to today; the detailed
    // pages wait until the month is over.
    EXPECT_EQ(zelle(d, web, "06_ORDERS_PERCENT").toString(), "");
    EXPECT_EQ(symbol(d, web, "06_ORDERS_TREND"), -1);
    EXPECT_DOUBLE_EQ(betrag(d, web, "TOTAL_ORDERS_CY"), 250);
    EXPECT_EQ(zelle(d, web, "TOTAL_ORDERS_PERCENT").toString(), "");

    // On the last day of the year the months and the total already count as complete.
    heute = QDate(2026, 12, 31);
    // The row number found above is used again, which relies on the groups coming back in the same
    // order for the same page and year.
    dm.Aktualisieren(2, 2026, {}, {}, -100, -100, -100);
    EXPECT_EQ(zelle(d, web, "06_ORDERS_PERCENT").toString(), "+100,00%");
    EXPECT_DOUBLE_EQ(betrag(d, web, "TOTAL_ORDERS_LY"), 160);
    // Last year's 80 + 80 = 160 against 250 is a rise of 90 / 160.
    EXPECT_EQ(zelle(d, web, "TOTAL_ORDERS_PERCENT").toString(), "+56,25%");
    EXPECT_EQ(symbol(d, web, "TOTAL_ORDERS_TREND"), 0);
    // The checks that follow expect the running year again.
    heute = kHeute;

    // countries: only those with invoices in the year (XC has orders only)
    dm.Aktualisieren(5, 2026, {}, {}, -100, -100, -100);
    // The order is by name, not by revenue: Atlantis with 70 stands before Borduria with 200.
    EXPECT_EQ(spalte(d, "GROUP_BY"), (QStringList { "Atlantis", "Borduria" }));
    EXPECT_DOUBLE_EQ(betrag(d, 0, "05_REVENUE_CY"), 70);
    EXPECT_DOUBLE_EQ(betrag(d, 0, "03_REVENUE_LY"), 100);
    // Once a country is listed, its orders appear as well, here the one of January 2025.
    EXPECT_DOUBLE_EQ(betrag(d, 0, "01_ORDERS_LY"), 80);
    EXPECT_DOUBLE_EQ(betrag(d, 1, "TOTAL_NUMBER_OF_INVOICES_CY"), 1);
    dm.Aktualisieren(5, 2024, {}, {}, -100, -100, -100);
    // Without an invoice in 2024 the page has no rows, whatever the neighbouring years hold.
    EXPECT_EQ(d.rowCount(), 0);
    // invoices without a country form a group of their own
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, TOTALNET) values (9104, 990104, "
                       "'2026-04-02', 9002, 33);"));
    dm.Aktualisieren(5, 2026, {}, {}, -100, -100, -100);
    EXPECT_EQ(spalte(d, "GROUP_BY"), (QStringList { "(keine Angabe)", "Atlantis", "Borduria" }));
    EXPECT_DOUBLE_EQ(betrag(d, 0, "04_REVENUE_CY"), 33);
    // The new invoice must not spill over into a country's row.
    EXPECT_DOUBLE_EQ(betrag(d, 1, "04_REVENUE_CY"), 0);

    // article categories count invoice lines; customer categories by the customer
    dm.Aktualisieren(3, 2026, {}, {}, -100, -100, -100);
    const int bef = zeileVon(d, "GROUP_BY", QStringLiteral("Befestigung"));
    ASSERT_GE(bef, 0);
    // The invoice of February totals 200, but just its line of 150 belongs to this category.
    EXPECT_DOUBLE_EQ(betrag(d, bef, "02_REVENUE_CY"), 150);
    // One matching line each from invoices 9102 and 9103.
    EXPECT_DOUBLE_EQ(betrag(d, bef, "TOTAL_NUMBER_OF_INVOICES_CY"), 2);
    // Orders are valued by their lines too: 200 of the order of 300.
    EXPECT_DOUBLE_EQ(betrag(d, bef, "06_ORDERS_LY"), 200);
    dm.Aktualisieren(4, 2026, {}, {}, -100, -100, -100);
    const int handel = zeileVon(d, "GROUP_BY", QStringLiteral("Handel"));
    ASSERT_GE(handel, 0);
    // Order 9305 and, for the revenue below, invoice 9103 are the rows of 2026 that belong to
    // Anton, the customer in this category.
    EXPECT_DOUBLE_EQ(betrag(d, handel, "TOTAL_ORDERS_CY"), 250);
    EXPECT_DOUBLE_EQ(betrag(d, handel, "TOTAL_REVENUE_CY"), 70);
}

// puts a shipped list template into the client's list folder, as the installation does
QString vorlageInstallieren(const QString& liste, const QString& vorlage)
{
    // The folder with the shipped templates comes from the environment, with one subfolder per
    // list number.
    const QString quelle = qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste + QLatin1Char('/')
        + vorlage + QStringLiteral(".rtm");
    // The file name is appended directly below, so the folder has to end with a separator.
    const QString ordner = output::ListenOrdner(liste.toInt());
    QDir().mkpath(ordner);
    // QFile::copy does not overwrite, so a template that is already there stays as it is.
    QFile::copy(quelle, ordner + vorlage + QStringLiteral(".rtm"));
    return quelle;
}

// Saves a picture of the widget to look at; no test compares it. Pending events run first, so that
// layout and repainting are done before the picture is taken.
void grab(QWidget* w, const char* name)
{
    ui::test::processEvents();
    w->grab().save(ausgabeOrdner() + QLatin1Char('/') + QLatin1String(name));
}

// Drives the three frames through their filters and tabs as a user would, one frame at a time,
// each closed before the next one opens.
TEST_F(Diagramme2Test, FramesPagesAndFilters)
{
    // The painter is registered program-wide; the end of the test takes it out again.
    report::ChartPainter::install();
    for (int art = 1; art <= 4; ++art)
        vorlageInstallieren(TFR_Kostendiagramme01::ListenNummer(art), TFR_Kostendiagramme01::Vorlage(art));
    for (int art = 1; art <= 7; ++art)
        vorlageInstallieren(
            TFR_Auftragseingangsdiagramme01::ListenNummer(art), TFR_Auftragseingangsdiagramme01::Vorlage(art));
    for (int seite = 1; seite <= 5; ++seite)
        vorlageInstallieren(
            TFR_AllgemeineEntwicklung01::ListenNummer(seite), TFR_AllgemeineEntwicklung01::Vorlage(seite));
    QWidget panel;
    panel.resize(1200, 850);

    // expenses: an account without payments in a newly chosen year falls back to "(alle)"
    uFR_KostendiagrammeDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    TFR_Kostendiagramme01* k = uFR_KostendiagrammeDM::Frame();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->LabelTitel->text(), "Ausgaben");
    ASSERT_EQ(k->Seiten->count(), 4);
    EXPECT_EQ(k->Seiten->tabText(3), "Ausgaben-Hitliste");
    // Opening the frame has already filled the first page, so there are rows without a filter
    // being touched.
    const TListenDaten& z = *uFR_KostendiagrammeDM::DataModule()->AusgabenJeZeitraum();
    EXPECT_EQ(z.rowCount(), 12);
    k->FR_FilterkriterienAusgabenkategorien01Monatsvergleich->Waehlen(QStringLiteral("Büromaterial"));
    // The January expense is rent, which the chosen category leaves out.
    EXPECT_DOUBLE_EQ(betrag(z, 0, "EXPENDITURE"), 0);
    EXPECT_EQ(zelle(z, 0, "FILTER_DESCRIPTION").toString(), "Filter: Ausgabenkategorie = Büromaterial");
    grab(k, "frame-ausgaben-monate.png");
    QComboBox* jahr = k->FR_FilterkriterienJahr01Monatsvergleich->wwDBComboBoxJahr;
    jahr->setEditText(QStringLiteral("2025"));
    // Setting the text from code does not send editingFinished, so the test sends it to act like a
    // user leaving the field.
    emit jahr->lineEdit()->editingFinished();
    // Office supplies have no payment in 2025, so that choice cannot be kept.
    EXPECT_EQ(k->FR_FilterkriterienAusgabenkategorien01Monatsvergleich->Text(), "(alle)");
    // Row 6 is July, with the 400 of 2025; the filter text below is empty again.
    EXPECT_DOUBLE_EQ(betrag(z, 6, "EXPENDITURE"), 400);
    EXPECT_EQ(zelle(z, 0, "FILTER_DESCRIPTION").toString(), "");
    // While this program-wide lock is on, a page change is refused and SeiteWaehlen reports false.
    // It has to come off before the next page is chosen.
    FrameWechselGesperrt = true;
    EXPECT_FALSE(k->SeiteWaehlen(4));
    FrameWechselGesperrt = false;
    ASSERT_TRUE(k->SeiteWaehlen(2));
    // The year page fills the same data set as the month page, now with ten years.
    EXPECT_EQ(z.rowCount(), 10);
    grab(k, "frame-ausgaben-jahre.png");
    ASSERT_TRUE(k->SeiteWaehlen(4));
    grab(k, "frame-ausgaben-hitliste.png");
    uFR_KostendiagrammeDM::Deaktivieren();
    // After Deaktivieren there is no frame to hand out, so k must not be used from here on.
    EXPECT_FALSE(uFR_KostendiagrammeDM::Frame());

    // order intake
    uFR_AuftragseingangsdiagrammeDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    TFR_Auftragseingangsdiagramme01* a = uFR_AuftragseingangsdiagrammeDM::Frame();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->LabelTitel->text(), "Auftragseingang");
    ASSERT_EQ(a->Seiten->count(), 7);
    EXPECT_EQ(a->Seiten->tabText(6), "Kundenkategorien");
    EXPECT_EQ(uFR_AuftragseingangsdiagrammeDM::DataModule()->Monatsvergleich()->rowCount(), 2);
    // Each page has filter frames of its own, told apart by the page at the end of the object
    // name.
    EXPECT_TRUE(a->findChild<QWidget*>(QStringLiteral("FR_FilterkriterienKundenkategorien01Jahresvergleich")));
    grab(a, "frame-auftragseingang-monate.png");
    ASSERT_TRUE(a->SeiteWaehlen(6));
    // Berta has 500 and Anton 250 in 2026; with the orders of 2025 the sums would be 660 and 550.
    EXPECT_EQ(spalte(*uFR_AuftragseingangsdiagrammeDM::DataModule()->Auftragseingang(), "LABEL1"),
        (QStringList { "Berta, Wien", "Anton, Berlin" })); // from 1 January to today
    grab(a, "frame-auftragseingang-kunden.png");
    uFR_AuftragseingangsdiagrammeDM::Deaktivieren();

    // business development: tab 2 is the country page
    uFR_AllgemeineEntwicklungDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    TFR_AllgemeineEntwicklung01* e = uFR_AllgemeineEntwicklungDM::Frame();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->LabelTitel->text(), "Allgemeine Geschäftsentwicklung");
    ASSERT_EQ(e->Seiten->count(), 5);
    EXPECT_EQ(e->Seiten->tabText(2), "Detailliert je Land");
    EXPECT_EQ(e->Seite(), 1);
    EXPECT_EQ(uFR_AllgemeineEntwicklungDM::DataModule()->Uebersicht()->rowCount(), 1);
    grab(e, "frame-entwicklung-uebersicht.png");
    {
        // a year that is no number is refused; the overview stays
        ui::test::MessageScript m;
        // The message has to be announced before the input triggers it; the script answers it with
        // OK.
        m.expect(QStringLiteral("Bitte geben Sie ein gültiges Jahr ein!"), ui::Ok);
        QComboBox* j = e->FR_FilterkriterienJahr01Uebersicht->wwDBComboBoxJahr;
        j->setEditText(QStringLiteral("20x6"));
        emit j->lineEdit()->editingFinished();
        EXPECT_EQ(m.shown().size(), 1u);
        // The data set still shows the last valid year, so the refused input did not refresh it.
        EXPECT_EQ(
            zelle(*uFR_AllgemeineEntwicklungDM::DataModule()->Uebersicht(), 0, "CURRENT_YEAR").toString(), "2026");
        // The field gets a valid year back before the next filter is used.
        j->setEditText(QStringLiteral("2026"));
    }
    // The choice is made by country code, while the filter text shows the country's name.
    e->FR_FilterkriterienLaender01Uebersicht->Waehlen(QStringLiteral("XA"));
    EXPECT_EQ(zelle(*uFR_AllgemeineEntwicklungDM::DataModule()->Uebersicht(), 0, "FILTER_DESCRIPTION").toString(),
        "Filter: Land = Atlantis");
    // SeiteWaehlen counts tabs from 1, so 3 is the tab with index 2. Seite gives the page number
    // of the data module, which is 5 for countries; the two numberings must not be mixed.
    ASSERT_TRUE(e->SeiteWaehlen(3));
    EXPECT_EQ(e->Seite(), 5);
    // Borduria is listed too, so the country chosen on the overview does not carry over to this
    // page.
    EXPECT_EQ(spalte(*uFR_AllgemeineEntwicklungDM::DataModule()->Detailliert(), "GROUP_BY"),
        (QStringList { "Atlantis", "Borduria" }));
    grab(e, "frame-entwicklung-land.png");
    uFR_AllgemeineEntwicklungDM::Deaktivieren();

    // the invoicing edition reaches the overview only
    Global->Frontend->Edition = 3;
    // The edition is set before the frame is opened, so the frame is built for it.
    uFR_AllgemeineEntwicklungDM::Aktivieren(nullptr, &panel, [] { return kHeute; });
    e = uFR_AllgemeineEntwicklungDM::Frame();
    // Even the overview's own tab is hidden; the page itself stays current, as the checks below
    // show.
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_FALSE(e->Seiten->isTabVisible(tab)) << tab;
    EXPECT_EQ(e->Seiten->currentIndex(), 0);
    EXPECT_EQ(e->Seite(), 1);
    grab(e, "frame-entwicklung-edition3.png");
    uFR_AllgemeineEntwicklungDM::Deaktivieren();
    // The edition belongs to a program-wide object, so it is set back once the frame is gone.
    Global->Frontend->Edition = 2;
    report::setChartPainter({});
}

// writes a data set with its shipped template to "<template>.pdf" and its first page to PNG;
// returns the PDF's text
QString drucken(const QString& liste, const QString& vorlage, std::shared_ptr<report::Pipeline> daten)
{
    const QString datei = qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste + QLatin1Char('/')
        + vorlage + QStringLiteral(".rtm");
    // EXPECT rather than ASSERT, because ASSERT needs a function without a return value.
    EXPECT_TRUE(QFile::exists(datei)) << datei.toStdString();
    report::Report r(report::Template::load(datei), { std::move(daten) });
    // The name without its ending is shared by the PDF and the picture: "Ausgabenhitliste.01"
    // becomes "Ausgabenhitliste".
    const QString name = vorlage.chopped(3); // without ".01"
    const QString pdf = ausgabeOrdner() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    report::writePdf(r.render(), pdf);
    // With -singlefile the tool adds just ".png" to the given name and no page number.
    ausfuehren(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
            ausgabeOrdner() + QLatin1Char('/') + name });
    // The dash sends the text to standard output, from where it is returned; -layout keeps it
    // arranged as on the page.
    return ausfuehren(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
}

// Takes each chart and page from data set through template to PDF and looks for a text that
// appears only if the data arrived.
TEST_F(Diagramme2Test, EachChartAndTheOverviewPrint)
{
    // The expense charts 3 and 4 below print 2024, which has payments through these accounts.
    zwoelfKonten();
    // Without a registered painter the charts in the templates could not be drawn by this module.
    report::ChartPainter::install();
    TFR_KostendiagrammeDM k(nullptr, [] { return kHeute; });
    const struct
    {
        int art;
        QDate von, bis;
        const char* text;
    } kosten[] = { { 1, QDate(2026, 1, 1), QDate(2026, 12, 31), "März" },
        { 2, QDate(2017, 1, 1), QDate(2026, 12, 31), "2019" },
        { 3, QDate(2024, 1, 1), QDate(2024, 6, 30), "Sonstige Ausgaben" },
        { 4, QDate(2024, 1, 1), QDate(2024, 12, 31), "Konto 12" } };
    for (const auto& f : kosten) {
        k.Aktualisieren(f.art, -100, f.von, f.bis, {});
        // The list number doubles as the template's folder name, and Daten hands over the data set
        // that the call above has just filled.
        const QString text = drucken(
            TFR_Kostendiagramme01::ListenNummer(f.art), TFR_Kostendiagramme01::Vorlage(f.art), k.Daten(f.art));
        EXPECT_TRUE(text.contains(QString::fromUtf8(f.text))) << f.art << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ausgaben"))) << f.art;
    }

    TFR_AuftragseingangsdiagrammeDM a(nullptr, [] { return kHeute; });
    for (int art = 1; art <= 7; ++art) {
        // The year chart needs its ten years, the month chart a single one, and the rankings both
        // years with orders.
        const QDate von = art == 2 ? QDate(2017, 1, 1) : (art == 1 ? QDate(2026, 1, 1) : QDate(2025, 1, 1));
        a.Aktualisieren(art, -100, {}, {}, -100, -100, von, QDate(2026, 12, 31));
        const QString text = drucken(TFR_Auftragseingangsdiagramme01::ListenNummer(art),
            TFR_Auftragseingangsdiagramme01::Vorlage(art), a.Daten(art));
        EXPECT_TRUE(text.contains(QStringLiteral("Auftragseingang"))) << art;
        // the month chart names its months, the year chart sums this year, the rankings both
        // years (the article rankings their lines)
        const QString erwartet = art == 1 ? QStringLiteral("Februar")
            : art == 2                    ? QStringLiteral("750,00")
            : art == 4 || art == 5        ? QStringLiteral("1.050,00")
                                          : QStringLiteral("1.210,00");
        // Order totals give 460 + 750 = 1,210. The article rankings add up lines, 300 for 2025 and
        // 750 for 2026, so 1,050; the missing 160 are the two orders of 80 without lines.
        EXPECT_TRUE(text.contains(erwartet)) << art << text.toStdString();
    }

    TFR_AllgemeineEntwicklungDM e(nullptr, [] { return kHeute; });
    for (int seite = 1; seite <= 5; ++seite) {
        e.Aktualisieren(seite, 2026, {}, {}, -100, -100, -100);
        const QString text = drucken(TFR_AllgemeineEntwicklung01::ListenNummer(seite),
            TFR_AllgemeineEntwicklung01::Vorlage(seite), e.Daten(seite));
        EXPECT_TRUE(text.contains(QStringLiteral("Geschäftsentwicklung"))) << seite;
        if (seite == 1) {
            // These are the overview's figures for the year and the month so far, now as they
            // appear in print.
            EXPECT_TRUE(text.contains(QStringLiteral("+97,37%"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("-16,67%")));
            EXPECT_TRUE(text.contains(QStringLiteral("(01.06. - 15.06.)")));
        }
        if (seite == 5) {
            EXPECT_TRUE(text.contains(QStringLiteral("Borduria")));
        }
    }
    // Unregisters the painter, so that tests running later in this process start without it.
    report::setChartPainter({});
}

} // namespace
