// The line-item editor's lifecycle and line operations: blank lines, renumbering, insert,
// delete, move, copy and paste, drops, the failure of a deactivation and the regenerated
// lines of a 1:1 invoice. The stored state is read through a second attachment.
#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/lines/tests/PositionenTestDatenbank.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/engine/uEinkaufLagerDienste.h"

#include <QAction>
#include <QScrollBar>

using namespace positionen_test;

namespace {

// Literals here carry umlauts, as in "eingefügt", so they have to be decoded as UTF-8 before they
// are compared or stored.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// A case fills the order with committed lines, opens the engine on it, activates the frame, acts
// on the lines, and then calls schliessen() before gespeichert(). That order matters:
// gespeichert() reads through another attachment, which sees nothing of the document transaction
// until it is committed. The result of schliessen() is the frame's own: the cases expect 0 for an
// untouched order and 1 for a changed one.
class PositionenZeilenTest : public PositionenTest
{
protected:
    // closes the editor and commits the document as the document editor does on saving
    unsigned char schliessen()
    {
        // The frame is deactivated first, because it still writes lines (renumbering, removal of
        // blank ones) that have to be part of the commit below.
        const unsigned char r = frame_->Deaktivieren();
        fb::Query& k = engine().IBOQueryMOV_ORDERS;
        // The fixture leaves the header in edit, so it is posted here; otherwise its pending
        // values would miss the commit.
        if (k.active() && k.state() != fb::DataSetState::Browse)
            k.post();
        engine().IB_TransactionVorgang.commit();
        return r;
    }
    // the committed lines of the order: POSID and ARTNO each
    std::vector<std::pair<int, QString>> gespeichert(int auftragID)
    {
        fb::Cursor q(leser());
        // Sorting by POSID lets the cases compare index i with POSID i + 1, which exposes gaps and
        // duplicates in the numbering.
        q.setSql(S("select POSID, ARTNO from MOV_ORDERS_POSITIONS where ORDERID = :ID order by POSID"));
        q.paramByName(S("ID")).setInteger(auftragID);
        std::vector<std::pair<int, QString>> z;
        // A NULL article number is returned as an empty string, so a line without an article
        // compares equal to QString().
        for (q.open(); !q.eof(); q.next())
            z.emplace_back(q.fields(0).asInteger(), q.fields(1).isNull() ? QString() : q.fields(1).asString());
        q.close();
        // Ends the reading transaction, so that the next call does not read in one begun before a
        // later commit.
        leser().defaultTransaction().commit();
        return z;
    }
    // Dereferences frame_, so it may be called only after aktivieren() and before frame_.reset().
    fb::Query& positionen() { return *frame_->IBOQueryMOV_ORDERS_POSITIONS_Neukern; }
};

TEST_F(PositionenZeilenTest, BlankLinesAndAnUntouchedClose)
{
    zeilenAnlegen(Auftrag, 3);
    oeffnen(vaAuftrag, Auftrag, 502);
    aktivieren();
    // three lines and AnzahlZeilen + 1 blank ones
    EXPECT_EQ(positionen().rowCount(), 24);
    // The grid has to show the same 24 rows as the query: 3 stored lines and 21 blank ones, which
    // puts AnzahlZeilen at 20 here.
    EXPECT_EQ(frame_->cxGridPositionsBearbeitungDBTableView1->viewRowCount(), 24);
    // The 21 blank lines vanish at the close without counting as a change, hence 0 and three
    // stored lines.
    EXPECT_EQ(schliessen(), 0);
    const auto z = gespeichert(Auftrag);
    ASSERT_EQ(z.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[size_t(i)].first, i + 1);
        EXPECT_EQ(z[size_t(i)].second, S("F-%1").arg(i + 1));
    }
}

