// The purchase-order list (states, receipt actions, the lock probe, printing many, the choice
// of an order to extend) and the proposals list (orders from proposals with and without the
// selection dialog, supplier change, bulk delete, the supplier tab).
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"
#include "velmaro/purchasing/screens/uFrameBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellvorschlaege.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace bestellung_test {
namespace {

// Extends the seed to one order per receipt state and to proposals grouped by supplier, and
// replaces the order window and the printing by recorders. Tests reach the two list frames through
// bestellungen() and vorschlaege(), which build them on the host's panel. The counts expected in
// the tests follow from the seed, so a new row there changes several of them.
class EinkaufslistenTest : public BestellungTest
{
protected:
    void SetUp() override
    {
        BestellungTest::SetUp();
        // The inserts below need the database of the base fixture, so nothing is done after a skip
        // or a fatal failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // 1501 of 701 not issued (fixture); 1502 issued, partly delivered; 1503 complete; 1504 of
        // 702 not issued
        sql(S("insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1502, 8502, 701, 'Lieferant KG', 20, 1, 1, '2026-03-01');"
              "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1503, 8503, 701, 'Lieferant KG', 30, 1, 1, '2026-03-01');"
              "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1504, 8504, 702, 'Zollfrei Ltd', 10, 0, 1, '2026-03-01');"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE) values (15201, 1501, 8501, 1, 811, 'EK-SCH', 2, 0, 0);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE) values (15202, 1502, 8502, 1, 811, 'EK-SCH', 10, 4, 0);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE) values (15203, 1503, 8503, 1, 811, 'EK-SCH', 1, 1, 1);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE) values (15204, 1504, 8504, 1, 812, 'EK-VK', 1, 0, 0);"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, PURCHASEPOSID) "
              "values (92001, 1, 811, '2026-02-20', 4, 'Wareneingang', 15202);"
              "update SYS_INDIVIDUAL_FIELDS set USED = 0 where ID between 46 and 50;"
              // proposals: one of 703, three of 702, two without a supplier
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9601, 811, 703, 2, '2026-03-10', 1);"
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9602, 811, 702, 3, '2026-03-10', 1);"
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9603, 812, 702, 1, '2026-03-10', 1);"
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, SUPPLIERID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9604, 813, 702, 4, '2026-03-10', 1);"
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9605, 814, 5, '2026-03-10', 1);"
              "insert into MOV_PURCHASE_ADVICES (ID, ARTID, AMOUNT, LASTPURCHASEDATE, LOCATION) "
              "values (9606, 812, 1, '2026-03-10', 1);"));
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1100, 600);
        // Counts the calls instead of opening an order window, so a test can tell from fenster_
        // whether the code went on to the order.
        VorgaengeDienste().BestellungZeigen = [this] {
            ++fenster_;
            return 3;
        };
        // Each print call leaves one entry made of the preview and dialog flags as digits: neither
        // preview nor dialog gives "0 0".
        VorgaengeDienste().Vorgangsdruck_Bestellung = [this](bool vorschau, bool dialog) {
            drucke_ << QStringLiteral("%1 %2").arg(vorschau).arg(dialog);
            return 1;
        };
    }
    void TearDown() override
    {
        // The list frames hold on to the host and sit on its panel, so they are released before
        // it.
        FrameBestellungenFreigeben();
        FrameBestellvorschlaegeFreigeben();
        host_.reset();
        // These hooks capture the fixture object and must not outlive it. The third is set by a
        // single test, and clearing it when unset changes nothing.
        VorgaengeDienste().BestellungZeigen = nullptr;
        VorgaengeDienste().Vorgangsdruck_Bestellung = nullptr;
        VorgaengeDienste().BestellungAuswahlAnzeigen = nullptr;
        BestellungTest::TearDown();
    }
    TFrameBestellungen& bestellungen()
    {
        FrameBestellungenActivate(host_->mainPanel(), host_.get());
        return *FrameBestellungen();
    }
    TFrameBestellvorschlaege& vorschlaege()
    {
        FrameBestellvorschlaegeActivate(host_->mainPanel(), host_.get());
        return *FrameBestellvorschlaege();
    }
    // Works in two passes because focusing a row can itself change the selection: first each key
    // is turned into a view row, then the selection is cleared and rebuilt from those rows. The
    // focus stays on the last key given. A key that is not found ends only this helper, not the
    // calling test.
    static void markieren(ui::GridView& v, std::initializer_list<int> ids)
    {
        QList<int> zeilen;
        for (int id : ids) {
            ASSERT_TRUE(v.focusKey(id));
            zeilen << v.focusedRow();
        }
        v.selectionModel()->clearSelection();
        for (int zeile : zeilen)
            v.selectionModel()->select(v.viewIndex(zeile), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The query must name its result column N. A null result reads as 0.
    int zahlWert(const QString& select) { return zeile(select).value(S("N")).toInt(); }
    void ablegenListen(QWidget& w, const char* datei)
    {
        positionen_test_hilfen::grabAblegen(w, "purchasing/lists", datei);
    }

    // Declared before host_, which works in this folder, so the folder is removed after the host
    // is gone.
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
    int fenster_ = 0;
    QStringList drucke_;
};

} // namespace

