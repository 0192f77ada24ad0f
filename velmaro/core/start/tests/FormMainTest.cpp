// The main window with fake frames: start and end (placement, last frame, settings), the
// frame switch and its rights redirect, the grid menu of a list frame, the branding walker,
// the field focus, branding and rights of the menus, date groups.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/Frame.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/GroupByBox.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/lists/ListFrame.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/Panel.h"
#include "platform/ui/widgets/SideBar.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/start/tests/StartTestUmgebung.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace core_test;

namespace {

// Folder for the window pictures the tests take: the one named by VELMARO_TEST_OUTPUT, or a folder
// under the temp path when the variable is not set. mkpath() creates missing parent folders and
// accepts an existing path, so each test may call this. The result carries no closing slash;
// callers put one before the file name.
QString ausgabeOrdner()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/core");
    QDir().mkpath(dir);
    return dir;
}

// a list over a small table, built as the customers' frame builds its list
class TFrameTest : public ui::ListFrame
{
public:
    // Only stores the statement. The query is opened in aktivieren(), because :ARCHIVIERT needs a
    // value first and that value comes from the host.
    TFrameTest(ui::FrameHost* host, fb::Connection& c)
        : ui::ListFrame(host, QStringLiteral("Test"))
        , query(c)
    {
        // archived records: the numbers from 1000 on
        query.setSql(QStringLiteral("select ID, NAME1 from TEST_LISTE where ID < 1000 or :ARCHIVIERT = 2 order by ID"));
    }
    // Builds the parts in the order they need each other: the source takes the query, the view
    // takes the source, the columns belong to the view. setList() stands last since it hands over
    // grid, view and source, which have to exist by then.
    void createFrame() override
    {
        auto* spalte = new QVBoxLayout(this);
        source = new ui::DataSource(query, this);
        // Under this name the list passes for the customers' data set, for which the context menu
        // test expects ActionAktive to be enabled.
        source->setObjectName(QStringLiteral("IBOQueryBAS_CUSTOMERS"));
        grid = new ui::DataGrid(this);
        view = grid->addView(QStringLiteral("cxGrid1DBTableViewTest"));
        view->setDataSource(source);
        ui::GridColumn id;
        id.field = QStringLiteral("ID");
        id.caption = QStringLiteral("Nr.");
        // The tag decides what a stored layout keeps: a column with tag 1 keeps its sorting, while
        // NAME1 without a tag loses it. The grid mode test sorts by both columns and compares what
        // was written.
        id.tag = 1;
        ui::GridColumn name;
        name.field = QStringLiteral("NAME1");
        name.caption = QStringLiteral("Name");
        view->setColumns({ id, name });
        // Gives the view a footer summary, so the grid mode test looks at a view that has one and
        // still expects no footer.
        view->footerSummaries().push_back({ QStringLiteral("ID"), ui::SummaryKind::Count, {} });
        spalte->addWidget(grid);
        // the list's context menu: a default entry, a plain one and the entry for the grid commands
        menu = new QMenu(this);
        // As the menu's default action this entry is what the tests expect in DoppelklickAktion
        // and behind a double-click on a cell.
        oeffnen = menu->addAction(QStringLiteral("Öffnen..."));
        menu->setDefaultAction(oeffnen);
        menu->addAction(QStringLiteral("Drucken..."));
        ansicht = menu->addAction(QStringLiteral("Ansicht"));
        // Tag 1 marks the entry the main window takes for its grid commands: it gets a submenu
        // there and is left out of the window's own menu for the current list.
        ui::setTag(ansicht, 1);
        // opened on the grid's context request, as the list frames do; the grid does not name it
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area Qt reports the position in viewport coordinates, so it is mapped
        // through the viewport; mapping through the view would shift the menu by the height of the
        // header. The menu is the connection's context object, so the connection ends with it.
        connect(view, &QWidget::customContextMenuRequested, menu,
            [this](const QPoint& p) { menu->popup(view->viewport()->mapToGlobal(p)); });
        setList(grid, view, source);
    }
    // Shows the list in the panel, on the first call as well as on each return to the frame. The
    // widgets are made once and the query is opened once; what depends on the host's switches is
    // applied again on each call.
    void aktivieren(QWidget* panel)
    {
        // Has to come first: the calls below use the view, which is null until the frame has been
        // built.
        createOnce(panel);
        restoreLayouts();
        // a large list opens in grid mode: only the first buffer is fetched
        if (!query.active()) {
            // 2 makes the second condition of the statement true and lets the numbers from 1000 on
            // through; 1 leaves ID < 1000 as the limit. Over the test table that is 1502 rows
            // against 991.
            query.paramByName(QStringLiteral("ARCHIVIERT")) = host()->archiveMode() ? 2 : 1;
            if (host()->optimizeRecordCount() > 0)
                view->rowModel()->setGridMode(true, host()->optimizeRecordCount());
            // Parameter and grid mode are both set by now, since they decide what opening fetches.
            // A later call finds the query active and skips the whole block.
            query.open();
        }
        // Outside the block above on purpose: a return to the frame finds the query open, and host
        // switches changed in the meantime still have to reach the view.
        applyGridMode(*view);
        applyHostSwitches(*view);
        showInPanel(panel);
        publish();
    }
    // Stores the layout before the frame is hidden. The query stays open, so the next aktivieren()
    // shows the rows without fetching them anew.
    void deaktivieren()
    {
        storeLayouts();
        hideFromPanel();
    }

    fb::Query query;
    // Null until createFrame() has run, so a test may read these pointers only after the frame has
    // been selected once.
    ui::DataSource* source = nullptr;
    ui::DataGrid* grid = nullptr;
    ui::GridView* view = nullptr;
    QMenu* menu = nullptr;
    QAction* oeffnen = nullptr;
    QAction* ansicht = nullptr;
};

// a frame of the shared holder that counts its calls
class TZaehlFrame : public QWidget
{
public:
    // Takes no parent; the widget is hung into the panel by Aktivieren() and belongs to it from
    // then on.
    explicit TZaehlFrame(ui::FrameHost* h)
        : host(h)
    {
    }
    // The order matters: setParent() hides a widget when its parent changes, so show() has to
    // follow. On a later call with the same panel setParent() does nothing, and show() undoes the
    // hide() of Deaktivieren().
    void Aktivieren(QWidget* panel)
    {
        ++aktiviert;
        setParent(panel);
        show();
    }
    // Hiding is part of what is tested: a holder that looks at whether its frame is shown can skip
    // the call next time, and the counter tells whether it did.
    void Deaktivieren()
    {
        ++deaktiviert;
        hide();
    }

    ui::FrameHost* host;
    int aktiviert = 0;
    int deaktiviert = 0;
};