TEST_F(PositionenZeilenTest, InsertBeforeTheThirdOfFive)
{
    zeilenAnlegen(Auftrag, 5);
    oeffnen(vaAuftrag, Auftrag, 502);
    aktivieren();
    gehezu(3);
    frame_->ZeileEinfuegen();
    // the new line is line 3 on screen and takes a text
    EXPECT_EQ(positionen().recNo(), 2);
    setzen("ARTDESCR", S("eingefügt"));
    EXPECT_EQ(schliessen(), 1);
    const auto z = gespeichert(Auftrag);
    ASSERT_EQ(z.size(), 6u);
    // The third entry is empty because the inserted line gets only a text and no article number;
    // F-3 to F-5 move on to POSID 4 to 6.
    const QString soll[] = { S("F-1"), S("F-2"), QString(), S("F-3"), S("F-4"), S("F-5") };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(z[size_t(i)].first, i + 1);
        EXPECT_EQ(z[size_t(i)].second, soll[i]);
    }
}

TEST_F(PositionenZeilenTest, MovesCopiesAndDrops)
{
    // A row of the table holds an operation on a fresh order of four lines, the article numbers
    // expected in POSID order, and the gross total. A line counts 11.90 gross, so four lines give
    // 47.60 and a copied fifth gives 59.50.
    const struct Fall
    {
        const char* name;
        std::function<void(TFrameVorgangsPositionenBearbeiten&, PositionenZeilenTest&)> tun;
        std::vector<QString> soll;
        double brutto; // the order's gross total afterwards
    } faelle[] = {
        { "first line up: nothing",
            [](auto& f, auto& t) {
                t.gehezu(1);
                f.ZeileNachOben();
            },
            { S("F-1"), S("F-2"), S("F-3"), S("F-4") }, 47.60 },
        { "last line down: nothing",
            [](auto& f, auto& t) {
                t.gehezu(4);
                f.ZeileNachUnten();
            },
            { S("F-1"), S("F-2"), S("F-3"), S("F-4") }, 47.60 },
        { "line 3 up",
            [](auto& f, auto& t) {
                t.gehezu(3);
                f.ZeileNachOben();
            },
            { S("F-1"), S("F-3"), S("F-2"), S("F-4") }, 47.60 },
        { "line 2 down",
            [](auto& f, auto& t) {
                t.gehezu(2);
                f.ZeileNachUnten();
            },
            { S("F-1"), S("F-3"), S("F-2"), S("F-4") }, 47.60 },
        { "line 4 dropped on line 2",
            [](auto& f, auto& t) {
                t.gehezu(4);
                f.ZeileFallenLassen(1, Auftrag * 10 + 4, false);
            },
            { S("F-1"), S("F-4"), S("F-2"), S("F-3") }, 47.60 },
        { "line 4 dropped on line 2 with Ctrl",
            [](auto& f, auto& t) {
                t.gehezu(4);
                f.ZeileFallenLassen(1, Auftrag * 10 + 4, true);
            },
            { S("F-1"), S("F-4"), S("F-2"), S("F-3"), S("F-4") }, 59.50 },
        { "copy line 1, paste before line 3",
            [](auto& f, auto& t) {
                t.gehezu(1);
                f.ZeileKopieren();
                EXPECT_TRUE(f.ActionKopierenEinfuegen->isEnabled());
                t.gehezu(3);
                f.KopieEinfuegen();
                // one paste per copy
                EXPECT_FALSE(f.ActionKopierenEinfuegen->isEnabled());
                // The second paste has to do nothing; were it to insert again, there would be six
                // lines and a total of 71.40.
                f.KopieEinfuegen();
            },
            { S("F-1"), S("F-2"), S("F-1"), S("F-3"), S("F-4") }, 59.50 },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Every round works on the same order, so the lines left by the previous round are removed
        // before four new ones are added.
        sql(S("delete from MOV_ORDERS_POSITIONS where ORDERID = %1").arg(Auftrag));
        zeilenAnlegen(Auftrag, 4);
        oeffnen(vaAuftrag, Auftrag, 502);
        TFrameVorgangsPositionenBearbeiten& f = aktivieren();
        fall.tun(f, *this);
        // The total is read before the close, which shows that the operation itself keeps the
        // header up to date. The tolerance absorbs the rounding of binary fractions.
        EXPECT_NEAR(engine().IBOQueryMOV_ORDERS.fieldByName(S("TOTALGROSS")).asDouble(), fall.brutto, 1e-9);
        schliessen();
        const auto z = gespeichert(Auftrag);
        ASSERT_EQ(z.size(), fall.soll.size());
        for (size_t i = 0; i < z.size(); ++i) {
            EXPECT_EQ(z[i].first, int(i + 1));
            EXPECT_EQ(z[i].second, fall.soll[i]);
        }
        // The frame is destroyed here so that the next round does not run on a frame activated for
        // the previous one.
        frame_.reset();
    }
}

