// The complete invoice of a delivery note, on the client database; the stored rows are read
// back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"

#include <stdexcept>

using namespace vorgang_test;

// SetUp runs before each test, so every case starts from the same seeded orders and delivery
// notes. The amounts the tests expect are worked out from these rows; a change to a price, term or
// quantity here has to be followed through in the assertions.
class KomplettrechnungTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from the base method. Without
        // this check the inserts below would still run against a database that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // a note of one order whose term is paid on issue; a collective note of two orders; a
        // credit note of a VAT-free customer
        auto auftrag = [](int id, int kunde, int bedingung, const char* konto) {
            // One number serves as order ID, order number and line ID, so an order and its single
            // line can be addressed by the same value. The line holds 2 pieces at 10 net, 11.9
            // gross and a purchase price of 6.
            return QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PAYCONDITION, CUSTACCNO, "
                                  "BANKCODE, PRICEKIND, LOCATION) values (%1, %1, 2, %2, %3, '%4', 'B', 1, 1);"
                                  "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, PRICENET, "
                                  "PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE, INPUTAMOUNT) values "
                                  "(%1, %1, %1, 1, 2, 10, 10, 11.9, 11.9, 6, 1, 2);")
                .arg(id)
                .arg(kunde)
                .arg(bedingung)
                .arg(QLatin1String(konto));
        };
        auto lieferschein = [](int id, int kunde) {
            // DELINVSTATE starts at 0; a note that has been invoiced completely is expected to
            // carry 2.
            return QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, CUSTID, CUSTKIND, DELINVSTATE, "
                                  "LOCATION) values (%1, %1, '2026-03-01', %2, 1, 0, 1);")
                .arg(id)
                .arg(kunde);
        };
        // Inside SetUp this name hides the helper zeile(sql) that the tests use to read a row
        // back.
        auto zeile = [](int id, int lieferschein, int posid, int auftrag, double menge) {
            // %4 fills both ORDPOSID and ORDERNO, which works only because auftrag() gives an
            // order and its line the same number. The invoiced amounts start at 0, so the whole
            // quantity is still open.
            return QStringLiteral(
                "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, "
                "INPUTAMOUNT, INVCOMPLETE, INVAMOUNT, INVINPUTAMOUNT) values (%1, %2, %3, %4, %4, %5, "
                "%5, 0, 0, 0);")
                .arg(id)
                .arg(lieferschein)
                .arg(posid)
                .arg(auftrag)
                .arg(menge);
        };
        // The statements run in this order: orders come before the notes whose lines point to
        // them, and the update of 6005 after its insert. Note 6103 returns one piece of order
        // 6004. Note 6105 takes one piece at 10.03 gross, an amount that is no multiple of 0.05
        // and so shows the rounding.
        sql(auftrag(6001, 501, 13, "DE1") + lieferschein(6101, 501) + zeile(6111, 6101, 1, 6001, 2)
            + auftrag(6002, 501, 13, "DE2") + auftrag(6003, 501, 13, "DE3") + lieferschein(6102, 501)
            + zeile(6121, 6102, 1, 6002, 2) + zeile(6122, 6102, 2, 6003, 2) + auftrag(6004, 503, 11, "")
            + lieferschein(6103, 503) + zeile(6131, 6103, 1, 6004, -1) + auftrag(6005, 501, 13, "DE5")
            + "update MOV_ORDERS_POSITIONS set PRICEGROSS_AD = 10.03 where ID = 6005;" + lieferschein(6105, 501)
            + zeile(6151, 6105, 1, 6005, 1));
    }
    // The count comes from the separate attachment, so it contains committed invoices only. The
    // tests rely on this to tell written from committed.
    int rechnungen() const { return zahl(QStringLiteral("select count(*) from MOV_INVOICES")); }
};

