// The line editor of purchase orders on the engine's document transaction: price arithmetic,
// article take-over with supplier prices, quantity rules, the order unit, line operations
// and the savepoint of the editor.
#include "platform/fb/Statement.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/lines/uPositionsFarben.h"
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>

#include <memory>

namespace bestellung_test {
namespace {

// Holds the line editor under test. A test prepares rows, calls oeffnen() and then aktivieren();
// q(), setzen(), wert(), text() and gehezu() all reach through frame_, so they may be used only
// after aktivieren().
class BestellPositionenTest : public BestellungTest
{
protected:
    void TearDown() override
    {
        // The frame goes first, so that it and its query are destroyed while everything the base
        // fixture set up still exists.
        frame_.reset();
        BestellungTest::TearDown();
    }
    TFrameBestellungPositionenBearbeiten& aktivieren()
    {
        // The assignment builds the new frame before it destroys an earlier one, so a test that
        // opens the editor twice resets frame_ itself in between.
        frame_ = std::make_unique<TFrameBestellungPositionenBearbeiten>();
        frame_->resize(1100, 520);
        frame_->Aktivieren();
        return *frame_;
    }
    fb::Query& q() { return *frame_->IBOQueryMOV_PURCHASE_POSITIONS; }
    void setzen(const char* feld, const QVariant& wert)
    {
        // Only a record in browse state has to be switched to editing. Further calls then add to
        // the same unsaved record until post(), which lets a test look at the calculated fields
        // before anything is stored.
        if (q().state() == fb::DataSetState::Browse)
            q().edit();
        q().fieldByName(S(feld)).setValue(wert);
    }
    double wert(const char* feld) { return q().fieldByName(S(feld)).asDouble(); }
    QString text(const char* feld) { return q().fieldByName(S(feld)).asString(); }
    void gehezu(int posid)
    {
        // A line still being edited is stored before the cursor leaves it. POSID is the current
        // line number, so the same number can mean another line after an insert, a move or a
        // deletion.
        if (q().state() != fb::DataSetState::Browse)
            q().post();
        // A failed assertion leaves only this helper; the calling test goes on with the cursor
        // wherever it is.
        ASSERT_TRUE(q().locate(S("POSID"), posid));
    }
    // the positions and article numbers of the order's committed-looking lines
    std::vector<std::pair<int, QString>> nummern()
    {
        // Pairs of number and article let a test compare the whole order of the lines with one
        // expected list.
        std::vector<std::pair<int, QString>> z;
        for (const QVariantList& r : zeilen({ S("POSID"), S("ARTNO") }))
            z.emplace_back(r[0].toInt(), r[1].toString());
        return z;
    }
    std::unique_ptr<TFrameBestellungPositionenBearbeiten> frame_;
};

} // namespace

TEST(BestellPreise, DiscountArithmeticAgainstDecimalValues)
{
    // expected values computed with Python's decimal module, ROUND_HALF_UP to cents
    struct Fall
    {
        // Unit price, quantity and discount in percent go in. The unit discount and the discounted
        // unit price come out unrounded, and only the two totals are rounded to cents: 19.99 at
        // 12.5 % gives 17.49125, times 7 is 122.43875, so 122.44.
        double p, q, d;
        double rabatt, preisAd, gesamt, gesamtAd;
    } faelle[] = {
        { 10.00, 3, 10, 1.00, 9.00, 30.00, 27.00 },
        { 10.00, 3, 0, 0.00, 10.00, 30.00, 30.00 },
        { 10.00, 3, 100, 10.00, 0.00, 30.00, 0.00 },
        { 0.335, 3, 0, 0.00, 0.335, 1.01, 1.01 }, // 1.005 rounds away from zero
        { 19.99, 7, 12.5, 2.49875, 17.49125, 139.93, 122.44 },
        { 10.00, -2, 10, 1.00, 9.00, -20.00, -18.00 },
        // 60,9 x 3,077422 = 187,4149998: in binary doubles the product lies just above the half
        { 3.1726, 60.9, 3, 0.095178, 3.077422, 193.21, 187.41 },
        { 7.6047, 93.81, 3, 0.228141, 7.376559, 713.40, 691.99 },
    };
    // The last row shows why the rounding is delicate: 93.81 x 7.376559 = 691.99499979 has to
    // become 691.99, although it lies a hair below the half cent. With the negative quantity only
    // the totals change their sign, not the unit values.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.p << " x " << f.q << " - " << f.d << "%");
        const TBestellpositionsBetraege r = BestellpositionsBetraegeErrechnen(f.p, f.q, f.d);
        // The unit values carry more than two decimals and are compared with a tolerance.
        EXPECT_NEAR(r.DISCOUNT, f.rabatt, 1e-9);
        EXPECT_NEAR(r.PRICE_AD, f.preisAd, 1e-9);
        // The totals are compared almost bit for bit, so a total left unrounded, such as 1.005 in
        // place of 1.01, fails here.
        EXPECT_DOUBLE_EQ(r.TOTAL, f.gesamt);
        EXPECT_DOUBLE_EQ(r.TOTAL_AD, f.gesamtAd);
    }
}