// Common ground of the window tests: a logged-in user, the window's services and a register of
// fake frames that write their calls to a log. The window itself is not opened in SetUp(), so that
// a test can first write settings, change rights or replace services, which the window reads while
// it starts.
class FormMainTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        QString meldung;
        // A failed login ends SetUp() here and the test body is not run. TearDown() still is, so
        // it has to cope with a window that was never made.
        ASSERT_TRUE(anmelden(meldung)) << meldung.toStdString();
        // Fills the table of services; a test that wants to watch or replace one overwrites its
        // entry afterwards and before oeffnen().
        HauptfensterDiensteEinrichten();
        // fake frames record their calls
        for (int n : FrameWechselDeaktivierReihenfolge())
            FrameRegistrieren(n,
                { QStringLiteral("Frame%1").arg(n), [this, n](QWidget*) { aufrufe << QStringLiteral("A%1").arg(n); },
                    [this, n] { aufrufe << QStringLiteral("D%1").arg(n); } });
    }
    // Takes the window down before what it uses, then puts process-wide values back, since the
    // next test in the same process would otherwise start with this one's frame number, lock or
    // services.
    void TearDown() override
    {
        fenster.reset();
        // A frame that was shown went with the window's panel, and the guarded pointer is null by
        // now, which delete accepts. A frame that was made but not taken over by the panel is
        // deleted here.
        delete listFrame.data();
        // The registered functions hold the fixture's address, so they must not stay in the
        // register once the test object is gone.
        FrameRegisterLeeren();
        ui::setActivationHook({});
        HauptfensterDienste() = THauptfensterDienste();
        AktuelleFrameNummer = 0;
        FrameWechselGesperrt = false;
        ArchivAnzeigeModus = 1;
        DoppelklickAktion = nullptr;
        CoreTest::TearDown();
    }
    // Makes and shows the window and lets pending events run, which includes the work left for the
    // first idle moment. An earlier window has to be closed with schliessen() first: the
    // assignment builds the new one before it destroys the old one. The reference is valid until
    // schliessen().
    TFormMain& oeffnen()
    {
        fenster = std::make_unique<TFormMain>();
        fenster->show();
        ui::test::processEvents();
        return *fenster;
    }
    // close() takes the window's regular end, on which placement, last frame and switches are
    // written; tests read the settings files after this call. References to the window and its
    // actions are dangling from here on.
    void schliessen()
    {
        fenster->close();
        fenster.reset();
    }
    // Reads back a value of the window's own settings file, which lies beside the grid layouts in
    // the Settings folder and is not the general file of TPfade::EinstellungsDatei().
    QString fensterIni(const char* abschnitt, const char* schluessel) const
    {
        return ReadINI(QDir(Global->Pfade->Settings).filePath(QStringLiteral("FormMain.ini")), QLatin1String(abschnitt),
            QLatin1String(schluessel));
    }
    // Has to be called before oeffnen(), as the window takes its placement and last frame from the
    // file when it starts. The folder is created because on a first start nothing may have made it
    // yet.
    void fensterIniSetzen(const char* abschnitt, const char* schluessel, const QString& wert) const
    {
        QDir().mkpath(Global->Pfade->Settings);
        WriteINI(QDir(Global->Pfade->Settings).filePath(QStringLiteral("FormMain.ini")), QLatin1String(abschnitt),
            QLatin1String(schluessel), wert);
    }
    // Leaves only the shown frames from the log. A switch also writes a "D" entry for each fake
    // frame, which would bury the one entry a test asks about.
    QStringList aktivierte() const { return aufrufe.filter(QRegularExpression(QStringLiteral("^A"))); }
    // Needs an open window; between schliessen() and the next oeffnen() there is none to ask.
    QAction* aktion(const char* name) const { return fenster->Aktion(QLatin1String(name)); }
    // frame 1 becomes a real list over five rows
    void listeRegistrieren()
    {
        umgebung->sql(QStringLiteral("create table TEST_LISTE (ID integer not null primary key, NAME1 varchar(40))"));
        umgebung->sql(QStringLiteral("insert into TEST_LISTE select ID, NAME1 from BAS_EMPLOYEES"));
        // Adds 1500 rows with the numbers 11 to 1510; the cross join is there merely to supply
        // enough rows. 989 of them lie below 1000. With the two employees' rows the list has 991
        // rows without and 1502 with the archived records.
        umgebung->sql(QStringLiteral("insert into TEST_LISTE select 10 + row_number() over (), 'Name' "
                                     "from RDB$FIELDS a cross join RDB$FIELDS b rows 1500"));
        // Replaces the fake frame 1 that SetUp() registered. The window is looked up when the
        // frame is shown, not here, so this may run before oeffnen().
        FrameRegistrieren(1,
            { QStringLiteral("FrameTest"),
                [this](QWidget* panel) {
                    // Made on the first showing and reused afterwards. The guarded pointer turns
                    // null when a closed window took the frame with it, and a new window then gets
                    // a new frame.
                    if (!listFrame)
                        listFrame = new TFrameTest(fenster.get(), DataModuleMain->IB_ConnectionMain);
                    listFrame->aktivieren(panel);
                },
                [this] {
                    // A switch deactivates frames that were never shown as well, so this runs
                    // before the list exists.
                    if (listFrame)
                        listFrame->deaktivieren();
                } });
    }

    std::unique_ptr<TFormMain> fenster;
    QPointer<TFrameTest> listFrame; // belongs to the main panel once shown
    // Log of the fake frames in call order: "D14" when frame 14 is left, "A14" when it is shown.
    // Tests clear it before the step they look at.
    QStringList aufrufe;
};

// With no stored placement the window opens maximised on frame 30, and closing writes both down.
// The stored values are compared with what the window showed, so defaults and storing are checked
// in one run.
TEST_F(FormMainTest, FirstStartShowsTheStartPageMaximisedAndTheEndStoresIt)
{
    TFormMain& f = oeffnen();
    EXPECT_EQ(aktivierte(), QStringList { QStringLiteral("A30") });
    EXPECT_EQ(AktuelleFrameNummer, 30);
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    // the side panel starts at its narrowest: 163 pixels, or what the font's captions need
    const int panelBreite = f.PanelLeft->minimumWidth();
    EXPECT_GE(panelBreite, 163);
    EXPECT_GE(panelBreite, f.mxSideBarProMain->minimumSizeHint().width());
    EXPECT_EQ(f.PanelLeft->width(), panelBreite);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Velmaro Business Software Edition 2007"));
    EXPECT_FALSE(AktuellerMandantenname.isEmpty());
    EXPECT_EQ(f.StatusBar1Panel0->text(), QStringLiteral(" Mandant: ") + AktuellerMandantenname);
    EXPECT_EQ(f.StatusBar1Panel1->text(), QStringLiteral("Angemeldet: Anna Berger"));
    EXPECT_TRUE(f.StatusBar1->toolTip().startsWith(QStringLiteral(" Datenbank: Lokal: ")));
    EXPECT_EQ(f.mxSideBarProMain->openGroupName(), QStringLiteral("mxHeaderItemOffice"));
    // The picture is for looking at; the test itself only asks whether it could be written.
    EXPECT_TRUE(ui::test::grabTo(&f, ausgabeOrdner() + QStringLiteral("/FormMain.png")));
    schliessen();
    EXPECT_EQ(fensterIni("FormMain", "LastFrame"), QStringLiteral("30"));
    EXPECT_EQ(fensterIni("FormMain", "WindowState"), QStringLiteral("Max"));
    EXPECT_EQ(fensterIni("PanelLeft", "width"), QString::number(panelBreite));
    // the grid switches are kept in the settings file
    EXPECT_EQ(ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"),
                  QStringLiteral("ActionFooterAnzeigen")),
        QStringLiteral("-1"));
}