TEST_F(KomplettrechnungTest, ANoteOfOneOrderIsInvoicedAndPaidOnIssue)
{
    // With nullptr for the transaction the call commits its own work; otherwise the reads below
    // would not find the row. A positive result is the ID of the new invoice.
    const int id = LieferscheinKomplettrechnung(6101, false, nullptr, 1, 0);
    ASSERT_GT(id, 0);
    const QVariantMap rechnung = zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(id));
    // The account DE1 comes from order 6001, which is possible because the note has just one
    // order. PAYSTATE 30 is the paid state that term 13 brings about.
    pruefen(rechnung,
        { { "INVDATE", Heute }, { "LOCKED", 0 }, { "CUSTID", 501 }, { "NAME1", "Kunde Buchhaltung" },
            { "CITY", "Graz" }, { "CONTACTID", 602 }, { "CONTACTNAME1", "Rechnung" }, { "PAYCONDITION", 13 },
            { "PAYSTATE", 30 }, { "REMIND", 0 }, { "CUSTACCNO", "DE1" }, { "PRICEKIND", 1 }, { "VATID", "ATU1" },
            { "EMPLID", Mitarbeiter }, { "TEXT1", "Rechnung Anfang" } });
    const double brutto = rechnung.value(QStringLiteral("TOTALGROSS")).toDouble();
    // 2 pieces at 11.9 gross give 23.8.
    EXPECT_DOUBLE_EQ(brutto, 23.8);
    // The net total is 2 x 10 = 20. The profit takes off the purchase price, 20 - 2 x 6 = 8.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = %1").arg(id)),
        { { "POSID", 1 }, { "DELPOSID", 6111 }, { "ORDPOSID", 6001 }, { "DELNO", 6101 }, { "AMOUNT", 2 },
            { "TOTAL", 20 }, { "TOTALGROSSPROFIT", 8 }, { "VATCODE", 1 } });
    // Invoicing writes back to the delivery line: the invoiced amounts rise from 0 to the
    // delivered 2, and the line is marked complete.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = 6111")),
        { { "INVCOMPLETE", 1 }, { "INVAMOUNT", 2 }, { "INVINPUTAMOUNT", 2 } });
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 6101")), 2);
    // one payment of the gross total
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = %1").arg(id)), 1);
    // The payment carries the invoice's full gross amount, and its note names the invoice number,
    // not the ID.
    pruefen(zeile(QStringLiteral("select * from MOV_PAYMENTS where INVID = %1").arg(id)),
        { { "AMOUNT", brutto }, { "CUSTID", 501 }, { "ACCOUNTNOID", 0 },
            { "NOTES",
                QStringLiteral("Zahlung zur Rechnung-Nr.: %1 (automatisch erfasst)")
                    .arg(rechnung.value(QStringLiteral("INVNO")).toInt()) } });

    // a note invoiced completely gives no second invoice
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Dieser Lieferschein ist bereits komplett abgerechnet worden!"), ui::Ok);
    const int vorher = rechnungen();
    // -1000 stands for a note with nothing left to invoice and differs from the -1 returned when
    // another user holds the document.
    EXPECT_EQ(LieferscheinKomplettrechnung(6101, false, nullptr, 1, 0), -1000);
    EXPECT_EQ(rechnungen(), vorher);
}

TEST_F(KomplettrechnungTest, ALinesTotalIsWorkedOutInDecimals)
{
    // 60,9 x 3,077422 = 187,4149998 is 187,41 (binary doubles give 187,42); the profit less
    // 60,9 x 1,0203 = 62,13627, rounded to 62,14
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set PRICENET_AD = 3.077422, PURCHASEPRICE = 1.0203 where ID = 6001;"
                       "update MOV_DELIVERIES_POSITIONS set AMOUNT = 60.9, INPUTAMOUNT = 60.9 where ID = 6111;"));
    const int id = LieferscheinKomplettrechnung(6101, false, nullptr, 1, 0);
    ASSERT_GT(id, 0);
    const QVariantMap z = zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = %1").arg(id));
    EXPECT_DOUBLE_EQ(z.value(QStringLiteral("TOTAL")).toDouble(), 187.41);
    // The total is rounded before the profit is taken: 187.41 - 62.14 = 125.27. Subtracting the
    // unrounded products would give 125.2787 and so 125.28.
    EXPECT_NEAR(z.value(QStringLiteral("TOTALGROSSPROFIT")).toDouble(), 125.27, 1e-9);
}

