// Copies of quotes, orders, purchase orders and letters and the copy-and-edit operations, on the
// client database; the editors and the purchase proposals are fakes that record their calls, and
// the stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QStringList>

using namespace vorgang_test;

namespace {

// an order (art 2) or quote (1) of customer 501 dated 20.02.2026 with delivery on 06.03.2026, its
// line 1 due 01.03.2026 and line 2 without a date; both lines partly delivered
QString beleg(int id, int art)
{
    return QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, DELDATE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, "
        "ORDERDELSTATE, TOTALNET, GROSSPROFIT, VAT1PERC, VAT1, VAT2PERC, VAT2, TOTALGROSS, TEXT1, EMPLID, "
        "LASTPRINTTEMPLATE, LOCATION) values (%1, %1, %2, '2026-02-20', '2026-03-06', 501, 1, 'Kunde GmbH', 12, 1, 30, "
        "12, 19, 5.7, 7, 0, 35.7, 'Alter Text', 99, 'Alt', 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
        "DELINPUTAMOUNT, DELCOMPLETE, TMPAMOUNT, DELDATE, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, "
        "PURCHASEPRICE, VATCODE, TOTALNET, TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, TOTALGROSSPROFIT) values "
        "(%1, %1, %1, 1, 'Schraube', 3, 3, 1, 1, 0, 2, '2026-03-01', 5, 5, 5.95, 5.95, 3, 1, 15, 15, 17.85, 17.85, "
        "6);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
        "DELINPUTAMOUNT, DELCOMPLETE, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, PURCHASEPRICE, VATCODE, "
        "TOTALNET, TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, TOTALGROSSPROFIT) values (%3, %1, %1, 2, 'Mutter', 5, 5, "
        "5, 5, 1, 3, 3, 3.57, 3.57, 1, 1, 15, 15, 17.85, 17.85, 6);")
        .arg(id)
        .arg(art)
        .arg(id + 50);
}

} // namespace

// Each test gets freshly inserted source records and a fake for the purchase proposals that writes
// its calls to aufrufe. The service table behind VorgaengeDienste() is shared beyond the fixture,
// so it is saved before the change and put back afterwards. Tests may replace further services
// without cleaning up themselves.
class VorgangKopierenTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // A return inside the base class's SetUp does not end this one. After a skip or a fatal
        // failure there, the inserts below must not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(beleg(8201, 2) + beleg(8202, 1)
            + QStringLiteral(
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, LOCATION) values (8203, 8203, 2, "
                "'2026-02-20', 501, 1);"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE) "
                "values (9100, 501, 0, 'Altes Konto', 'AT00', 'Altbank', 'X');"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, STATE, CUSTNAME, CUSTACCNO, BANKNAME, BANKCODE) "
                "values (9101, 501, 1, 'Kunde GmbH', 'AT11', 'Bank Graz', 'BG');"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, DELDATE_PLANNED, DELDATE_REAL, PURCHASESTATE, "
                "LOCKED, SUPPLIERID, NAME1, LOCATION) values (8301, 8301, '2026-02-20', '2026-02-27', '2026-02-26', "
                "30, 1, 701, 'Lieferant KG', 1);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, PRICE, "
                "DELDATE_PLANNED, DELDATE_REAL, DELAMOUNT, DELCOMPLETE) values (8311, 8301, 8301, 1, 4, 2.5, "
                "'2026-03-02', '2026-02-26', 4, 1);"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, LOCATION) values (8302, 8302, "
                "'2026-02-20', 1);"
                "insert into MOV_LETTERS (ID, LETTERDATE, CUSTKIND, CUSTID, NAME1, TEXT1, LOCATION) values (8401, "
                "'2025-12-24', 0, 501, 'Kunde GmbH', 'Sehr geehrte Damen und Herren', 1);"));
        vorher_ = VorgaengeDienste();
        // The entry reads "vorschlaege", the order's ID and the question flag as 0 or 1. The
        // lambda holds this fixture's pointer, so it must not stay in the service table once the
        // fixture is gone.
        VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = [this](int auftrag, fb::Transaction&, bool fragen) {
            aufrufe << QStringLiteral("vorschlaege %1 %2").arg(auftrag).arg(fragen);
            return 1;
        };
    }
    void TearDown() override
    {
        // Overwriting the whole table also removes the services a single test has set, among them
        // lambdas that refer to that test's local variables.
        VorgaengeDienste() = vorher_;
        DataModuleVorgangsFunktionenFreigeben();
        KopfTest::TearDown();
    }
    int anzahl(const QString& tabelle) const { return zahl(QStringLiteral("select count(*) from %1").arg(tabelle)); }
    QVariantMap kopf(int id) const { return zeile(QStringLiteral("select * from MOV_ORDERS where ID = %1").arg(id)); }
    // Finds a line by its order and its place in it, because the ID of a copied line is not known
    // beforehand.
    QVariantMap position(int auftrag, int posid) const
    {
        return zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID = %1 and POSID = %2")
                         .arg(auftrag)
                         .arg(posid));
    }

    TVorgaengeDienste vorher_;
    QStringList aufrufe;
};