TEST(BestellPreise, ALineIsCompleteOnceDeliveredInFull)
{
    using uFrameBestellungPositionenBearbeiten::LieferungKomplett;
    EXPECT_EQ(LieferungKomplett(5, 0), 0);
    EXPECT_EQ(LieferungKomplett(5, 3), 0);
    EXPECT_EQ(LieferungKomplett(5, 5), 1);
    EXPECT_EQ(LieferungKomplett(5, 6), 1); // over-delivered stays complete
    // Nothing ordered and nothing delivered is not a complete line, so comparing the delivered
    // with the ordered quantity is not enough by itself.
    EXPECT_EQ(LieferungKomplett(0, 0), 0);
}

TEST_F(BestellPositionenTest, ArticleTakeOverUsesTheSuppliersNumberTextAndScale)
{
    oeffnen();
    aktivieren();
    // the first blank line, focused at activation, got its defaults: supplier discount, header date, default VAT rate
    EXPECT_DOUBLE_EQ(wert("AMOUNT"), 1);
    // The supplier's 4 % come into the line before any article is chosen; the prices after
    // discount further down build on them.
    EXPECT_DOUBLE_EQ(wert("DISCPERC"), 4);
    EXPECT_EQ(q().fieldByName(S("DELDATE_PLANNED")).asDateTime().date(), QDate(2026, 3, 20));
    EXPECT_EQ(q().fieldByName(S("VATCODE")).asInteger(), 1);

    // Setting the number is enough to fetch the rest: the supplier's own number and text take
    // precedence over those of the article.
    setzen("ARTNO", S("EK-SCH"));
    EXPECT_EQ(text("SUPARTNO"), S("L-811"));
    EXPECT_EQ(text("ARTDESCR"), S("Lieferantenschraube"));
    EXPECT_DOUBLE_EQ(wert("PRICE"), 10);
    // Each change of quantity looks the price up in the scale again. It falls from 10 to 9 for 12
    // pieces and returns to 10 for 5, so the cheaper price must not stick to the line.
    setzen("AMOUNT", 12);
    EXPECT_DOUBLE_EQ(wert("PRICE"), 9);
    EXPECT_DOUBLE_EQ(wert("TOTAL"), 108);
    EXPECT_NEAR(wert("TOTAL_AD"), 103.68, 1e-9); // 4 % off 9.00 = 8.64
    setzen("AMOUNT", 5);
    EXPECT_DOUBLE_EQ(wert("PRICE"), 10);
    // The quantity still to be delivered follows the ordered one: 5 ordered less 0 delivered.
    EXPECT_DOUBLE_EQ(wert("DELAMOUNTDIFF"), 5);
    q().post();

    // no scale and a purchase price of 0: the sales price for customer 0; the own number
    gehezu(2);
    setzen("ARTNO", S("EK-VK"));
    EXPECT_EQ(text("SUPARTNO"), S("EK-VK"));
    EXPECT_EQ(text("ARTDESCR"), S("Nur Verkaufspreis"));
    EXPECT_DOUBLE_EQ(wert("PRICE"), 12.5);
    EXPECT_EQ(q().fieldByName(S("VATCODE")).asInteger(), 2);
    q().post();

    // a number of no article keeps the number and clears text and price
    gehezu(3);
    setzen("ARTNO", S("GIBTSNICHT"));
    EXPECT_EQ(text("ARTNO"), S("GIBTSNICHT"));
    EXPECT_TRUE(q().fieldByName(S("ARTDESCR")).isNull());
    EXPECT_TRUE(q().fieldByName(S("PRICE")).isNull());
    q().post();

    // totals in the header: 5 x 9.60 at 19 % and 12.00 (4 % off 12.50) at 7 %
    fb::Query& k = engine().IBOQueryMOV_PURCHASE;
    // 48.00 + 12.00 = 60.00 net; 48.00 x 0.19 = 9.12 and 12.00 x 0.07 = 0.84, together 69.96
    // gross. The line whose price is null adds nothing.
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALNET")).asDouble(), 60.00);
    EXPECT_DOUBLE_EQ(k.fieldByName(S("VAT1")).asDouble(), 9.12);
    EXPECT_DOUBLE_EQ(k.fieldByName(S("VAT2")).asDouble(), 0.84);
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALGROSS")).asDouble(), 69.96);
    ablegen(*frame_, "positionen.png");
    // The result 1 reports changed lines to the caller; closing an untouched editor gives 0.
    EXPECT_EQ(frame_->Deaktivieren(), 1);
}

