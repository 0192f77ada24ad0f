// The stock-movement dialog and list: goods received line by line for a purchase order (the
// ticking rules, the movements, the delivered quantities and the state of the order, all or
// nothing per "OK"), movements by hand, deleting, and the list in article mode.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"
#include "velmaro/purchasing/screens/uFrameLagerbewegungen.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>

namespace bestellung_test {
namespace {

// Plays the user in the booking functions and in the movement list, then checks what ended up in
// the database. A ModalScript callback works inside the dialog while LagerbewegungenNeu or
// LagerbewegungenBearbeiten runs, and a MessageScript answers the message boxes and checks their
// text. The functions get the transaction from t(), so a callback can look at uncommitted rows
// with zahlIn, while the checks after the dialog call festschreiben first. The tests start from
// order 1501 in state 20; those that need other lines or movements change the data with sql before
// they open anything.
class LagerbewegungenTest : public BestellungTest
{
protected:
    // order 1501: 10 of 811 with 4 received, a text line, 5 of 812 received in full, 6 of 813
    QString vorlagenDaten() const override
    {
        return BestellungTest::vorlagenDaten()
            + S("insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, ARTDESCR, "
                "AMOUNT, DELAMOUNT, DELCOMPLETE) values (15101, 1501, 8501, 1, 811, 'EK-SCH', 'Schraube', 10, 4, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTDESCR, AMOUNT, DELAMOUNT, "
                "DELCOMPLETE) values (15102, 1501, 8501, 2, 'Nur Text', 1, 0, 0);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, ARTDESCR, "
                "AMOUNT, DELAMOUNT, DELCOMPLETE) values (15103, 1501, 8501, 3, 812, 'EK-VK', 'Verkauf', 5, 5, 1);"
                "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, PURCHASEPOSID) "
                "values (91001, 1, 811, '2026-02-20', 4, 'Wareneingang', 15101);"
                "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, PURCHASEPOSID) "
                "values (91002, 1, 812, '2026-02-20', 5, 'Wareneingang', 15103);"
                "update MOV_PURCHASE set LOCKED = 1, PURCHASESTATE = 20 where ID = 1501;");
    }
    fb::Transaction& t() { return engine().IB_TransactionVorgang; }
    // Skips the commit when nothing has started the transaction. The tests call it between the
    // booking function and the reads with zeile.
    void festschreiben()
    {
        if (t().started())
            t().commit();
    }
    // Reads inside the transaction the dialog writes in, so leftovers of a failed booking would
    // show up before any commit. No row and null both give -1, which keeps missing data apart from
    // a genuine 0.
    double zahlIn(const QString& select)
    {
        fb::Statement s(engine().Verbindung(), &t());
        s.setSql(select);
        s.execute();
        return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : -1;
    }
    // ticks or types in one goods-receipt line
    static void setzen(TFormLagerbewegungenBearbeiten& f, int zeile, const char* feld, const QVariant& wert)
    {
        // setValue works on the current record, so the row is chosen first, and the edit is posted
        // as it would be on leaving the line. The helper is static so that callbacks without a
        // captured this can use it.
        memtable::Table& m = f.dxMemDataBestellpositionen;
        m.moveTo(zeile);
        m.edit();
        m.setValue(S(feld), wert);
        m.post();
    }
    static QVariant lesen(TFormLagerbewegungenBearbeiten& f, int zeile, const char* feld)
    {
        // Reads by row index and leaves the current record where it is, so a check between two
        // edits doesn't disturb them.
        memtable::Table& m = f.dxMemDataBestellpositionen;
        return m.value(zeile, m.fieldByName(S(feld)));
    }
    void ablegenListen(QWidget& w, const char* datei)
    {
        positionen_test_hilfen::grabAblegen(w, "purchasing/lists", datei);
    }
};

} // namespace

TEST_F(LagerbewegungenTest, GoodsReceiptTicksTheOpenQuantityAndCompletesTheOrder)
{
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormLagerbewegungenBearbeiten"), [this](QDialog& d) {
        auto& f = static_cast<TFormLagerbewegungenBearbeiten&>(d);
        EXPECT_EQ(f.PageControl->currentIndex(), int(TFormLagerbewegungenBearbeiten::Wareneingang));
        // the text line is left out, the delivered line listed
        ASSERT_EQ(f.dxMemDataBestellpositionen.rowCount(), 2);
        EXPECT_EQ(lesen(f, 0, "ARTNO").toString(), S("EK-SCH"));
        EXPECT_EQ(lesen(f, 0, "AKTDESCRIPTION").toString(), S("Wareneingang"));
        {
            // The script lives only in this block, so the expected box belongs to this one "OK"
            // and not to the later one that succeeds.
            ui::test::MessageScript boxen;
            boxen.expect(S("Sie haben keine Positionen ausgewählt!"), ui::Ok);
            EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
        }
        EXPECT_TRUE(d.isVisible() || d.result() == 0) << "nothing ticked: the dialog stays";
        // Ticking proposes what is still open, 10 ordered less 4 received = 6, and unticking
        // empties the quantity again.
        setzen(f, 0, "TMPSELECT", 1);
        EXPECT_DOUBLE_EQ(lesen(f, 0, "AKTAMOUNT").toDouble(), 6);
        setzen(f, 0, "TMPSELECT", 0);
        EXPECT_TRUE(lesen(f, 0, "AKTAMOUNT").isNull());
        setzen(f, 1, "AKTAMOUNT", 2);
        EXPECT_EQ(lesen(f, 1, "TMPSELECT").toInt(), 1);
        setzen(f, 1, "AKTAMOUNT", 0);
        EXPECT_EQ(lesen(f, 1, "TMPSELECT").toInt(), 0) << "0 unticks";
        // 8 is more than the open 6: the dialog accepts an over-delivery.
        setzen(f, 0, "AKTAMOUNT", 8);
        EXPECT_EQ(lesen(f, 0, "TMPSELECT").toInt(), 1);
        ablegenListen(d, "wareneingang.png");
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
    });
    // The callback above runs inside this call, which returns once the dialog has closed. The 1
    // stands for a booking that went through.
    ASSERT_EQ(LagerbewegungenNeu(0, Bestellung, t()), 1);
    festschreiben();
    EXPECT_EQ(zeile(S("select count(*) as N, sum(AMOUNT) as S from MOV_STOCKMOVEMENTS where PURCHASEPOSID = 15101 "
                      "and ID <> 91001 and DESCRIPTION = 'Wareneingang'"))
                  .value(S("S"))
                  .toDouble(),
        8);
    // The new quantity is added to the old one, 4 + 8 = 12, and 12 of 10 counts as complete.
    const QVariantMap z = zeile(S("select DELAMOUNT, DELCOMPLETE from MOV_PURCHASE_POSITIONS where ID = 15101"));
    EXPECT_DOUBLE_EQ(z.value(S("DELAMOUNT")).toDouble(), 12);
    EXPECT_EQ(z.value(S("DELCOMPLETE")).toInt(), 1);
    EXPECT_EQ(zeile(S("select PURCHASESTATE from MOV_PURCHASE where ID = 1501")).value(S("PURCHASESTATE")).toInt(), 30);
    // Still the one movement from the test data: the line that was ticked and unticked again has
    // booked nothing.
    EXPECT_EQ(
        zeile(S("select count(*) as N from MOV_STOCKMOVEMENTS where PURCHASEPOSID = 15103")).value(S("N")).toInt(), 1);
}