TEST_F(VorgangKopierenTest, AnOrderCopyIsDatedTodayWithItsLeadTimesAndOpenLines)
{
    int neu = 0;
    // Without a transaction of the caller the copy runs in one of its own and returns 1 on
    // success. The last argument chooses between a plain copy and a credit.
    ASSERT_EQ(AngebotOderAuftragKopieren(nullptr, 8201, neu, false), 1);
    ASSERT_NE(neu, 8201);
    const QVariantMap k = kopf(neu);
    // The lead time moves along with the date: 20.02. to 06.03. is 14 days, so the copy is due 14
    // days from today. The delivery state starts again at 0, while texts, employee and totals come
    // from the source.
    pruefen(k,
        { { "ORDERDATE", Heute }, { "DELDATE", Heute.addDays(14) }, { "ORDERTYPE", 2 }, { "ORDERDELSTATE", 0 },
            { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" }, { "TEXT1", "Alter Text" }, { "EMPLID", 99 },
            { "TOTALNET", 30 }, { "VAT1PERC", 19 }, { "EDITUSER", Mitarbeiter } });
    const int nummer = k.value(QStringLiteral("ORDERNO")).toInt();
    EXPECT_NE(nummer, 8201);
    // each line keeps its distance to the old order date and is open as a whole
    pruefen(position(neu, 1),
        { { "DELDATE", Heute.addDays(9) }, { "ORDERNO", nummer }, { "ARTDESCR", "Schraube" }, { "AMOUNT", 3 },
            { "DELAMOUNT", 0 }, { "DELINPUTAMOUNT", 0 }, { "DELCOMPLETE", 0 }, { "TMPAMOUNT", 3 } });
    // A line without a date gets none from the header. It was delivered in full, yet the copy has
    // all 5 pieces open again.
    pruefen(position(neu, 2), { { "DELDATE", QVariant() }, { "DELCOMPLETE", 0 }, { "TMPAMOUNT", 5 } });
    // the source is untouched
    pruefen(kopf(8201), { { "ORDERDELSTATE", 1 }, { "ORDERDATE", QDate(2026, 2, 20) } });

    // a plain copy of a quote stays a quote with a number of the quotes
    ASSERT_EQ(AngebotOderAuftragKopieren(nullptr, 8202, neu, false), 1);
    pruefen(kopf(neu), { { "ORDERTYPE", 1 }, { "ORDERDELSTATE", 0 }, { "TEXT1", "Alter Text" } });
    pruefen(kopf(8202), { { "ORDERDELSTATE", 1 } });
}

TEST_F(VorgangKopierenTest, AQuoteCopiedIntoAnOrderTakesTheOrderDefaultsOfToday)
{
    // The inserted quote already has state 1. It is set to 0 first, so that the 1 checked further
    // down can only come from the copying.
    sql(QStringLiteral("update MOV_ORDERS set ORDERDELSTATE = 0 where ID = 8202"));
    int neu = 0;
    ASSERT_EQ(AngebotInAuftragKopieren(nullptr, 8202, neu), 1);
    const QDate lieferung = Heute.addDays(10); // option 49
    // Unlike a plain copy, this one takes the texts, the print template and the employee from
    // today's settings, where the quote had "Alter Text", "Alt" and 99. The bank details are those
    // of account 9101, not of 9100 with STATE 0.
    pruefen(kopf(neu),
        { { "ORDERTYPE", 2 }, { "ORDERDATE", Heute }, { "DELDATE", lieferung }, { "TEXT1", "Auftrag Anfang" },
            { "TEXT2", "Auftrag Ende" }, { "EMPLID", Mitarbeiter }, { "EMPLADDR", "Frau" }, { "EMPLTITLE", "Dr." },
            { "EMPLNAME1", "Muster" }, { "EMPLNAME2", "Erika" }, { "CUSTACCNAME", "Kunde GmbH" },
            { "CUSTACCNO", "AT11" }, { "BANKNAME", "Bank Graz" }, { "BANKCODE", "BG" },
            { "LASTPRINTTEMPLATE", "Auftragsbestätigung Standard.01" }, { "ORDERDELSTATE", 0 } });
    pruefen(position(neu, 1), { { "DELDATE", lieferung }, { "TMPAMOUNT", 3 } });
    pruefen(position(neu, 2), { { "DELDATE", lieferung } });
    // The quote is marked as done by this route, whereas the plain copy leaves its source as it
    // was.
    pruefen(kopf(8202), { { "ORDERDELSTATE", 1 } });

    // an order copied "into an order" is a plain copy: its dates and texts are kept
    ASSERT_EQ(AngebotInAuftragKopieren(nullptr, 8201, neu), 1);
    pruefen(kopf(neu), { { "DELDATE", Heute.addDays(14) }, { "TEXT1", "Alter Text" }, { "LASTPRINTTEMPLATE", "Alt" } });
}

TEST_F(VorgangKopierenTest, ACreditCopyNegatesQuantitiesAndTotalsButNotRates)
{
    int neu = 0;
    ASSERT_EQ(AngebotOderAuftragKopieren(nullptr, 8201, neu, true), 1);
    // Amounts change their sign, the VAT rates of 19 and 7 percent do not.
    pruefen(kopf(neu),
        { { "TOTALNET", -30 }, { "GROSSPROFIT", -12 }, { "VAT1", -5.7 }, { "VAT2", 0 }, { "TOTALGROSS", -35.7 },
            { "VAT1PERC", 19 }, { "VAT2PERC", 7 } });
    // Quantity and line totals turn negative while the unit price stays positive, so that -3 x 5
    // still gives -15. Negating the price too would make the total positive again. The open
    // quantity is the whole -3, as nothing counts as delivered.
    pruefen(position(neu, 1),
        { { "INPUTAMOUNT", -3 }, { "AMOUNT", -3 }, { "TMPAMOUNT", -3 }, { "TOTALNET", -15 }, { "TOTALNET_AD", -15 },
            { "TOTALGROSS", -17.85 }, { "TOTALGROSS_AD", -17.85 }, { "TOTALGROSSPROFIT", -6 }, { "PRICENET", 5 },
            { "DELAMOUNT", 0 } });
}

TEST_F(VorgangKopierenTest, APurchaseOrderAndALetterAreCopiedAsNew)
{
    int neu = 0;
    ASSERT_EQ(BestellungKopieren(nullptr, 8301, neu), 1);
    const QVariantMap b = zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(neu));
    // The planned date keeps its 7 days from the order date. State 30, the lock and the actual
    // delivery date belong to the old purchase and are reset.
    pruefen(b,
        { { "PURCHASEDATE", Heute }, { "DELDATE_PLANNED", Heute.addDays(7) }, { "DELDATE_REAL", QVariant() },
            { "PURCHASESTATE", 10 }, { "LOCKED", 0 }, { "SUPPLIERID", 701 }, { "NAME1", "Lieferant KG" } });
    EXPECT_NE(b.value(QStringLiteral("PURCHASENO")).toInt(), 8301);
    // The line's planned date was 02.03., 10 days after 20.02., and keeps that distance
    // independently of the header's 7 days. Quantity and price are taken over.
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = %1").arg(neu)),
        { { "PURCHASENO", b.value(QStringLiteral("PURCHASENO")) }, { "DELDATE_PLANNED", Heute.addDays(10) },
            { "DELAMOUNT", 0 }, { "DELCOMPLETE", 0 }, { "AMOUNT", 4 }, { "PRICE", 2.5 } });

    ASSERT_EQ(BriefKopieren(nullptr, 8401, neu), 1);
    pruefen(zeile(QStringLiteral("select * from MOV_LETTERS where ID = %1").arg(neu)),
        { { "LETTERDATE", Heute }, { "CUSTID", 501 }, { "NAME1", "Kunde GmbH" },
            { "TEXT1", "Sehr geehrte Damen und Herren" }, { "EDITUSER", Mitarbeiter } });
}

