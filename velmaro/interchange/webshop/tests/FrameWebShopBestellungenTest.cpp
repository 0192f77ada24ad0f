// The web-shop orders frame on the client database, offscreen with a stand-in main window:
// list, title, enabling by selection and right, deleting, search and the import menu rules.
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/interchange/uFormKundenZuordnung.h"
#include "velmaro/interchange/webshop/uFrameWebShopBestellungen.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Gives each test the same four orders and a fresh host for the frame. The user rights are globals
// and the frame lives in a holder outside the fixture, so TearDown has to reset both or they would
// reach into the next test.
class FrameWebShopBestellungenTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // The base set-up may have skipped the test or failed; the inserts below must not run
        // then.
        if (IsSkipped() || HasFatalFailure())
            return;
        BenutzerRecht03 = BenutzerRecht06 = true;
        // Each order covers another customer case. Order 1 has a shop customer without a CUSTID,
        // order 2 one tied to customer 501, order 3 points at customer 501 directly and has the
        // shop number 0, and order 4 has neither customer nor date. Orders 1 and 2 have one line
        // each.
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, STREET, COUNTRY, ZIPCODE, CITY) values (501, 90501, "
            "'Alt GmbH', 'Markt 1', 'D', '80331', 'München');"
            "insert into EXT_CUSTOMERS (ID, NAME1, STREET, COUNTRY, ZIPCODE, CITY) values (11, 'Jäger', 'Ringstraße "
            "4', "
            "'A', '4020', 'Linz');"
            "insert into EXT_CUSTOMERS (ID, NAME1, CITY, CUSTID) values (12, 'Kern O''Neil', 'Wels', 501);"
            "insert into EXT_ORDERS (ID, WS_PURCHASEID, PURCHASE_DATE, EXT_CUSTID, TOTALNET, TOTALGROSS) values (1, "
            "7001, '2026-03-01', 11, 10.50, 12.50);"
            "insert into EXT_ORDERS (ID, WS_PURCHASEID, PURCHASE_DATE, EXT_CUSTID, TOTALNET, TOTALGROSS) values (2, "
            "7002, '2026-03-02', 12, 100, 119);"
            "insert into EXT_ORDERS (ID, WS_PURCHASEID, PURCHASE_DATE, CUSTID, TOTALNET, TOTALGROSS) values (3, 0, "
            "'2026-03-03', 501, 20, 23.80);"
            "insert into EXT_ORDERS (ID, WS_PURCHASEID, ORDERID) values (4, 7004, null);"
            "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, ARTDESCRIPTION, AMOUNT) values (1, 1, 'Schraube', "
            "2);"
            "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, ARTDESCRIPTION, AMOUNT) values (2, 1, 'Mutter', "
            "0);"));
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(980, 520);
    }
    void TearDown() override
    {
        // The frame is released before the host, because it was activated on the host's panel and
        // was handed the host itself.
        FrameWebShopBestellungenHalter().Freigeben();
        host_.reset();
        BenutzerRecht03 = BenutzerRecht06 = false;
        ClientDatenbankTest::TearDown();
    }

    // Tests that need other rights, rows or settings set them before this call. The returned
    // reference is good until the holder releases the frame.
    TFrameWebShopBestellungen& aktivieren()
    {
        FrameWebShopBestellungenActivate(host_->mainPanel(), host_.get());
        return *FrameWebShopBestellungenHalter().frame();
    }
    // Checks that the picture can be saved; its content is not compared with anything.
    void grab(const char* name)
    {
        host_->mainPanel()->show();
        const QString datei
            = QString::fromStdString(testing_support::TestOutputFile("interchange/webshop", std::string(name)));
        EXPECT_TRUE(host_->mainPanel()->grab().save(datei));
    }
    // Selects whole rows from von to bis, both included and counted from 0 in view order, and
    // drops an earlier selection. 1 and 3 therefore select three rows.
    static void markieren(ui::GridView& v, int von, int bis)
    {
        v.selectionModel()->select(QItemSelection(v.viewIndex(von), v.viewIndex(bis)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The host is given this folder's path, so the folder is declared first and is destroyed after
    // the host.
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

TEST_F(FrameWebShopBestellungenTest, ListsOpenOrdersWithTheirCustomerColumns)
{
    // Switched on before activation for the footer sum below: 12.50 + 119 + 23.80 = 155.30. Order
    // 4 has no amounts and adds nothing.
    host_->switches.footer = true;
    TFrameWebShopBestellungen& f = aktivieren();
    ui::GridView& v = *f.cxGridWebShopDBTableViewWebShopBestellungen;
    EXPECT_EQ(host_->title(), QStringLiteral("Webshop-Bestellungen (4 Einträge)"));
    EXPECT_TRUE(host_->events.contains(QStringLiteral("EXT_ORDERS")));
    ASSERT_EQ(v.viewRowCount(), 4);
    struct Soll
    {
        const char* nummer;
        const char* status;
        const char* name;
        const char* ort;
    };
    // ordered by the purchase date, the order without one first
    const Soll soll[] = { { "7004", "Neu", "(keine Angabe)", "" }, { "7001", "Neu", "Jäger", "Linz" },
        { "7002", "Vorh. ggf. Änderung", "Kern O'Neil", "Wels" },
        { "(keine Angabe)", "Vorhanden", "Alt GmbH", "München" } };
    // The view rows are orders 4, 1, 2 and 3. Order 2's shop customer is tied to customer 501 but
    // differs in name and city, and is listed with the status for a possible change. Order 3 has
    // no shop customer and shows the name and city of customer 501.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v.cellText(i, QStringLiteral("xExterneBestellnummer")), QString::fromUtf8(soll[i].nummer));
        EXPECT_EQ(v.cellText(i, QStringLiteral("xKundenstatus")), QString::fromUtf8(soll[i].status));
        EXPECT_EQ(v.cellText(i, QStringLiteral("xName1")), QString::fromUtf8(soll[i].name));
        EXPECT_EQ(v.cellText(i, QStringLiteral("xOrt")), QString::fromUtf8(soll[i].ort));
    }
    EXPECT_EQ(v.cellText(1, QStringLiteral("xBestelldatum")), QStringLiteral("01.03.26"));
    // the footer adds up the amounts of every order
    EXPECT_DOUBLE_EQ(v.summaryValue(v.footerSummaries()[1]).toDouble(), 155.3);

    // the lines of the current order below the list
    v.focusRow(1);
    // The focused row 1 is order 1, so its single line is expected below the list.
    f.ActionDetails->trigger();
    ASSERT_TRUE(f.Details->shown());
    ui::GridView& p = *f.cxGridPositionenDBTableView1;
    ASSERT_EQ(p.viewRowCount(), 1);
    EXPECT_EQ(p.cellText(0, QStringLiteral("xMenge")), QStringLiteral("2,00"));
    // The line has no article behind it, so the number shows the placeholder while the text comes
    // from the order line itself.
    EXPECT_EQ(p.cellText(0, QStringLiteral("xArtikelnummer")), QStringLiteral("(keine Angabe)"));
    EXPECT_EQ(p.cellText(0, QStringLiteral("xArtikeltext")), QStringLiteral("Schraube"));
    // Moving the focus has to be enough to load the lines of order 2; the details action is not
    // triggered again.
    v.focusRow(2);
    ASSERT_EQ(p.viewRowCount(), 1);
    // The line is stored with the amount 0, yet the list is expected to show one piece.
    EXPECT_EQ(p.cellText(0, QStringLiteral("xMenge")), QStringLiteral("1,00"));
    EXPECT_TRUE(f.ActionZuAuftrag->isEnabled());
    EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("Löschen"));
    grab("frame-webshop-bestellungen.png");
}

TEST_F(FrameWebShopBestellungenTest, ThreeSelectedHideProcessingAndAreDeletedTogether)
{
    TFrameWebShopBestellungen& f = aktivieren();
    ui::GridView& v = *f.cxGridWebShopDBTableViewWebShopBestellungen;
    v.setFocus();
    // Rows 1 to 3 are orders 1, 2 and 3. Order 4 in row 0 stays out and is the one left after the
    // deletion.
    markieren(v, 1, 3);
    ASSERT_EQ(v.selectedKeys().size(), 3);
    // With several orders selected these actions have to disappear, not just turn grey, so
    // visibility is tested here and not the enabled state.
    EXPECT_FALSE(f.ActionZuAuftrag->isVisible());
    EXPECT_FALSE(f.ActionZuLieferschein->isVisible());
    EXPECT_FALSE(f.ActionZuRechnung->isVisible());
    EXPECT_FALSE(f.ActionKundenZuordnen->isVisible());
    EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("Alle löschen..."));
    grab("frame-webshop-auswahl.png");

    ui::test::MessageScript boxen;
    // The script answers the question with Yes. Its wording is the plural one; the single order
    // further down gets the singular.
    boxen.expect(QStringLiteral("Sollen die markierten Datensätze wirklich gelöscht werden?"), ui::Yes);
    f.ActionLoeschen->trigger();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS")), 1);
    // Lines and shop customers have to go with their orders. The two lines and the two shop
    // customers belong to orders 1 and 2, so both tables end up empty.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS_POSITIONS")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_CUSTOMERS")), 0);
    EXPECT_EQ(host_->title(), QStringLiteral("Webshop-Bestellungen (1 Eintrag)"));

    boxen.expect(QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::Yes);
    // The deletion took the selected rows away, so focus and selection are set anew on the
    // remaining order.
    v.focusFirst();
    markieren(v, 0, 0);
    f.ActionLoeschen->trigger();
    EXPECT_EQ(host_->title(), QStringLiteral("Webshop-Bestellungen (0 Einträge)"));
    // an empty list disables every row action
    for (QAction* a : { f.ActionLoeschen, f.ActionDetails, f.ActionZuAuftrag, f.ActionKundenZuordnen }) {
        // Names the action in a failure message, since the expectation is the same line for each
        // of them.
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_FALSE(a->isEnabled());
    }
}

