// The quote list on a copy of the client database, offscreen with a stand-in main window:
// states and their actions, the conversion into an order and the manual state changes
// with the in-use probe against another workstation.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFrameAngebote.h"

#include <QItemSelectionModel>

namespace {

// Fixture with three quotes, one in each state. Tests pick a quote by its ID with focusKey(),
// trigger an action and then read the result from the database.
class AngeboteListeTest : public vorgang_test::ListenFrameTest<vorgang_test::VorgangTest, TFrameAngebote>
{
protected:
    // Adds its rows to the base data instead of replacing it. Quotes have ORDERTYPE 1, orders 2,
    // which is how the tests count converted quotes. 801, 802 and 803 have the states 0, 1 and 2.
    // 803 has customer 0 and so no customer to go to, and only 802 has a line: 2 pieces at 25 make
    // 50.
    QString vorlagenDaten() const override
    {
        return VorgangTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 501, 'Kunde A');"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE, CUSTID, NAME1, TOTALNET, "
                "TOTALGROSS, EDITDATE, LOCATION) values (801, 4001, 1, '2026-02-01', 0, 501, 'Kunde A', 100, 119, "
                "'2026-02-01', 1);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE, CUSTID, NAME1, TOTALNET, "
                "TOTALGROSS, EDITDATE, LOCATION) values (802, 4002, 1, '2026-02-02', 1, 501, 'Kunde A', 50, 59.5, "
                "'2026-02-02', 1);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE, CUSTID, NAME1, EDITDATE, "
                "LOCATION) values (803, 4003, 1, '2026-02-03', 2, 0, 'Laufkunde', '2026-02-03', 1);"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, ARTDESCR, "
                "PRICENET, TOTALNET_AD) values (811, 802, 4002, 1, 2, 2, 'Schraube', 25, 50);");
    }
    void SetUp() override
    {
        VorgangTest::SetUp();
        // The base setup may have skipped or failed, and then there is no database for the main
        // window to work on.
        if (IsSkipped() || HasFatalFailure())
            return;
        hostAnlegen(1000, 520);
    }
};

TEST_F(AngeboteListeTest, StatesAndTheirActions)
{
    TFrameAngebote& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Angebote (3 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("MOV_ORDERS")));
    ui::GridView& v = *f.HauptView;
    struct Fall
    {
        int id;
        const char* text;
        // Expected enabling of three actions: mark as unlikely, set open, go to the customer.
        bool unwahrscheinlich, offen, kunde;
    };
    // The first two flags are opposites here: an open quote can only be marked unlikely, and the
    // other two can only be set open. The customer action depends on the customer alone.
    const Fall faelle[] = { { 801, "offen", true, false, true }, { 802, "Auftrag generiert", false, true, true },
        { 803, "Auftrag unwahrscheinlich", false, true, false } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.id);
        ASSERT_TRUE(v.focusKey(fall.id));
        EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("ORDERDELSTATE")), QString::fromUtf8(fall.text));
        EXPECT_EQ(f.ActionStatusAuftragUnwahrscheinlich->isEnabled(), fall.unwahrscheinlich);
        EXPECT_EQ(f.ActionStatusOffen->isEnabled(), fall.offen);
        EXPECT_EQ(f.ActionGeheZuKundenDetails->isEnabled(), fall.kunde);
    }
    ASSERT_TRUE(v.focusKey(802));
    f.ActionDetails->trigger();
    EXPECT_EQ(f.PositionenView->viewRowCount(), 1);

    // setting a converted quote open writes 0
    {
        // The script lives only in this block, so the expected question belongs to this one
        // action.
        ui::test::MessageScript m;
        m.expect(QStringLiteral("wirklich auf \"offen\" gesetzt werden?"), ui::Yes);
        f.ActionStatusOffen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 802")), 0);
    // Looks the quote up by its key again, because the row is to be found whatever the state
    // change did to the list.
    ASSERT_TRUE(v.focusKey(802));
    EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("ORDERDELSTATE")), QStringLiteral("offen"));
    host_->mainPanel()->show();
    EXPECT_TRUE(host_->mainPanel()->grab().save(
        QString::fromStdString(testing_support::TestOutputFile("documents/lists", "frame-angebote.png"))));
}

TEST_F(AngeboteListeTest, ConvertingAConvertedQuoteAsksTwiceAndMakesTheOrder)
{
    TFrameAngebote& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(802));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sind Sie sicher"), ui::Yes);
        // The first pass confirms the general question but declines a second order, which must
        // leave no order behind.
        m.expect(QStringLiteral("bereits ein Auftrag erzeugt"), ui::No);
        f.ActionAuftragErstellen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ORDERTYPE = 2")), 0);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sind Sie sicher"), ui::Yes);
        m.expect(QStringLiteral("bereits ein Auftrag erzeugt"), ui::Yes);
        f.ActionAuftragErstellen->trigger();
    }
    // Exactly one order, so the declined first pass left nothing that the second one added to.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ORDERTYPE = 2")), 1);
}