TEST_F(VorgangKopierenTest, ASourceWithoutLinesOrRowLeavesNothing)
{
    struct Fall
    {
        const char* name;
        // Gives the four copy functions one signature, so that each case can run once with its own
        // transaction and once in the caller's.
        std::function<int(fb::Transaction*, int&)> kopie;
        const char* tabelle;
    };
    const Fall faelle[] = {
        { "order without lines",
            [](fb::Transaction* t, int& n) { return AngebotOderAuftragKopieren(t, 8203, n, false); }, "MOV_ORDERS" },
        { "missing order", [](fb::Transaction* t, int& n) { return AngebotInAuftragKopieren(t, 999, n); },
            "MOV_ORDERS" },
        { "purchase order without lines", [](fb::Transaction* t, int& n) { return BestellungKopieren(t, 8302, n); },
            "MOV_PURCHASE" },
        { "missing letter", [](fb::Transaction* t, int& n) { return BriefKopieren(t, 999, n); }, "MOV_LETTERS" },
    };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const int vorher = anzahl(QString::fromLatin1(f.tabelle));
        // A value that no copy would return, to show that the output argument is left untouched on
        // failure.
        int neu = -5;
        EXPECT_EQ(f.kopie(nullptr, neu), 255);
        EXPECT_EQ(neu, -5);
        // in the caller's transaction only the copy's rows go; the caller's own stay
        sql(QStringLiteral("update MOV_ORDERS set NOTES = null where ID = 8201"));
        // Stands for work the caller has done before the copy in the same transaction. NOTES is
        // cleared at the start of each round, so the text found at the end was written in this
        // round.
        fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
        s.setSql(QStringLiteral("update MOV_ORDERS set NOTES = 'vom Aufrufer' where ID = 8201"));
        s.execute();
        EXPECT_EQ(f.kopie(&e.IB_TransactionVorgang, neu), 255);
        // A failed copy may neither commit nor roll back a transaction it was given. If it did,
        // the caller's update would be lost or stored too early.
        ASSERT_TRUE(e.IB_TransactionVorgang.started());
        // The checks below read through another attachment, so the caller's work has to be
        // committed before they can see it.
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(anzahl(QString::fromLatin1(f.tabelle)), vorher);
        pruefen(kopf(8201), { { "NOTES", "vom Aufrufer" } });
    }
    // The two lines each of 8201 and 8202, and no leftovers from the failed copies.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS")), 4);
}