TEST_F(LagerbewegungenTest, TwoPartialReceiptsThenOneDeleted)
{
    sql(S("update MOV_PURCHASE_POSITIONS set DELAMOUNT = 0, DELCOMPLETE = 0 where ID = 15101;"
          "delete from MOV_STOCKMOVEMENTS where ID = 91001;"));
    // Each round opens a new dialog and commits, so the second receipt builds on stored data: 0 +
    // 3, then 3 + 3 = 6 of 10.
    for (int runde = 0; runde < 2; ++runde) {
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormLagerbewegungenBearbeiten"), [](QDialog& d) {
            auto& f = static_cast<TFormLagerbewegungenBearbeiten&>(d);
            setzen(f, 0, "AKTAMOUNT", 3);
            EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
        });
        ASSERT_EQ(LagerbewegungenNeu(0, Bestellung, t()), 1);
        festschreiben();
    }
    EXPECT_DOUBLE_EQ(
        zeile(S("select DELAMOUNT from MOV_PURCHASE_POSITIONS where ID = 15101")).value(S("DELAMOUNT")).toDouble(), 6);
    // With 6 of 10 the line is still open, so the order keeps its state 20.
    EXPECT_EQ(zeile(S("select PURCHASESTATE from MOV_PURCHASE where ID = 1501")).value(S("PURCHASESTATE")).toInt(), 20);
    // Both movements carry 3, so the quantity left over doesn't depend on which of them is picked.
    const int erste
        = zeile(S("select min(ID) as ID from MOV_STOCKMOVEMENTS where PURCHASEPOSID = 15101")).value(S("ID")).toInt();
    {
        // A movement that belongs to an order line asks its own question before it is deleted;
        // "Yes" lets the deletion go on.
        ui::test::MessageScript boxen;
        boxen.expect(S("Diese Lagerbewegung resultiert aus einer Bestellposition.\nSoll sie wirklich gelöscht werden?"),
            ui::Yes);
        EXPECT_EQ(LagerbewegungenLoeschen(erste, t()), 1);
    }
    festschreiben();
    const QVariantMap z = zeile(S("select DELAMOUNT, DELCOMPLETE from MOV_PURCHASE_POSITIONS where ID = 15101"));
    // Deleting takes the movement's quantity off the line again, 6 - 3 = 3.
    EXPECT_DOUBLE_EQ(z.value(S("DELAMOUNT")).toDouble(), 3);
    EXPECT_EQ(z.value(S("DELCOMPLETE")).toInt(), 0);
}