TEST_F(PositionenZeilenTest, DeletingEveryLineLeavesOneBlankLine)
{
    zeilenAnlegen(Auftrag, 2);
    oeffnen(vaAuftrag, Auftrag, 502);
    aktivieren();
    for (int i = 0; i < 2; ++i) {
        gehezu(1);
        // The script has to exist before PositionLoeschen() is called, because the question comes
        // up, and is answered with Yes, inside that call.
        ui::test::MessageScript boxen;
        boxen.expect("wirklich gelöscht werden?", ui::Yes);
        frame_->PositionLoeschen();
    }
    EXPECT_DOUBLE_EQ(engine().IBOQueryMOV_ORDERS.fieldByName(S("TOTALGROSS")).asDouble(), 0);
    EXPECT_EQ(schliessen(), 1);
    const auto z = gespeichert(Auftrag);
    // Blank lines are otherwise dropped at the close, but an order that has lost all its lines
    // keeps a single one, numbered 1 and without an article.
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].first, 1);
    EXPECT_TRUE(z[0].second.isEmpty());
}

TEST_F(PositionenZeilenTest, DeliveredLinesCannotBeDeleted)
{
    // any delivered part keeps the line, also one that rounds to nothing
    for (double geliefert : { 0.4, 1.0 }) {
        SCOPED_TRACE(geliefert);
        sql(S("delete from MOV_ORDERS_POSITIONS where ORDERID = %1").arg(Auftrag));
        zeilenAnlegen(Auftrag, 1);
        // The delivered quantity is set before the engine opens, so the editor reads it with the
        // line.
        sql(S("update MOV_ORDERS_POSITIONS set DELAMOUNT = %1 where ORDERID = %2").arg(geliefert).arg(Auftrag));
        oeffnen(vaAuftrag, Auftrag, 502);
        aktivieren();
        gehezu(1);
        {
            ui::test::MessageScript boxen;
            boxen.expect("bereits geliefert und kann nicht mehr gelöscht werden!", ui::Ok);
            frame_->PositionLoeschen();
        }
        schliessen();
        EXPECT_EQ(gespeichert(Auftrag).size(), 1u);
        frame_.reset();
    }
}

TEST_F(PositionenZeilenTest, AFailedCloseRollsBackToTheSavepoint)
{
    zeilenAnlegen(Auftrag, 2);
    // the blank lines cannot be deleted at the close
    sql(S("create exception E_POSITIONEN_TEST 'Positionen gesperrt';"
          "set term ^ ;"
          "create trigger T_POSITIONEN_TEST for MOV_ORDERS_POSITIONS before delete as begin exception "
          "E_POSITIONEN_TEST; end^"
          "set term ; ^"));
    oeffnen(vaAuftrag, Auftrag, 502);
    aktivieren();
    gehezu(1);
    setzen("ARTDESCR", S("geändert"));
    // Posting moves the new text from the edit buffer into the document transaction. Only then
    // does its disappearance prove a rollback to the savepoint and not merely a discarded edit.
    positionen().post();
    // the change made in the editor is gone, the savepoint can be set again
    positionen_test_hilfen::schliessenVerworfen(*frame_, engine(),
        "Es ist ein Fehler bei der Bearbeitung der Positionen aufgetreten. Änderungen wurden verworfen! : ",
        S("select ARTDESCR from MOV_ORDERS_POSITIONS where ORDERID = 1101 and POSID = 1"), S("RPos"));
}