TEST_F(VorgangKopierenTest, CopyAndEditKeepsTheCopyWhenTheEditorIsCancelled)
{
    // no editor: cancelled; the copy is stored all the same, an order with its proposals
    int neu = 0;
    const int vorher = anzahl(QStringLiteral("MOV_ORDERS"));
    // The service table has no invoice or order editor set by this test, so the call ends as a
    // cancelled edit. The copy is already stored by then, which is why the header count still
    // rises by one.
    AngebotAuftragKopierenBearbeiten(8201, 2, neu);
    ASSERT_GT(neu, 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), vorher + 1);
    EXPECT_EQ(aufrufe, QStringList { QStringLiteral("vorschlaege %1 1").arg(neu) });
    pruefen(kopf(neu), { { "ORDERTYPE", 2 }, { "ORDERDATE", Heute } });

    // a quote gets no proposals; a failed copy gives 0 and leaves nothing
    aufrufe.clear();
    AngebotAuftragKopierenBearbeiten(8202, 1, neu);
    pruefen(kopf(neu), { { "ORDERTYPE", 1 } });
    EXPECT_TRUE(aufrufe.isEmpty());
    // The combined operation reports a failed copy as 0, whereas the copy function itself returns
    // 255 for the same order without lines.
    EXPECT_EQ(AngebotAuftragKopierenBearbeiten(8203, 2, neu), 0);
    // One order and one quote were added; the failed third call adds nothing.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), vorher + 2);

    BestellungKopierenBearbeiten(8301, neu);
    pruefen(zeile(QStringLiteral("select * from MOV_PURCHASE where ID = %1").arg(neu)), { { "PURCHASESTATE", 10 } });
    BriefKopierenBearbeiten(8401, neu);
    pruefen(zeile(QStringLiteral("select * from MOV_LETTERS where ID = %1").arg(neu)), { { "LETTERDATE", Heute } });
}