// A supplier without discount: the quantity typed after the article still multiplies the
// price into the line and the order's totals (500 x 0,25 was stored as 0,25).
TEST_F(BestellPositionenTest, AQuantityTypedAfterTheArticleCountsInTheTotals)
{
    sql(S("update BAS_SUPPLIER set DISCOUNT = 0 where ID = 701;"
          "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, STOCKKIND) values (815, 'SCH-M6', "
          "'Sechskantschraube M6', 1, 0.25, 2);"));
    oeffnen();
    aktivieren();
    setzen("ARTNO", S("SCH-M6"));
    EXPECT_DOUBLE_EQ(wert("PRICE"), 0.25);
    // The quantity is still the default 1 at this point, so the total equals the price. The next
    // step has to replace this value, not keep it.
    EXPECT_DOUBLE_EQ(wert("TOTAL"), 0.25);
    setzen("AMOUNT", 500);
    EXPECT_DOUBLE_EQ(wert("TOTAL"), 125);
    EXPECT_DOUBLE_EQ(wert("TOTAL_AD"), 125);
    q().post();
    fb::Query& k = engine().IBOQueryMOV_PURCHASE;
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALNET")).asDouble(), 125);
    // 125.00 plus 19 % is 148.75, so the header was added up from the new line total.
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALGROSS")).asDouble(), 148.75);
    // the stored line and header
    const auto z = zeilen({ S("AMOUNT"), S("TOTAL"), S("TOTAL_AD") });
    // The check for an empty result comes before z[0] is read, because a plain expectation would
    // carry on into an invalid access.
    ASSERT_FALSE(z.empty());
    EXPECT_DOUBLE_EQ(z[0][0].toDouble(), 500);
    EXPECT_DOUBLE_EQ(z[0][1].toDouble(), 125);
    EXPECT_DOUBLE_EQ(z[0][2].toDouble(), 125);
    EXPECT_EQ(frame_->Deaktivieren(), 1);
    // and the purchase order's print record carries them
    ASSERT_EQ(engine().Report_DatenFuellen(), 1);
    // The print table has one record with the line's values under P_ and the header's under M_.
    // Its cursor is put on the first record explicitly before values are read.
    memtable::Table& r = engine().dxMemDataReport;
    r.first();
    ASSERT_FALSE(r.eof());
    EXPECT_DOUBLE_EQ(r.value(S("P_AMOUNT")).toDouble(), 500);
    EXPECT_DOUBLE_EQ(r.value(S("P_TOTAL")).toDouble(), 125);
    EXPECT_DOUBLE_EQ(r.value(S("M_TOTALNET")).toDouble(), 125);
    engine().Report_DatenSchliessen();
}

