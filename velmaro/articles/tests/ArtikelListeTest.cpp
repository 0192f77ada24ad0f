// The article list on a database with the sample rows: count title, search with "*" and
// the price rule, the archive modes, the focus after archiving, copies, the buying
// customers below the list and a clerk without the right to change articles.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelKopieren.h"
#include "velmaro/articles/uFrameArtikel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/dbadmin/tools/Musterdaten.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test works on three sample articles: SCH-M6 (ID 1), WIN-90 (ID 2) and MONT-H (ID 3). A test
// first changes rows, rights or VAT rates and then calls liste(), which activates the frame in a
// fake host that records its title and events. The frame is then driven through its actions and
// methods, and the results are read from grid cells, the host and the database. Changes made by
// SQL while the list is open show up only after a refresh.
class ArtikelListeTest : public artikel_test::ArtikelTest
{
protected:
    void SetUp() override
    {
        // googletest calls TearDown even when this returns early; host_ is then still null and its
        // reset does nothing.
        artikel_test::ArtikelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            // The sample rows go in over a connection of their own, which the block closes before
            // the list is used.
            auto c = zweiteVerbindung();
            dbadmin::MusterdatenAnlegen(*c);
        }
        BenutzerRecht05 = true;
        // The form's tests set this option to 0 for numeric numbers; the sample articles carry
        // numbers such as SCH-M6.
        DataModuleMain->SchreibeOptionsWert(47, QStringLiteral("1"));
        DataModuleMain->IB_TransactionMain().commit();
        host_ = std::make_unique<ui::test::FakeFrameHost>(QString::fromStdString(dokumente().string()) + "/Settings");
    }
    void TearDown() override
    {
        // The frame was given a raw pointer to the host, so it has to be released before the host
        // is destroyed.
        ArtikelListeFreigeben();
        host_.reset();
        BenutzerRecht05 = false;
        artikel_test::ArtikelTest::TearDown();
    }
    // Activation reads rights and data, so whatever a test wants the list to start with has to be
    // in place before this call.
    TFrameArtikel* liste()
    {
        FrameArtikelActivate(host_->mainPanel(), host_.get());
        return FrameArtikel();
    }
    // a fresh search (changing the column re-runs the last search)
    void suchen(TFrameArtikel* f, const QString& spalte, const QString& text)
    {
        // Clearing first means there is no last search left for the change of column to run again.
        f->AlleAnzeigen();
        f->SearchBarArtikel->setCurrentField(spalte);
        // A fatal assertion needs a function returning void and leaves only this helper; the test
        // itself goes on.
        ASSERT_EQ(f->SearchBarArtikel->currentField(), spalte);
        f->SearchBarArtikel->RzEditSucheingabe->setText(text);
        f->Suchen();
    }
    void grab(QWidget* w, const QString& name)
    {
        const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        if (ordner.isEmpty())
            return;
        QDir().mkpath(ordner);
        // A fixed size keeps the images comparable from run to run. The widget is really resized
        // and stays so for the rest of the test.
        w->resize(1000, 520);
        ui::test::grabTo(w, ordner + QLatin1Char('/') + name);
    }
    // Owned here, while the frame only borrows it.
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(ArtikelListeTest, TitleAndSearch)
{
    TFrameArtikel* f = liste();
    EXPECT_EQ(host_->title(), QStringLiteral("Artikel (3 Einträge)"));
    EXPECT_EQ(f->LabelTitel->text(), QStringLiteral("Artikel (3 Einträge)"));
    // The comparison is with the whole list: activating registers for the event of this one table
    // and no other.
    EXPECT_EQ(host_->events, QStringList { QStringLiteral("BAS_ARTICLES") });
    // sorted by number, the net price of the list-0 row, the gross price with 19 %
    EXPECT_EQ(ui::test::cell(f->cxGrid1DBTableViewArtikel, 0, QStringLiteral("ARTNO")), QStringLiteral("MONT-H"));
    grab(f, QStringLiteral("artikelliste.png"));

    // The lower case pattern has to find SCH-M6, so the search ignores case.
    suchen(f, QStringLiteral("ARTNO"), QStringLiteral("sch*"));
    ASSERT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 1);
    EXPECT_EQ(ui::test::cell(f->cxGrid1DBTableViewArtikel, 0, QStringLiteral("ARTNO")), QStringLiteral("SCH-M6"));
    EXPECT_TRUE(f->ButtonAlleAnzeigen->isVisibleTo(f));

    // the price column: "12,5" looks for prices starting with 12.5
    suchen(f, QStringLiteral("PRICE"), QStringLiteral("12,5"));
    // The decimal comma becomes a point and a % is appended, since the price is compared as text
    // from its beginning.
    EXPECT_TRUE(f->IBOQueryBAS_ARTICLES->filter().contains(QStringLiteral("'12.5%'")))
        << f->IBOQueryBAS_ARTICLES->filter().toStdString();
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 0);
    // The price search goes by DEFAULTPRICE. The value is written behind the list's back, hence
    // the refresh before searching for it.
    sql(QStringLiteral("update BAS_ARTICLES set DEFAULTPRICE = 48 where ARTNO = 'MONT-H'"));
    f->refreshKeepingPosition();
    suchen(f, QStringLiteral("PRICE"), QStringLiteral("48"));
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 1);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        suchen(f, QStringLiteral("PRICE"), QStringLiteral("abc"));
        // Fatal, because the next line reads the first message.
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, QStringLiteral("Ungültige Eingabe..."));
    }
    // A price that is no number sets no filter, so all three articles are listed again.
    EXPECT_TRUE(f->IBOQueryBAS_ARTICLES->filter().isEmpty());
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 3);
    // the article list offers "Alle anzeigen" after a price that is no number
    EXPECT_TRUE(f->ButtonAlleAnzeigen->isVisibleTo(f));

    // Enter in an empty box removes the filter and hides "Alle anzeigen"
    suchen(f, QStringLiteral("ARTNO"), QStringLiteral("win"));
    // A plain "win" without "*" finds WIN-90 too.
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 1);
    suchen(f, QStringLiteral("ARTNO"), QString());
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 3);
    EXPECT_FALSE(f->ButtonAlleAnzeigen->isVisibleTo(f));
}