TEST_F(KomplettrechnungTest, ACollectiveNoteAndACreditTakeTheirTermsAndRates)
{
    // two orders: the customer's term, no direct-debit data, the default price kind
    const int sammel = LieferscheinKomplettrechnung(6102, false, nullptr, 1, 0);
    ASSERT_GT(sammel, 0);
    // Both orders carry term 13, price kind 1 and an account, yet none of these reach the invoice.
    // Term 12 with its 30 days replaces them, and the bank fields stay null because DE2 and DE3
    // cannot both apply.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(sammel)),
        { { "PAYCONDITION", 12 }, { "PAYDAYS", 30 }, { "PAYSTATE", 10 }, { "REMIND", 1 }, { "CUSTACCNO", QVariant() },
            { "BANKCODE", QVariant() }, { "PRICEKIND", 0 } });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = %1").arg(sammel)), 2);
    // PAYSTATE 10 is an open invoice, so no payment may be recorded with it.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = %1").arg(sammel)), 0);

    // a VAT-free customer's credit: no VAT, due at once
    const int gutschrift = LieferscheinKomplettrechnung(6103, false, nullptr, 1, 0);
    ASSERT_GT(gutschrift, 0);
    // One returned piece at 10 net gives -10; with VAT it would be -11.9. The order's term 11
    // would otherwise grant 14 days.
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(gutschrift)),
        { { "VAT1PERC", 0 }, { "VAT2PERC", 0 }, { "PAYDAYS", 0 }, { "TOTALGROSS", -10 } });
}

TEST_F(KomplettrechnungTest, TheCallersTransactionIsLeftToTheCallerAndAHeldNoteIsLeftAlone)
{
    TDataModuleVorgaenge& e = engine();
    const int vorher = rechnungen();
    const int id = LieferscheinKomplettrechnung(6101, false, &e.IB_TransactionVorgang, 1, 0);
    ASSERT_GT(id, 0);
    // The function may neither commit nor roll back a transaction it was given, so it has to be
    // still running here.
    EXPECT_TRUE(e.IB_TransactionVorgang.started());
    EXPECT_EQ(rechnungen(), vorher); // nothing committed yet
    // Invoice, delivery state and payment were written in this one transaction, so a single
    // rollback has to remove all three.
    e.IB_TransactionVorgang.rollback();
    EXPECT_EQ(rechnungen(), vorher);
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 6101")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = %1").arg(id)), 0);

    // another workstation holds the note
    auto verbindungB = zweiteVerbindung();
    // The engine works on *verbindungB, so the connection is declared first and is destroyed after
    // it.
    TDataModuleVorgaenge b(*verbindungB);
    // False means nobody else was working on the note. From here b holds it in its own document
    // transaction until the rollback below.
    EXPECT_FALSE(b.LieferscheinDatenSatzInBearbeitung(6101, nullptr, true));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        EXPECT_EQ(LieferscheinKomplettrechnung(6101, false, nullptr, 1, 0), -1);
    }
    b.IB_TransactionVorgang.rollback();
    EXPECT_EQ(rechnungen(), vorher);
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 6101")), 0);
}

TEST_F(KomplettrechnungTest, TheSwissRoundingReachesTotalAndPayment)
{
    sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (60, 'true') matching (ID);"));
    // The options are kept in memory, so the changed row takes effect only after they are read
    // again.
    Global->Anwendungsparameter->HoleDaten();
    const int id = LieferscheinKomplettrechnung(6105, false, nullptr, 1, 0);
    // The option is switched back before the first assertion, because a failing ASSERT leaves the
    // test at once and the setting would carry over into later tests.
    sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'false' where ID = 60;"));
    Global->Anwendungsparameter->HoleDaten();
    ASSERT_GT(id, 0);
    // 10.03 lies between 10.00 and 10.05 and is nearer to the upper step of 0.05.
    pruefen(zeile(QStringLiteral("select TOTALGROSS from MOV_INVOICES where ID = %1").arg(id)),
        { { "TOTALGROSS", 10.05 } });
    // The payment has to use the rounded total; 10.03 here would leave the invoice 0.02 short.
    pruefen(zeile(QStringLiteral("select AMOUNT from MOV_PAYMENTS where INVID = %1").arg(id)), { { "AMOUNT", 10.05 } });
}