TEST_F(VorgangKopierenTest, AOneToOneInvoiceIsCopiedAndCreditedThroughItsWholeChain)
{
    // The inserted order is partly delivered. It is set back to undelivered so that the complete
    // delivery covers the full 3 and 5 pieces and the invoice matches its order one to one.
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set DELAMOUNT = 0, DELINPUTAMOUNT = 0, DELCOMPLETE = 0 where "
                       "ORDERID = 8201"));
    const int lieferschein = AuftragKomplettlieferung(8201, false, false, nullptr, false);
    ASSERT_GT(lieferschein, 0);
    const int rechnung = LieferscheinKomplettrechnung(lieferschein, false, nullptr, 1, 0);
    ASSERT_GT(rechnung, 0);
    // the source invoice was written with other rates than today's
    sql(QStringLiteral("update MOV_INVOICES set VAT1PERC = 16, VAT2PERC = 5 where ID = %1").arg(rechnung));
    // An editor that is confirmed at once; the operations below pass its 1 on as their result.
    VorgaengeDienste().RechnungZeigen = [] { return 1; };

    const int rechnungenVorher = anzahl(QStringLiteral("MOV_INVOICES"));
    int kopie = 0;
    EXPECT_EQ(RechnungKopierenBearbeiten(rechnung, kopie), 1);
    ASSERT_GT(kopie, rechnung);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), rechnungenVorher + 1);
    // a new order, note and invoice linked line by line, with today's rates
    const QVariantMap z = zeile(QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID = %1").arg(kopie));
    const int neuePosition = z.value(QStringLiteral("ORDPOSID")).toInt();
    EXPECT_NE(neuePosition, 8201);
    // The invoice line names a delivery line and an order line. Finding exactly one delivery line
    // that refers to the same order line proves that the new chain is closed.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where ID = %1 and ORDPOSID = %2")
                       .arg(z.value(QStringLiteral("DELPOSID")).toInt())
                       .arg(neuePosition)),
        1);
    // The operation returns the invoice's ID and not the order's, so the new order is found
    // through its line.
    const int neuerAuftrag
        = zahl(QStringLiteral("select ORDERID from MOV_ORDERS_POSITIONS where ID = %1").arg(neuePosition));
    // the copy's order gets its proposals (the editor's save makes them as well)
    ASSERT_FALSE(aufrufe.isEmpty());
    EXPECT_EQ(aufrufe.last(), QStringLiteral("vorschlaege %1 1").arg(neuerAuftrag));
    // Kept for comparison with the credit note, since the number of calls also includes those from
    // the editor's save.
    const qsizetype nachKopie = aufrufe.size();
    EXPECT_NE(zeile(QStringLiteral("select VAT1PERC from MOV_INVOICES where ID = %1").arg(kopie))
                  .value(QStringLiteral("VAT1PERC"))
                  .toDouble(),
        16);

    // the credit note: negative, with the source invoice's rates, no proposals but the editor's
    aufrufe.clear();
    int gutschrift = 0;
    EXPECT_EQ(RechnungZuGutschriftKopierenBearbeiten(rechnung, gutschrift), 1);
    ASSERT_GT(gutschrift, kopie);
    pruefen(zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(gutschrift)),
        { { "VAT1PERC", 16 }, { "VAT2PERC", 5 } });
    EXPECT_LT(zeile(QStringLiteral("select TOTALNET from MOV_INVOICES where ID = %1").arg(gutschrift))
                  .value(QStringLiteral("TOTALNET"))
                  .toDouble(),
        0);
    // The lines are -3 and -5, so the smallest is -5 when the whole quantity has been credited.
    EXPECT_EQ(
        zahl(QStringLiteral("select min(AMOUNT) from MOV_INVOICES_POSITIONS where INVID = %1").arg(gutschrift)), -5);
    // One call fewer than for the copy: the proposals made by the copy operation itself are
    // missing, those from the save remain.
    EXPECT_EQ(aufrufe.size(), nachKopie - 1);

    // a collective invoice is not 1:1: nothing is copied
    const int rechnungenNachher = anzahl(QStringLiteral("MOV_INVOICES"));
    ui::test::MessageScript boxen;
    // Expected twice, once for the copy and once for the credit note, as both check the source
    // before they do anything.
    boxen.expect(QStringLiteral("Diese Rechnung ist keine 1:1 Rechnung und kann daher nicht kopiert werden!"), ui::Ok);
    boxen.expect(QStringLiteral("Diese Rechnung ist keine 1:1 Rechnung und kann daher nicht kopiert werden!"), ui::Ok);
    // Lowers the invoiced quantities to 2 and 4 against 3 and 5 delivered, which is enough for the
    // invoice to count as no longer one to one.
    sql(QStringLiteral("update MOV_INVOICES_POSITIONS set AMOUNT = AMOUNT - 1 where INVID = %1").arg(rechnung));
    EXPECT_EQ(RechnungKopierenBearbeiten(rechnung, kopie), 255);
    EXPECT_EQ(RechnungZuGutschriftKopierenBearbeiten(rechnung, kopie), 255);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), rechnungenNachher);
}