TEST_F(BestellPositionenTest, AVatFreeSupplierPaysNoVat)
{
    // The supplier has to be changed before the order is opened, as the blank lines take their
    // defaults from it at activation.
    sql(S("update MOV_PURCHASE set SUPPLIERID = 702 where ID = 1501"));
    oeffnen();
    aktivieren();
    // A line without an article number is allowed; its price is then typed by hand and still gets
    // the supplier's discount, 3 x 9.00 = 27.00.
    setzen("ARTDESCR", S("Freitext"));
    setzen("PRICE", 10.0);
    setzen("AMOUNT", 3);
    q().post();
    fb::Query& k = engine().IBOQueryMOV_PURCHASE;
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALNET")).asDouble(), 27.00); // the supplier's 10 %
    EXPECT_DOUBLE_EQ(k.fieldByName(S("VAT1")).asDouble(), 0);
    EXPECT_DOUBLE_EQ(k.fieldByName(S("VAT2")).asDouble(), 0);
    EXPECT_DOUBLE_EQ(k.fieldByName(S("TOTALGROSS")).asDouble(), 27.00);
    frame_->Deaktivieren();
}

TEST_F(BestellPositionenTest, TheOrderUnitQuestionRoundsOnlyWhenAnsweredYes)
{
    // The article comes in lots of 25. Yes raises 30 to the next full lot, 50, and No keeps the 30
    // as typed.
    for (const auto& [antwort, soll] : { std::pair { ui::Yes, 50.0 }, std::pair { ui::No, 30.0 } }) {
        SCOPED_TRACE(soll);
        oeffnen();
        aktivieren();
        {
            // quantity 1 is asked for at the take-over already
            ui::test::MessageScript boxen;
            // The quantity 1 is no full lot either, so the take-over asks as well. The script
            // covers just this block, which keeps the two questions apart.
            boxen.expect(S("in einer bestimmten Losgröße"), ui::No);
            setzen("ARTNO", S("EK-LOS"));
            q().post();
        }
        EXPECT_DOUBLE_EQ(wert("AMOUNT"), 1);
        gehezu(1);
        {
            ui::test::MessageScript boxen;
            boxen.expect(S("Soll die Anzahl an die Losgröße angepasst werden?"), antwort);
            setzen("AMOUNT", 30);
        }
        EXPECT_DOUBLE_EQ(wert("AMOUNT"), soll);
        frame_->Deaktivieren();
        frame_.reset();
        // Both passes need the same untouched order, so the editor is closed and destroyed first
        // and the document transaction is then taken back.
        engine().IB_TransactionVorgang.rollback();
    }
}

TEST_F(BestellPositionenTest, OpenAndCloseUntouchedLeavesTheLines)
{
    zeilenAnlegen(3);
    // The numbers become 10, 20 and 30. Closing numbers the lines from 1 again, and this alone
    // does not count as a change, hence the result 0 below.
    sql(S("update MOV_PURCHASE_POSITIONS set POSID = POSID * 10 where PURCHASEID = 1501"));
    oeffnen();
    aktivieren();
    // Activation appends 16 blank lines for typing. They are real rows of the query until closing
    // removes them.
    EXPECT_EQ(q().rowCount(), 3 + 16);
    EXPECT_EQ(frame_->Deaktivieren(), 0);
    const std::vector<std::pair<int, QString>> soll { { 1, S("F-1") }, { 2, S("F-2") }, { 3, S("F-3") } };
    EXPECT_EQ(nummern(), soll);
}

TEST_F(BestellPositionenTest, DeletingEveryLineLeavesOneBlankLine)
{
    zeilenAnlegen(2);
    oeffnen();
    aktivieren();
    for (int i = 0; i < 2; ++i) {
        gehezu(1);
        ui::test::MessageScript boxen;
        boxen.expect(S("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
        frame_->PositionLoeschen();
    }
    // Closing normally removes blank lines, but one stays behind with number 1 when no filled line
    // is left, so the order does not end up without any line.
    EXPECT_EQ(frame_->Deaktivieren(), 1);
    const auto z = nummern();
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].first, 1);
    EXPECT_TRUE(z[0].second.isEmpty());
}

