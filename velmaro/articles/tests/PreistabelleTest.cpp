// The price table of all articles per price list: typed prices counted once per cell and
// saved with the standard price, the question on cancelling, a bulk change of the marked
// row, the bulk dialog's refusal and the article right.
#include "platform/memtable/MemTable.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/articles/tests/ArtikelGrab.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFormArtikelPreiseJePreisliste.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>

using artikel_test::ArtikelTest;
using artikel_test::grab;

namespace {

// Operates the price table the way a user does: Anzeigen opens it modally, a ModalScript handler
// types prices and triggers actions inside that call, and the test then compares the result and
// the stored prices. Dialog handlers and expected messages therefore have to be set up before
// Anzeigen. The expected result is 1 after saving and 0 after cancelling or being refused. The
// cast here throws if the script passes a dialog of another class.
TFormArtikelPreiseJePreisliste& tabelle(QDialog& d)
{
    return dynamic_cast<TFormArtikelPreiseJePreisliste&>(d);
}

// types a price into the cell of article artno and list
void tippen(TFormArtikelPreiseJePreisliste& f, const QString& artno, const QString& feld, double wert)
{
    // The table is edited at its current record, so focusing the grid row has to move the record
    // along. If the row is missing, ASSERT_TRUE leaves only this helper, and the calling handler
    // carries on.
    ASSERT_TRUE(ui::test::focusRowWhere(f.cxGrid1DBTableView1, QStringLiteral("ARTNO"), artno));
    memtable::Table& t = *f.TablePRICES;
    t.edit();
    t.setValue(feld, wert);
    // Posting completes the edit; the callers go on to read the change counter or trigger an
    // action straight away.
    t.post();
}

const QString kTabelle = QStringLiteral("FormArtikelPreiseJePreisliste");
const QString kAktion = QStringLiteral("FormArtikelPreiseJePreislisteAktionen");

// Gives each test two articles whose standard price and list 0 price agree, along with the article
// right. That right is a flag outside the fixture, so it is set anew every time.
class PreistabelleTest : public ArtikelTest
{
protected:
    void SetUp() override
    {
        ArtikelTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function. Without this check
        // the inserts below would run although the base had given up.
        if (IsSkipped() || HasFatalFailure())
            return;
        BenutzerRecht05 = true;
        sql(QStringLiteral(
            "insert into SUP_RATELISTS (ID, RATELIST) values (1, 'Händler');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (501, 'SCH-M6', 'Schraube M6', "
            "0.25);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DEFAULTPRICE) values (502, 'WIN-90', 'Winkel 90', 1.8);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (601, 501, 0, -100, "
            "1, 0.25);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE) values (602, 502, 0, -100, "
            "1, 1.8);"));
    }
    // Looks at the basic price in list 0 only, which is the list these tests edit.
    double preis(int artId) const
    {
        return wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = %1 and RATELISTID = 0 and "
                                   "CUSTID = -100 and AMOUNT = 1")
                        .arg(artId));
    }
};