TEST_F(ArtikelListeTest, GrossPriceByVatCode)
{
    // Code 1 takes the first rate and code 2 the second, so the two have to differ for the test to
    // tell them apart.
    MehrwertSteuerSatz1 = 19;
    MehrwertSteuerSatz2 = 7;
    // One article for each case: the first rate, the second rate and a price of 0.
    sql(QStringLiteral("update BAS_ARTICLES set DEFAULTPRICE = 100, VATCODE = 1 where ID = 1;"
                       "update BAS_ARTICLES set DEFAULTPRICE = 100, VATCODE = 2 where ID = 2;"
                       "update BAS_ARTICLES set DEFAULTPRICE = 0, VATCODE = 1 where ID = 3;"));
    TFrameArtikel* f = liste();
    ui::GridColumn* brutto = f->cxGrid1DBTableViewArtikel->column(QStringLiteral("xPreisBrutto"));
    ASSERT_NE(brutto, nullptr);
    // The gross column is switched on for this test, and the change reaches the grid with
    // applyColumns().
    brutto->visibility = ui::ColumnVisibility::Shown;
    f->cxGrid1DBTableViewArtikel->applyColumns();
    // 100 * 1.19 = 119 and 100 * 1.07 = 107. The empty string stands for an empty cell.
    const std::pair<const char*, const char*> faelle[]
        = { { "SCH-M6", "119,00" }, { "WIN-90", "107,00" }, { "MONT-H", "" } };
    for (const auto& [nummer, text] : faelle) {
        // Rows are found by article number because the list is sorted differently from the cases.
        ASSERT_TRUE(
            ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QLatin1String(nummer)));
        // Only the beginning of the cell is compared, so text after the amount does not matter.
        const QString zelle = ui::test::cell(
            f->cxGrid1DBTableViewArtikel, f->cxGrid1DBTableViewArtikel->focusedRow(), QStringLiteral("xPreisBrutto"));
        // an empty gross price for a price of 0
        EXPECT_TRUE(*text ? zelle.startsWith(QLatin1String(text)) : zelle.isEmpty()) << nummer << zelle.toStdString();
    }
}

