// A purchase order the way a user writes it in the assembled program, on a program folder
// that scripts/run-velmaro.sh sets up with the sample database: log in, open the purchase
// orders, a new order for a typed supplier saved into the supplier list, SCH-M6 typed into
// the article cell, then 500 into its quantity, OK. The database is read afterwards: the
// order holds that one line, and line and order hold 500 times the purchase price (0,10) net.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QCheckBox>
#include <QTabWidget>

using namespace programmweg;

namespace {

class EinkaufWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(EinkaufWegTest, AQuantityTypedAfterTheArticleIsStoredAs125Net)
{
    bool bestellungGeschrieben = false;
    dialoge[S("FormBestellungen")] = [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(1);
        ui::test::processEvents();
        // the supplier typed into the order's address, kept in the supplier list
        TFrameBestellungAdresseingabe& adresse = *f.FrameBestellungAdresseingabe1;
        ui::test::typeInto(adresse.EditFirmenname, S("Schraubenhandel Nord GmbH"));
        ui::test::pressKey(adresse.EditFirmenname, Qt::Key_Tab);
        adresse.CheckBoxSpeichern->setChecked(true);
        // the article first, then its quantity
        TFrameBestellungPositionenBearbeiten& positionen = *f.FrameBestellungPositionenBearbeiten1;
        ui::GridView* view = positionen.cxGridPositionsBearbeitungDBTableView1;
        const QModelIndex artikel = view->viewIndex(0, view->columnIndex(S("ARTNO")));
        view->setCurrentIndex(artikel);
        view->edit(artikel);
        auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer"));
        EXPECT_TRUE(edit);
        if (!edit) {
            ui::test::trigger(d, S("ActionAbbrechen"));
            return;
        }
        ui::test::typeInto(edit, S("SCH-M6"));
        ui::test::pressKey(edit, Qt::Key_Return);
        ui::test::processEvents();
        zelleTippen(*view, 0, "AMOUNT", S("500"));
        ui::test::grabTo(&d, ausgabe("einkaufsweg", S("bestellung-eingabe.png")));
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        bestellungGeschrieben = !d.isVisible();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };

    TFormMain* fenster = starten();
    ASSERT_TRUE(fenster) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*fenster, S("ActionBestellungen")));
    ui::test::processEvents(20);
    QAction* neu = sichtbareAktion(*fenster, S("ActionNeu"));
    EXPECT_TRUE(neu);
    if (neu)
        neu->trigger();
    ui::test::processEvents(20);
    beenden();
    EXPECT_TRUE(bestellungGeschrieben) << protokoll().toStdString();

    // the stored order: its supplier, its line and its totals
    const QVariantList l = zeile(S("select p.ARTNO, p.AMOUNT, p.PRICE, p.TOTAL, b.TOTALNET, s.NAME1 from "
                                   "MOV_PURCHASE_POSITIONS p join MOV_PURCHASE b on b.ID = p.PURCHASEID left join "
                                   "BAS_SUPPLIER s on s.ID = b.SUPPLIERID where p.ARTNO = 'SCH-M6'"));
    ASSERT_EQ(l.size(), 6) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(l[1].toDouble(), 500);
    EXPECT_DOUBLE_EQ(l[2].toDouble(), 0.10);
    EXPECT_DOUBLE_EQ(l[3].toDouble(), 50);
    EXPECT_DOUBLE_EQ(l[4].toDouble(), 50);
    EXPECT_EQ(l[5].toString(), S("Schraubenhandel Nord GmbH"));
    // one line: Enter on the article makes no second one
    const QVariantList n = zeile(S("select count(*), count(distinct PURCHASEID) from MOV_PURCHASE_POSITIONS where "
                                   "ARTNO = 'SCH-M6'"));
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].toInt(), 1);
    EXPECT_EQ(n[1].toInt(), 1);
}