// a movement that fails midway takes the earlier ones of the same "OK" with it; the next "OK"
// books every line once
TEST_F(LagerbewegungenTest, AFailedReceiptWritesNothingAndTheNextOkBooksEachLineOnce)
{
    // Sets up three open lines with 6, 5 and 7 to receive, and a trigger that refuses just the
    // quantity 7. The terminator is switched to ^ around the trigger because its body contains
    // semicolons, at which the script would otherwise be split.
    sql(S("insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, DELAMOUNT, "
          "DELCOMPLETE) values (15104, 1501, 8501, 4, 813, 'EK-LOS', 7, 0, 0);"
          "update MOV_PURCHASE_POSITIONS set DELAMOUNT = 0, DELCOMPLETE = 0 where ID = 15103;"
          "delete from MOV_STOCKMOVEMENTS where ID = 91002;"
          "create exception E_SIEBEN 'sieben Stück gehen nicht';"
          "set term ^;"
          "create trigger T_SIEBEN for MOV_STOCKMOVEMENTS before insert as begin "
          "if (new.AMOUNT = 7) then exception E_SIEBEN; end^"
          "set term ;^"));
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormLagerbewegungenBearbeiten"), [this](QDialog& d) {
        auto& f = static_cast<TFormLagerbewegungenBearbeiten&>(d);
        // A failing ASSERT leaves only this callback, not the test, so the row count is checked
        // before rows 0 to 2 are used.
        ASSERT_EQ(f.dxMemDataBestellpositionen.rowCount(), 3);
        setzen(f, 0, "TMPSELECT", 1); // 6
        setzen(f, 2, "TMPSELECT", 1); // 7: refused by the database
        setzen(f, 1, "TMPSELECT", 1); // 5
        {
            // Speichern is called directly here so that its result can be checked; the dialog
            // stays open for the second attempt.
            ui::test::MessageScript boxen;
            boxen.expect(S("Lagerbewegungen konnten nicht gespeichert werden!"), ui::Ok);
            EXPECT_FALSE(f.Speichern());
        }
        // Neither the accepted lines nor the refused one may have left a movement. 91001 is
        // excluded because it comes from the test data.
        EXPECT_EQ(zahlIn(S("select count(*) from MOV_STOCKMOVEMENTS where PURCHASEPOSID in (15101, 15103, 15104) "
                           "and ID <> 91001")),
            0);
        // The delivered quantity has to go back together with the movements; had the 6 stayed,
        // this would read 10.
        EXPECT_EQ(zahlIn(S("select DELAMOUNT from MOV_PURCHASE_POSITIONS where ID = 15101")), 4);
        // 6 gets past the trigger. The ticks on the other two lines are not set again, so the
        // second "OK" books them from what the dialog has kept.
        setzen(f, 2, "AKTAMOUNT", 6);
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
    });
    ASSERT_EQ(LagerbewegungenNeu(0, Bestellung, t()), 1);
    festschreiben();
    // Exactly one movement for each line: 0 would mean a line was lost with the failed attempt, 2
    // that it was booked by both.
    for (const int position : { 15101, 15103, 15104 })
        EXPECT_EQ(zeile(S("select count(*) as N from MOV_STOCKMOVEMENTS where PURCHASEPOSID = %1 and ID <> 91001")
                            .arg(position))
                      .value(S("N"))
                      .toInt(),
            1)
            << position;
}