// The values are written before the window opens, then the window is moved and closed, so the
// second half can tell stored bounds from those merely read: Left goes from 20 to 40, the width
// from 1100 to 1050. The frame number stays 27 as nothing switched in between.
TEST_F(FormMainTest, AWindowClosedInNormalStateComesBackWithBoundsAndFrame)
{
    fensterIniSetzen("FormMain", "WindowState", QStringLiteral("Normal"));
    fensterIniSetzen("FormMain", "Left", QStringLiteral("20"));
    fensterIniSetzen("FormMain", "Top", QStringLiteral("30"));
    fensterIniSetzen("FormMain", "Height", QStringLiteral("800"));
    fensterIniSetzen("FormMain", "width", QStringLiteral("1100"));
    fensterIniSetzen("FormMain", "LastFrame", QStringLiteral("27"));
    // Wider than the panel may become, to show that a stored width is limited when it is read.
    fensterIniSetzen("PanelLeft", "width", QStringLiteral("500"));
    TFormMain& f = oeffnen();
    EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f.geometry(), QRect(20, 30, 1100, 800));
    EXPECT_EQ(aktivierte(), QStringList { QStringLiteral("A27") });
    EXPECT_EQ(AktuelleFrameNummer, 27);
    EXPECT_EQ(f.PanelLeft->width(), 200); // the panel's maximum
    f.setGeometry(40, 50, 1050, 780);
    ui::test::processEvents();
    schliessen();
    EXPECT_EQ(fensterIni("FormMain", "WindowState"), QStringLiteral("Normal"));
    EXPECT_EQ(fensterIni("FormMain", "Left"), QStringLiteral("40"));
    EXPECT_EQ(fensterIni("FormMain", "width"), QStringLiteral("1050"));
    EXPECT_EQ(fensterIni("FormMain", "LastFrame"), QStringLiteral("27"));
}

// Two entries that are not numbers come back as their defaults, 1 and 1000, in memory and in the
// file. CopiesOffer is the counterpart: a valid 3 must survive unchanged.
TEST_F(FormMainTest, InvalidNumbersOfTheSettingsFileFallBackAndAreWrittenBack)
{
    const QString ini = TPfade::EinstellungsDatei();
    const QString sc = QStringLiteral("System Configuration");
    WriteINI(ini, sc, QStringLiteral("CopiesInvoice"), QStringLiteral("x"));
    WriteINI(ini, sc, QStringLiteral("CopiesOffer"), QStringLiteral("3"));
    WriteINI(ini, sc, QStringLiteral("Location"), QStringLiteral("abc"));
    WriteINI(ini, sc, QStringLiteral("ActionFilterAnzeigen"), QStringLiteral("0"));
    fensterIniSetzen("FormMain", "WindowState", QStringLiteral("Normal"));
    // One unusable measure drops the stored size as a whole: the valid width of 1200 is not used
    // either, and the window comes up at 1024 by 768.
    fensterIniSetzen("FormMain", "Height", QStringLiteral("0"));
    fensterIniSetzen("FormMain", "width", QStringLiteral("1200"));
    TFormMain& f = oeffnen();
    EXPECT_EQ(KopienRechnung, 1);
    EXPECT_EQ(ReadINI(ini, sc, QStringLiteral("CopiesInvoice")), QStringLiteral("1"));
    EXPECT_EQ(KopienAngebot, 3);
    EXPECT_EQ(ReadINI(ini, sc, QStringLiteral("CopiesOffer")), QStringLiteral("3"));
    EXPECT_EQ(Global->Location->ID, 1000);
    EXPECT_EQ(ReadINI(ini, sc, QStringLiteral("Location")), QStringLiteral("1000"));
    // The "0" written above unticks this switch; the group box switch was given no value and comes
    // up ticked.
    EXPECT_FALSE(aktion("ActionFilterAnzeigen")->isChecked());
    EXPECT_TRUE(aktion("ActionGroupBoxAnzeigen")->isChecked());
    // "Normal" with height 0: normal state at the default bounds
    EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f.size(), QSize(1024, 768));
}

// Frame 14 needs the first right. At the start the redirect also changes the remembered number, so
// 30 is what gets stored. That differs from a command in the running window, which keeps the
// number asked for, as the next test shows.
TEST_F(FormMainTest, ALastFrameWithoutTheRightShowsTheStartPageAndStoresIt)
{
    BenutzerRecht01 = false;
    fensterIniSetzen("FormMain", "LastFrame", QStringLiteral("14"));
    oeffnen();
    EXPECT_EQ(aktivierte(), QStringList { QStringLiteral("A30") });
    EXPECT_EQ(AktuelleFrameNummer, 30);
    schliessen();
    EXPECT_EQ(fensterIni("FormMain", "LastFrame"), QStringLiteral("30"));
}

// Runs one switch per case and compares the whole log: first a "D" for each registered frame in
// the fixed order, then at most one "A". Frame 14 without the first right thus gives the full row
// of "D" entries followed by "A30".
TEST_F(FormMainTest, TheSwitchRedirectsByRightsAndDeactivatesEveryFrameInOrder)
{
    oeffnen();
    QStringList reihenfolge;
    for (int n : FrameWechselDeaktivierReihenfolge())
        reihenfolge << QStringLiteral("D%1").arg(n);
    struct Fall
    {
        int nummer;
        bool recht01, recht02;
        int gezeigt;
    };
    std::vector<Fall> faelle;
    // These frames depend on the first right alone. The second right is set to the opposite each
    // time, so a check of the wrong right would show the wrong frame. The next loop does the same
    // with the rights exchanged.
    for (int n : { 7, 13, 14, 16, 17, 24, 34, 35 }) {
        faelle.push_back({ n, false, true, 30 });
        faelle.push_back({ n, true, false, n });
    }
    for (int n : { 8, 9, 10, 11, 15, 26, 36 }) {
        faelle.push_back({ n, true, false, 30 });
        faelle.push_back({ n, false, true, n });
    }
    faelle.push_back({ 1, false, false, 1 });
    // 0 stands for no frame shown: the others are left, and nothing is activated even with both
    // rights.
    faelle.push_back({ 12, true, true, 0 });
    for (const Fall& c : faelle) {
        BenutzerRecht01 = c.recht01;
        BenutzerRecht02 = c.recht02;
        aufrufe.clear();
        fenster->SelectFrame(c.nummer);
        const QStringList erwartet
            = c.gezeigt ? reihenfolge + QStringList { QStringLiteral("A%1").arg(c.gezeigt) } : reihenfolge;
        EXPECT_EQ(aufrufe, erwartet) << "frame " << c.nummer;
    }
    // the command remembers the number asked for
    BenutzerRecht01 = false;
    // With the first right off the table above expects frame 30 for 14, yet the remembered number,
    // the open group of the side bar and the ticked entry all follow the 14 that was asked for.
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionOPListe")));
    EXPECT_EQ(AktuelleFrameNummer, 14);
    EXPECT_EQ(fenster->mxSideBarProMain->openGroupName(), QStringLiteral("mxHeaderItemFinanzen"));
    EXPECT_TRUE(aktion("ActionOPListe")->isChecked());

    // a locked switch changes nothing
    FrameWechselGesperrt = true;
    // Cleared so that the check covers the leaving too: under the lock not even the "D" calls may
    // appear.
    aufrufe.clear();
    fenster->SelectFrame(2);
    EXPECT_TRUE(aufrufe.isEmpty());
}