TEST_F(FrameWebShopBestellungenTest, ProcessingOpensTheDocumentAndMappingStoresTheCustomer)
{
    TDataModuleVorgaenge engine(DataModuleMain->IB_ConnectionMain);
    // The global pointer refers to a local object, so it has to be cleared before this test
    // returns.
    DataModuleVorgaenge = &engine;
    // The update ties the two stored lines to article 601. "matching (ID)" overwrites an option
    // that already exists instead of failing on it.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (601, 'A-601', 'Schraube');"
                       "update EXT_ORDERS_POSITIONS set ARTID = 601;"
                       // the default terms, taken for term names the program does not know
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (6, '21') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (7, '11') matching (ID);"));
    // the order editor, as the program fills it
    QList<int> geoeffnet;
    // Takes the place of the editor and notes the document's ID, so that it can be compared with
    // the ORDERID stored in the web-shop order.
    VorgaengeDienste().FrameAuftraegeAuftragAnzeigen = [&geoeffnet](int id) {
        geoeffnet << id;
        DataModuleVorgaenge->IB_TransactionVorgang.commit(); // the editor confirmed
    };
    TFrameWebShopBestellungen& f = aktivieren();
    ui::GridView& v = *f.cxGridWebShopDBTableViewWebShopBestellungen;
    ASSERT_TRUE(v.focusRow(3)); // order 3 of customer 501
    f.ActionZuAuftrag->trigger();
    ASSERT_EQ(geoeffnet.size(), 1);
    // The order has to point at the very document the editor was opened with. Once it is linked it
    // leaves the list, which goes from 4 entries to 3.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 3")), geoeffnet.first());
    EXPECT_EQ(host_->title(), QStringLiteral("Webshop-Bestellungen (3 Einträge)"));

    // the customer mapping of the current order
    ui::test::ModalScript dialoge;
    // Answers the dialog in place of a user: the chosen customer goes into Ergebnis and mrOk
    // closes it as accepted. The handler must be in place before the action opens the modal
    // dialog.
    dialoge.on(QStringLiteral("FormKundenZuordnung"), [](QDialog& d) {
        auto& form = static_cast<TFormKundenZuordnung&>(d);
        form.Ergebnis = 501;
        form.setModalResult(ui::DialogBase::mrOk);
    });
    v.focusFirst();
    // The key is read before the action, so the check below does not depend on where the focus is
    // afterwards.
    const int bestellung = v.focusedKey().toInt();
    f.ActionKundenZuordnen->trigger();
    EXPECT_EQ(zahl(QStringLiteral("select CUSTID from EXT_ORDERS where ID = %1").arg(bestellung)), 501);
    // The callback holds a reference to the local list, so it goes first. The frame and the data
    // module are released while the engine still exists, and the pointer to the engine is cleared
    // last.
    VorgaengeDienste().FrameAuftraegeAuftragAnzeigen = nullptr;
    FrameWebShopBestellungenHalter().Freigeben();
    DataModuleWebShopFreigeben();
    DataModuleVorgaenge = nullptr;
}

