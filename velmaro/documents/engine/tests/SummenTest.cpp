// Prices, quantities, terms by name and the document totals on the client database.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include "platform/rtl/Money.h"

using namespace vorgang_test;

namespace {

// Rounds to two decimals (the -2 is the power of ten) before a comparison, which removes
// differences far below a cent that come from adding doubles. Tests that demand exact totals
// compare without it.
double cent(double v)
{
    return mySimpleRoundTo(v, -2);
}

// The start value -1 is not a result of any calculation here, so a total of 0 proves that the
// routine wrote it, and a remaining -1 proves that it did not.
struct Summen
{
    double mwst1 = -1, mwst2 = -1, netto = -1, brutto = -1, rohgewinn = -1;
};

} // namespace

// The tests insert their rows with sql, call the price and totals routines on the engine's
// transaction and compare with sums worked out by hand.
class SummenTest : public VorgangTest
{
protected:
    // Checks the return code with EXPECT, not ASSERT, since a function that returns a value cannot
    // use ASSERT. The totals are therefore handed back even after a wrong code, and the caller's
    // own checks then fail too.
    Summen auftrag(int id, bool mwstFrei, int erwartet = 1)
    {
        Summen s;
        EXPECT_EQ(SummenBerechnen_AngebotAuftrag(
                      engine().IB_TransactionVorgang, id, mwstFrei, s.mwst1, s.mwst2, s.netto, s.brutto, s.rohgewinn),
            erwartet);
        return s;
    }
};

TEST_F(SummenTest, SalesPriceByPriceListCustomerAndScale)
{
    stammdatenAnlegen();
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        int kunde;
        double menge;
        bool genau;
        double preis;
    };
    // Customer 502 has no list of its own and falls to the standard scales: 12 reaches the scale
    // of 10 and costs 9.00, while 5 stays in the lower one at 10.00. With exact quantities 10
    // still finds its row, but 12 finds none and the price is 0.
    const Fall faelle[] = {
        { 501, 1, false, 8.50 }, // the customer's own list beats the standard list
        { 501, 12, false, 8.50 },
        { 502, 12, false, 9.00 }, // the largest scale not above the quantity
        { 502, 5, false, 10.00 },
        { 502, -5, false, 10.00 }, // a credit line is priced like the positive quantity
        { 502, 0.5, false, 0 }, // below every scale
        { 502, 12, true, 0 }, // exact quantities: no row for 12
        { 502, 10, true, 9.00 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.kunde << " x " << f.menge << (f.genau ? " exact" : ""));
        // Set before each call, because the cases switch between the two modes; afterwards the
        // engine's own flag must agree with the setting.
        Global->Anwendungsparameter->SetPreisMengenGenau(f.genau);
        EXPECT_DOUBLE_EQ(e.ArtikelPreisHolen(601, f.kunde, f.menge), f.preis);
        EXPECT_EQ(e.PreisMengenGenau, f.genau);
    }
    // The parameter object is global, so it is put back before the checks that follow and the
    // tests after this one.
    Global->Anwendungsparameter->SetPreisMengenGenau(false);
    // the open document's customer: the price list comes from the engine state
    e.KundeID = 501;
    // Customer 501 paid 8.50 above. Now that the engine holds 501 as the document's customer with
    // price list 0, the same call gives the standard 10.00, so the list is taken from the engine
    // and not looked up from the customer again.
    e.KundePreislisteID = 0;
    EXPECT_DOUBLE_EQ(e.ArtikelPreisHolen(601, 501, 1), 10.00);
    // The price cursor stays prepared after the calls, ready for the next price.
    EXPECT_TRUE(e.IB_CursorArtikelPreise.prepared());
}