TEST_F(EinkaufslistenTest, StatesAndReceiptActionsFollowTheOrder)
{
    TFrameBestellungen& f = bestellungen();
    // Counted in the database rather than written as a number, so that orders seeded by the base
    // fixture do not break the title check.
    const int alle = zahlWert(S("select count(*) as N from MOV_PURCHASE"));
    EXPECT_EQ(host_->title(), S("Bestellungen (%1 Einträge)").arg(alle));
    EXPECT_TRUE(host_->events.contains(S("MOV_PURCHASE")));
    ui::GridView& v = *f.HauptView;
    // Only the partly delivered order can take a receipt: 1502 has 4 of 10 delivered, 1501 is not
    // issued yet and 1503 has nothing left to deliver.
    const struct
    {
        int id;
        const char* status;
        bool lieferbar;
    } faelle[] = {
        { 1501, "nicht ausgedruckt", false }, // state 10, not issued
        { 1502, "Teilweise geliefert", true },
        { 1503, "komplett geliefert", false },
    };
    for (const auto& fall : faelle) {
        ASSERT_TRUE(v.focusKey(fall.id));
        // The actions depend on the focused row, so they are recomputed after each change of focus
        // and before they are checked.
        f.ActionsEnablen();
        EXPECT_EQ(v.cellText(v.focusedRow(), S("xSTATUS")), S(fall.status)) << fall.id;
        EXPECT_EQ(f.ActionBestellungKomplettlieferung->isEnabled(), fall.lieferbar) << fall.id;
        EXPECT_EQ(f.ActionBestellungTeillieferung->isEnabled(), fall.lieferbar) << fall.id;
    }
    // no user field of purchase orders in use: none can be shown
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(v.column(S("INDIVIDUAL%1").arg(i))->visibility, ui::ColumnVisibility::Never) << i;
    ASSERT_TRUE(v.focusKey(1502));
    f.DetailsUmschalten();
    EXPECT_EQ(f.PositionenView->viewRowCount(), 1);
    f.PageControl1->setActivePageIndex(1);
    ui::test::processEvents();
    ablegenListen(*host_->mainPanel(), "frame-bestellungen.png");
    f.PageControl1->setActivePageIndex(0);
    f.DetailsUmschalten();
}