TEST_F(FrameWebShopBestellungenTest, FrameThirtyThreeIsRegistered)
{
    WebshopFrameRegistrieren();
    const TFrameEintrag* eintrag = FrameEintrag(33);
    // Stops the test here, because the next line dereferences the entry.
    ASSERT_NE(eintrag, nullptr);
    EXPECT_EQ(eintrag->Name, QStringLiteral("FrameWebShopBestellungen"));
    // The register outlives the test, so it is emptied again for those that follow.
    FrameRegisterLeeren();
}

TEST_F(FrameWebShopBestellungenTest, WithoutTheWebOrderRightNothingIsProcessed)
{
    // Taken away before the frame is activated, so it starts without the rights.
    BenutzerRecht06 = false;
    BenutzerRecht03 = false;
    TFrameWebShopBestellungen& f = aktivieren();
    // Looking at the details needs neither right. That this action is enabled also shows that the
    // others are off because of the rights and not because the list is empty.
    EXPECT_TRUE(f.ActionDetails->isEnabled());
    for (QAction* a : { f.ActionLoeschen, f.ActionZuAuftrag, f.ActionZuRechnung, f.ActionKundenZuordnen,
             f.ActionEinstellungenWebshop }) {
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_FALSE(a->isEnabled());
    }
}

TEST_F(FrameWebShopBestellungenTest, SearchFiltersTheListAndChecksAmounts)
{
    // An amount above 1000, so that the search with a thousands dot further down has something to
    // find.
    sql(QStringLiteral("update EXT_ORDERS set TOTALGROSS = 1234.5 where ID = 2;"));
    TFrameWebShopBestellungen& f = aktivieren();
    ui::GridView& v = *f.cxGridWebShopDBTableViewWebShopBestellungen;
    // the hidden amounts become searchable when shown
    v.column(QStringLiteral("TOTALGROSS"))->visibility = ui::ColumnVisibility::Shown;
    v.column(QStringLiteral("CUSTNOTES"))->visibility = ui::ColumnVisibility::Shown;
    v.applyColumns();
    // Called by hand in place of a user changing the columns; the search box is expected to offer
    // the newly shown amount afterwards.
    v.onCustomization();
    ASSERT_GE(f.RzComboBoxSuchfeld->findData(QStringLiteral("TOTALGROSS")), 0);

    // Columns are found by the field name kept as item data, which does not depend on captions or
    // on their order.
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findData(QStringLiteral("TOTALGROSS")));
    // Typed with a decimal comma; it has to match the 12.50 of order 1.
    f.RzEditSucheingabe->setText(QStringLiteral("12,5"));
    ASSERT_TRUE(f.Suchen());
    EXPECT_EQ(v.viewRowCount(), 1);
    EXPECT_EQ(v.cellText(0, QStringLiteral("xExterneBestellnummer")), QStringLiteral("7001"));
    EXPECT_EQ(host_->title(), QStringLiteral("Webshop-Bestellungen (1 Eintrag)"));
    // an amount as the user types it, with a thousands dot
    f.RzEditSucheingabe->setText(QStringLiteral("1.234,5"));
    // "1.234,5" has to be read as 1234.5, the amount given to order 2 above.
    ASSERT_TRUE(f.Suchen());
    ASSERT_EQ(v.viewRowCount(), 1);
    EXPECT_EQ(v.cellText(0, QStringLiteral("xExterneBestellnummer")), QStringLiteral("7002"));

    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
        f.RzEditSucheingabe->setText(QStringLiteral("abc"));
        // The refused search must not leave the previous filter standing: the list goes from one
        // row back to four.
        EXPECT_FALSE(f.Suchen());
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Ungültige Eingabe..."));
        EXPECT_EQ(v.viewRowCount(), 4);
        // isVisibleTo tells whether the button would show along with the frame, so the check holds
        // even if the window itself is not on the screen.
        EXPECT_TRUE(f.ButtonAlleAnzeigen->isVisibleTo(&f));
    }

    // a quote in the text is part of the searched text and nothing else
    f.RzComboBoxSuchfeld->setCurrentIndex(f.RzComboBoxSuchfeld->findData(QStringLiteral("CUSTNOTES")));
    f.RzEditSucheingabe->setText(QStringLiteral("x' or 1=1 or '"));
    // True means that the text fits the column, not that something was found; the list is empty
    // here.
    ASSERT_TRUE(f.Suchen());
    EXPECT_EQ(v.viewRowCount(), 0);
    f.ActionAlleAnzeigen->trigger();
    EXPECT_EQ(v.viewRowCount(), 4);
    EXPECT_TRUE(f.RzEditSucheingabe->text().isEmpty());
}