// Follows one counted frame through the switches 1, 1, 2, 3. It is shown twice and left twice: on
// the second 1 and on the 2. The switch to 3 finds it hidden and leaves the counter alone.
TEST_F(FormMainTest, TheFrameHolderMakesItsFrameOnceOnTheMainWindowAndLeavesOnlyAShownOne)
{
    TFrameHalter<TZaehlFrame> halter;
    // without a main window and without a host nothing is made
    EXPECT_FALSE(halter.Aktivieren(nullptr));
    EXPECT_EQ(halter.frame(), nullptr);
    // Leaving a holder without a frame has to do nothing, because a switch also deactivates frames
    // that have not been made yet.
    halter.Deaktivieren();

    TFormMain& f = oeffnen();
    // Takes the place of the fake frame 1, so the switches below go through the holder.
    halter.Registrieren(1, QStringLiteral("FrameZaehl"));
    ASSERT_NE(FrameEintrag(1), nullptr);
    EXPECT_EQ(FrameEintrag(1)->Name, QStringLiteral("FrameZaehl"));
    f.SelectFrame(1);
    TZaehlFrame* z = halter.frame();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->host, static_cast<ui::FrameHost*>(&f));
    EXPECT_EQ(z->aktiviert, 1);
    // the same frame again: left, then shown once more
    f.SelectFrame(1);
    EXPECT_EQ(halter.frame(), z);
    EXPECT_EQ(z->aktiviert, 2);
    EXPECT_EQ(z->deaktiviert, 1);
    // another frame leaves it; a hidden frame is not left again
    f.SelectFrame(2);
    EXPECT_EQ(z->deaktiviert, 2);
    f.SelectFrame(3);
    EXPECT_EQ(z->deaktiviert, 2);
    // Released while the window is still open, as the panel is the frame's parent. The pointer z
    // is not used after this.
    halter.Freigeben();
    EXPECT_EQ(halter.frame(), nullptr);
    schliessen();
}

// Frame 12 leaves the main panel empty, so there is no list for the grid commands to work on. They
// are disabled, the footer command disappears as well, and so does the menu of the current list.
TEST_F(FormMainTest, AnEmptyPanelDisablesTheGridCommands)
{
    oeffnen();
    fenster->SelectFrame(12);
    EXPECT_FALSE(fenster->Menue(QStringLiteral("MenuAktuelleAnsicht"))->menuAction()->isVisible());
    for (const char* n : { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen",
             "ActionExcelExport", "ActionGridExport", "ActionSpaltenDefinieren", "ActionAktive",
             "ActionAktiveUndArchivierte", "ActionAnsichtDrucken", "ActionFooterAnzeigen" })
        EXPECT_FALSE(aktion(n)->isEnabled()) << n;
    EXPECT_FALSE(aktion("ActionFooterAnzeigen")->isVisible());
}