TEST_F(SummenTest, QuantityFromTheArticleFormula)
{
    stammdatenAnlegen();
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, FORMULAR) values (602, 'A-602', 'Blech', "
                       "'A*B');"));
    TDataModuleVorgaenge& e = engine();
    // 4 x 2 x 3 is 24; the factors 0 and -1 are skipped instead of making the product zero or
    // negative.
    EXPECT_DOUBLE_EQ(e.MengenVerechnen(601, 4, 2, 0, 3, 0, -1), 24); // no formula: factors above 0
    // The article has a formula but VorgaengeDienste().Rechnen is not set yet, and the quantity
    // becomes 0 instead of falling back to the product of the factors.
    EXPECT_DOUBLE_EQ(e.MengenVerechnen(602, 4, 2, 0, 3, 0, -1), 0); // no interpreter linked in

    // Only code 1 means a calculated value; the others stand for failures and have to give 0.
    for (int code : { 1, 252, 254, 255 }) {
        SCOPED_TRACE(code);
        QList<double> gesehen;
        // The lambda holds references to gesehen and code, which live for one pass of the loop. It
        // must not be called after that, so each pass installs a new one and the end of the test
        // removes the last.
        VorgaengeDienste().Rechnen = [&](const QStringList& namen, const QList<double>& werte, const QString& formel,
                                         QString&, QString&, double& wert) {
            EXPECT_EQ(namen, QStringList({ "A", "B", "C", "D", "E" }));
            EXPECT_EQ(formel, QStringLiteral("A*B"));
            gesehen = werte;
            // Written for the failing codes too, which shows that MengenVerrechnen goes by the
            // code and drops the value.
            wert = 6;
            return code;
        };
        // The formula's result is multiplied by the quantity: 6 x 4 is 24.
        EXPECT_DOUBLE_EQ(e.MengenVerechnen(602, 4, 2, 0, 3, 0, -1), code == 1 ? 24 : 0);
        // Unlike the way without a formula, 0 and -1 are not filtered out here; the five factors
        // arrive in the order of the names A to E.
        EXPECT_EQ(gesehen, QList<double>({ 2, 0, 3, 0, -1 })); // passed unchanged
    }
    // Takes out the hook, whose references are dead by now, before another test can call it.
    VorgaengeDienste().Rechnen = nullptr;
}

TEST_F(SummenTest, TermsByNameAndPartnerDefaults)
{
    sql(QStringLiteral("insert into SUP_PAYCONDITIONS (ID, LABEL, KIND) values (802, 'Rechnung Test', 1);"
                       "insert into SUP_DELCONDITIONS (ID, LABEL) values (803, 'Frei Haus Test');"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PAYCONDITIONS, DELCONDITIONS) values (511, 511, "
                       "'K', 802, 803);"
                       "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, PAYCONDITIONS, DELCONDITIONS) values (512, "
                       "512, 'L', 802, 803);"));
    // The second argument chooses the kind of term, 2 for payment and 1 for delivery. Upper and
    // lower case make no difference.
    EXPECT_EQ(KonditionNachNamenErmitteln(nullptr, 2, QStringLiteral("RECHNUNG test"), false), 802);
    EXPECT_EQ(KonditionNachNamenErmitteln(nullptr, 1, QStringLiteral("frei haus test"), false), 803);
    EXPECT_EQ(KonditionNachNamenErmitteln(nullptr, 2, QStringLiteral("gibt es nicht"), false), -1000);
    // Option 7 holds the ID of the payment term used when the name is not found. It counts only if
    // the last argument is true; the call before, with false, gave -1000.
    DataModuleMain->SchreibeOptionsWert(7, QStringLiteral("802"));
    EXPECT_EQ(KonditionNachNamenErmitteln(nullptr, 2, QStringLiteral("gibt es nicht"), true), 802);
    // An option that is no number cannot name a term, so the answer is again -1000.
    DataModuleMain->SchreibeOptionsWert(7, QStringLiteral("keine"));
    EXPECT_EQ(KonditionNachNamenErmitteln(nullptr, 2, QStringLiteral("gibt es nicht"), true), -1000);

    // Here the third argument tells whose ID follows, 1 for a customer and 2 for a supplier. A
    // partner that does not exist gives -1000 like an unknown name.
    EXPECT_EQ(StandardKonditionZuIDHolen(nullptr, 2, 1, 511), 802);
    EXPECT_EQ(StandardKonditionZuIDHolen(nullptr, 1, 1, 511), 803);
    EXPECT_EQ(StandardKonditionZuIDHolen(nullptr, 1, 2, 512), 803);
    EXPECT_EQ(StandardKonditionZuIDHolen(nullptr, 2, 1, 999), -1000);
    engine().IB_TransactionVorgang.rollback();
}