TEST_F(FrameWebShopBestellungenTest, ImportMenuFollowsPluginShopAndFileImport)
{
    // The test writes the shop settings to the database through an object of its own, and the
    // frame has to pick them up from there.
    TWebshop w;
    w.HoleFeldGruppen();
    w.WebshopName = QStringLiteral("(keine Angabe)");
    w.WebshopOrdnerURL = QStringLiteral("http://127.0.0.1:9/shop");
    w.DateiImportMoeglich = true;
    ASSERT_TRUE(w.SchreibeFeldGruppen());
    // These import ways are shared by the whole program, so the copy is put back at the end. Until
    // then the replacements return 0 and import nothing.
    const TWebshopImportWege vorher = WebshopImportWege();
    WebshopImportWege().Plugin = [](bool) { return 0; };
    WebshopImportWege().Assistent = [] { return 0; };
    WebshopImportWege().Vorlage = [](const QString&) { return 0; };
    QDir(ProgrammOrdner()).mkpath(QStringLiteral("Import"));
    // An empty file will do, since the menu entry takes its text from the file name without the
    // ending.
    QFile vorlage(QDir(ProgrammOrdner()).filePath(QStringLiteral("Import/Shop Nord.imp")));
    ASSERT_TRUE(vorlage.open(QIODevice::WriteOnly));
    vorlage.close();

    TFrameWebShopBestellungen& f = aktivieren();
    // no plug-in in PlugIn/, no shop name
    EXPECT_FALSE(f.ActionImportMySQL->isVisible());
    EXPECT_FALSE(f.ActionImportMySQLAlle->isVisible());
    EXPECT_FALSE(f.ActionImportShopanbindung->isVisible());
    EXPECT_TRUE(f.ActionImportWizard->isEnabled());
    // Asserted because the next line takes the first action of the menu.
    ASSERT_EQ(f.MenuImportvorlagen->actions().size(), 1);
    EXPECT_EQ(f.MenuImportvorlagen->actions().first()->text(), QStringLiteral("Shop Nord"));
    EXPECT_TRUE(f.MenuImportvorlagen->menuAction()->isVisible());

    w.WebshopName = QStringLiteral("Nordshop");
    ASSERT_TRUE(w.SchreibeFeldGruppen());
    QDir(ProgrammOrdner()).mkpath(QStringLiteral("PlugIn"));
    // This file is empty too: the entry is expected to appear because a file of this name is
    // there, not because a plug-in could be loaded.
    QFile plugin(QDir(ProgrammOrdner()).filePath(QStringLiteral("PlugIn/PluginWebshop.so")));
    ASSERT_TRUE(plugin.open(QIODevice::WriteOnly));
    plugin.close();
    // Settings and files have changed since the activation, so the menu has to be worked out
    // again; no second activation is needed.
    f.ImportMenueEinstellen();
    EXPECT_TRUE(f.ActionImportMySQL->isVisible());
    EXPECT_TRUE(f.ActionImportShopanbindung->isVisible());
    WebshopImportWege() = vorher;
    // The files lie in the program folder, where a later test would find them and see other menu
    // entries.
    QFile::remove(plugin.fileName());
    QFile::remove(vorlage.fileName());
}