TEST_F(BestellPositionenTest, DeliveredLinesKeepTheirLineAndQuantity)
{
    // One line with quantity 2 of which 2 are delivered, the case in which both deleting and
    // reducing are refused.
    zeilenAnlegen(1, 2);
    oeffnen();
    aktivieren();
    gehezu(1);
    {
        ui::test::MessageScript boxen;
        boxen.expect(S("Diese Position wurde bereits geliefert und kann nicht mehr gelöscht werden!"), ui::Ok);
        frame_->PositionLoeschen();
    }
    {
        ui::test::MessageScript boxen;
        boxen.expect(
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"), ui::Ok);
        // 1 is below the delivered 2. After the message the field is back at 2, so the refused
        // value cannot be posted by the next step.
        setzen("AMOUNT", 1);
    }
    EXPECT_DOUBLE_EQ(wert("AMOUNT"), 2);
    // saved again, the line delivered in full stays complete
    setzen("KOMMISSIONNO", S("K-neu"));
    q().post();
    EXPECT_EQ(q().fieldByName(S("DELCOMPLETE")).asInteger(), 1);
    // The article of a delivered line may not be exchanged, so its cell is locked while that line
    // is the current one.
    EXPECT_TRUE(frame_->cxGridPositionsBearbeitungDBTableView1->column(S("ARTNO"))->readOnly);
    frame_->Deaktivieren();
    ASSERT_EQ(nummern().size(), 1u);
}

// each line shows its delivery state in its cells, the position column and the current row
// excepted
TEST_F(BestellPositionenTest, LinesAreColouredByTheirDeliveryState)
{
    zeilenAnlegen(3, 1);
    // Every line has quantity 2 and starts with 1 delivered. Setting the first to 0 and the third
    // to 2 gives the three states undelivered, partly and completely delivered in row order.
    sql(S("update MOV_PURCHASE_POSITIONS set DELAMOUNT = 0 where ID = 15011;"
          "update MOV_PURCHASE_POSITIONS set DELAMOUNT = 2 where ID = 15013;"));
    oeffnen();
    aktivieren();
    ui::GridView* view = frame_->cxGridPositionsBearbeitungDBTableView1;
    frame_->show();
    // The current row is painted in the selection colour, which would hide a delivery state. It is
    // therefore moved to row 5, one of the blank lines below the three.
    view->setCurrentIndex(view->viewIndex(5, view->columnIndex(S("ARTDESCR"))));
    // Layout and painting happen in the event loop, so it has to run before the picture is taken.
    ui::test::processEvents();
    ablegen(*frame_, "order-lines-coloured.png");
    const QImage bild = frame_->grab().toImage();
    // Reads one pixel of a cell, two pixels inside its right edge at half height. The cell's
    // rectangle is given in viewport coordinates and has to be mapped to the frame, because the
    // picture shows the whole frame.
    auto farbe = [&](int zeile, const char* feld) {
        const QRect r = view->visualRect(view->viewIndex(zeile, view->columnIndex(S(feld))));
        return bild.pixelColor(view->viewport()->mapTo(frame_.get(), QPoint(r.right() - 2, r.center().y())));
    };
    using positionsfarben::LieferZustand;
    const struct
    {
        int zeile;
        LieferZustand zustand;
    } faelle[] = {
        { 0, LieferZustand::NichtGeliefert },
        { 1, LieferZustand::TeilGeliefert },
        { 2, LieferZustand::KomplettGeliefert },
    };
    for (const auto& f : faelle) {
        const auto erwartet = positionsfarben::PositionHintergrund(f.zustand);
        // The colour is optional; the test stops here before an empty one is dereferenced.
        ASSERT_TRUE(erwartet);
        EXPECT_EQ(farbe(f.zeile, "ARTDESCR"), *erwartet) << f.zeile;
        EXPECT_NE(farbe(f.zeile, "POSID"), *erwartet) << f.zeile;
    }
    // Rows 3 and 5 are both blank, so only the selection can make them differ.
    EXPECT_NE(farbe(5, "ARTDESCR"), farbe(3, "ARTDESCR")) << "the current row keeps the selection colour";
}

TEST_F(BestellPositionenTest, CtrlDropCopiesAPlainDropMoves)
{
    zeilenAnlegen(3);
    const int quelle = 15011; // line 1, partly delivered
    // One piece of two is delivered and one is open. These values set the line apart, so the copy
    // can be recognised by its delivery columns.
    sql(S("update MOV_PURCHASE_POSITIONS set DELAMOUNT = 1, DELAMOUNTDIFF = 1 where ID = 15011"));
    oeffnen();
    aktivieren();
    // No question is expected in the whole test: dropping a line acts at once, even for a partly
    // delivered one.
    ui::test::MessageScript keineBoxen;
    // dropped with Ctrl on line 3: a copy before it, delivery columns included
    frame_->ZeileFallenLassen(2, quelle, true);
    auto z = zeilen({ S("POSID"), S("ARTNO"), S("DELAMOUNT"), S("KOMMISSIONNO") });
    ASSERT_GE(z.size(), 4u);
    EXPECT_EQ(z[2][1].toString(), S("F-1"));
    EXPECT_DOUBLE_EQ(z[2][2].toDouble(), 1);
    EXPECT_EQ(z[2][3].toString(), S("K-1"));
    EXPECT_EQ(z[3][1].toString(), S("F-3"));
    // without Ctrl on line 3 (now the copy): moved
    frame_->ZeileFallenLassen(2, 15013, false);
    frame_->Deaktivieren();
    // F-3 was placed before the copy and no second F-3 exists, so this drop moved the row instead
    // of duplicating it.
    const std::vector<std::pair<int, QString>> soll { { 1, S("F-1") }, { 2, S("F-2") }, { 3, S("F-3") },
        { 4, S("F-1") } };
    EXPECT_EQ(nummern(), soll);
}

// inserting, copying and pasting are the sales editor's; a purchase line is inserted with the
// order's number and typed from its quantity, and a copy dropped on its own line is refused
TEST_F(BestellPositionenTest, InsertCopyAndPasteOnPurchaseLines)
{
    zeilenAnlegen(3);
    oeffnen();
    TFrameBestellungPositionenBearbeiten& f = aktivieren();
    f.show();
    ui::test::MessageScript keineBoxen;
    gehezu(2);
    f.ZeileEinfuegen();
    // The new line takes the number of the current one and pushes F-2 down to 3.
    EXPECT_EQ(q().fieldByName(S("POSID")).asInteger(), 2);
    EXPECT_TRUE(text("ARTNO").isEmpty());
    EXPECT_DOUBLE_EQ(wert("AMOUNT"), 1);
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    EXPECT_EQ(view->currentIndex().column(), view->columnIndex(S("AMOUNT")));
    // The inserted line is already stored before anything is typed. Its open quantity equals the
    // default quantity 1, and it is marked as not complete.
    auto z = zeilen({ S("POSID"), S("ARTNO"), S("PURCHASENO"), S("DELAMOUNTDIFF"), S("DELCOMPLETE") });
    ASSERT_GE(z.size(), 4u);
    EXPECT_EQ(z[1][0].toInt(), 2);
    EXPECT_TRUE(z[1][1].toString().isEmpty());
    EXPECT_EQ(z[1][2].toInt(), BestellNr);
    EXPECT_DOUBLE_EQ(z[1][3].toDouble(), 1);
    EXPECT_EQ(z[1][4].toInt(), 0);
    EXPECT_EQ(z[2][1].toString(), S("F-2"));

    // F-3, now line 4, copied before line 1; one paste per copy
    gehezu(4);
    // Copying only remembers the line and enables the paste action. Pasting uses the memory up,
    // and so the action is disabled again afterwards.
    f.ZeileKopieren();
    EXPECT_TRUE(f.ActionKopierenEinfuegen->isEnabled());
    gehezu(1);
    f.KopieEinfuegen();
    EXPECT_FALSE(f.ActionKopierenEinfuegen->isEnabled());
    // the original F-3 is line 5 now: a copy dropped on it stays out
    f.ZeileFallenLassen(4, 15013, true);
    // Before closing the order was F-3, F-1, the blank line, F-2, F-3. Closing drops the blank one
    // even from the middle and closes the gap in the numbers.
    EXPECT_EQ(f.Deaktivieren(), 1);
    const std::vector<std::pair<int, QString>> soll { { 1, S("F-3") }, { 2, S("F-1") }, { 3, S("F-2") },
        { 4, S("F-3") } };
    EXPECT_EQ(nummern(), soll);
}

TEST_F(BestellPositionenTest, MovingUpAndDownKeepsTheEnds)
{
    zeilenAnlegen(3);
    oeffnen();
    aktivieren();
    gehezu(1);
    frame_->ZeileNachOben(); // the first line stays
    gehezu(3);
    frame_->ZeileNachOben();
    gehezu(1);
    frame_->ZeileNachUnten();
    frame_->Deaktivieren();
    const std::vector<std::pair<int, QString>> soll { { 1, S("F-3") }, { 2, S("F-1") }, { 3, S("F-2") } };
    EXPECT_EQ(nummern(), soll);
}

TEST_F(BestellPositionenTest, StackFetchFillsTheLinesAfterTheLastFilledOne)
{
    zeilenAnlegen(5);
    oeffnen();
    aktivieren();
    // The picker is modal and blocks the caller, so what happens in it has to be registered before
    // it is opened.
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormArtikelAuswahlFuerVorgaenge"), [](QDialog& d) {
        auto& form = static_cast<TFormArtikelAuswahlFuerVorgaenge&>(d);
        for (const char* n : { "EK-SCH", "EK-VK", "EK-LOS" }) {
            ASSERT_TRUE(form.Artikel.locate(S("ARTNO"), S(n))) << n;
            // Space marks the row under the cursor, which is why each article is located first.
            // Several rows stay marked until they are taken over together.
            ui::test::pressKey(form.cxGridArtikelDBTableView1, Qt::Key_Space);
        }
        ui::test::trigger(d, S("ActionUebernehmen"));
    });
    {
        // the order unit of EK-LOS is asked for its quantity 1
        ui::test::MessageScript boxen;
        boxen.expect(S("in einer bestimmten Losgröße"), ui::No);
        frame_->StapelHolen();
    }
    frame_->Deaktivieren();
    const auto z = zeilen({ S("POSID"), S("ARTNO"), S("AMOUNT") });
    // Five old lines and three fetched ones; the blank lines are gone, and the new lines follow
    // the last filled one without a gap.
    ASSERT_EQ(z.size(), 8u);
    // The lines arrive sorted by article number, not in the order in which they were marked.
    const char* soll[] = { "EK-LOS", "EK-SCH", "EK-VK" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[size_t(5 + i)][0].toInt(), 6 + i);
        EXPECT_EQ(z[size_t(5 + i)][1].toString(), S(soll[i]));
        EXPECT_DOUBLE_EQ(z[size_t(5 + i)][2].toDouble(), 1);
    }
}