// Follows one list frame through the window: its menu feeds the window's menu, its default entry
// the double-click, its data set the archive commands, its view the view commands. The steps build
// on each other, so the row count and switches left by one are the start of the next.
TEST_F(FormMainTest, AListFramesContextMenuFillsAktuellAndItsGridCommands)
{
    listeRegistrieren();
    oeffnen();
    fenster->SelectFrame(1);
    ASSERT_TRUE(listFrame);
    // The view reaches the window through publish() at the end of aktivieren().
    EXPECT_EQ(AktuelleFrameGridView.data(), listFrame->view);
    QMenu* aktuell = fenster->Menue(QStringLiteral("MenuAktuelleAnsicht"));
    EXPECT_TRUE(aktuell->menuAction()->isVisible());
    // the caption is the list's title with its count, as the frame shows it
    EXPECT_TRUE(aktuell->title().startsWith(QStringLiteral("Test ("))) << aktuell->title().toStdString();
    QStringList texte;
    for (QAction* a : aktuell->actions())
        texte << a->text();
    // The third entry, the one with tag 1, is missing here; the grid commands hang below it in the
    // frame's own context menu instead.
    EXPECT_EQ(texte, (QStringList { QStringLiteral("Öffnen..."), QStringLiteral("Drucken...") }));
    // The frame created this entry without a submenu, so the one found here came from the main
    // window.
    ASSERT_TRUE(listFrame->ansicht->menu());
    QStringList befehle;
    for (QAction* a : listFrame->ansicht->menu()->actions())
        if (!a->isSeparator())
            befehle << a->objectName();
    EXPECT_TRUE(befehle.contains(QStringLiteral("ActionFooterAnzeigen")));
    EXPECT_TRUE(befehle.contains(QStringLiteral("ActionAnsichtDrucken")));
    EXPECT_EQ(DoppelklickAktion.data(), listFrame->oeffnen);
    // the customers' data set offers archived records
    EXPECT_TRUE(aktion("ActionAktive")->isEnabled());
    EXPECT_TRUE(aktion("ActionFooterAnzeigen")->isVisible());

    // a double-click on a cell runs the default entry
    int geoeffnet = 0;
    QObject::connect(listFrame->oeffnen, &QAction::triggered, [&] { ++geoeffnet; });
    ui::GridView* v = listFrame->view;
    ASSERT_GT(v->viewRowCount(), 0);
    const QRect zelle = v->visualRect(v->model()->index(0, 1));
    // Goes to the viewport, which is where an item view gets its mouse events; visualRect() gives
    // viewport coordinates to match. sendEvent() delivers at once, so the counter can be read
    // straight afterwards.
    QMouseEvent klick(QEvent::MouseButtonDblClick, zelle.center(), v->viewport()->mapToGlobal(zelle.center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->viewport(), &klick);
    EXPECT_EQ(geoeffnet, 1);

    // the archived records come and go with the data set's parameter
    EXPECT_EQ(v->viewRowCount(), 991);
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionAktiveUndArchivierte")));
    EXPECT_EQ(ArchivAnzeigeModus, 2);
    // The 511 additional rows are the numbers 1000 to 1510: 991 + 511 = 1502.
    EXPECT_EQ(v->viewRowCount(), 1502);
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionAktive")));
    EXPECT_EQ(v->viewRowCount(), 991);
    EXPECT_TRUE(aktion("ActionAktive")->isChecked());

    // the view's print goes to the preview
    {
        // Kept in a block of its own so that this script has ended before the next one is set up
        // below.
        ui::test::ModalScript vorschau;
        vorschau.on(QStringLiteral("PrintPreview"), [](QDialog& d) { d.reject(); });
        ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionAnsichtDrucken")));
        EXPECT_EQ(vorschau.opened(), QStringList { QStringLiteral("PrintPreview") });
    }

    // the view commands reach the active list
    const bool box = aktion("ActionGroupBoxAnzeigen")->isChecked();
    // Compared with the state read just before and not with a fixed value, since the switch starts
    // from what the settings say.
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionGroupBoxAnzeigen")));
    EXPECT_EQ(aktion("ActionGroupBoxAnzeigen")->isChecked(), !box);
    EXPECT_EQ(listFrame->grid->groupByBoxVisible(), !box);
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionColumnAutoWidth")));
    EXPECT_EQ(v->autoColumnWidth(), aktion("ActionColumnAutoWidth")->isChecked());
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("ColumnChooser"), [](QDialog& d) {
        auto* liste = ui::test::find<QListWidget>(d, QStringLiteral("ListColumns"));
        ASSERT_TRUE(liste);
        // Entry 1 is the second column, NAME1; it is the one the last check expects to be hidden.
        // A failed ASSERT above leaves only this function, not the test.
        liste->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
    // Shown and enabled by hand, so the command runs whatever state the switch to this frame left
    // its action in.
    aktion("ActionSpaltenDefinieren")->setVisible(true);
    aktion("ActionSpaltenDefinieren")->setEnabled(true);
    aktion("ActionSpaltenDefinieren")->trigger();
    EXPECT_EQ(dialoge.opened(), QStringList { QStringLiteral("ColumnChooser") });
    EXPECT_TRUE(v->isColumnHidden(1));
}

// Covers what grid mode takes away from a list: the footer, even on request, and the user's
// sorting when the layout is stored.
TEST_F(FormMainTest, LeavingAGridModeListStoresItsLayoutWithoutTheUsersSorting)
{
    listeRegistrieren();
    // Must be set before the frame is first shown, because aktivieren() turns grid mode on only in
    // the call that opens the query.
    GridModusDatensatzAnzahl = 50;
    oeffnen();
    fenster->SelectFrame(1);
    ui::GridView* v = listFrame->view;
    ASSERT_TRUE(v->gridMode());
    // no footer in grid mode, also when asked for
    EXPECT_FALSE(v->footerShown());
    // Unticked first so that the trigger ticks it, that is, asks for the footer.
    aktion("ActionFooterAnzeigen")->setChecked(false);
    ASSERT_TRUE(ui::test::trigger(*fenster, QStringLiteral("ActionFooterAnzeigen")));
    EXPECT_FALSE(v->footerShown());
    v->sortBy(QStringLiteral("ID"), ui::SortDirection::Descending);
    // The last argument adds this column to the sorting, so both columns are sorted when the frame
    // is left.
    v->sortBy(QStringLiteral("NAME1"), ui::SortDirection::Ascending, true);
    // Leaving the list runs deaktivieren(), which writes the layout file read below.
    fenster->SelectFrame(2);
    const QString datei = QDir(Global->Pfade->Settings).filePath(QStringLiteral("GridFrameTest.INI"));
    const QString id = ReadINI(datei, QStringLiteral("cxGrid1DBTableViewTest"), QStringLiteral("Column0"));
    const QString name = ReadINI(datei, QStringLiteral("cxGrid1DBTableViewTest"), QStringLiteral("Column1"));
    EXPECT_TRUE(id.startsWith(QStringLiteral("ID;"))) << id.toStdString();
    // Counted from 0, part 3 of a column's entry is its sorting: "D" for descending, "-" for none.
    // NAME1 was sorted ascending on the screen and is still stored with "-".
    EXPECT_EQ(id.section(QLatin1Char(';'), 3, 3), QStringLiteral("D")); // tag 1 keeps its sorting
    EXPECT_EQ(name.section(QLatin1Char(';'), 3, 3), QStringLiteral("-"));
}

// Builds a small form with a header, a help balloon and a nested frame, then plays gaining and
// losing the activation on it. The old name stands in capitals in the title and in mixed case in
// the label; both have to come out alike, with the rest of the text untouched.
TEST_F(FormMainTest, TheBrandingWalkerNamesButtonsAndRespectsTheHelpBalloon)
{
    oeffnen();
    QWidget form;
    form.setWindowTitle(QStringLiteral("PARVELIN Kunden"));
    // Both actions live on the stack with the form as parent. Declared after it, they are
    // destroyed first and take themselves out of its children; the other way round the form would
    // delete them.
    QAction frei(QStringLiteral("Speichern"), &form);
    QAction gesperrt(QStringLiteral("Löschen"), &form);
    gesperrt.setEnabled(false);
    auto* b1 = ui::make<ui::ActionButton>(&form, QStringLiteral("ButtonSpeichern"), &frei);
    auto* b2 = ui::make<ui::ActionButton>(&form, QStringLiteral("ButtonLoeschen"), &gesperrt);
    auto* kopf = ui::make<ui::Panel>(&form, QStringLiteral("PanelFrameHeader"));
    auto* titel = ui::make<QLabel>(kopf, QStringLiteral("LabelTitel"), QStringLiteral("Parvelin-Kunden"));
    auto* hilfe = ui::make<ui::BalloonHint>(&form, QStringLiteral("JvBalloonHintInfo"));
    // a frame in the form is branded with it
    auto* frame = ui::make<ui::Frame>(&form, QStringLiteral("FrameInnen"));
    auto* b3 = ui::make<ui::ActionButton>(frame, QStringLiteral("ButtonInnen"), &frei);

    ContainerAktionBeiFocuswechsel(&form, true);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Velmaro Kunden"));
    EXPECT_EQ(titel->text(), QStringLiteral("Velmaro-Kunden"));
    // The expected colours are read from the layout in use and not written out here, so the test
    // holds for any colour set.
    const TAnwendungslayout& l = *Global->Anwendungslayout;
    EXPECT_EQ(kopf->color(), ui::toQColor(l.Farbe_BackgroundFrameHeaderStart));
    EXPECT_EQ(titel->palette().color(QPalette::WindowText), ui::toQColor(l.Farbe_FontFrameCaption));

    // Losing the activation disables the three buttons, the one in the nested frame included.
    // Gaining it again asks each button's action: the second button stays disabled because its
    // action is.
    ContainerAktionBeiFocuswechsel(&form, false);
    EXPECT_FALSE(b1->isEnabled());
    EXPECT_FALSE(b2->isEnabled());
    EXPECT_FALSE(b3->isEnabled());
    ContainerAktionBeiFocuswechsel(&form, true);
    EXPECT_TRUE(b1->isEnabled());
    EXPECT_FALSE(b2->isEnabled());
    EXPECT_TRUE(b3->isEnabled());

    // the balloon took the activation away: nothing changes
    hilfe->showAt(QPoint(10, 10), QStringLiteral("Eingabe-Hilfe"), QStringLiteral("Text"));
    ASSERT_TRUE(hilfe->isShowing());
    ContainerAktionBeiFocuswechsel(&form, false);
    EXPECT_TRUE(b1->isEnabled());
    EXPECT_TRUE(hilfe->isShowing());
    hilfe->cancel();
}

// The field sought lies on the third inner page of the second outer page, while the first pages
// are in front. Finding it therefore has to turn the page controls on both levels.
TEST_F(FormMainTest, TheFieldFocusBringsNestedPagesToTheFront)
{
    QWidget form;
    auto* aussen = ui::make<ui::PageControl>(&form, QStringLiteral("PageControlAussen"));
    auto* seite1 = ui::make<QWidget>(aussen, QStringLiteral("TabSheetEins"));
    auto* seite2 = ui::make<QWidget>(aussen, QStringLiteral("TabSheetZwei"));
    aussen->addPage(seite1, QStringLiteral("Eins"));
    aussen->addPage(seite2, QStringLiteral("Zwei"));
    auto* anderes = ui::make<QLineEdit>(seite1, QStringLiteral("EditName"));
    anderes->setProperty("dataField", QStringLiteral("NAME1"));
    auto* panel = ui::make<QWidget>(seite2, QStringLiteral("PanelInnen"));
    auto* innen = ui::make<ui::PageControl>(panel, QStringLiteral("PageControlInnen"));
    QWidget* ziel = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* s = ui::make<QWidget>(innen, QStringLiteral("TabSheetInnen%1").arg(i));
        innen->addPage(s, QStringLiteral("Seite %1").arg(i));
        auto* e = ui::make<QLineEdit>(s, QStringLiteral("Edit%1").arg(i));
        // The property is what ties an edit to its field; the three edits get F0, F1 and ZIPCODE.
        e->setProperty("dataField", i == 2 ? QStringLiteral("ZIPCODE") : QStringLiteral("F%1").arg(i));
        if (i == 2)
            ziel = e;
    }
    form.show();
    // Gives the other edit the mark of a faulty field beforehand, to show that marking a new field
    // takes the old mark away.
    QPalette rot = anderes->palette();
    rot.setColor(QPalette::Base, ui::toQColor(0xBBBBFF));
    anderes->setPalette(rot);

    EXPECT_EQ(SetzeFokusBeiDBFeld(&form, QStringLiteral("ZIPCODE")), ziel);
    EXPECT_EQ(aussen->activePage(), seite2);
    EXPECT_EQ(innen->activePageIndex(), 2);
    EXPECT_EQ(ziel->palette().color(QPalette::Base), ui::toQColor(0xBBBBFF));
    EXPECT_NE(anderes->palette().color(QPalette::Base), ui::toQColor(0xBBBBFF));
    // An unknown field name gives null, not some other edit.
    EXPECT_EQ(SetzeFokusBeiDBFeld(&form, QStringLiteral("FEHLT")), nullptr);

    ui::test::MessageScript boxen;
    // The caption passed in has to appear within the text, and the answer given here is what the
    // function must return.
    boxen.expect(QStringLiteral("Die Eingaben im Feld PLZ sind unvollständig oder fehlerhaft."), ui::Ok);
    EXPECT_EQ(uFormMain::MeldungDatensatzUnvollstaendig(QStringLiteral("PLZ")), ui::Ok);
}

// Opens a fresh window for each edition. Edition 3 exchanges whole parts, such as the navigation
// bar for the side bar, while 1 and 2 look alike here. The rights vary along with it, so that each
// of the three is seen both granted and refused.
TEST_F(FormMainTest, BrandingAndRightsDecideWhatTheMenusOffer)
{
    struct Fall
    {
        int edition;
        bool recht01, recht02, recht03;
    };
    const Fall faelle[] = { { 1, true, true, true }, { 2, false, true, false }, { 3, true, false, true } };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.edition);
        // Edition and rights are set before the window opens, as its menus are arranged from them.
        Global->Frontend->Edition = static_cast<unsigned char>(c.edition);
        BenutzerRecht01 = c.recht01;
        BenutzerRecht02 = c.recht02;
        BenutzerRecht03 = c.recht03;
        TFormMain& f = oeffnen();
        const bool b3 = c.edition == 3;
        EXPECT_EQ(f.windowTitle(),
            b3 ? QStringLiteral("Velmaro Business Software Version: 1.0")
               : QStringLiteral("Velmaro Business Software Edition 2007"));
        EXPECT_EQ(
            aktion("ActionListenUmsatz")->text(), b3 ? QStringLiteral("Rechnungsstellung") : QStringLiteral("Umsatz"));
        EXPECT_EQ(f.mxSideBarProMain->isVisibleTo(&f), !b3);
        EXPECT_EQ(f.mxNavigationBarPro1->isVisibleTo(&f), b3);
        EXPECT_EQ(aktion("ActionAuftraege")->isVisible(), !b3);
        EXPECT_EQ(f.Menue(QStringLiteral("MenuVerkauf"))->menuAction()->isVisible(), !b3);
        EXPECT_EQ(f.Menue(QStringLiteral("MenuOfficeVosk"))->menuAction()->isVisible(), b3);
        EXPECT_EQ(aktion("ActionSteuervordrucke")->isVisible(), b3);
        EXPECT_EQ(aktion("ActionWebShopBestellungen")->isVisible(), !b3);
        EXPECT_FALSE(aktion("ActionVersionsInfos")->isVisible());
        // Each right is checked on a single command and on the menu that holds its kind: the first
        // for finance, the second for statistics, the third for settings.
        EXPECT_EQ(aktion("ActionKassenbuch")->isEnabled(), c.recht01);
        EXPECT_EQ(f.Menue(QStringLiteral("MenuFinanzen"))->menuAction()->isEnabled(), c.recht01);
        EXPECT_EQ(f.mxSideBarProMain->group(QStringLiteral("mxHeaderItemFinanzen"))->isEnabled(), c.recht01);
        EXPECT_EQ(aktion("ActionListenUmsatz")->isEnabled(), c.recht02);
        EXPECT_EQ(f.Menue(QStringLiteral("MenuStatistik"))->menuAction()->isEnabled(), c.recht02);
        EXPECT_EQ(aktion("ActionDatensicherung")->isEnabled(), c.recht03);
        EXPECT_EQ(f.Menue(QStringLiteral("MenuEinstellungen"))->menuAction()->isEnabled(), c.recht03);
        // payments stay enabled: the switch sends them to the start page
        if (!b3) {
            // In the case of edition 2 the first right is missing and the command is enabled all
            // the same. Edition 3 is left out of the check.
            EXPECT_TRUE(aktion("ActionZahlungseingaenge")->isEnabled());
        }
        EXPECT_FALSE(aktion("Mitarbeiter1")->isEnabled()); // user group 2
        EXPECT_TRUE(ui::test::grabTo(&f, ausgabeOrdner() + QStringLiteral("/FormMain-Edition%1.png").arg(c.edition)));
        // Ends this window before the next pass opens its own; f must not be used beyond this
        // point.
        schliessen();
    }
}