TEST_F(SummenTest, OrderTotalsPerVatCodeAndVatFree)
{
    // The amounts carry more than two decimals on purpose: 10.004 counts as 10.00, 5.555 as 5.56
    // and 6.61045 as 6.61, each rounded before it is added.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1201, 1, 2, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(12011, 1201, 1, 0, 10.004, 10.004);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(12012, 1201, 2, 1, 10.00, 11.90);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(12013, 1201, 3, 1, 5.555, 6.61045);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD, TOTALGROSSPROFIT) "
        "values (12014, 1201, 4, 2, 100, 107, 40);"
        // lines without one of the three VAT codes count in none of the totals
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(12015, 1201, 5, null, 1000, 1190);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(12016, 1201, 6, 3, 2000, 2380);"));
    Summen s = auftrag(1201, false);
    EXPECT_DOUBLE_EQ(cent(s.netto), 125.56); // 10.00 + 15.56 + 100.00
    EXPECT_DOUBLE_EQ(cent(s.brutto), 135.51); // 10.00 + 18.51 + 107.00
    // VAT is the gross sum less the net sum of its code: 18.51 - 15.56 for code 1, and 107.00 -
    // 100.00 for code 2.
    EXPECT_DOUBLE_EQ(cent(s.mwst1), 2.95);
    EXPECT_DOUBLE_EQ(cent(s.mwst2), 7.00);
    // Only the fourth line has a gross profit; the empty ones add nothing.
    EXPECT_DOUBLE_EQ(s.rohgewinn, 40);

    // For a VAT-free customer the stored gross amounts are ignored: gross equals net and both VAT
    // totals are 0.
    s = auftrag(1201, true);
    EXPECT_DOUBLE_EQ(cent(s.brutto), 125.56);
    EXPECT_EQ(s.mwst1, 0);
    EXPECT_EQ(s.mwst2, 0);

    // no lines: zero totals, gross profit falls back to the net total
    s = auftrag(4711, false);
    EXPECT_EQ(s.netto, 0);
    EXPECT_EQ(s.rohgewinn, 0);
}

TEST_F(SummenTest, InvoiceLinesAreRoundedBeforeTheyAreAdded)
{
    // The invoice starts with totals of 0, so the values read at the end must have been written by
    // the calculation.
    QString s = QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1301, 1, 2, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, TOTALNET, TOTALGROSS) values (1401, 1, "
        "'2024-01-01', '2024-01-01 10:00', 0, 0);");
    // three lines of 1.115 net, 1.32685 gross: per line 1.12 and 1.33, per sum 3.35 and 3.98
    for (int i = 1; i <= 3; ++i)
        s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, PRICENET_AD, "
                            "PRICEGROSS_AD) values (%1, 1301, %2, 1, 1.115, 1.32685);"
                            "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, AMOUNT, "
                            "TOTALGROSSPROFIT) values (%3, 1401, %2, %1, 1, 0.5);")
                 .arg(13010 + i)
                 .arg(i)
                 .arg(14010 + i);
    // Each invoice line points to its order line through ORDPOSID, the %1 used in both inserts.
    // The prices stand only in the order line; the invoice line brings the quantity.
    sql(s);
    TDataModuleVorgaenge& e = engine();
    Summen r;
    ASSERT_EQ(SummenBerechnen_Rechnung(
                  e.IB_TransactionVorgang, 1401, false, r.mwst1, r.mwst2, r.netto, r.brutto, r.rohgewinn),
        1);
    // 3 x 1.12 is 3.36 and 3 x 1.33 is 3.99; the difference of 0.63 is the VAT.
    EXPECT_DOUBLE_EQ(cent(r.netto), 3.36);
    EXPECT_DOUBLE_EQ(cent(r.brutto), 3.99);
    EXPECT_DOUBLE_EQ(cent(r.mwst1), 0.63);
    EXPECT_DOUBLE_EQ(r.rohgewinn, 1.5);

    // the stored invoice total
    e.KundeMwstFrei = false;
    // Returns the gross total and also writes net, gross and VAT into the invoice row, which the
    // reads below can see only after the commit.
    EXPECT_DOUBLE_EQ(cent(e.Rechnung_GesamtwertBerechnen(1401, nullptr)), 3.99);
    e.IB_TransactionVorgang.commit();
    // Compared as whole cents, 3.36 x 100 being 336, which keeps doubles out of the check.
    EXPECT_EQ(zahl(QStringLiteral("select cast(TOTALNET * 100 as integer) from MOV_INVOICES where ID = 1401")), 336);
    EXPECT_EQ(zahl(QStringLiteral("select cast(TOTALGROSS * 100 as integer) from MOV_INVOICES where ID = 1401")), 399);
    EXPECT_EQ(zahl(QStringLiteral("select cast(VAT1 * 100 as integer) from MOV_INVOICES where ID = 1401")), 63);
}