TEST_F(PositionenZeilenTest, RegeneratedInvoiceBooksStockOnce)
{
    // a 1:1 invoice over two screws, their stock issue booked once
    sql(S(
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, ARTNO, ARTDESCR, INPUTAMOUNT, AMOUNT, "
        "PRICENET, VATCODE, TOTALNET, TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, DELAMOUNT, DELINPUTAMOUNT, DELCOMPLETE) "
        "values (11031, 1103, 6103, 1, 801, 'SCH-M6', 'Sechskantschraube M6', 2, 2, 0.25, 1, 0.5, 0.5, 0.6, 0.6, 2, "
        "2, 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT, INPUTAMOUNT, "
        "INVAMOUNT, INVINPUTAMOUNT, INVCOMPLETE) values (13011, 1301, 1, 11031, 6103, 2, 2, 2, 2, 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, "
        "INPUTAMOUNT, ARTID) values (14011, 1401, 1, 11031, 6103, 13011, 7301, 2, 2, 801);"
        "insert into MOV_STOCKMOVEMENTS (ID, MOVDATE, ARTID, AMOUNT, DESCRIPTION, DELPOSID) values (15011, "
        "'2026-03-03', 801, -2, '(automatisch erfasst) LS-Nr. 7301', 13011);"
        "set generator MOV_STOCK_PRIMARYKEY to 20000;"));
    // The purchasing and stock module has to exist before its services are set up, and both before
    // the invoice is opened, since this case checks the stock bookings made at the close.
    ASSERT_EQ(DataModuleEinkaufLagerErzeugen(), 1);
    EinkaufLagerDiensteEinrichten();
    rechnungOeffnen();
    aktivieren();
    gehezu(1);
    // Raises the quantity from 2 to 5; the close then has to carry it into the order, the delivery
    // note, the invoice and the stock.
    setzen("INPUTAMOUNT", 5);
    EXPECT_EQ(schliessen(), 1);
    // The service slots are emptied before the module is released, so that no later case can reach
    // it through them.
    VorgaengeDienste().BestellVorschlagAusAuftragErzeugen = nullptr;
    VorgaengeDienste().BestellungKomplettlieferung = nullptr;
    DataModuleEinkaufLagerFreigeben();

    // One line each on the note and the invoice shows that the old lines were replaced; leftovers
    // would give 2.
    EXPECT_EQ(zahl(S("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = 1301")), 1);
    EXPECT_EQ(zahl(S("select count(*) from MOV_INVOICES_POSITIONS where INVID = 1401")), 1);
    EXPECT_EQ(zahl(S("select INPUTAMOUNT from MOV_DELIVERIES_POSITIONS where DELID = 1301")), 5);
    EXPECT_EQ(zahl(S("select INVAMOUNT from MOV_DELIVERIES_POSITIONS where DELID = 1301")), 5);
    EXPECT_EQ(zahl(S("select DELAMOUNT from MOV_ORDERS_POSITIONS where ID = 11031")), 5);
    // one set of stock movements for the note: 5 issued, not 2 + 5
    EXPECT_EQ(zahl(S("select count(*) from MOV_STOCKMOVEMENTS where ARTID = 801")), 1);
    // Had the first issue of -2 been kept beside the new one, the sum would be -7.
    EXPECT_EQ(zahl(S("select sum(AMOUNT) from MOV_STOCKMOVEMENTS where ARTID = 801")), -5);
}

TEST_F(PositionenZeilenTest, ScrollingToTheEndAddsABlankLine)
{
    zeilenAnlegen(Auftrag, 3);
    oeffnen(vaAuftrag, Auftrag, 502);
    TFrameVorgangsPositionenBearbeiten& f = aktivieren();
    f.resize(900, 260); // fewer rows than lines fit
    f.show();
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    // A precondition of the case: with a maximum of 0 the scroll bar could not move, and the step
    // to the end would test nothing.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    const int vorher = positionen().rowCount();
    // the top of the list: nothing new
    view->verticalScrollBar()->setValue(0);
    EXPECT_EQ(positionen().rowCount(), vorher);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // Reaching the end appends exactly one line, so 24 rows become 25.
    EXPECT_EQ(positionen().rowCount(), vorher + 1);
    EXPECT_EQ(schliessen(), 0); // blank lines are no change
    EXPECT_EQ(gespeichert(Auftrag).size(), 3u);
}
