// The figures of an article: stock levels and the sales of this year, last year and in total.
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelStatistik.h"

#include <QDate>

using artikel_test::ArtikelTest;

namespace {

// Checks the stock and sales figures of an article against rows written straight into the client
// database. Both tests insert their own articles with sql(), then call the reading function once
// for article 501, which has rows, and once for article 502, which has none and must give zeros.
// The sales test passes its year as an argument, so its sums do not change with the calendar.
class ArtikelStatistikTest : public ArtikelTest
{
};

TEST_F(ArtikelStatistikTest, StockLevelsComeFromMovementsOrdersAndPurchaseOrders)
{
    // Both positions are delivered in part, because the open amounts are differences: 5 ordered
    // less 1 delivered leaves 4 reserved, and 20 purchased less 8 received leaves 12 on order. The
    // current stock is the sum of the signed movements, 10 - 3 = 7, and neither open amount
    // changes it.
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO) values (501, 'S-1');"
        "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'S-2');"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (601, 501, 10, '2025-03-01');"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (602, 501, -3, '2025-03-02');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE) values (701, 5001, 2);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT, INPUTAMOUNT, DELINPUTAMOUNT, DELCOMPLETE) "
        "values (711, 701, 501, 5, 5, 1, 0);"
        "insert into MOV_PURCHASE (ID, PURCHASENO) values (801, 9001);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE) values (811, 801, "
        "501, 20, 8, 0);"));
    const TArtikelBestand b = ArtikelBestandHolen(nullptr, 501);
    EXPECT_EQ(b.Aktuell, 7);
    EXPECT_EQ(b.Reserviert, 4);
    EXPECT_EQ(b.Bestellt, 12);
    const TArtikelBestand leer = ArtikelBestandHolen(nullptr, 502);
    EXPECT_EQ(leer.Aktuell, 0);
    EXPECT_EQ(leer.Reserviert, 0);
    EXPECT_EQ(leer.Bestellt, 0);
}

TEST_F(ArtikelStatistikTest, SalesCountByTheYearOfOrderAndInvoice)
{
    // The dates lie directly on both sides of New Year, so a limit that is off by one day moves an
    // amount into the wrong year. Order 704 of 2022 belongs to neither year and shows up in the
    // total alone: 3 + 5 + 1 = 9. The 100 pieces of order 703 must stay out because of its
    // ORDERTYPE 1.
    sql(QStringLiteral(
        "insert into BAS_ARTICLES (ID, ARTNO) values (501, 'S-1');"
        "insert into BAS_ARTICLES (ID, ARTNO) values (502, 'S-2');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (701, 5001, 2, '2024-12-31');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (702, 5002, 2, '2025-01-01');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (703, 5003, 1, '2025-01-02');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (704, 5004, 2, '2022-06-01');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (711, 701, 501, 3);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (712, 702, 501, 5);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (713, 703, 501, 100);" // a quote
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (714, 704, 501, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE) values (801, 9001, '2024-12-31');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE) values (802, 9002, '2025-01-01');"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, ORDPOSID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (811, "
        "801, 711, 501, 3, 30, 12);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, ORDPOSID, ARTID, AMOUNT, TOTAL, TOTALGROSSPROFIT) values (812, "
        "802, 712, 501, 5, 50.5, 20.25);"));
    const TArtikelStatistik s = ArtikelStatistikHolen(501, 2025);
    EXPECT_EQ(s.VerkauftLetztesJahr, 3);
    EXPECT_EQ(s.VerkauftDiesesJahr, 5);
    EXPECT_EQ(s.VerkauftGesamt, 9);
    // Turnover and gross profit come from the invoice positions, not from the orders: order 704
    // has no invoice and adds a piece but no money, so the total is 30 + 50.5 = 80.5.
    EXPECT_DOUBLE_EQ(s.UmsatzLetztesJahr, 30);
    EXPECT_DOUBLE_EQ(s.UmsatzDiesesJahr, 50.5);
    EXPECT_DOUBLE_EQ(s.UmsatzGesamt, 80.5);
    EXPECT_DOUBLE_EQ(s.RohertragLetztesJahr, 12);
    EXPECT_DOUBLE_EQ(s.RohertragDiesesJahr, 20.25);
    EXPECT_DOUBLE_EQ(s.RohertragGesamt, 32.25);

    const TArtikelStatistik nie = ArtikelStatistikHolen(502, 2025);
    for (double w : { nie.VerkauftLetztesJahr, nie.VerkauftDiesesJahr, nie.VerkauftGesamt, nie.UmsatzGesamt,
             nie.RohertragGesamt, nie.UmsatzDiesesJahr })
        EXPECT_EQ(w, 0);
    // This value follows the clock, unlike the sums above, which are asked for 2025.
    EXPECT_EQ(ProgrammStartJahr(), QDate::currentDate().year());
}

} // namespace
