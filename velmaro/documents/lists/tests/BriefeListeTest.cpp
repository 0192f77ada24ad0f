// The letter list on a copy of the client database, offscreen with a stand-in main window:
// the periods of the letters' dates and the delete with its in-use probe.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridSnapshot.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/lists/tests/ListenFrameTest.h"
#include "velmaro/documents/lists/uFrameBriefe.h"

#include <QWidget>

namespace {

// Checks the letter list on four letters dated relative to today: grouping by period, deletion
// while another connection holds the row, and creation inside a customer's tab. The first two
// tests use the shared frame from aktivieren(). The last one builds its own embedded frame and has
// to free it itself. Because the dates move with the calendar, expected group texts are computed
// with the program's own function and not written out.
class BriefeListeTest : public vorgang_test::ListenFrameTest<vorgang_test::KopfTest, TFrameBriefe>
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QDate heute = QDate::currentDate();
        // inserted oldest first, so that the list's order is not what makes the groups' order
        const std::pair<int, QDate> briefe[]
            = { { 604, heute.addYears(-1) }, { 603, heute.addDays(-1) }, { 602, heute }, { 601, heute.addDays(1) } };
        // The first arg() fills every %1, the second the date in %2. Letter 604 thus becomes
        // 'Kunde 604' with 'Betreff 604'. CUSTID 0 keeps the seeded letters out of any customer's
        // tab.
        for (const auto& [id, datum] : briefe)
            sql(QStringLiteral("insert into MOV_LETTERS (ID, LETTERDATE, NAME1, TEXT1, CUSTID) values (%1, '%2', "
                               "'Kunde %1', 'Betreff %1', 0);")
                    .arg(id)
                    .arg(datum.toString(Qt::ISODate)));
        hostAnlegen(900, 420);
    }
    // Resets the editor callback here so that it is also cleared when an ASSERT leaves a test
    // early.
    void aufraeumen() override { VorgaengeDienste().BriefZeigen = nullptr; }
};

TEST_F(BriefeListeTest, LettersGroupByPeriodWithTheLaterDatesFirst)
{
    TFrameBriefe& f = aktivieren();
    EXPECT_EQ(host_->title(), QStringLiteral("Briefe (4 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("MOV_LETTERS")));
    const ui::GridSnapshot bild = ui::snapshot(*f.HauptView);
    QStringList gruppen;
    // The snapshot mixes group headers and data rows. Only the headers are collected, in display
    // order.
    for (const ui::GridSnapshot::Row& r : bild.rows)
        if (r.kind == ui::GridSnapshot::Row::Group)
            gruppen << r.groupText;
    const QDate heute = QDate::currentDate();
    const QDate daten[] = { heute.addDays(1), heute, heute.addDays(-1), heute.addYears(-1) };
    // Must be an ASSERT, since the loop below indexes four entries. On failure the message shows
    // the groups that were found.
    ASSERT_EQ(gruppen.size(), 4) << gruppen.join(u'|').toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(gruppen[i].contains(HoleDatumsGruppierungsDisplayText(daten[i].startOfDay())))
            << gruppen[i].toStdString();
    // the search offers the client view's columns, the date among them
    EXPECT_GE(f.RzComboBoxSuchfeld->findText(QStringLiteral("Datum")), 0);
    host_->mainPanel()->show();
    EXPECT_TRUE(host_->mainPanel()->grab().save(
        QString::fromStdString(testing_support::TestOutputFile("documents/more-lists", "frame-briefe.png"))));
}

TEST_F(BriefeListeTest, ALetterOpenOnAnotherWorkstationIsNotDeleted)
{
    TFrameBriefe& f = aktivieren();
    ASSERT_TRUE(f.HauptView->focusKey(602));
    auto verbindungB = zweiteVerbindung();
    fb::Transaction b(*verbindungB);
    b.start();
    fb::Statement halten(*verbindungB, &b);
    // Setting ID to itself changes no data, but the uncommitted update keeps the row locked for
    // other transactions, just as an open editor would.
    halten.setSql(QStringLiteral("update MOV_LETTERS set ID = ID where ID = 602"));
    halten.execute();
    {
        ui::test::MessageScript m;
        // This is the only box expected, so the in-use probe runs before the confirmation question
        // is asked.
        m.expect(QStringLiteral("von einem anderen Benutzer bearbeitet"), ui::Ok);
        f.ActionLoeschen->trigger();
    }
    // Releases the row. Without it the second delete below would meet the same lock.
    b.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_LETTERS where ID = 602")), 1);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_LETTERS where ID = 602")), 0);
    EXPECT_EQ(host_->title(), QStringLiteral("Briefe (3 Einträge)"));
    // After the delete the focus has to land on one of the remaining letters.
    EXPECT_GT(f.AktuelleID(), 0);
}

TEST_F(BriefeListeTest, ANewLetterInTheCustomersTabIsForThatCustomer)
{
    VorgaengeDienste().BriefZeigen = [] { return 1; };
    auto* seite = new QWidget(host_->mainPanel());
    // Made directly and not through TListe, so the shared TearDown does not free it. The test
    // therefore leaves client mode and deletes the page while the host still exists.
    auto* f = new TFrameBriefe(host_.get(), seite);
    f->setEmbedded(true);
    f->createOnce(seite);
    // The customer is set before activation, which loads the rows for that ID.
    f->SetCustID(501);
    f->ClientActivate();
    EXPECT_EQ(f->ClientView->viewRowCount(), 0);
    f->ActionNeu->trigger();
    const int neu = zahl(QStringLiteral("select max(ID) from MOV_LETTERS where ID not in (601, 602, 603, 604)"));
    ASSERT_GT(neu, 0);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTID from MOV_LETTERS where ID = %1").arg(neu)), 501);
    EXPECT_EQ(f->ClientView->viewRowCount(), 1);
    EXPECT_EQ(f->AktuelleID(), neu);
    f->ClientDeactivate();
    delete seite;
}

} // namespace