TEST_F(LagerbewegungenTest, AManualMovementKeepsItsSignAndNeedsAQuantity)
{
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormLagerbewegungenBearbeiten"), [this](QDialog& d) {
        auto& f = static_cast<TFormLagerbewegungenBearbeiten&>(d);
        // Called with an article and no order, the dialog opens on the page for a single movement,
        // with the note showing and the date filled in.
        EXPECT_EQ(f.PageControl->currentIndex(), int(TFormLagerbewegungenBearbeiten::Einzelbewegung));
        EXPECT_FALSE(f.LabelHinweis->isHidden());
        EXPECT_EQ(f.EditDatum->text(), S("02.03.2026"));
        {
            ui::test::MessageScript boxen;
            boxen.expect(S("Sie haben keine Anzahl eingegeben!"), ui::Ok);
            EXPECT_FALSE(f.Speichern());
        }
        // A movement by hand may be negative to take stock out; the sign has to reach AMOUNT
        // unchanged.
        f.EditAnzahl->setText(S("-5"));
        f.EditAnmerkung->setText(S("Bruch"));
        ablegenListen(d, "einzelbewegung.png");
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
    });
    ASSERT_EQ(LagerbewegungenNeu(811, 0, t()), 1);
    festschreiben();
    const QVariantMap b = zeile(S("select AMOUNT, PURCHASEPOSID, DESCRIPTION, MOVDATE, EDITUSER from "
                                  "MOV_STOCKMOVEMENTS where ARTID = 811 and DESCRIPTION = 'Bruch'"));
    EXPECT_DOUBLE_EQ(b.value(S("AMOUNT")).toDouble(), -5);
    // Without an order line there is no delivered quantity to keep up.
    EXPECT_TRUE(b.value(S("PURCHASEPOSID")).isNull());
    EXPECT_EQ(b.value(S("MOVDATE")).toDate(), QDate(2026, 3, 2));
}

TEST_F(LagerbewegungenTest, AMovementOfAPurchaseOrderTakesOnlyPositiveQuantities)
{
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormLagerbewegungenBearbeiten"), [](QDialog& d) {
        auto& f = static_cast<TFormLagerbewegungenBearbeiten&>(d);
        EXPECT_TRUE(f.LabelHinweis->isHidden());
        EXPECT_EQ(f.EditAnzahl->text(), S("4"));
        // The same field that takes -5 for a movement by hand refuses 0 here, because the quantity
        // counts towards an order line.
        f.EditAnzahl->setText(S("0"));
        {
            ui::test::MessageScript boxen;
            boxen.expect(S("Die Anzahl muss zwischen 0,01"), ui::Ok);
            EXPECT_FALSE(f.Speichern());
        }
        // Typed with a decimal comma. The change replaces the movement's old share of the line, 4
        // - 4 + 2.5 = 2.5, rather than adding to it.
        f.EditAnzahl->setText(S("2,5"));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionOK")));
    });
    ASSERT_EQ(LagerbewegungenBearbeiten(0, Bestellung, 91001, t()), 1);
    festschreiben();
    EXPECT_DOUBLE_EQ(
        zeile(S("select DELAMOUNT from MOV_PURCHASE_POSITIONS where ID = 15101")).value(S("DELAMOUNT")).toDouble(),
        2.5);
}

TEST_F(LagerbewegungenTest, InArticleModeMovementsOfDocumentsStayUntouched)
{
    // A movement without PURCHASEPOSID, to set beside 91001, which comes from a goods receipt of
    // the same article.
    sql(S("insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) "
          "values (91003, 1, 811, '2026-02-25', -1, 'Entnahme');"));
    TFrameLagerbewegungen frame;
    frame.resize(640, 300);
    frame.Aktivieren(811, 0, &t());
    frame.show();
    ui::GridView* v = frame.cxGridLagerbewegungenArtikel;
    ASSERT_EQ(v->viewRowCount(), 2);
    ASSERT_TRUE(v->focusKey(91001));
    // The actions are refreshed by hand after each change of focus, so the checks don't depend on
    // when the frame would do it.
    frame.ActionsEnablen();
    EXPECT_FALSE(frame.ActionBearbeiten->isEnabled()) << "a goods receipt";
    EXPECT_FALSE(frame.ActionLoeschen->isEnabled());
    EXPECT_EQ(v->cellText(v->focusedRow(), S("PURCHASENO")), S("8501"));
    ASSERT_TRUE(v->focusKey(91003));
    frame.ActionsEnablen();
    EXPECT_TRUE(frame.ActionBearbeiten->isEnabled());
    EXPECT_TRUE(frame.ActionNeu->isVisible());
    ablegenListen(frame, "bewegungen-artikel.png");
    {
        ui::test::MessageScript boxen;
        boxen.expect(S("Soll die ausgewählte Lagerbewegung wirklich gelöscht werden?"), ui::Yes);
        frame.Loeschen();
    }
    // The list has reloaded by itself after the deletion; only the goods receipt 91001 is left.
    EXPECT_EQ(v->viewRowCount(), 1);
    frame.Deaktivieren();

    // purchase-order mode: the goods received, no "Neu..."
    frame.Aktivieren(0, Bestellung, nullptr);
    // These are 91001 and 91002, found through their order lines and not through one article.
    EXPECT_EQ(frame.cxGridLagerbewegungenBestellung->viewRowCount(), 2);
    EXPECT_FALSE(frame.ActionNeu->isVisible());
    frame.Deaktivieren();
}

} // namespace bestellung_test