// Checks three things in turn: the explorer style brings small symbols and the classic one large,
// a change back to classic opens the group of the current frame, and the style chosen last
// survives closing the window.
TEST_F(FormMainTest, SideBarStylesOpenTheShownFramesGroupAndSetTheSymbols)
{
    TFormMain& f = oeffnen();
    BenutzerRecht01 = true;
    ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionKassenbuch")));
    // Opens a group the current frame does not belong to, so that Finanzen being open later is the
    // work of the style change.
    f.mxSideBarProMain->openGroup(QStringLiteral("mxHeaderItemStammdaten"));
    ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionSideBarAlsExplorer")));
    EXPECT_TRUE(f.mxSideBarProMain->explorerStyle());
    EXPECT_FALSE(f.mxSideBarProMain->largeSymbols());
    EXPECT_TRUE(aktion("ActionSideBarKleineSymbole")->isChecked());
    ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionSideBarKlassisch")));
    EXPECT_FALSE(f.mxSideBarProMain->explorerStyle());
    EXPECT_TRUE(f.mxSideBarProMain->largeSymbols());
    EXPECT_EQ(f.mxSideBarProMain->openGroupName(), QStringLiteral("mxHeaderItemFinanzen"));
    // the style comes back with the window
    ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionSideBarAlsExplorer")));
    schliessen();
    TFormMain& wieder = oeffnen();
    EXPECT_TRUE(wieder.mxSideBarProMain->explorerStyle());
    EXPECT_TRUE(aktion("ActionSideBarAlsExplorer")->isChecked());
}

// In the smallest window, with every group of the side bar open, a frame opened from the menu
// whose entry lies below what the bar shows brings the bar to that entry, and one above it back.
TEST_F(FormMainTest, TheSideBarScrollsToTheEntryOfTheFrameShown)
{
    // Granted so that missing rights do not turn the two frames opened below away.
    BenutzerRecht01 = true;
    BenutzerRecht02 = true;
    TFormMain& f = oeffnen();
    // The window starts maximised, so it has to return to the normal state before the smallest
    // size can apply.
    f.showNormal();
    f.resize(f.minimumSize());
    ASSERT_TRUE(ui::test::trigger(f, QStringLiteral("ActionSideBarAlsExplorer")));
    for (ui::CollapsibleSection* g : f.mxSideBarProMain->groups())
        f.mxSideBarProMain->openGroup(g->objectName());
    // The scroll range follows from the layout, which is brought up to date by these events; the
    // check of the maximum relies on it.
    ui::test::processEvents();
    QScrollBar* leiste = f.ScrollBoxSeitenleiste->verticalScrollBar();
    ASSERT_GT(leiste->maximum(), 0) << "the open groups fit into the window";
    leiste->setValue(0);
    QWidget* sicht = f.ScrollBoxSeitenleiste->viewport();
    // True only if the button of that action lies completely within the visible part; one that is
    // cut off counts as not in view. The button's corner is converted to viewport coordinates, so
    // the scroll position is taken into account. Without a matching button the answer is false.
    auto eintragImBlick = [&](const QString& aktion) {
        for (ui::SideBarButton* b : f.mxSideBarProMain->findChildren<ui::SideBarButton*>())
            if (b->action() && b->action()->objectName() == aktion)
                return sicht->rect().contains(QRect(b->mapTo(sicht, QPoint(0, 0)), b->size()));
        return false;
    };
    // Without this the test would prove nothing: an entry already in view needs no scrolling.
    ASSERT_FALSE(eintragImBlick(QStringLiteral("ActionListenStammdaten")));
    // The order matters: the first entry lies below the visible part and moves the bar down, the
    // second lies above it afterwards and moves it back.
    for (const QString& aktion : { QStringLiteral("ActionListenStammdaten"), QStringLiteral("ActionKunden") }) {
        ASSERT_TRUE(ui::test::trigger(f, aktion));
        ui::test::processEvents();
        EXPECT_TRUE(eintragImBlick(aktion)) << aktion.toStdString() << " at " << leiste->value();
        EXPECT_TRUE(
            ui::test::grabTo(&f, ausgabeOrdner() + QStringLiteral("/FormMain-Seitenleiste-%1.png").arg(aktion)));
    }
    schliessen();
}