TEST_F(KomplettrechnungTest, TheChosenPathRunsAndIsCommittedAsOne)
{
    TDataModuleVorgaenge& e = engine();
    TVorgaengeDienste& d = VorgaengeDienste();
    int wahl = 0, gezeigt = 0;
    // The lambda holds wahl by reference, so a later assignment to wahl changes the answer of the
    // dialogue without a new hook.
    d.Anzeigen_FormMeldungKomplettlieferung = [&] { return wahl; };
    d.FrameRechnungenRechnungAnzeigen = [&](int id) { gezeigt = id; };

    // cancelled: the document transaction ends without its work, the order is free again
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(6001, false), 0);
    EXPECT_FALSE(e.IB_TransactionVorgang.started());
    // The check does more than look: b now holds order 6001 itself. The rollback after it is
    // needed, or the next step would find the order in use.
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(6001, nullptr, true));
    b.IB_TransactionVorgang.rollback();

    // delivery note and invoice, committed together
    wahl = 2;
    // The result repeats the choice made in the dialogue. The states read below come from the
    // other attachment, so they also show that the work was committed.
    EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(6001, false), 2);
    ASSERT_GT(gezeigt, 0);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(gezeigt)), 30);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 6001")), 2);

    // a quote whose copy fails: no order, nothing committed
    {
        // The exception must not leave the call; it is turned into the message and the result -1.
        d.AngebotInAuftragKopieren = [](fb::Transaction&, int, int&) { throw std::runtime_error("Kopie"); };
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Fehler beim Versuch das Angebot in einen Auftrag zu wandeln!"), ui::Ok);
        // Order 6002 is stored as an order, but the flag true sends the call down the quote path,
        // where the copy comes first.
        EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(6002, true), -1);
        d.AngebotInAuftragKopieren = nullptr;
    }

    // another workstation holds the order
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(6002, nullptr, true));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(6002, false), -1);
    }
    b.IB_TransactionVorgang.rollback();
    // Both hooks refer to locals of this test, so they are removed before those go out of scope.
    d.Anzeigen_FormMeldungKomplettlieferung = nullptr;
    d.FrameRechnungenRechnungAnzeigen = nullptr;
}

TEST_F(KomplettrechnungTest, AnInvoiceNumberAnotherWorkstationCommitsMeanwhileIsReplaced)
{
    TDataModuleVorgaenge& e = engine();
    // the day is read for the number and again for the header: in between workstation B
    // commits an invoice with the number just found
    int tage = 0;
    e.Heute = [&] {
        // Only the second reading inserts, so the number collides exactly once. The insert takes
        // the highest number above 2026030200 plus 1, or 2026030201 if there is none yet.
        if (++tage == 2)
            sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, LOCATION) select gen_id(MOV_INV_PRIMARYKEY, 1), "
                               "coalesce(max(INVNO), 2026030200) + 1, 1 from MOV_INVOICES where INVNO > 2026030200;"));
        return Heute;
    };
    const int id = LieferscheinKomplettrechnung(6101, false, &e.IB_TransactionVorgang, 1, 0);
    // The counting hook refers to the local tage, so a plain one replaces it as soon as the call
    // is over.
    e.Heute = [] { return Heute; };
    ASSERT_GT(id, 0);
    // Fewer than two readings would mean that the competing invoice was never inserted, and the
    // checks below would prove nothing.
    ASSERT_GE(tage, 2);
    e.IB_TransactionVorgang.commit();
    // The replacement number has to follow the one workstation B took, so this invoice now has the
    // highest number of all.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where ID = %1 and INVNO = (select max(INVNO) "
                                  "from MOV_INVOICES)")
                       .arg(id)),
        1);
    // Rows minus distinct numbers is 0 only if no number occurs twice; a row without a number
    // would show up as well, since count(distinct) leaves out nulls.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) - count(distinct INVNO) from MOV_INVOICES")), 0);
}