TEST_F(ArtikelListeTest, ArchiveModesAndFocus)
{
    // Article 3 is archived and article 2 has no flag at all, which must count as active.
    sql(QStringLiteral("update BAS_ARTICLES set ARCHIV = 1 where ID = 3;"
                       "update BAS_ARTICLES set ARCHIV = null where ID = 2;"));
    TFrameArtikel* f = liste();
    // mode 1: the archived article is neither listed nor counted, an empty flag is active
    EXPECT_EQ(host_->title(), QStringLiteral("Artikel (2 Einträge)"));
    ASSERT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 2);
    // archiving the last row moves the focus up
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("WIN-90")));
    // WIN-90 is the last of the two rows. Once it leaves the list there is no row below to take
    // the focus, so SCH-M6 with ID 1 gets it.
    f->ActionArtikelArchivieren->trigger();
    EXPECT_EQ(ui::test::rowCount(f->cxGrid1DBTableViewArtikel), 1);
    EXPECT_EQ(f->AktuelleID(), 1);
    // Switching an empty flag gives 1, the same as switching a 0.
    EXPECT_EQ(zahl(QStringLiteral("select ARCHIV from BAS_ARTICLES where ID = 2")), 1);

    // mode 2 lists and counts them; the menu offers to activate an archived one
    FrameArtikelDeactivate();
    // The mode is changed between deactivating and activating again, so that the list is built
    // with it.
    host_->archive = true;
    liste();
    EXPECT_EQ(host_->title(), QStringLiteral("Artikel (3 Einträge)"));
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("MONT-H")));
    // Called directly so that the caption is certain to match the row focused just before.
    f->AktionenAnpassen();
    EXPECT_EQ(f->ActionArtikelArchivieren->text(), QStringLiteral("archivierten Artikel aktivieren"));
    f->ActionArtikelArchivieren->trigger();
    EXPECT_EQ(zahl(QStringLiteral("select ARCHIV from BAS_ARTICLES where ID = 3")), 0);
    // In this mode an activated article stays in the list, and the focus stays on it.
    EXPECT_EQ(f->AktuelleID(), 3);
    // Article 2 is still archived from the first half of the test, so there is something left to
    // activate.
    f->ActionAktivereAlleArchivierten->trigger();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ARCHIV = 1")), 0);
}

TEST_F(ArtikelListeTest, CopyFocusesTheCopy)
{
    TFrameArtikel* f = liste();
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("SCH-M6")));
    // Returns the ID of the new article; a refused copy gives 0, as the test of the clerk without
    // the right shows.
    const int kopie = f->Kopieren(false);
    ASSERT_GT(kopie, 0);
    EXPECT_EQ(f->AktuelleID(), kopie);
    EXPECT_EQ(
        text(QStringLiteral("select ARTNO from BAS_ARTICLES where ID = %1").arg(kopie)), QStringLiteral("SCH-M6 (1)"));
    // The price rows are copied along with the article; 0.25 is found under the copy's own ID.
    EXPECT_EQ(wert(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ARTID = %1").arg(kopie)), 0.25);
    EXPECT_EQ(host_->title(), QStringLiteral("Artikel (4 Einträge)"));
    // a second copy of the same article takes the next free suffix
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("SCH-M6")));
    // The focus had moved to the first copy, so the original was focused again before this call.
    // With "SCH-M6 (1)" taken, the next number is "SCH-M6 (2)".
    const int zweite = f->Kopieren(false);
    EXPECT_EQ(
        text(QStringLiteral("select ARTNO from BAS_ARTICLES where ID = %1").arg(zweite)), QStringLiteral("SCH-M6 (2)"));
}

TEST_F(ArtikelListeTest, CopyNumbersStayWithinTwentyCharacters)
{
    // Article 50 uses all twenty characters, and article 51 already holds the number its first
    // copy would get.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (50, '12345678901234567890');"
                       "insert into BAS_ARTICLES (ID, ARTNO) values (51, '1234567890123456 (1)');"));
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // The suffix " (1)" takes four characters, so the number is cut to sixteen. "1234567890123456
    // (1)" is taken by article 51, which leads to " (2)", again twenty characters long.
    EXPECT_EQ(ArtikelKopieNummer(QStringLiteral("12345678901234567890"), t), QStringLiteral("1234567890123456 (2)"));
    // A short number is not cut and only gets the suffix.
    EXPECT_EQ(ArtikelKopieNummer(QStringLiteral("4711"), t), QStringLiteral("4711 (1)"));
    t.commit();
}

TEST_F(ArtikelListeTest, BuyingCustomersBelowTheList)
{
    TFrameArtikel* f = liste();
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("MONT-H")));
    // This action is a toggle: it opens the details here and closes them at the end of the test.
    f->ActionDetails->trigger();
    // Changed through the tab bar as a user would; tab 1 holds the customers.
    f->PageControlDetails->tabBar()->setCurrentIndex(1);
    // the order of Huber counts, the quote of Maier does not
    ASSERT_EQ(ui::test::rowCount(f->GridViewKundenbezug), 1);
    EXPECT_EQ(
        ui::test::cell(f->GridViewKundenbezug, 0, QStringLiteral("NAME1")), QStringLiteral("Huber Metallbau GmbH"));
    EXPECT_EQ(ui::test::cell(f->GridViewKundenbezug, 0, QStringLiteral("ANZAHLARTIKEL")), QStringLiteral("1,00"));
    grab(f, QStringLiteral("artikelliste_details.png"));
    // the details follow the focused article
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("WIN-90")));
    // Nobody has ordered WIN-90, so the customer of the article focused before must be gone.
    EXPECT_EQ(ui::test::rowCount(f->GridViewKundenbezug), 0);
    f->ActionDetails->trigger();
    // Closing the details closes their query as well.
    EXPECT_FALSE(f->IBOQueryKundenbezug->active());
}