// The key goes to the window, which takes the hint of the control that has the focus.
TEST_F(FormMainTest, F1ShowsTheFocusedControlsHintInTheHelpBalloon)
{
    TFormMain& f = oeffnen();
    auto* edit = new QLineEdit(f.PanelMain);
    // The bar in the hint is a line break in the balloon, as the expected text shows.
    edit->setToolTip(QStringLiteral("Der Name|des Kunden"));
    edit->show();
    edit->setFocus();
    ui::test::pressKey(&f, Qt::Key_F1);
    ui::BalloonHint* b = f.JvBalloonHintInfo;
    EXPECT_TRUE(b->isShowing());
    EXPECT_EQ(b->header(), QStringLiteral("Eingabe-Hilfe"));
    EXPECT_EQ(b->text(), QStringLiteral("Der Name\ndes Kunden"));
    EXPECT_EQ(b->timeoutMs(), ui::BalloonHint::timeoutFor(b->text()));
    // any key closes it
    ui::test::pressKey(&f, Qt::Key_A);
    EXPECT_FALSE(b->isShowing());
}

// The action unticks itself when triggered, and the handler decides whether that stands. On
// database 0 it answers with a message and ticks the action again; on database 1 it stays off
// without a word.
TEST_F(FormMainTest, TheElsterTestModeStaysOnForTheSampleData)
{
    oeffnen();
    QAction* test = aktion("ActionElsterTestversand");
    struct Fall
    {
        short datenbank;
        bool hinweis;
        bool danach;
    };
    for (const Fall& c : { Fall { 0, true, true }, Fall { 1, false, false } }) {
        AktuelleDatenbankNummer = c.datenbank;
        // Ticked anew for each case, since the second starts from what the first left.
        // setChecked() does not emit triggered(), so the handler is not run by it.
        test->setChecked(true);
        ui::test::MessageScript boxen;
        if (c.hinweis)
            boxen.expect(QStringLiteral("In den Demodaten ist nur der Testbetrieb möglich!"), ui::Ok);
        test->trigger(); // unticks it
        EXPECT_EQ(test->isChecked(), c.danach) << c.datenbank;
        EXPECT_EQ(ElsterTestversandAktiv, c.danach) << c.datenbank;
    }
}

// Replaces the services by counters. They have to be in place before oeffnen(), because the first
// idle moment already passes in there.
TEST_F(FormMainTest, TheFirstIdleMomentRunsTheWizardOnceAndTheUpdateCheckByItsSettings)
{
    int assistent = 0, pruefung = 0, wizard = 0;
    HauptfensterDienste().AssistentAnzeigen = [&] {
        ++assistent;
        return true;
    };
    HauptfensterDienste().UpdateVerfuegbar = [&](bool, bool, bool, int) {
        ++pruefung;
        return 0;
    };
    HauptfensterDienste().OnlineUpdate = [&](bool) {
        ++wizard;
        return 0;
    };
    TFormMain& f = oeffnen();
    // the fixture's firm has no name: the wizard ran on the first idle moment, and only then
    ASSERT_TRUE(Global->FirmenDaten->Name.isEmpty());
    EXPECT_FALSE(f.ersterLeerlauf());
    bool fertig = false;
    // A second idle call must not start the wizard again, so the count below stays at 1.
    f.ApplicationEvents1Idle(fertig);
    EXPECT_TRUE(fertig);
    EXPECT_EQ(assistent, 1);

    // One check at the start: the mode, the days since the last check and the interval in days,
    // then how many silent checks and how many update wizards are expected.
    struct Fall
    {
        int startUp;
        int tageHer;
        int intervall;
        int pruefungen, assistenten;
    };
    // an interval of 0 checks at every start, also on the day of the last check
    const Fall faelle[]
        = { { 0, 30, 7, 0, 0 }, { 2, 3, 7, 0, 0 }, { 2, 30, 7, 1, 0 }, { 1, 7, 7, 0, 1 }, { 3, 0, 0, 1, 0 } };
    for (const Fall& c : faelle) {
        pruefung = wizard = 0;
        Global->OnlineUpdate->StartUp = static_cast<signed char>(c.startUp);
        Global->OnlineUpdate->Tagesintervall = c.intervall;
        // Set again for each case, so a date written during the case before cannot influence this
        // one.
        Global->OnlineUpdate->LetztePruefung = QDate::currentDate().addDays(-c.tageHer);
        f.AutoUpdatePruefen();
        EXPECT_EQ(pruefung, c.pruefungen) << c.startUp << " " << c.tageHer;
        EXPECT_EQ(wizard, c.assistenten) << c.startUp << " " << c.tageHer;
    }
}

// Each file in the folder of the database in use becomes an entry; without the folder the menu is
// hidden. The second call of MainMenuAnpassen() fills the same menu object, so the pointer taken
// before remains usable.
TEST_F(FormMainTest, TheSpreadsheetListsMenuFollowsTheFiles)
{
    TFormMain& f = oeffnen();
    const QString ordner = QDir(Global->Pfade->Reports).filePath(QString::number(AktuelleDatenbankNummer) + "/Extern");
    f.MainMenuAnpassen();
    QMenu* listen = f.Menue(QStringLiteral("MenuItemMSExcelListen1"));
    EXPECT_FALSE(listen->menuAction()->isVisible());
    QDir().mkpath(ordner);
    // Both spreadsheet endings count and the text file does not. The names are written in reverse
    // order, so the expected list also shows the sorting; its captions go without the ending.
    for (const char* n : { "Umsatz je Kunde.xls", "Lager.xlsx", "Notiz.txt" }) {
        // Opening for writing creates the empty file, and it is closed at the end of each pass,
        // before the menu looks at the folder.
        QFile d(QDir(ordner).filePath(QLatin1String(n)));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    }
    f.MainMenuAnpassen();
    EXPECT_TRUE(listen->menuAction()->isVisible());
    QStringList texte;
    for (QAction* a : listen->actions())
        texte << a->text();
    EXPECT_EQ(texte, (QStringList { QStringLiteral("Lager"), QStringLiteral("Umsatz je Kunde") }));
}