// An order the document engine refuses (a VAT rate it does not support): over the frame the
// engine's reason comes first, with the arrow, then the import's own message under the
// hourglass; both boxes are grabbed as the screen shows them, and nothing is kept.
TEST_F(FrameWebShopBestellungenTest, AnOrderTheEngineRefusesShowsItsReasonThenTheImportsMessage)
{
    TDataModuleVorgaenge engine(DataModuleMain->IB_ConnectionMain);
    DataModuleVorgaenge = &engine;
    // Order 3 has no lines from the set-up; it gets one here with 16.5 percent VAT, the rate to be
    // refused.
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (601, 'A-601', 'Schraube');"
                       "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, ARTID, ARTDESCRIPTION, AMOUNT, "
                       "VAT_PERC) values (3, 1, 601, 'Schraube', 1, 16.5);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (6, '21') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (7, '11') matching (ID);"));
    QList<ui::MessageRequest> boxen;
    QList<ui::ScreenCursor::Shape> zeiger;
    // Stands in for the boxes on the screen: it records each request, builds the box for the
    // picture alone and answers Ok without waiting for a user.
    const ui::MessageHandler vorher = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        boxen << r;
        // The cursor has to be read while the message is being shown, as it changes between the
        // two boxes and is back to the arrow after the action.
        zeiger << ui::ScreenCursor::current();
        const std::unique_ptr<QMessageBox> box = ui::buildMessageBox(r);
        box->show();
        const std::string name = "webshop-zu-auftrag-box" + std::to_string(boxen.size()) + ".png";
        EXPECT_TRUE(
            box->grab().save(QString::fromStdString(testing_support::TestOutputFile("interchange/webshop", name))));
        return ui::Ok;
    });
    TFrameWebShopBestellungen& f = aktivieren();
    ui::GridView& v = *f.cxGridWebShopDBTableViewWebShopBestellungen;
    ASSERT_TRUE(v.focusRow(3)); // order 3 of customer 501
    f.ActionZuAuftrag->trigger();
    // Put back before the checks, because a failing ASSERT leaves the test at once and the handler
    // refers to local lists.
    ui::setMessageHandler(vorher);
    grab("frame-webshop-nach-ablehnung.png");

    // The accesses by index below need exactly these two entries.
    ASSERT_EQ(boxen.size(), 2);
    EXPECT_EQ(boxen[0].icon, ui::Icon::Error);
    EXPECT_EQ(boxen[0].caption, QStringLiteral("Ungültiger Mehrwertsteuersatz..."));
    EXPECT_EQ(boxen[0].text,
        QStringLiteral("Bei einer der Bestellpositionen ist ein Mehrwertsteuersatz von 16,5% "
                       "angegeben, der nicht unterstützt wird!\n\r\n\rDie Verarbeitung kann "
                       "nicht fortgesetzt werden!"));
    EXPECT_EQ(boxen[1].caption, QStringLiteral("Fehler..."));
    EXPECT_TRUE(boxen[1].text.startsWith(
        QStringLiteral("Es sind Fehler beim Erstellen des Angebots bzw. des Auftrags aufgetreten!")));
    EXPECT_EQ(zeiger, (QList<ui::ScreenCursor::Shape> { ui::ScreenCursor::Default, ui::ScreenCursor::Wait }));
    // The hourglass must not stay behind after the failure.
    EXPECT_EQ(ui::ScreenCursor::current(), ui::ScreenCursor::Default);
    // Neither a document nor a link to one may remain: the table of orders is empty and ORDERID
    // still reads -1.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 3")), -1);
    // The frame and the data module go before the local engine is destroyed, and the global
    // pointer is cleared last.
    FrameWebShopBestellungenHalter().Freigeben();
    DataModuleWebShopFreigeben();
    DataModuleVorgaenge = nullptr;
}

} // namespace
