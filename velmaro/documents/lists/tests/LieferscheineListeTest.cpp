// The delivery-note list on a copy of the client database, offscreen with a stand-in main
// window: the invoicing state and its actions, the number search, the batch delete that keeps
// an invoiced note and the delete right.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFrameLieferscheine.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace {

// Checks which delivery notes the list lets a user invoice, find and delete, and that a complete
// invoice is handed on to the invoice list. SetUp seeds notes in the invoicing states 0, 1 and 2
// and signs in with user group 20, which may delete. The tests read the enabled state of the
// actions for the focused row, then also call some handlers directly to see that these refuse on
// their own. Database counts afterwards show what was really changed. The callbacks and the
// function data module are released in aufraeumen(), after frame and host are gone.
class LieferscheineListeTest : public vorgang_test::ListenFrameTest<vorgang_test::KopfTest, TFrameLieferscheine>
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // note 3001 (7001) has an invoiced line; 3002 and 3003 are open, 3004 invoiced completely
        ketteAnlegen();
        // The numbers are chosen for the search test: 7012 and 7123 contain "12", while 7001 and
        // 7200 do not.
        sql(QStringLiteral("update MOV_DELIVERIES set DELINVSTATE = 1, NAME1 = 'Kunde A' where ID = 3001;"
                           "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELINVSTATE, NAME1, EDITDATE, LOCATION) "
                           "values (3002, 7012, '2024-03-04', 0, 'Kunde B', '2024-03-04', 1);"
                           "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELINVSTATE, NAME1, EDITDATE, LOCATION) "
                           "values (3003, 7123, '2024-03-05', 0, 'Kunde C', '2024-03-05', 1);"
                           "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, DELINVSTATE, NAME1, EDITDATE, LOCATION) "
                           "values (3004, 7200, '2024-03-06', 2, 'Kunde D', '2024-03-06', 1);"));
        // Has to be set before the list is activated, because the delete action depends on the
        // user's group.
        Global->User->Group = 20;
        hostAnlegen(900, 420);
    }
    // Runs after the frame is freed, so nothing in the list can still call these services, and
    // before the database fixture ends, so the data module goes while its database is there.
    void aufraeumen() override
    {
        VorgaengeDienste().FrameRechnungenRechnungAnzeigen = nullptr;
        VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = nullptr;
        DataModuleVorgangsFunktionenFreigeben();
    }
};

TEST_F(LieferscheineListeTest, AnInvoicedNoteCannotBeInvoicedAgainAndTheNumberSearchWantsANumber)
{
    TFrameLieferscheine& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Lieferscheine (4 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("MOV_DELIVERIES")));
    ui::GridView& v = *f.HauptView;
    // Note 3001 is partly invoiced and still counts as open; only state 2 switches the actions
    // off. Note 3004 comes last because the checks after the loop use it as the focused row.
    for (const auto& [id, offen] : { std::pair(3001, true), std::pair(3002, true), std::pair(3004, false) }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(v.focusKey(id));
        EXPECT_EQ(f.ActionKomplettRechnung->isEnabled(), offen);
        EXPECT_EQ(f.ActionTeilSammelRechnung->isEnabled(), offen);
    }
    EXPECT_EQ(v.cellText(v.focusedRow(), QStringLiteral("DELINVSTATE")), QStringLiteral("komplett abgerechnet"));
    // the stale action does nothing on the invoiced note
    f.KomplettRechnung();
    // The one invoice is the one from ketteAnlegen(), so the call has created none.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES")), 1);

    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findText(QStringLiteral("Lieferschein-Nr.")));
    f.RzEditSucheingabe->setText(QStringLiteral("12a"));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        // The refused input makes Suchen() return false after the message.
        EXPECT_FALSE(f.Suchen());
    }
    f.RzEditSucheingabe->setText(QStringLiteral("12"));
    // The number is matched anywhere, not just from its start: "12" finds 7012 at the end and 7123
    // in the middle.
    EXPECT_TRUE(f.Suchen());
    EXPECT_EQ(host_->title(), QStringLiteral("Lieferscheine (2 Einträge)"));
    // Drops the filter so that the picture shows all four notes again.
    f.AlleAnzeigen();
    host_->mainPanel()->show();
    EXPECT_TRUE(host_->mainPanel()->grab().save(
        QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "frame-lieferscheine.png"))));
}