// search input stays a value: an amount becomes a bound pattern, a quote finds its row
TEST_F(EinkaufslistenTest, TheSearchTakesValuesNotSql)
{
    sql(S("update MOV_PURCHASE set NAME1 = 'O''Brien Handel', TOTALNET = 1.5 where ID = 1503;"));
    TFrameBestellungen& f = bestellungen();
    // The German decimal comma is turned into a point and a percent sign is appended, so 1,5
    // becomes the pattern 1.5% and matches any amount whose text begins with 1.5.
    const TFrameVorgangsListe::Suchfilter betrag = f.FilterFuer(S("TOTALNET"), S("1,5"));
    EXPECT_TRUE(betrag.Meldung.isEmpty());
    EXPECT_TRUE(betrag.Filter.contains(S("'1.5%'"))) << betrag.Filter.toStdString();
    // A number field refuses text with a message for the user instead of building a filter from
    // it.
    EXPECT_EQ(f.FilterFuer(S("PURCHASENO"), S("abc")).Meldung, S("Der Wert muss nummerisch sein!"));
    f.SucheUmschalten();
    // The search field is chosen by its database name, which the combo box keeps as item data, so
    // the test does not depend on captions or their order.
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findData(S("NAME1")));
    f.RzEditSucheingabe->setText(S("O'Brien"));
    EXPECT_TRUE(f.Suchen());
    // The quote must reach the database as part of the value. Only 1503 carries the name, so
    // exactly one row is left, and the title switches to the singular.
    EXPECT_EQ(f.view()->viewRowCount(), 1);
    EXPECT_EQ(f.AktuelleID(), 1503);
    EXPECT_EQ(host_->title(), S("Bestellungen (1 Eintrag)"));
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findData(S("TOTALNET")));
    f.RzEditSucheingabe->setText(S("1,5"));
    EXPECT_TRUE(f.Suchen());
    EXPECT_EQ(f.AktuelleID(), 1503);
    f.AlleAnzeigen();
}

TEST_F(EinkaufslistenTest, ACompleteDeliveryWaitsForTheOtherUser)
{
    TFrameBestellungen& f = bestellungen();
    auto verbindungB = zweiteVerbindung();
    // The second user is a separate engine on its own connection. It is declared after the
    // connection and is therefore destroyed before it.
    TDataModuleVorgaenge b(*verbindungB);
    b.IB_TransactionVorgang.start();
    // False means that nobody else is editing the order. From here on the other engine's open
    // transaction keeps 1502 occupied until the rollback below.
    ASSERT_FALSE(b.BestellungDatenSatzInBearbeitung(1502, &b.IB_TransactionVorgang, false));
    ASSERT_TRUE(f.HauptView->focusKey(1502));
    f.ActionsEnablen();
    {
        // The first attempt meets the other user's lock and must end with this message alone,
        // without booking anything.
        ui::test::MessageScript m;
        m.expect(S("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        f.ActionBestellungKomplettlieferung->trigger();
    }
    b.IB_TransactionVorgang.rollback();
    // The one movement is the seeded receipt of 4 pieces, so the refused attempt has added none.
    EXPECT_EQ(zahlWert(S("select count(*) as N from MOV_STOCKMOVEMENTS where PURCHASEPOSID = 15202")), 1);
    {
        // After the rollback the same action succeeds, without the list being reloaded or the row
        // focused again.
        ui::test::MessageScript m;
        m.expect(S("komplett geliefert"), ui::Ok);
        f.ActionBestellungKomplettlieferung->trigger();
    }
    EXPECT_EQ(zeile(S("select PURCHASESTATE from MOV_PURCHASE where ID = 1502")).value(S("PURCHASESTATE")).toInt(), 30);
    // Only the open remainder is booked: the 4 pieces already received plus 6 new ones make the 10
    // ordered. Booking the full quantity again would give 14.
    EXPECT_EQ(
        zeile(S("select sum(AMOUNT) as N from MOV_STOCKMOVEMENTS where PURCHASEPOSID = 15202")).value(S("N")).toInt(),
        10);
}

TEST_F(EinkaufslistenTest, ThreeSelectedOrdersPrintWithoutDialog)
{
    TFrameBestellungen& f = bestellungen();
    // The test does not call ActionsEnablen here, so the change of selection alone has to switch
    // the actions to their form for several rows.
    markieren(*f.HauptView, { 1501, 1502, 1503 });
    EXPECT_EQ(f.ActionDrucken->text(), S("Alle drucken..."));
    EXPECT_FALSE(f.ActionNeu->isVisible());
    EXPECT_FALSE(f.ActionBestellungKomplettlieferung->isVisible());
    ablegenListen(*host_->mainPanel(), "frame-bestellungen-auswahl.png");
    f.ActionDrucken->trigger();
    // One entry for each selected order, all without preview and dialog, so the user is not asked
    // three times.
    EXPECT_EQ(drucke_, (QStringList { S("0 0"), S("0 0"), S("0 0") }));
}

// the context menu reaches the order's supplier: a new document for him is a purchase order,
// and the menu is for one row only
TEST_F(EinkaufslistenTest, TheContextMenuReachesTheSupplier)
{
    TFrameBestellungen& f = bestellungen();
    ASSERT_TRUE(f.HauptView->focusKey(1504));
    markieren(*f.HauptView, { 1504 });
    // The menu entries are brought up to date when this signal arrives. Emitting it directly does
    // that without opening a popup, which would wait for input.
    emit f.PopupMenu1->aboutToShow();
    QMenu& vorgang = *f.KundenmenuesPopup1.Vorgang;
    EXPECT_TRUE(vorgang.menuAction()->isVisible());
    EXPECT_EQ(vorgang.title(), S("Neuer Vorgang für: Zollfrei Ltd..."));
    // The supplier is offered a purchase order and no other kind of document.
    ASSERT_EQ(vorgang.actions().size(), 1);
    EXPECT_EQ(vorgang.actions().front()->text(), S("Bestellung"));
    EXPECT_EQ(f.KundenmenuesPopup1.Brief->title(), S("Neuer Brief an: Zollfrei Ltd..."));

    // The selected orders belong to two suppliers, 701 and 702, so there is no single partner the
    // entry could stand for. The reference taken above is still valid, as the submenu is only
    // hidden.
    markieren(*f.HauptView, { 1501, 1504 });
    emit f.PopupMenu1->aboutToShow();
    EXPECT_FALSE(vorgang.menuAction()->isVisible());
}

TEST_F(EinkaufslistenTest, TheChoiceListsOnlyUnissuedOrdersOfTheSupplier)
{
    // Runs the dialog once for each way out: a new order returns 0, extending returns the ID of
    // the chosen order.
    for (const bool erweitern : { false, true }) {
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormBestellungAuswahl"), [&](QDialog& d) {
            auto* v = d.findChild<ui::GridView*>(S("cxGridBestellungenDBTableView1"));
            ASSERT_TRUE(v);
            // Of the four seeded orders only 1501 qualifies: 1502 and 1503 belong to 701 but are
            // already issued, and 1504 is not issued but belongs to 702.
            ASSERT_EQ(v->viewRowCount(), 1);
            EXPECT_EQ(v->cellText(0, S("PURCHASENO")), S("8501"));
            if (!erweitern)
                ablegenListen(d, "bestellung-auswahl.png");
            EXPECT_TRUE(ui::test::trigger(d, S(erweitern ? "ActionErweitern" : "ActionNeu")));
        });
        EXPECT_EQ(BestellungAuswahlAnzeigen(701), erweitern ? 1501 : 0);
    }
}