TEST_F(BestellPositionenTest, AFailedCloseRollsBackToTheSavepoint)
{
    zeilenAnlegen(2);
    // Closing deletes the blank lines, so a trigger that refuses each deletion makes the close
    // fail in the database. The terminator is switched because the trigger body contains
    // semicolons itself.
    sql(S("create exception E_BPOS_TEST 'Positionen gesperrt';"
          "set term ^ ;"
          "create trigger T_BPOS_TEST for MOV_PURCHASE_POSITIONS before delete as begin exception E_BPOS_TEST; end^"
          "set term ; ^"));
    oeffnen();
    aktivieren();
    gehezu(1);
    setzen("ARTDESCR", S("geändert"));
    // The new text is posted before the close, so cancelling an open edit would not be enough;
    // only going back to the savepoint restores the old text.
    q().post();
    positionen_test_hilfen::schliessenVerworfen(*frame_, engine(),
        "Es ist ein Fehler bei der Bearbeitung der Positionen aufgetreten. Änderungen wurden verworfen!",
        S("select ARTDESCR from MOV_PURCHASE_POSITIONS where PURCHASEID = 1501 and POSID = 1"), S("BPos"));
}

TEST_F(BestellPositionenTest, TheCategoryFilterTakesALabelWithAnApostrophe)
{
    oeffnen();
    TFrameBestellungPositionenBearbeiten& f = aktivieren();
    const int index = f.ComboBoxArtikelKategorien->findText(S("O'Brien Teile"));
    // Entry 0 switches the filter off and -1 means not found, so a usable category has an index
    // above 0.
    ASSERT_GT(index, 0);
    f.ComboBoxArtikelKategorien->setCurrentIndex(index);
    fb::Query& a = *f.IBOQueryArtikelliste;
    // An apostrophe passed unescaped into a quoted SQL literal would end it early; the filter has
    // to return exactly the one article of this category.
    ASSERT_EQ(a.rowCount(), 1);
    a.first();
    EXPECT_EQ(a.fieldByName(S("ARTNO")).asString(), S("EK-VK"));
    // bill-of-materials explosion articles are never purchased
    f.ComboBoxArtikelKategorien->setCurrentIndex(0);
    // This is checked with the filter off, so the article is missing by its kind and not by its
    // category.
    EXPECT_FALSE(a.locate(S("ARTNO"), S("EK-STL")));
    f.Deaktivieren();
}