TEST_F(AngeboteListeTest, DeliveryFromAConvertedQuoteAsksOnlyWhetherAnotherOrder)
{
    int gefragt = 0;
    // Stands in for the dialog that asks about the complete delivery. It counts its calls, and its
    // 0 cancels the delivery.
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = [&gefragt] {
        ++gefragt;
        return 0; // cancelled
    };
    TFrameAngebote& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(802));
    {
        ui::test::MessageScript m;
        // Unlike the plain conversion, this action does not ask "Sind Sie sicher" first. Declining
        // stops it before the delivery dialog, so the counter stays at 0.
        m.expect(QStringLiteral("bereits ein Auftrag erzeugt"), ui::No);
        f.ActionLieferscheinRechnungErstellen->trigger();
    }
    EXPECT_EQ(gefragt, 0);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("bereits ein Auftrag erzeugt"), ui::Yes);
        f.ActionLieferscheinRechnungErstellen->trigger();
    }
    EXPECT_EQ(gefragt, 1);
    // The hook refers to the local counter and must not outlive this test.
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = nullptr;
    // Agreeing to another order and then cancelling the delivery leaves neither a delivery note
    // nor the order.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ORDERTYPE = 2")), 0);
}

TEST_F(AngeboteListeTest, TwoQuotesPrintWithoutDialogAndWithoutSaving)
{
    // Gives 801 a line of its own, so that both quotes to be printed have one.
    sql(QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, ARTDESCR) "
                       "values (812, 801, 4001, 1, 1, 1, 'Mutter');"));
    QList<bool> gespeichert;
    // Records the save flag of each call and reports 1, so no real print is needed.
    VorgaengeDienste().Vorgangsdruck_Angebot = [&gespeichert](bool vorschau, bool dialog, bool speichern) {
        EXPECT_FALSE(vorschau);
        EXPECT_FALSE(dialog);
        gespeichert << speichern;
        return 1;
    };
    TFrameAngebote& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    ASSERT_TRUE(v.focusKey(801));
    // Remembers the row of 801, because focusing 802 moves the focus away from it.
    const int a = v.focusedRow();
    ASSERT_TRUE(v.focusKey(802));
    // Select without Clear adds to the selection, so both rows end up selected.
    v.selectionModel()->select(v.viewIndex(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    v.selectionModel()->select(v.viewIndex(v.focusedRow()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With several rows selected the print action changes its text, and the conversion, which
    // works on a single quote, is hidden.
    EXPECT_EQ(f.ActionDrucken->text(), QStringLiteral("Alle drucken..."));
    EXPECT_FALSE(f.ActionAuftragErstellen->isVisible());
    {
        ui::test::MessageScript m;
        f.ActionDrucken->trigger();
    }
    VorgaengeDienste().Vorgangsdruck_Angebot = nullptr;
    // One entry for each quote, both printed without saving.
    EXPECT_EQ(gespeichert, (QList<bool> { false, false }));
}

TEST_F(AngeboteListeTest, ANewQuoteClosedForAnOrderGoesOnWithTheConversion)
{
    // Stands in for the quote editor; its result 20 makes the list go straight on to the
    // conversion, whose question is declined below.
    VorgaengeDienste().AngebotZeigen = [] { return 20; };
    TFrameAngebote& f = aktivieren();
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sind Sie sicher"), ui::No);
        f.ActionNeu->trigger();
    }
    VorgaengeDienste().AngebotZeigen = nullptr;
    // Declining the conversion keeps the new quote: the list grows from 3 to 4 entries.
    EXPECT_EQ(host_->title(), QStringLiteral("Angebote (4 Einträge)"));
    EXPECT_EQ(f.HauptView->selectedKeys().size(), 1);
    // Leaving out the three prepared IDs makes the maximum the new quote, which must be the one
    // selected.
    EXPECT_EQ(f.AktuelleID(), zahl(QStringLiteral("select max(ID) from MOV_ORDERS where ID not in (801, 802, 803)")));
}

TEST_F(AngeboteListeTest, AStateChangeOfAQuoteInUseWritesNothing)
{
    // A second connection plays the other workstation.
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    b.IB_TransactionVorgang.start();
    // False means nobody else was using the quote. The transaction of b stays open afterwards, and
    // that is what makes the quote count as in use for the list.
    ASSERT_FALSE(b.AuftragDatenSatzInBearbeitung(801, &b.IB_TransactionVorgang, false));
    TFrameAngebote& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(801));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        f.ActionStatusAuftragUnwahrscheinlich->trigger();
    }
    // Ends the other workstation's use of the quote before the stored state is read, which must
    // still be 0.
    b.IB_TransactionVorgang.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 801")), 0);
}

} // namespace