// The cases sit on the borders of the groups: 6 days still belong to last week, 7 to 13 to the
// week before it, and 14 are older. A date three days ahead is grouped by its distance as if it
// lay behind.
TEST_F(FormMainTest, DateGroupsGoByWholeDaysEitherWay)
{
    struct Fall
    {
        int tage;
        int index;
        const char* text;
    };
    const Fall faelle[] = { { 0, 0, "Heute" }, { 1, 1, "Gestern" }, { 6, 2, "Letzte Woche" },
        { 7, 3, "Vorletzte Woche" }, { 13, 3, "Vorletzte Woche" }, { 14, 4, "Älter" }, { -3, 2, "Letzte Woche" } };
    const QDateTime jetzt = QDateTime::currentDateTime();
    for (const Fall& c : faelle) {
        const QDateTime d = jetzt.addDays(-c.tage);
        EXPECT_EQ(TFormMain::GetDateValueIndex(d), c.index) << c.tage;
        QString text;
        TFormMain::GetGroupDateDisplayText(d, text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.tage;
    }
    // Two days and one hour count as 2: the started day is dropped, and the earlier date may stand
    // second without making the result negative.
    EXPECT_EQ(TFormMain::DaysBetween(jetzt, jetzt.addSecs(-(2 * 86400 + 3600))), 2);
    // The newer date comes first, as its group has the smaller index, 0 against 4.
    EXPECT_LT(TFormMain::cxFrameGridDBTableViewDataControllerCompare(jetzt, jetzt.addDays(-20)), 0);
}

} // namespace

// Client 3 uses the database file of client 1 under another name, so the login in use works there
// too. Client 4 points to a file that does not exist. The sections are written before the window
// opens, because the entries MandantDB3 and MandantDB4 are made from them.
TEST_F(FormMainTest, TheClientSwitchRebuildsTheStateOrFallsBackSilently)
{
    const QString datei = TPfade::EinstellungsDatei();
    const QString pfad = ReadINI(datei, QStringLiteral("Database 1"), QStringLiteral("DatabasePath"));
    WriteINI(datei, QStringLiteral("Database 3"), QStringLiteral("DBName"), QStringLiteral("Zweitfirma"));
    WriteINI(datei, QStringLiteral("Database 3"), QStringLiteral("DatabasePath"), pfad);
    WriteINI(datei, QStringLiteral("Database 3"), QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
    WriteINI(datei, QStringLiteral("Database 4"), QStringLiteral("DBName"), QStringLiteral("Fehlt"));
    WriteINI(datei, QStringLiteral("Database 4"), QStringLiteral("DatabasePath"), pfad + QStringLiteral(".fehlt"));
    WriteINI(datei, QStringLiteral("Database 4"), QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
    TFormMain& f = oeffnen();
    QAction* drei = f.findChild<QAction*>(QStringLiteral("MandantDB3"));
    QAction* vier = f.findChild<QAction*>(QStringLiteral("MandantDB4"));
    ASSERT_TRUE(drei && vier);

    // same credentials: the status bar names the new client, the frame is shown again
    aufrufe.clear();
    QStringList meldungen;
    // Collects messages and answers them at once, so an unexpected one shows up in the list and
    // does not hold the test. The handler refers to local variables, which is why the previous one
    // is put back at the end.
    auto vorher = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        meldungen << r.text;
        return ui::Ok;
    });
    drei->trigger();
    EXPECT_EQ(AktuelleDatenbankNummer, 3);
    EXPECT_EQ(f.StatusBar1Panel0->text(), QStringLiteral(" Mandant: ") + AktuellerMandantenname);
    EXPECT_TRUE(drei->isChecked());
    EXPECT_FALSE(aktivierte().isEmpty());

    // a database that cannot be opened: back on 3 without a message, the tick stays
    vier->trigger();
    EXPECT_EQ(AktuelleDatenbankNummer, 3);
    EXPECT_TRUE(drei->isChecked());
    EXPECT_FALSE(vier->isChecked());
    EXPECT_TRUE(meldungen.isEmpty()) << meldungen.join("\n").toStdString();
    ui::setMessageHandler(vorher);
}

// The remembered number is set directly, without showing frame 17, which needs the first right.
// After the login the window has to check it against the rights of the new user.
TEST_F(FormMainTest, AUserSwitchRedirectsAFrameTheNewUserMayNotSee)
{
    TFormMain& f = oeffnen();
    AktuelleFrameNummer = 17;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), start_test::anmelden(QStringLiteral("kasse"), QStringLiteral("k")));
    aktion("MenueBenutzerWechseln")->trigger();
    EXPECT_EQ(AktuelleBenutzerID, 2);
    // The new user's rights come from the database; the redirect to the start page is expected
    // only if the first right is missing.
    if (!BenutzerRecht01) {
        EXPECT_EQ(AktuelleFrameNummer, 30);
    }
    EXPECT_EQ(f.StatusBar1Panel1->text(), QStringLiteral("Angemeldet: ") + AktuellerBenutzerAnzeigename);

    // cancelled: back to the user in use, no message
    const int benutzer = AktuelleBenutzerID;
    // Gives the login dialog a new answer for its next opening. Leaving it must keep the user who
    // has just logged in.
    dialoge.on(QStringLiteral("FormLogin"), start_test::abbrechen());
    aktion("MenueBenutzerWechseln")->trigger();
    EXPECT_EQ(AktuelleBenutzerID, benutzer);
}

// The replaced service plays the dialog: 0 means cancelled, 1 means that it wrote a new client.
// The same command is run once with each answer.
TEST_F(FormMainTest, TheClientDialogRebuildsTheMenuAndConnectsTheClientInUseAgain)
{
    const QString datei = TPfade::EinstellungsDatei();
    const QString pfad = ReadINI(datei, QStringLiteral("Database 1"), QStringLiteral("DatabasePath"));
    int dialoge = 0, assistenten = 0;
    int antwort = 0;
    HauptfensterDienste().Mandantenverwaltung = [&] {
        ++dialoge;
        // The section is written before the function returns, so the window finds client 5 in the
        // file when it rebuilds its menu.
        if (antwort == 1) {
            WriteINI(datei, QStringLiteral("Database 5"), QStringLiteral("DBName"), QStringLiteral("Neu"));
            WriteINI(datei, QStringLiteral("Database 5"), QStringLiteral("DatabasePath"), pfad);
            WriteINI(datei, QStringLiteral("Database 5"), QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
        }
        return antwort;
    };
    HauptfensterDienste().AssistentAnzeigen = [&] {
        ++assistenten;
        return false;
    };
    TFormMain& f = oeffnen();
    // Opening the window already ran the wizard, as the firm has no name. The counter starts again
    // so that only the call after the dialog is counted.
    assistenten = 0;
    const int nummer = AktuelleDatenbankNummer;
    const QString eigenes = QStringLiteral("MandantDB%1").arg(nummer);
    ASSERT_TRUE(f.findChild<QAction*>(eigenes));

    // cancelled: the menu stays as it is
    aktion("MenuMandantenverwaltung")->trigger();
    EXPECT_EQ(dialoge, 1);
    EXPECT_FALSE(f.findChild<QAction*>(QStringLiteral("MandantDB5")));

    // written: the new entry is in the menu, the client in use is ticked and connected again,
    // and its missing company data start the set-up wizard
    antwort = 1;
    aufrufe.clear();
    aktion("MenuMandantenverwaltung")->trigger();
    QAction* neu = f.findChild<QAction*>(QStringLiteral("MandantDB5"));
    ASSERT_TRUE(neu);
    EXPECT_EQ(neu->text(), QStringLiteral("Neu"));
    EXPECT_FALSE(neu->isChecked());
    // Looked up again by name, since the rebuilt menu may hold new actions; a pointer taken before
    // the dialog could be stale.
    QAction* inBenutzung = f.findChild<QAction*>(eigenes);
    ASSERT_TRUE(inBenutzung);
    EXPECT_TRUE(inBenutzung->isChecked());
    // Adding a client does not switch to it: the number in use stays, though its connection is
    // made anew and its frame shown again.
    EXPECT_EQ(AktuelleDatenbankNummer, nummer);
    EXPECT_FALSE(aktivierte().isEmpty());
    ASSERT_TRUE(Global->FirmenDaten->Name.isEmpty());
    EXPECT_EQ(assistenten, 1);
}