// A quote or order and its 1:1 invoice of many lines: the totals are the sums of the lines as
// they are stored. The lines lie a hair below a half cent (3,29 x 0,335 less 7 % is 1,0249995,
// stored as 1,02), where the product of quantity and unit price in doubles read 1,025 and
// made the invoice 1,03 a line.
TEST_F(SummenTest, TotalsAreTheSumsOfTheStoredLines)
{
    QString s = QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1601, 1, 2, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, TOTALNET, TOTALGROSS) values (1701, 1, "
        "'2024-01-01', '2024-01-01 10:00', 0, 0);");
    // 17 significant digits bring a double back unchanged, so the database receives exactly the
    // values that PositionsBetraegeErrechnen produced.
    const auto zahlText = [](double v) { return QString::number(v, 'g', 17); };
    // Indexed by VAT code, so slot 0 is not used. Money is added up instead of doubles, to give a
    // reference free of their rounding noise.
    rtl::Money netto[3], brutto[3];
    constexpr int kZeilen = 60;
    for (int i = 1; i <= kZeilen; ++i) {
        // VAT code 1 (19 %) and 2 (7 %) by turns, each with one of two such lines
        const int code = i % 2 == 1 ? 1 : 2;
        TAuftragsposition p;
        p.NETENTRY = 1;
        // The other line is 6.51 x 0.335 less 53 %, which is 1.0249995 as well. Codes change every
        // second line and amounts every third, so both kinds of line occur under both codes.
        p.AMOUNT = i % 3 == 0 ? 6.51 : 3.29;
        p.PRICENET = 0.335;
        p.DISCPERC = i % 3 == 0 ? 53 : 7;
        p.VAT_PERC = code == 1 ? 19 : 7;
        PositionsBetraegeErrechnen(p, TZeilenRundung::Cent);
        // Guards the premise: if a line were stored as 1.03, the totals below would no longer test
        // the half-cent case.
        ASSERT_EQ(p.TOTALNET_AD, 1.02);
        netto[code] += rtl::Money::fromDouble(p.TOTALNET_AD);
        brutto[code] += rtl::Money::fromDouble(p.TOTALGROSS_AD);
        // The invoice line's TOTAL repeats the order line's net total through %7. The five number
        // texts go into one arg call that fills %4 to %8 together, leaving %9 for the invoice
        // line's ID.
        s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, AMOUNT, PRICENET_AD, "
                            "PRICEGROSS_AD, TOTALNET_AD, TOTALGROSS_AD, TOTALGROSSPROFIT) values (%1, 1601, %2, %3, "
                            "%4, %5, %6, %7, %8, 0.5);"
                            "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, AMOUNT, TOTAL, "
                            "TOTALGROSSPROFIT) values (%9, 1701, %2, %1, %4, %7, 0.5);")
                 .arg(16000 + i)
                 .arg(i)
                 .arg(code)
                 .arg(zahlText(p.AMOUNT), zahlText(p.PRICENET_AD), zahlText(p.PRICEGROSS_AD), zahlText(p.TOTALNET_AD),
                     zahlText(p.TOTALGROSS_AD))
                 .arg(17000 + i);
    }
    sql(s);
    const double n = (netto[1] + netto[2]).toDouble();
    const double b = (brutto[1] + brutto[2]).toDouble();
    ASSERT_EQ(n, kZeilen * 1.02);

    const Summen a = auftrag(1601, false);
    Summen r;
    ASSERT_EQ(SummenBerechnen_Rechnung(
                  engine().IB_TransactionVorgang, 1701, false, r.mwst1, r.mwst2, r.netto, r.brutto, r.rohgewinn),
        1);
    // Order and invoice must give the same totals to the last bit, hence EXPECT_EQ without cent.
    for (const Summen& summen : { a, r }) {
        EXPECT_EQ(summen.netto, n);
        EXPECT_EQ(summen.brutto, b);
        EXPECT_EQ(summen.mwst1, (brutto[1] - netto[1]).toDouble());
        EXPECT_EQ(summen.mwst2, (brutto[2] - netto[2]).toDouble());
        EXPECT_EQ(summen.rohgewinn, kZeilen * 0.5);
    }
}