TEST_F(EinkaufslistenTest, OneProposalOfASupplierBecomesAnOrderWithoutTheDialog)
{
    TFrameBestellvorschlaege& f = vorschlaege();
    EXPECT_EQ(host_->title(), S("Bestellvorschläge (6 Einträge)"));
    // Proposal 9601 is the only one of supplier 703, so there is nothing to choose from and no
    // dialog is scripted here.
    ASSERT_TRUE(f.HauptView->focusKey(9601));
    f.ActionsEnablen();
    ablegenListen(*host_->mainPanel(), "frame-bestellvorschlaege.png");
    {
        ui::test::MessageScript m;
        m.expect(S("Möchten Sie zu der erstellten Bestellung verzweigen?"), ui::No);
        f.ActionBestellungErzeugen->trigger();
    }
    // An ordered proposal is not deleted. It keeps its row and gets the ID of the order line, and
    // the list leaves out rows with such a link, which is why the title drops from 6 to 5.
    EXPECT_EQ(
        zahlWert(S("select count(*) as N from MOV_PURCHASE_ADVICES where ID = 9601 and PURCHASEPOSID is not null")), 1);
    EXPECT_EQ(host_->title(), S("Bestellvorschläge (5 Einträge)"));
}

TEST_F(EinkaufslistenTest, SeveralProposalsAskWhichAndExtendTheUnissuedOrder)
{
    TFrameBestellvorschlaege& f = vorschlaege();
    ASSERT_TRUE(f.HauptView->focusKey(9603));
    // Stands in for the choice of an order and picks 1504 for supplier 702. Another supplier would
    // get -1 and the line count below would not be reached.
    VorgaengeDienste().BestellungAuswahlAnzeigen = [](int lieferant) { return lieferant == 702 ? 1504 : -1; };
    ui::test::ModalScript dialoge;
    // The handler has to be registered before the action is triggered, because the action does not
    // return until the modal dialog is closed.
    dialoge.on(S("FormBestellvorschlaegeAuswahl"), [this](QDialog& d) {
        auto* v = d.findChild<ui::GridView*>(S("cxGridBestellvorschlaegeDBTableView1"));
        ASSERT_TRUE(v);
        // Supplier 702 has the proposals 9602, 9603 and 9604; those of 703 and those without a
        // supplier are not offered.
        ASSERT_EQ(v->viewRowCount(), 3);
        QStringList haken;
        for (int r = 0; r < 3; ++r)
            haken << v->cellValue(r, S("TMPSELECT")).toString();
        EXPECT_EQ(haken.count(S("1")), 1) << "only the focused proposal is ticked";
        ablegenListen(d, "bestellvorschlaege-auswahl.png");
        // Accepting with nothing ticked only shows a message. The dialog stays open, which the
        // next two triggers on the same dialog rely on.
        EXPECT_TRUE(ui::test::trigger(d, S("ActionAlleAbwaehlen")));
        {
            ui::test::MessageScript m;
            m.expect(S("Sie haben keine Bestellvorschläge ausgewählt!"), ui::Ok);
            EXPECT_TRUE(ui::test::trigger(d, S("ActionUebernehmen")));
        }
        EXPECT_TRUE(ui::test::trigger(d, S("ActionAlleAuswaehlen")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionUebernehmen")));
    });
    {
        ui::test::MessageScript m;
        // Answering No does not prevent the extension: the new lines are still expected in order
        // 1504.
        m.expect(S("Es wurde eine noch nicht ausgegebene Bestellung an diesen Lieferanten gefunden."), ui::No);
        f.ActionBestellungErzeugen->trigger();
    }
    EXPECT_EQ(zahlWert(S("select count(*) as N from MOV_PURCHASE_POSITIONS where PURCHASEID = 1504")), 4);
    EXPECT_EQ(zahlWert(S("select count(*) as N from MOV_PURCHASE_ADVICES where SUPPLIERID = 702 and PURCHASEPOSID "
                         "is null")),
        0);
}

TEST_F(EinkaufslistenTest, ProposalsWithoutSupplierOpenTheNewOrder)
{
    TFrameBestellvorschlaege& f = vorschlaege();
    ASSERT_TRUE(f.HauptView->focusKey(9605));
    ui::test::ModalScript dialoge;
    dialoge.on(S("FormBestellvorschlaegeAuswahl"), [](QDialog& d) {
        auto* v = d.findChild<ui::GridView*>(S("cxGridBestellvorschlaegeDBTableView1"));
        ASSERT_TRUE(v);
        // Proposals without a supplier form a group of their own, here 9605 and 9606.
        EXPECT_EQ(v->viewRowCount(), 2);
        EXPECT_TRUE(ui::test::trigger(d, S("ActionUebernehmen")));
    });
    {
        ui::test::MessageScript m;
        m.expect(S("Die von Ihnen ausgewählten Bestellvorschläge sind keinem Lieferanten zugeordnet!"), ui::Ok);
        f.ActionBestellungErzeugen->trigger();
    }
    // Without a supplier the order is still incomplete, so it is opened at once, after a message
    // instead of a question. The count comes from the hook set in SetUp.
    EXPECT_EQ(fenster_, 1) << "the new order opens";
}

TEST_F(EinkaufslistenTest, ClosingTheSelectionAsksWhetherToOrder)
{
    // The dialog works on a table in memory, so this test needs no proposals from the database.
    // One of the two rows is ticked, as the question speaks of ticked proposals.
    memtable::Table auswahl;
    BestellvorschlagsAuswahlAnlegen(auswahl);
    for (int id : { 1, 2 }) {
        auswahl.append();
        auswahl.setValue(S("ID"), id);
        auswahl.setValue(S("TMPSELECT"), id == 1 ? 1 : 0);
        auswahl.post();
    }
    // Yes returns 1, the same as ordering, and No returns -1, which tells the caller to drop the
    // selection.
    const struct
    {
        ui::Button antwort;
        int ergebnis;
    } faelle[] = { { ui::Yes, 1 }, { ui::No, -1 } };
    for (const auto& fall : faelle) {
        ui::test::ModalScript dialoge;
        dialoge.on(S("FormBestellvorschlaegeAuswahl"), [&](QDialog& d) {
            ui::test::MessageScript m;
            // The two expectations are used up in order: the first closing is cancelled, the
            // second gets the answer of the case.
            m.expect(S("Soll aus den markierten Bestellvorschlägen eine Bestellung generiert werden?"), ui::Cancel);
            m.expect(S("Soll aus den markierten Bestellvorschlägen eine Bestellung generiert werden?"), fall.antwort);
            d.reject(); // "Abbrechen" in the question: the dialog stays
            d.reject();
        });
        EXPECT_EQ(BestellvorschlaegeAuswahlAnzeigen(auswahl), fall.ergebnis);
    }
}

TEST_F(EinkaufslistenTest, ChoosingTheCurrentSupplierWritesNothing)
{
    TFrameBestellvorschlaege& f = vorschlaege();
    ASSERT_TRUE(f.HauptView->focusKey(9602));
    f.LieferantenMenueAufbauen();
    // Proposal 9602 is for article 811 but stands on supplier 702, who is not among the article's
    // suppliers. The menu therefore offers a real change.
    ASSERT_EQ(f.MenuLieferantWaehlen->actions().size(), 1); // the article's one supplier, 701
    f.LieferantWaehlen(9602, 702);
    // The seed leaves EDITDATE null, so a value here would show that the row was written although
    // the supplier stayed the same.
    EXPECT_TRUE(zeile(S("select EDITDATE from MOV_PURCHASE_ADVICES where ID = 9602")).value(S("EDITDATE")).isNull());
    f.MenuLieferantWaehlen->actions().first()->trigger();
    EXPECT_EQ(
        zeile(S("select SUPPLIERID from MOV_PURCHASE_ADVICES where ID = 9602")).value(S("SUPPLIERID")).toInt(), 701);
}

TEST_F(EinkaufslistenTest, TwoProposalsDeletedInBulk)
{
    TFrameBestellvorschlaege& f = vorschlaege();
    // Both proposals belong to supplier 702, and neither is linked to an order line.
    markieren(*f.HauptView, { 9603, 9604 });
    EXPECT_EQ(f.ActionLoeschen->text(), S("Alle löschen..."));
    {
        ui::test::MessageScript m;
        m.expect(S("Sollen die markierten Bestellvorschäge wirklich gelöscht werden?"), ui::Yes);
        f.ActionLoeschen->trigger();
    }
    EXPECT_EQ(zahlWert(S("select count(*) as N from MOV_PURCHASE_ADVICES where ID in (9603, 9604)")), 0);
    // Two of the six proposals are gone, and the title shows that the list was reloaded after the
    // deletion.
    EXPECT_EQ(host_->title(), S("Bestellvorschläge (4 Einträge)"));
}

TEST_F(EinkaufslistenTest, TheSupplierTabsShowOnlyThatSupplier)
{
    QWidget tab;
    auto* v = new TFrameBestellvorschlaege(host_.get(), &tab);
    // An embedded list is set up by hand in this order: mark it as embedded, build it once, set
    // the supplier, then activate it. The supplier has to be known before activation for the rows
    // to be limited to it.
    v->setEmbedded(true);
    v->createOnce(&tab);
    v->SetSupplID(702);
    v->ClientActivate();
    EXPECT_EQ(v->view()->viewRowCount(), 3) << "no proposal without a supplier";
    v->ClientDeactivate();
    auto* b = new TFrameBestellungen(host_.get(), &tab);
    b->setEmbedded(true);
    b->createOnce(&tab);
    b->SetSupplID(701);
    b->ClientActivate();
    // The orders 1501, 1502 and 1503. Unlike the choice dialog, this list does not look at the
    // state.
    EXPECT_EQ(b->view()->viewRowCount(), 3);
    b->ClientDeactivate();
}

TEST_F(EinkaufslistenTest, TheSupplierListsTabsFollowItsSupplier)
{
    FrameLieferantenActivate(host_->mainPanel(), host_.get());
    TFramePartnerListe& lieferanten = *FrameLieferanten();
    LieferantenEinkaufslistenEinbauen(lieferanten);
    LieferantenEinkaufslistenEinbauen(lieferanten); // once only
    EXPECT_EQ(lieferanten.findChildren<TFrameBestellungen*>().size(), 1u);
    ASSERT_TRUE(lieferanten.GridViewListe->focusKey(702));
    lieferanten.ActionVorgaenge->trigger(); // the details
    // Pages are found by object name, since their position depends on what has been added. A
    // missing page gives -1, which is checked before the index is used.
    auto seite = [&](const char* name) {
        for (int i = 0; i < lieferanten.PageControlDetails->count(); ++i)
            if (lieferanten.PageControlDetails->page(i)->objectName() == S(name))
                return i;
        return -1;
    };
    const int vorschlagSeite = seite("TabSheetBestellvorschläge"), bestellSeite = seite("TabSheetBestellungen");
    ASSERT_GE(vorschlagSeite, 0);
    ASSERT_GE(bestellSeite, 0);
    lieferanten.PageControlDetails->setActivePageIndex(vorschlagSeite);
    auto* v = lieferanten.PageControlDetails->page(vorschlagSeite)->findChild<TFrameBestellvorschlaege*>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ClientView->viewRowCount(), 3) << "no proposal without a supplier";
    lieferanten.PageControlDetails->setActivePageIndex(bestellSeite);
    auto* b = lieferanten.PageControlDetails->page(bestellSeite)->findChild<TFrameBestellungen*>();
    ASSERT_NE(b, nullptr);
    // Supplier 702 has only order 1504.
    EXPECT_EQ(b->ClientView->viewRowCount(), 1);
    // Changing the supplier while the orders tab is open must reload the embedded list at once: it
    // goes from one row to the three of 701.
    ASSERT_TRUE(lieferanten.GridViewListe->focusKey(701));
    EXPECT_EQ(b->ClientLieferantID(), 701);
    EXPECT_EQ(b->ClientView->viewRowCount(), 3);
    ablegenListen(*host_->mainPanel(), "lieferanten-bestellungen.png");
}

TEST_F(EinkaufslistenTest, RowsGrowToTheirTextsUnlessSingleLine)
{
    // Runs before the frame is created, so that the list already loads the long text. Article 814
    // is used by proposal 9605 alone.
    sql(S("update BAS_ARTICLES set DESCRIPTION = 'Stückliste aus Rahmen, Schrauben, Muttern, Scheiben und einer "
          "ausführlichen Montageanleitung in drei Sprachen' where ID = 814;"));
    TFrameBestellvorschlaege& f = vorschlaege();
    ui::GridView& v = *f.HauptView;
    ASSERT_TRUE(v.focusKey(9605));
    const int lang = v.focusedRow();
    // Any other row will do for comparison: row 0, or row 1 when the long text is itself in row 0.
    const int kurz = lang == 0 ? 1 : 0;
    auto hoehe = [&v](int zeile) { return v.visualRect(v.viewIndex(zeile)).height(); };
    EXPECT_TRUE(f.Einzeilig());
    EXPECT_EQ(hoehe(lang), hoehe(kurz));
    f.SetEinzeilig(false);
    // Pending events are processed first, so that the new row heights are in place when they are
    // measured.
    ui::test::processEvents();
    EXPECT_GT(hoehe(lang), hoehe(kurz));
    ablegenListen(*host_->mainPanel(), "frame-bestellvorschlaege-mehrzeilig.png");
    // Switching back must shrink the long row again, not merely keep new rows on a single line.
    f.SetEinzeilig(true);
    ui::test::processEvents();
    EXPECT_EQ(hoehe(lang), hoehe(kurz));
}

} // namespace bestellung_test