TEST_F(BestellPositionenTest, TheLineDialogReportsChangedLines)
{
    zeilenAnlegen(1);
    oeffnen();
    // The dialog brings its own editor frame, so this test does not call aktivieren() and must not
    // use the helpers that read frame_.
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellPositionenBearbeiten"), [this](QDialog& d) {
        auto& form = static_cast<TFormBestellPositionenBearbeiten&>(d);
        fb::Query& p = *form.FrameBestellungPositionenBearbeiten1->IBOQueryMOV_PURCHASE_POSITIONS;
        ASSERT_TRUE(p.locate(S("POSID"), 2));
        p.edit();
        p.fieldByName(S("ARTNO")).setString(S("EK-SCH"));
        p.post();
        form.FrameBestellungPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1->setCurrentIndex(
            form.FrameBestellungPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1->viewIndex(1, 2));
        ablegen(d, "positionen-dialog.png");
        ui::test::trigger(d, S("ActionSchliessen"));
    });
    EXPECT_EQ(BestellPositionenBearbeiten(), 1);
    const auto z = nummern();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[1].second, S("EK-SCH"));
}

TEST_F(BestellPositionenTest, TheArticleCellCompletesAndWalksTheList)
{
    oeffnen();
    TFrameBestellungPositionenBearbeiten& f = aktivieren();
    f.show();
    ui::GridView* view = f.cxGridPositionsBearbeitungDBTableView1;
    auto* edit = positionen_test_hilfen::artikelzelleOeffnen(*view);
    EXPECT_FALSE(f.PanelArtikelliste->isHidden());
    ASSERT_TRUE(edit);
    ui::test::MessageScript keineBoxen;
    ui::test::typeInto(edit, S("ek-s"));
    // The typed characters keep their case and only the missing rest is appended from EK-SCH,
    // which gives the mixed spelling.
    EXPECT_EQ(edit->text(), S("ek-sCH"));
    // Down: the next article of the list, taken into the line at once
    ui::test::pressKey(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), S("EK-VK"));
    // The record has the number as well, not just the cell's text, and the price has come with it.
    // Each step through the list is thus a full take-over.
    EXPECT_EQ(text("ARTNO"), S("EK-VK"));
    EXPECT_DOUBLE_EQ(wert("PRICE"), 12.5);
    {
        // the first article comes in crates of 25
        ui::test::MessageScript boxen;
        boxen.expect(S("in einer bestimmten Losgröße"), ui::No);
        // Home jumps to the first article, EK-LOS. Its take-over with quantity 1 raises the lot
        // question, so for this step a script expecting it replaces the one expecting none.
        ui::test::pressKey(edit, Qt::Key_Home);
    }
    EXPECT_EQ(text("ARTNO"), S("EK-LOS"));
    ablegen(f, "positionen-artikelliste.png");
    f.Deaktivieren();
}

TEST_F(BestellPositionenTest, ScrollingToTheEndKeepsAddingBlankLines)
{
    zeilenAnlegen(10);
    oeffnen();
    TFrameBestellungPositionenBearbeiten& f = aktivieren();
    // The low height leaves more rows than fit, otherwise the scroll bar would have no range and
    // could not reach an end.
    f.resize(1100, 260);
    f.show();
    ui::test::processEvents();
    QScrollBar* leiste = f.cxGridPositionsBearbeitungDBTableView1->verticalScrollBar();
    const int vorher = q().rowCount();
    ASSERT_GT(leiste->maximum(), 0);
    for (int i = 0; i < 3; ++i) {
        // The maximum is read anew in each pass because appended rows raise it. Setting an
        // unchanged value would emit no signal and add nothing.
        leiste->setValue(leiste->maximum());
        ui::test::processEvents();
    }
    EXPECT_GT(q().rowCount(), vorher);
    // the blank lines go again at the close
    EXPECT_EQ(f.Deaktivieren(), 0);
    EXPECT_EQ(zeilen({ S("ID") }).size(), 10u);
}

} // namespace bestellung_test
