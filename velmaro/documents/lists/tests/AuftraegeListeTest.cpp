// The order list on a copy of the client database, offscreen with a stand-in main window:
// the delivery state and its action, the batch delete with an issued invoice and the
// deliveries of an order in the details.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/PageControl.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFrameAuftraege.h"

#include <QItemSelectionModel>

namespace {

// Drives the order list frame against seeded rows and checks both what it shows and what it leaves
// in the tables. SetUp provides orders in delivery states 0, 1 and 2 and makes the host last, so
// the rows exist before a test activates the list. A test then installs the callbacks it needs in
// VorgaengeDienste(), activates the frame, focuses rows by ID and triggers actions. The callbacks
// are global and partly capture locals of the test body by reference, so the tests reset them to
// nullptr before those locals go away.
class AuftraegeListeTest : public vorgang_test::ListenFrameTest<vorgang_test::VorgangTest, TFrameAuftraege>
{
protected:
    void SetUp() override
    {
        VorgangTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ketteAnlegen();
        // order 1003 (5003) delivered completely; order 1010 (5010) in two deliveries
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 501, 'Kunde A');"
            "update MOV_ORDERS set ORDERDELSTATE = 0, CUSTID = 501, NAME1 = 'Kunde A' where ID in (1001, 1002);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE, NAME1, EDITDATE, LOCATION) "
            "values (1003, 5003, 2, '2024-03-05', 2, 'Laufkunde', '2024-03-05', 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, ORDERDELSTATE, NAME1, EDITDATE, LOCATION) "
            "values (1010, 5010, 2, '2024-04-01', 1, 'Kunde B', '2024-04-01', 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
            "DELINPUTAMOUNT, DELCOMPLETE, ARTNO, ARTDESCR) values (2010, 1010, 5010, 1, 3, 3, 0.5, 0.5, 0, 'A1', "
            "'Kabel');"
            "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) "
            "values (3010, 7010, '2024-04-02', '2024-04-02', 1);"
            "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) "
            "values (3011, 7011, '2024-04-03', '2024-04-03', 1);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT) "
            "values (3110, 3010, 1, 2010, 5010, 0.25, 0.25);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT) "
            "values (3111, 3011, 1, 2010, 5010, 0.25, 0.25);"));
        hostAnlegen(1000, 560);
    }
    // Adds the rows with these IDs to the selection. It works in two passes: focusing finds the
    // row numbers first, and only then are the rows selected, so that no focus change comes
    // between the selects. The Select flag adds to what is already selected. The function returns
    // void because ASSERT_TRUE needs that.
    static void markieren(ui::GridView& v, std::initializer_list<int> ids)
    {
        QList<int> zeilen;
        for (int id : ids) {
            ASSERT_TRUE(v.focusKey(id));
            zeilen << v.focusedRow();
        }
        for (int zeile : zeilen)
            v.selectionModel()->select(v.viewIndex(zeile), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(AuftraegeListeTest, ADeliveredOrderCannotBeDeliveredAgain)
{
    int gefragt = 0;
    // Stands in for the engine's question and counts how often it is asked. The answer 0 leads to
    // no delivery, which the count of MOV_DELIVERIES at the end confirms.
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = [&gefragt] {
        ++gefragt;
        return 0;
    };
    TFrameAuftraege& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Aufträge (4 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("MOV_ORDERS")));
    ui::GridView& v = *f.HauptView;
    struct Fall
    {
        int id;
        const char* text;
        bool liefern;
    };
    // The completely delivered order 1003 comes last on purpose: it is still focused after the
    // loop, and the direct call below works on the focused order.
    const Fall faelle[] = { { 1002, "nicht geliefert", true }, { 1010, "teilweise geliefert", true },
        { 1003, "komplett geliefert", false } };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.id);
        ASSERT_TRUE(v.focusKey(fall.id));
        EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("ORDERDELSTATE")), QString::fromUtf8(fall.text));
        EXPECT_EQ(f.ActionLieferscheinRechnungErstellen->isEnabled(), fall.liefern);
    }
    // a stale menu entry: the message, and the engine is not asked
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!"), ui::Ok);
        f.LieferscheinRechnungErstellen();
    }
    EXPECT_EQ(gefragt, 0);
    ASSERT_TRUE(v.focusKey(1002));
    f.LieferscheinRechnungErstellen();
    EXPECT_EQ(gefragt, 1);
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = nullptr;
    // The three notes are 3001 from ketteAnlegen() and 3010 and 3011 from SetUp, so neither call
    // has added one.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")), 3);
}