TEST_F(LieferscheineListeTest, TheBatchDeleteSkipsTheInvoicedNoteSilently)
{
    TFrameLieferscheine& f = aktivieren();
    ui::GridView& v = *f.HauptView;
    // The row numbers are collected before anything is selected, because focusing moves the
    // current row. The second loop then adds the rows one by one.
    QList<int> zeilen;
    for (int id : { 3001, 3002, 3003 }) {
        ASSERT_TRUE(v.focusKey(id));
        zeilen << v.focusedRow();
    }
    for (int zeile : zeilen)
        v.selectionModel()->select(v.viewIndex(zeile), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(f.ActionDrucken->text(), QStringLiteral("Alle drucken..."));
    EXPECT_FALSE(f.ActionKomplettRechnung->isVisible());
    {
        ui::test::MessageScript m;
        // The question is the only box in the script. Unlike the order list, this list reports
        // nothing about the note it keeps.
        m.expect(QStringLiteral("Sollen die markierten Lieferscheine wirklich gelöscht werden?"), ui::Yes);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES where ID in (3001, 3002, 3003)")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES where ID = 3001")), 1);
    // Left are 3001, which was selected but kept, and 3004, which was never selected.
    EXPECT_EQ(host_->title(), QStringLiteral("Lieferscheine (2 Einträge)"));
}

TEST_F(LieferscheineListeTest, AClerkCannotDeleteANote)
{
    // Set before activation so that the list comes up with the rights of this group.
    Global->User->Group = 10;
    TFrameLieferscheine& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(3002));
    EXPECT_FALSE(f.ActionLoeschen->isEnabled());
    {
        // the handler refuses also when it is reached without the button
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Sie haben keine Berechtigung"), ui::Ok);
        f.Loeschen();
    }
    // The group is global state, not part of the frame, so it goes back to the value SetUp gives.
    Global->User->Group = 20;
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES where ID = 3002")), 1);
}

TEST_F(LieferscheineListeTest, TheCompleteInvoiceOpensTheNewInvoiceInTheInvoiceList)
{
    // In place before the engine runs, so that a call to this service during the delivery gets a
    // plain 0 as its answer.
    VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = [](int, fb::Transaction&, bool) { return 0; };
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, "
        "ORDERDELSTATE, LOCATION) values (8701, 8701, 2, '2026-03-02', 501, 1, 'Kunde GmbH', 11, 0, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTDESCR, AMOUNT, INPUTAMOUNT, DELAMOUNT, "
        "DELINPUTAMOUNT, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, VATCODE, TOTALNET, TOTALNET_AD, "
        "TOTALGROSS, TOTALGROSS_AD) values (8711, 8701, 8701, 1, 'Wartung', 2, 2, 0, 0, 10, 10, 11.9, 11.9, 1, 20, "
        "20, 23.8, 23.8);"));
    // The engine itself makes the note from order 8701, so note and order positions are linked as
    // in real use. It must run before aktivieren(), so that the list already loads the new note.
    const int lieferschein = AuftragKomplettlieferung(8701, false, false, nullptr, false);
    ASSERT_GT(lieferschein, 0);
    int gezeigt = 0;
    // Records the invoice ID passed on instead of opening the other list. It stays 0 if the action
    // never gets that far, which the ASSERT below catches before the ID goes into a query.
    VorgaengeDienste().FrameRechnungenRechnungAnzeigen = [&gezeigt](int id) { gezeigt = id; };
    TFrameLieferscheine& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(lieferschein));
    ASSERT_TRUE(f.ActionKomplettRechnung->isEnabled());
    f.ActionKomplettRechnung->trigger();
    ASSERT_GT(gezeigt, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES_POSITIONS where INVID = %1").arg(gezeigt)), 1);
    // State 2 means completely invoiced: the single position of 2 pieces has gone into the invoice
    // as a whole.
    EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = %1").arg(lieferschein)), 2);
}

} // namespace
