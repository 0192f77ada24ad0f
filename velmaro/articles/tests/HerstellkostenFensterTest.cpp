// The manufacturing-cost window: the tree and the figures of an assembled article, the
// overhead that recomputes at once and comes back on the next opening, and a stored cycle
// that opens no window.
#include "platform/rtl/IniFile.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormHerstellkosten.h"

#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

using artikel_test::ArtikelTest;
using artikel_test::grab;

namespace {

// Drives the manufacturing-cost window through its named widgets and compares the texts a user
// would read. A handler registered on ModalScript runs while the window is open and ends by
// triggering ActionSchliessen, which lets FormHerstellkostenZeigen return 1. The handler therefore
// has to be registered before that call. The tests share the settings file on disk, which carries
// the overheads from one opening to the next, so those that depend on its content remove it first.
QString label(QDialog& d, const char* name)
{
    return ui::test::find<QLabel>(d, QLatin1String(name))->text();
}

// Stores a two-level product whose figures are easy to follow. One C-10 costs 10 for material and
// 30 minutes at 60 per hour, 30 for production, so two of them give P-10 20 and 60. The purchase
// price 99 of P-10 is there to show up as an error if it were ever added.
class HerstellkostenFensterTest : public ArtikelTest
{
protected:
    // C-10 (purchase price 10, "Fräsen" 30 minutes at 60 per hour), P-10 made of 2 x C-10
    void anlegen() const
    {
        sql(QStringLiteral(
            "insert into SUP_MACHINES (ID, LABEL, COSTSPERHOUR) values (601, 'Fräse', 60);"
            "insert into SUP_PRODSTEPS (ID, LABEL) values (611, 'Fräsen');"
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (501, 'C-10', 10);"
            "insert into BAS_ARTICLES (ID, ARTNO, PURCHASEPRICE) values (502, 'P-10', 99);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (621, 502, 1, 501, 2);"
            "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, DURATIONMINUTES) values (631, "
            "501, 1, 611, '601', 30);"));
    }
};

TEST_F(HerstellkostenFensterTest, TreeFiguresAndOverheadKeptForTheNextOpening)
{
    anlegen();
    // Without this, overheads left by an earlier run would be loaded and LabelHK would not start
    // at 80,00 €.
    QFile::remove(HerstellkostenEinstellungsDatei());
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormHerstellkosten"), [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Herstellkosten Artikel: P-10"));
        EXPECT_EQ(label(d, "LabelMEK"), QStringLiteral("20,00 €"));
        EXPECT_EQ(label(d, "LabelFEK"), QStringLiteral("60,00 €"));
        EXPECT_EQ(label(d, "LabelHK"), QStringLiteral("80,00 €"));
        auto* baum = ui::test::find<QTreeView>(d, QStringLiteral("TreeViewKalkulationsbaum"));
        auto* modell = qobject_cast<QStandardItemModel*>(baum->model());
        ASSERT_NE(modell, nullptr);
        QStandardItem* wurzel = modell->item(0);
        EXPECT_EQ(wurzel->text(), QStringLiteral("Bestandteile"));
        EXPECT_TRUE(baum->isExpanded(wurzel->index()));
        EXPECT_EQ(baum->currentIndex(), wurzel->index());
        ASSERT_EQ(wurzel->rowCount(), 1);
        QStandardItem* c = wurzel->child(0);
        // The component line shows the cost of one piece and of the quantity: 10 + 30 = 40, times
        // 2 = 80. The lines below it stay per piece, so they read 10,00 € and 30,00 €.
        EXPECT_EQ(c->text(), QStringLiteral("C-10: (2,00 X 40,00 € = 80,00 €)"));
        ASSERT_EQ(c->rowCount(), 2);
        EXPECT_EQ(c->child(0)->text(), QStringLiteral("Einkaufpreis: 10,00 €"));
        EXPECT_EQ(c->child(1)->text(), QStringLiteral("Fräsen: (30,00 Min. a 60,00 €/Std. = 30,00 €)"));
        EXPECT_GE(d.minimumWidth(), 485);
        EXPECT_GE(d.minimumHeight(), 465);
        // the overhead recomputes at once
        ui::test::find<QDoubleSpinBox>(d, QStringLiteral("cxSpinEditMGKZ"))->setValue(10);
        EXPECT_EQ(label(d, "LabelMGK"), QStringLiteral("2,00 €"));
        EXPECT_EQ(label(d, "LabelMK"), QStringLiteral("22,00 €"));
        EXPECT_EQ(label(d, "LabelHK"), QStringLiteral("82,00 €"));
        baum->expandAll();
        grab(d, QStringLiteral("herstellkosten.png"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(FormHerstellkostenZeigen(nullptr, 502, QStringLiteral("P-10")), 1);
    EXPECT_TRUE(QFile::exists(HerstellkostenEinstellungsDatei()));

    // A second handler for the next opening. It sets no value itself, so the 10 it finds can only
    // come from the settings file written by the first opening.
    dialoge.on(QStringLiteral("FormHerstellkosten"), [&](QDialog& d) {
        EXPECT_EQ(ui::test::find<QDoubleSpinBox>(d, QStringLiteral("cxSpinEditMGKZ"))->value(), 10);
        EXPECT_EQ(label(d, "LabelMK"), QStringLiteral("22,00 €"));
        EXPECT_EQ(label(d, "LabelHK"), QStringLiteral("82,00 €"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(FormHerstellkostenZeigen(nullptr, 502, QStringLiteral("P-10")), 1);
}

// the overheads of a settings file that keeps them with a decimal comma, as older versions wrote
// them, are read as they stand
TEST_F(HerstellkostenFensterTest, OverheadsWithADecimalCommaAreRead)
{
    anlegen();
    QFile::remove(HerstellkostenEinstellungsDatei());
    {
        // The inner block ends the IniFile object before the window opens and reads the same file.
        // The save is asserted, because otherwise the window would show its defaults and the
        // failure would look like a reading error.
        rtl::IniFile ini(HerstellkostenEinstellungsDatei());
        ini.writeString(QStringLiteral("FormHerstellkosten"), QStringLiteral("MGKZ"), QStringLiteral("12,5"));
        // One value has a comma and the other a point, so both spellings are read from the same
        // file.
        ini.writeString(QStringLiteral("FormHerstellkosten"), QStringLiteral("FGKZ"), QStringLiteral("7.5"));
        ASSERT_TRUE(ini.save());
    }
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormHerstellkosten"), [&](QDialog& d) {
        EXPECT_EQ(ui::test::find<QDoubleSpinBox>(d, QStringLiteral("cxSpinEditMGKZ"))->value(), 12.5);
        EXPECT_EQ(ui::test::find<QDoubleSpinBox>(d, QStringLiteral("cxSpinEditFGKZ"))->value(), 7.5);
        EXPECT_EQ(label(d, "LabelMGK"), QStringLiteral("2,50 €"));
        // 12.5 percent of 20 is 2.50 and 7.5 percent of 60 is 4.50, so the total is 22.50 + 64.50
        // = 87.00.
        EXPECT_EQ(label(d, "LabelHK"), QStringLiteral("87,00 €"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(FormHerstellkostenZeigen(nullptr, 502, QStringLiteral("P-10")), 1);
}

TEST_F(HerstellkostenFensterTest, StoredCycleOpensNoWindow)
{
    anlegen();
    // C-10 now contains P-10, which already contains C-10, so the bill of materials of 502 leads
    // back to itself.
    sql(QStringLiteral(
        "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY) values (623, 501, 1, 502, 1);"));
    ui::test::MessageScript m;
    m.expect(
        QStringLiteral("In der Funktion uDataModuleKalkulation.Artikelkosten ist ein Fehler aufgetreten!"), ui::Ok);
    ui::test::ModalScript dialoge; // no window may open
    EXPECT_EQ(FormHerstellkostenZeigen(nullptr, 502, QStringLiteral("P-10")), -1);
    // No handler is registered, and the empty list proves that the calculation fails before a
    // window is created.
    EXPECT_TRUE(dialoge.opened().isEmpty());
}

} // namespace