TEST_F(AuftraegeListeTest, TheBatchDeleteKeepsAnOrderWithAnIssuedInvoiceAndSaysSoOnce)
{
    // Invoice 4001 belongs to the chain of order 1001, so this one update makes 1001 the order
    // that must survive the batch.
    sql(QStringLiteral("update MOV_INVOICES set LOCKED = 1 where ID = 4001;"));
    TFrameAuftraege& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    markieren(v, { 1001, 1002, 1003 });
    // With several rows selected the delete action changes its text, and the actions meant for a
    // single order disappear.
    EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("Alle löschen..."));
    EXPECT_FALSE(f.ActionLieferscheinRechnungErstellen->isVisible());
    EXPECT_FALSE(f.ActionLaufzettel->isVisible());
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sollen die markierten Aufträge wirklich gelöscht werden?"), ui::Yes);
        // Expected once after the confirmation, although three orders are handled. The orders 1002
        // and 1003 go without a message of their own.
        m.expect(QStringLiteral("Diese Aufträge können nicht mehr gelöscht werden!"), ui::Ok);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID in (1001, 1002, 1003)")), 1);
    // The count above proves that one of the three is left, this one that it is 1001. With 1010,
    // which was not selected, the title then shows 2 entries.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = 1001")), 1);
    EXPECT_EQ(host_->title(), QStringLiteral("Aufträge (2 Einträge)"));
}

TEST_F(AuftraegeListeTest, TheDeliveriesTabListsEveryDeliveryLineAndOpensItsNote)
{
    TFrameAuftraege& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    ASSERT_TRUE(v.focusKey(1010));
    f.ActionDetails->trigger();
    ASSERT_EQ(f.PositionenView->viewRowCount(), 1);
    // Position 2010 has 0.5 of 3 delivered, from two delivery lines of 0.25 each, hence the
    // partial state.
    EXPECT_EQ(f.PositionenView->cellText(0, QStringLiteral("xDELSTATE")), QStringLiteral("teilweise geliefert"));
    // The edit action needs the deliveries tab. It is off while the positions tab is in front and
    // comes on after the switch to page 1.
    EXPECT_FALSE(f.ActionLieferscheinBearbeiten->isEnabled());
    f.PageControl1->setActivePageIndex(1);
    ASSERT_EQ(f.LieferungenView->viewRowCount(), 2);
    EXPECT_EQ(f.LieferungenView->cellText(0, QStringLiteral("DELNO")), QStringLiteral("7010"));
    EXPECT_EQ(f.LieferungenView->cellText(1, QStringLiteral("DELNO")), QStringLiteral("7011"));
    EXPECT_TRUE(f.ActionLieferscheinBearbeiten->isEnabled());
    int geoeffnet = 0;
    VorgaengeDienste().LieferscheinZeigen = [&geoeffnet] {
        // The service takes no argument, so the note to open is read from the record on which the
        // shared DELIVERIES query stands when the editor is called.
        geoeffnet = DataModuleVorgaenge->IBOQueryDELIVERIES.fieldByName(QStringLiteral("ID")).asInteger();
        return 0;
    };
    f.LieferungenView->focusRow(1);
    f.LieferungenView->onDblClick(f.LieferungenView->viewIndex(1));
    VorgaengeDienste().LieferscheinZeigen = nullptr;
    // Row 1 shows the number 7011, whose record ID is 3011. The first row would give 3010.
    EXPECT_EQ(geoeffnet, 3011);
    host_->mainPanel()->show();
    EXPECT_TRUE(host_->mainPanel()->grab().save(
        QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "frame-auftraege.png"))));
}

TEST_F(AuftraegeListeTest, ARoutingSheetRequestOfTheEditorPrintsTheSheets)
{
    QList<int> laufzettel;
    VorgaengeDienste().LaufzettelDrucken = [&laufzettel](int id, fb::Transaction&) { laufzettel << id; };
    // The editor's result 20 is what makes the list print routing sheets after the editor closes.
    VorgaengeDienste().AuftragZeigen = [] { return 20; };
    TFrameAuftraege& f = aktivieren();
    f.ActionNeu->trigger();
    VorgaengeDienste().AuftragZeigen = nullptr;
    VorgaengeDienste().LaufzettelDrucken = nullptr;
    // Leaving out the four seeded orders leaves just the one that ActionNeu created, whatever ID
    // the generator gave it.
    const int neu
        = zahl(QStringLiteral("select ID from MOV_ORDERS where ORDERTYPE = 2 and ID not in (1001, 1002, 1003, 1010)"));
    // Comparing whole lists checks the ID and also that the sheet was requested exactly once.
    EXPECT_EQ(laufzettel, QList<int> { neu });
    EXPECT_EQ(f.AktuelleID(), neu);
    EXPECT_EQ(host_->title(), QStringLiteral("Aufträge (5 Einträge)"));
}

} // namespace