TEST_F(VorgangKopierenTest, ASourceInUseOrAFailingCopyLeavesNothing)
{
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS"));
    int neu = 0;
    {
        // another workstation holds the order
        auto verbindungB = zweiteVerbindung();
        TDataModuleVorgaenge b(*verbindungB);
        // False means the order was free. From here on b's transaction holds it, until the
        // rollback at the end of the block.
        ASSERT_FALSE(b.AuftragDatenSatzInBearbeitung(8201, nullptr, true));
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        // An order in use gives 255 and a box, not the 0 of a failed copy, and the editor and the
        // proposals are not reached.
        EXPECT_EQ(AngebotAuftragKopierenBearbeiten(8201, 2, neu), 255);
        // Releases the order. Otherwise the next block would run into the same lock and not into
        // the database error it is meant to show.
        b.IB_TransactionVorgang.rollback();
    }
    {
        // the database refuses the new header: the copy's error, rolled back
        sql(QStringLiteral("alter table MOV_ORDERS add constraint KEIN_MAERZ check (ORDERDATE < '2026-03-01')"));
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("In der Funktion DataModuleVorgangsFunktionen.MOV_ORDER_Kopieren ist ein Fehler "
                                    "aufgetreten!\r\nMeldung: "),
            ui::Ok);
        EXPECT_EQ(AngebotOderAuftragKopieren(nullptr, 8201, neu, false), 255);
    }
    // Covers both blocks: neither the refused nor the failed copy left a header, a line or a call
    // for proposals.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS")), 4);
    EXPECT_TRUE(aufrufe.isEmpty());
}

TEST_F(VorgangKopierenTest, AnInvoiceCopyWhoseDeliveryFailsIsRolledBackAsAWhole)
{
    sql(QStringLiteral("update MOV_ORDERS_POSITIONS set DELAMOUNT = 0, DELINPUTAMOUNT = 0, DELCOMPLETE = 0 where "
                       "ORDERID = 8201"));
    // The source chain is built before the stock service is replaced below; with the failing
    // service in place it would not come about either.
    const int lieferschein = AuftragKomplettlieferung(8201, false, false, nullptr, false);
    const int rechnung = LieferscheinKomplettrechnung(lieferschein, false, nullptr, 1, 0);
    ASSERT_GT(rechnung, 0);
    int editoren = 0;
    // Counts how often the invoice editor is opened. It has to stay at 0, since there is no stored
    // invoice to show.
    VorgaengeDienste().RechnungZeigen = [&editoren] { return ++editoren; };
    // the stock of the copy's delivery cannot be booked
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen
        = [](fb::Transaction&, int, int, const QDateTime&) { return -1; };
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS")), rechnungen = anzahl(QStringLiteral("MOV_INVOICES"));
    int kopie = -5;
    EXPECT_EQ(RechnungKopierenBearbeiten(rechnung, kopie), 255);
    EXPECT_EQ(RechnungZuGutschriftKopierenBearbeiten(rechnung, kopie), 255);
    // Whatever the argument holds after the failure, it must not look like the ID of a stored
    // invoice.
    EXPECT_LT(kopie, 1);
    EXPECT_EQ(editoren, 0);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);
    // The one delivery note is that of the source invoice; those of the copy and of the credit
    // note are gone.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_INVOICES")), rechnungen);
    // An open transaction would keep its locks and draw the next operation into the failed one.
    EXPECT_FALSE(engine().IB_TransactionVorgang.started());
}