TEST_F(ArtikelListeTest, ClerkWithoutTheRightCanOnlyBrowse)
{
    // Withdrawn before the list is activated, so that the actions start out disabled.
    BenutzerRecht05 = false;
    TFrameArtikel* f = liste();
    ASSERT_TRUE(
        ui::test::focusRowWhere(f->cxGrid1DBTableViewArtikel, QStringLiteral("ARTNO"), QStringLiteral("SCH-M6")));
    // Every action here would change articles or prices; printing and the details only read and
    // stay enabled below.
    for (QAction* a : { f->ActionNeu, f->ActionBearbeiten, f->ActionLoeschen, f->ActionKopieren,
             f->ActionKopierenBearbeiten, f->ActionArtikelArchivieren, f->ActionArtikelArchivierenDatum,
             f->ActionAktivereAlleArchivierten, f->ActionPreisbearbeitung })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(f->ActionStammblattDrucken->isEnabled());
    EXPECT_TRUE(f->ActionDetails->isEnabled());
    // the handlers refuse on their own: no form opens, nothing changes
    ui::test::ModalScript dialoge;
    ui::test::MessageScript m;
    // One message for each of the three calls below.
    m.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
    m.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
    m.expect(QStringLiteral("keine Berechtigung"), ui::Ok);
    // The methods are called directly because trigger() on a disabled QAction does nothing and
    // would never reach their own check.
    f->Neu();
    f->ArchivierenUmschalten();
    EXPECT_EQ(f->Kopieren(false), 0);
    EXPECT_TRUE(dialoge.opened().isEmpty());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ID > 0")), 3);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_ARTICLES where ARCHIV = 1")), 0);
}

TEST_F(ArtikelListeTest, UserFieldsShowUnderTheirNames)
{
    // Field 6 names the column INDIVIDUAL1 and field 7 INDIVIDUAL2. "update or insert" works
    // whether or not the rows exist already.
    sql(QStringLiteral(
        "update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (6, 1, 'Farbe') "
        "matching (ID);"
        "update or insert into SYS_INDIVIDUAL_FIELDS (ID, USED, NAME) values (7, 0, 'Alt') matching (ID);"));
    TFrameArtikel* f = liste();
    const ui::GridColumn* farbe = f->cxGrid1DBTableViewArtikel->column(QStringLiteral("INDIVIDUAL1"));
    const ui::GridColumn* alt = f->cxGrid1DBTableViewArtikel->column(QStringLiteral("INDIVIDUAL2"));
    ASSERT_TRUE(farbe && alt);
    EXPECT_EQ(farbe->caption, QStringLiteral("Farbe"));
    // A field in use is offered to the user but not shown at once; an unused one can never be
    // switched on, even though it has a name.
    EXPECT_EQ(farbe->visibility, ui::ColumnVisibility::Offered);
    EXPECT_EQ(alt->visibility, ui::ColumnVisibility::Never);
}

TEST_F(ArtikelListeTest, EmptyListDisablesRowActions)
{
    // Archiving all articles empties the list in the default mode while the rows stay in the
    // table.
    sql(QStringLiteral("update BAS_ARTICLES set ARCHIV = 1"));
    TFrameArtikel* f = liste();
    EXPECT_EQ(host_->title(), QStringLiteral("Artikel (0 Einträge)"));
    for (QAction* a : { f->ActionBearbeiten, f->ActionLoeschen, f->ActionKopieren, f->ActionKopierenBearbeiten,
             f->ActionArtikelArchivieren, f->ActionArtikelArchivierenDatum, f->ActionZeichnung,
             f->ActionStammblattDrucken, f->ActionDetails, f->ActionWeitereFunktionen })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // These two need no focused row: a new article can be entered at any time, and activating the
    // archived ones is the way to fill this list again.
    EXPECT_TRUE(f->ActionNeu->isEnabled());
    EXPECT_TRUE(f->ActionAktivereAlleArchivierten->isEnabled());
}

} // namespace