TEST_F(PreistabelleTest, TypedPriceCountsOnceAndSavesTheStandardPrice)
{
    ui::test::ModalScript dialoge;
    dialoge.on(kTabelle, [&](QDialog& d) {
        TFormArtikelPreiseJePreisliste& f = tabelle(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Preise bearbeiten..."));
        EXPECT_EQ(f.LabelAenderungen->text(), QStringLiteral("0 Preise geändert"));
        // The same cell is posted three times with the same price, and the label has to count
        // cells, not entries.
        for (int i = 0; i < 3; ++i)
            tippen(f, QStringLiteral("SCH-M6"), QStringLiteral("RATELIST0"), 0.3);
        EXPECT_EQ(f.LabelAenderungen->text(), QStringLiteral("1 Preise geändert"));
        f.BeschreibungenZeigen(true);
        grab(d, QStringLiteral("preistabelle.png"));
        ui::test::trigger(d, QStringLiteral("ActionSpeichern"));
    });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Es wurden 1 Preise gespeichert."), ui::Ok);
    EXPECT_EQ(uFormArtikelPreiseJePreisliste::Anzeigen(), 1);
    EXPECT_DOUBLE_EQ(preis(501), 0.3);
    // Typing into RATELIST0 changes two places on saving: the price row and the article's standard
    // price.
    EXPECT_DOUBLE_EQ(wert(QStringLiteral("select DEFAULTPRICE from BAS_ARTICLES where ID = 501")), 0.3);
}

TEST_F(PreistabelleTest, CancellingAfterAChangeAsks)
{
    ui::test::ModalScript dialoge;
    dialoge.on(kTabelle, [&](QDialog& d) {
        tippen(tabelle(d), QStringLiteral("SCH-M6"), QStringLiteral("RATELIST0"), 0.3);
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    ui::test::MessageScript m;
    // Answering No closes the table without saving, so the result is 0 and the stored price is
    // still 0.25.
    m.expect(QStringLiteral("Sie haben 1 Preise geändert."), ui::No);
    EXPECT_EQ(uFormArtikelPreiseJePreisliste::Anzeigen(), 0);
    EXPECT_DOUBLE_EQ(preis(501), 0.25);
}

TEST_F(PreistabelleTest, BulkRaiseOfTheMarkedRowAndRefusedSettings)
{
    ui::test::ModalScript dialoge;
    dialoge.on(kTabelle, [&](QDialog& d) {
        TFormArtikelPreiseJePreisliste& f = tabelle(d);
        // source equal to target is refused, the dialog stays open
        dialoge.on(kAktion, [&](QDialog& a) {
            // Lives only as long as this handler, so the refusal is expected here and the script
            // set up before Anzeigen is left with the saving message.
            ui::test::MessageScript m;
            m.expect(QStringLiteral("Die Ziel-Preisliste kann nicht die Quell-Preisliste sein!"), ui::Ok);
            // Confirmed just as it opens, with the copy action and the same list as source and
            // target.
            ui::test::trigger(a, QStringLiteral("ActionOK"));
            EXPECT_TRUE(a.isVisible());
            ui::test::trigger(a, QStringLiteral("ActionAbbrechen"));
        });
        ui::test::trigger(d, QStringLiteral("ActionMassenaenderung"));
        // The bulk dialog was cancelled after the refusal, so no price may be counted as changed.
        EXPECT_EQ(f.LabelAenderungen->text(), QStringLiteral("0 Preise geändert"));

        // The focused row decides what is raised: the range in the bulk dialog is left as it
        // opens, and only WIN-90 changes.
        ASSERT_TRUE(ui::test::focusRowWhere(f.cxGrid1DBTableView1, QStringLiteral("ARTNO"), QStringLiteral("WIN-90")));
        dialoge.on(kAktion, [&](QDialog& a) {
            // For a percentage the target list no longer matters, so the preset lists that were
            // refused for copying now pass the check.
            ui::test::find<QRadioButton>(a, QStringLiteral("RadioButtonProzent"))->setChecked(true);
            ui::test::find<QDoubleSpinBox>(a, QStringLiteral("EditProzent"))->setValue(10);
            grab(a, QStringLiteral("preislisten_aktion.png"));
            ui::test::trigger(a, QStringLiteral("ActionOK"));
        });
        ui::test::trigger(d, QStringLiteral("ActionMassenaenderung"));
        EXPECT_EQ(f.LabelAenderungen->text(), QStringLiteral("1 Preise geändert"));
        // value() reads the current record, so the wanted row is focused again before each price
        // is read.
        ASSERT_TRUE(ui::test::focusRowWhere(f.cxGrid1DBTableView1, QStringLiteral("ARTNO"), QStringLiteral("WIN-90")));
        // 1.8 raised by 10 % is 1.98; the row that was not focused stays at 0.25.
        EXPECT_DOUBLE_EQ(f.TablePRICES->value(QStringLiteral("RATELIST0")).toDouble(), 1.98);
        ASSERT_TRUE(ui::test::focusRowWhere(f.cxGrid1DBTableView1, QStringLiteral("ARTNO"), QStringLiteral("SCH-M6")));
        EXPECT_DOUBLE_EQ(f.TablePRICES->value(QStringLiteral("RATELIST0")).toDouble(), 0.25);
        ui::test::trigger(d, QStringLiteral("ActionSpeichern"));
    });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Es wurden 1 Preise gespeichert."), ui::Ok);
    EXPECT_EQ(uFormArtikelPreiseJePreisliste::Anzeigen(), 1);
    EXPECT_DOUBLE_EQ(preis(502), 1.98);
    EXPECT_DOUBLE_EQ(preis(501), 0.25);
}

TEST_F(PreistabelleTest, ClerkWithoutTheArticleRightIsRefused)
{
    // Has to come after SetUp, which grants the right, and before Anzeigen, which asks for it.
    BenutzerRecht05 = false;
    ui::test::ModalScript dialoge; // no window opens
    ui::test::MessageScript m;
    m.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
    EXPECT_EQ(uFormArtikelPreiseJePreisliste::Anzeigen(), 0);
    // Puts the flag back to what SetUp had set, so the refusal does not reach beyond this test.
    BenutzerRecht05 = true;
}

} // namespace