TEST_F(SummenTest, PurchaseOrderVatIsRoundedToCents)
{
    // Purchase lines hold net amounts only, so the VAT is calculated from the two rates passed to
    // the routine.
    sql(QStringLiteral(
        "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE) values (1501, 1, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, VATCODE, TOTAL_AD) values (15011, 1501, 1, 1, "
        "10.01);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, VATCODE, TOTAL_AD) values (15012, 1501, 2, 1, "
        "0.015);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, VATCODE, TOTAL_AD) values (15013, 1501, 3, 0, "
        "2);"));
    double v1 = -1, v2 = -1, n = -1, b = -1;
    ASSERT_EQ(SummenBerechnen_Bestellung(engine().IB_TransactionVorgang, 1501, false, 19, 7, v1, v2, n, b), 1);
    // 0.015 is rounded to 0.02 before it is added. The unrounded sum 10.025 would give 1.90475 and
    // thus 1.90.
    EXPECT_DOUBLE_EQ(v1, 1.91); // 10.03 x 19 % = 1.9057
    EXPECT_EQ(v2, 0);
    EXPECT_DOUBLE_EQ(cent(n), 12.03);
    // Net 10.03 + 2 is 12.03, and the rounded VAT of 1.91 brings the gross to 13.94.
    EXPECT_DOUBLE_EQ(cent(b), 13.94);
    // Uses the same variables again, so v1 has to be overwritten with 0 and not merely left alone.
    ASSERT_EQ(SummenBerechnen_Bestellung(engine().IB_TransactionVorgang, 1501, true, 19, 7, v1, v2, n, b), 1);
    EXPECT_EQ(v1, 0);
    EXPECT_DOUBLE_EQ(cent(b), 12.03);
}

TEST_F(SummenTest, SwissRoundingOfGrossTotals)
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1601, 1, 2, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1602, 2, 2, '2024-01-01', "
        "'2024-01-01 10:00');"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(16011, 1601, 1, 1, 8.43, 10.03);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, VATCODE, TOTALNET_AD, TOTALGROSS_AD) values "
        "(16021, 1602, 1, 1, 8.42, 10.02);"));
    struct Fall
    {
        bool schalter;
        int auftrag;
        double brutto;
    };
    // 10.03 lies nearer to 10.05 and 10.02 nearer to 10.00, so the two orders cover rounding up
    // and down. The case with the switch off comes last and leaves the global setting off.
    for (const Fall& f : { Fall { true, 1601, 10.05 }, Fall { true, 1602, 10.00 }, Fall { false, 1601, 10.03 } }) {
        Global->Anwendungsparameter->SchweizerRundungVerwenden = f.schalter;
        const Summen s = auftrag(f.auftrag, false);
        EXPECT_DOUBLE_EQ(cent(s.brutto), f.brutto) << f.auftrag;
        EXPECT_DOUBLE_EQ(cent(s.netto), f.auftrag == 1601 ? 8.43 : 8.42); // net is never rounded to 0.05
        double b = 10.03;
        // The return value tells whether Swiss rounding was applied, and thus follows the switch.
        EXPECT_EQ(engine().EvtlSchweizerRundungAnwenden(b), f.schalter);
    }
}

TEST_F(SummenTest, AFailingStatementIsReportedAndAnswers255)
{
    // A connection that was never opened, so the routine's statement has to fail.
    fb::Connection getrennt;
    fb::Transaction t(getrennt);
    Summen s;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("SummenBerechnen_AngebotAuftrag"), ui::Ok);
        EXPECT_EQ(SummenBerechnen_AngebotAuftrag(t, 1, false, s.mwst1, s.mwst2, s.netto, s.brutto, s.rohgewinn), 255);
        ASSERT_EQ(boxen.shown().size(), 1);
        // Only the beginning is compared, because the text after "Meldung: " comes from the error
        // itself.
        EXPECT_TRUE(boxen.shown().first().text.startsWith(
            QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen."
                           "SummenBerechnen_AngebotAuftrag ist ein Fehler aufgetreten!\r\n"
                           "Meldung: ")));
    }
    EXPECT_EQ(s.netto, -1); // out values untouched

    // the functions module cannot be created: its own message, then the routine's
    DataModuleVorgangsFunktionenFreigeben();
    // Kept for restoring at the end. The functions module was released just before, as the routine
    // would otherwise go on using the existing one and not try to create it.
    TDataModuleMain* main = DataModuleMain;
    DataModuleMain = nullptr;
    {
        ui::test::MessageScript boxen;
        // Two boxes in this order: the failed creation reports first, then the calling routine
        // reports its own failure and answers 255.
        boxen.expect(QStringLiteral("Fehler beim Erzeugen von DataModuleVorgangsFunktionen!\r\nMeldung: "), ui::Ok);
        boxen.expect(QStringLiteral("SummenBerechnen_Rechnung ist ein Fehler aufgetreten!"), ui::Ok);
        EXPECT_EQ(SummenBerechnen_Rechnung(
                      engine().IB_TransactionVorgang, 1, false, s.mwst1, s.mwst2, s.netto, s.brutto, s.rohgewinn),
            255);
    }
    // Later tests need the main module again. The checks in between use EXPECT, which does not
    // leave the test, so a wrong result still gets here.
    DataModuleMain = main;
}
