// List frames on a fake main window, search and letter bars, pickers.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/lists/ListFrame.h"
#include "platform/ui/lists/PickerDialog.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The environment variable replaces the whole path; without it the pictures go below the temp
// folder. mkpath also creates missing parents and is content with a folder that already exists, so
// each call may repeat it.
QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/ui");
    QDir().mkpath(dir);
    return dir;
}

// The first commit is needed because Firebird lets rows into a new table only after its creation
// is committed. The rows cover umlauts, a doubled apostrophe that is stored as O'Brien, a turnover
// of 0 and a null date. The expected counts and keys in the tests below rest on these three rows.
const char* kSchema = R"(
create table BAS_CUSTOMERS (ID integer not null primary key, NAME1 varchar(40), CITY varchar(40),
  TURNOVER numeric(15,2), SINCE date);
commit;
insert into BAS_CUSTOMERS values (1, 'Müller', 'München', 1234.5, '2026-12-14');
insert into BAS_CUSTOMERS values (2, 'O''Brien', 'Köln', 12.75, '2025-01-02');
insert into BAS_CUSTOMERS values (3, 'Meier', 'Berlin', 0, null);
commit;
)";

// the customers' list as a system frame builds it
class TFrameKunden : public ui::ListFrame
{
public:
    // The query is bound to the connection and gets its SQL, but stays closed until activate()
    // opens it. The order by ID fixes which row is first, last or next, which the tests on focus
    // and neighbours rely on.
    TFrameKunden(ui::FrameHost* host, fb::Connection& conn)
        : ui::ListFrame(host, "Kunden")
        , query(conn)
    {
        query.setSql("select * from BAS_CUSTOMERS order by ID");
    }
    // Widgets, source and view come into being here and not in the constructor, so the pointers
    // below stay null until createOnce has run. The view gets its source before its columns, and
    // setList comes last because it hands the finished grid, view and source to the base class.
    void createFrame() override
    {
        auto* layout = new QVBoxLayout(this);
        source = new ui::DataSource(query, this);
        grid = new ui::DataGrid;
        view = grid->addView("cxGrid1DBTableViewKunden");
        view->setDataSource(source);
        auto col = [](const char* f, const char* caption, int w) {
            ui::GridColumn c;
            c.field = f;
            c.caption = QString::fromUtf8(caption);
            c.width = w;
            return c;
        };
        view->setColumns({ col("ID", "Nr.", 60), col("NAME1", "Name", 200), col("CITY", "Ort", 150),
            col("TURNOVER", "Umsatz", 110), col("SINCE", "Kunde seit", 100) });
        // Index 3 is TURNOVER in the list above. The line has to follow setColumns, since the
        // column must exist before it can be aligned.
        view->columns()[3].alignment = Qt::AlignRight | Qt::AlignVCenter;
        label = new QLabel("Details des Kunden");
        details = addDetailsArea(layout, grid, label, nullptr);
        setList(grid, view, source);
    }
    // Counts the calls only; a test sets the counter to 0 right before the step it wants to
    // measure.
    void AfterScroll() override { ++afterScrolls; }

    fb::Query query;
    ui::DataSource* source = nullptr;
    ui::DataGrid* grid = nullptr;
    ui::GridView* view = nullptr;
    QLabel* label = nullptr;
    ui::DetailsArea* details = nullptr;
    int afterScrolls = 0;
};

class Lists : public ::testing::Test
{
protected:
    // The template callback does nothing, so the table and its rows come from the script, run
    // before the connection is opened. The host gets the path of the temp folder, which gives each
    // test its own settings files.
    void SetUp() override
    {
        db = testing_support::TestDatabase::fromTemplate("ui-lists", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
        host = std::make_unique<ui::test::FakeFrameHost>(QString::fromStdString(settings.path().string()));
        frame = std::make_unique<TFrameKunden>(host.get(), *conn);
    }
    // FrameKundenActivate: the steps of a list frame
    void activate()
    {
        // ASSERT_TRUE leaves only this helper when it fails, not the calling test. The call has to
        // come first because the steps after it use the view, which is null until createFrame has
        // run.
        ASSERT_TRUE(frame->createOnce(host->mainPanel()));
        frame->restoreLayouts();
        frame->query.open();
        frame->applyGridMode(*frame->view);
        frame->applyHostSwitches(*frame->view);
        frame->showInPanel(host->mainPanel());
        frame->publish();
        frame->registerEvent("BAS_CUSTOMERS");
    }
    // Runs one statement on the connection that the frame's query also uses and commits it at
    // once. The list is not told about the change: a test has to refresh the frame or fire the
    // host's event afterwards.
    void exec(const QString& sql)
    {
        fb::Statement s(*conn);
        s.setSql(sql);
        s.execute();
        conn->defaultTransaction().commit();
    }

    // Members are destroyed in reverse order: the frame goes first, then the host and the
    // connection it refers to, then the database and last the settings folder. A new order here
    // would leave the frame with dangling references.
    testing_support::TempDir settings;
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;
    std::unique_ptr<ui::test::FakeFrameHost> host;
    std::unique_ptr<TFrameKunden> frame;
};

TEST_F(Lists, FramePublishesTitlesAndKeepsItsPlaceAcrossAnEvent)
{
    activate();
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(host->published.size(), 1u);
    EXPECT_EQ(host->published[0].view, frame->view);
    EXPECT_EQ(host->title(), QString::fromUtf8("Kunden (3 Einträge)"));
    EXPECT_EQ(host->events, QStringList { "BAS_CUSTOMERS" });
    // activate() has already built the frame, so a second call reports false.
    EXPECT_FALSE(frame->createOnce(host->mainPanel()));

    // The loop inserts the IDs 10 to 69, which is 60 rows; with the three of the schema the title
    // has to say 63. The list must be long enough to scroll, and the gap between 3 and 10 leaves
    // room for the row inserted later.
    exec("execute block as declare i integer = 10; begin while (i < 70) do begin "
         "insert into BAS_CUSTOMERS (ID, NAME1) values (:i, 'Kunde ' || :i); i = i + 1; end end");
    frame->refreshKeepingPosition();
    EXPECT_EQ(host->title(), QString::fromUtf8("Kunden (63 Einträge)"));
    // The panel is shown and its events are handled first, so that the scroll bar gets a real
    // range. A QScrollBar clamps its value to the range, and without a layout the 20 set below
    // could end as 0.
    host->mainPanel()->show();
    ui::test::processEvents();
    frame->view->focusKey(40);
    // Select without Clear adds the last row, key 69, to whatever is selected already, so the
    // selection differs from the focused row.
    frame->view->selectionModel()->select(frame->view->model()->index(ui::test::rowCount(frame->view) - 1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    frame->view->verticalScrollBar()->setValue(20);
    EXPECT_EQ(frame->selectionCaption("Drucken...", "Alle drucken..."), "Alle drucken...");
    const QVariantList selected = frame->view->selectedKeys();

    // ID 5 sorts before 10, so the row with key 40 moves from index 33 to 34. A refresh that kept
    // only the row index would land on key 39; the checks below therefore compare keys. The
    // changed city shows that the values are read again as well.
    exec("insert into BAS_CUSTOMERS (ID, NAME1) values (5, 'Neu')");
    exec("update BAS_CUSTOMERS set CITY = 'Bonn' where ID = 40");
    frame->afterScrolls = 0;
    host->fireEvent("BAS_CUSTOMERS");
    EXPECT_EQ(frame->view->focusedKey().toInt(), 40);
    EXPECT_EQ(frame->view->selectedKeys(), selected);
    EXPECT_EQ(frame->view->verticalScrollBar()->value(), 20);
    EXPECT_EQ(ui::test::cell(frame->view, frame->view->focusedRow(), "CITY"), "Bonn");
    EXPECT_EQ(host->title(), QString::fromUtf8("Kunden (64 Einträge)"));

    // a frame embedded in a form (client mode) never publishes
    TFrameKunden embedded(host.get(), *conn);
    embedded.setEmbedded(true);
    embedded.createOnce(host->mainPanel());
    embedded.publish();
    // The one entry is still that of activate().
    EXPECT_EQ(host->published.size(), 1u);
}

TEST_F(Lists, TitleBarNeighbourAndSearchKeys)
{
    activate();
    // the title line follows the entries of its source
    QVBoxLayout line;
    QPushButton* showAll = nullptr;
    // showAll is passed by reference and filled by the call; the button starts hidden while no
    // filter is set.
    QLabel* title = frame->addTitleBar(&line, frame->source, showAll);
    ASSERT_NE(showAll, nullptr);
    EXPECT_TRUE(showAll->isHidden());
    EXPECT_EQ(showAll->text(), "Alle anzeigen");
    frame->refreshKeepingPosition();
    EXPECT_EQ(title->text(), QString::fromUtf8("Kunden (3 Einträge)"));
    EXPECT_TRUE(title->font().bold());

    // a filter narrows the list, focuses its first row and counts again; empty shows all
    frame->filterList("CITY like 'K%'");
    // Only Köln begins with K, so the row with key 2 remains and takes the focus. The empty filter
    // brings back all three rows and puts the focus on key 1.
    EXPECT_EQ(ui::test::rowCount(frame->view), 1);
    EXPECT_EQ(frame->view->focusedKey().toInt(), 2);
    frame->filterList(QString());
    EXPECT_EQ(ui::test::rowCount(frame->view), 3);
    EXPECT_EQ(frame->view->focusedKey().toInt(), 1);

    // the neighbour of a focused row: the next one, the one before for the last, none alone
    ASSERT_TRUE(frame->view->focusKey(1));
    EXPECT_EQ(frame->neighbourKey().toInt(), 2);
    ASSERT_TRUE(frame->view->focusKey(3));
    EXPECT_EQ(frame->neighbourKey().toInt(), 2);
    // Leaves a single row, so there is neither a next nor a previous one and the neighbour is a
    // null variant. The refresh is needed before focusKey, since the view still shows the deleted
    // rows until then.
    exec("delete from BAS_CUSTOMERS where ID <> 2");
    frame->refreshKeepingPosition();
    ASSERT_TRUE(frame->view->focusKey(2));
    EXPECT_TRUE(frame->neighbourKey().isNull());

    // Return and Enter in the search field search; other keys and other objects do not
    QLineEdit field, other;
    int searches = 0;
    const auto search = [&] { ++searches; };
    // Each case passes its event straight to searchKey, without an event loop. The field is always
    // the search field; the target is the object that received the key, so the last case differs
    // from the first only in the target.
    struct Case
    {
        QObject* target;
        Qt::Key key;
        bool handled;
    } cases[] = { { &field, Qt::Key_Return, true }, { &field, Qt::Key_Enter, true }, { &field, Qt::Key_A, false },
        { &other, Qt::Key_Return, false } };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(ui::ListFrame::searchKey(c.target, &press, &field, search), c.handled) << c.key;
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(ui::ListFrame::searchKey(&field, &release, &field, search));
    // Return and Enter on the field make the two searches. The other two cases and the release of
    // Return must not add to them, otherwise one keystroke would search twice.
    EXPECT_EQ(searches, 2);
}

TEST_F(Lists, OwnTitleLineAndGridMenu)
{
    activate();
    // a caption of its own, an own count and a button after "Alle anzeigen"
    frame->setCaption("Kundenliste");
    QVBoxLayout line;
    QPushButton* showAll = nullptr;
    auto* search = new QPushButton("Suchen", frame.get());
    int updates = 0;
    // The callback takes over the updating of the title, and the list at the end names the widgets
    // that go into the title row. The label keeps the plain caption without a number of entries,
    // also after the refresh below.
    QLabel* title = frame->addTitleBar(&line, frame->source, showAll, [&] { ++updates; }, { search });
    EXPECT_EQ(title->text(), "Kundenliste");
    auto* row = qobject_cast<QHBoxLayout*>(line.itemAt(0)->layout());
    ASSERT_NE(row, nullptr);
    // The index counts the items of the row's layout, so plus one means directly after the button,
    // with no spacer between them.
    EXPECT_EQ(row->indexOf(search), row->indexOf(showAll) + 1);
    frame->refreshKeepingPosition();
    EXPECT_GT(updates, 0);
    EXPECT_EQ(title->text(), "Kundenliste"); // the own updater instead of the base's count

    // the grid's menu holds its actions and opens where the view is clicked
    QAction neu("Neu"), drucken("Drucken");
    QMenu* menu = frame->addGridMenu(frame->view, { &neu, &drucken });
    EXPECT_EQ(menu->objectName(), "PopupMenuGrid");
    EXPECT_EQ(menu->actions(), (QList<QAction*> { &neu, &drucken }));
    EXPECT_EQ(frame->view->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_FALSE(menu->isVisible());
    // The signal is emitted by hand in place of a right click. The menu has to open without
    // blocking: with a nested exec() the emit would not return and the next line would not be
    // reached while the menu is visible.
    emit frame->view->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(Lists, FrameSettingsComeBackFromTheirFile)
{
    // Both settings are declared before createOnce, when the details area does not exist yet.
    // Declaring therefore takes only the name of the object and the property; the object has to be
    // there when settings are stored or restored.
    auto declare = [](TFrameKunden& f) {
        auto* only = new QCheckBox("Nur offene", &f);
        only->setObjectName("CheckBoxNurOffene");
        f.declareSetting("CheckBoxNurOffene", "checked");
        f.declareSetting("DetailsArea", "shown");
        return only;
    };
    QCheckBox* only = declare(*frame);
    activate();
    // Both values are set to the opposite of their defaults, so that the new frame below can have
    // them only from the file.
    only->setChecked(true);
    frame->details->setShown(true);
    ASSERT_TRUE(frame->storeSettings());
    EXPECT_TRUE(QFileInfo(frame->settingsFile()).fileName() == "FrameKunden.INI");
    // The section is the frame's name and the key is the object name, a dot and the property.
    EXPECT_TRUE(rtl::IniFile(frame->settingsFile()).valueExists("FrameKunden", "CheckBoxNurOffene.checked"));

    // the next start: a new frame reads them back; a frame without the file keeps its defaults
    TFrameKunden again(host.get(), *conn);
    QCheckBox* onlyAgain = declare(again);
    // The same host means the same settings folder. createOnce comes before restoreSettings
    // because the details area has to exist to take its value.
    again.createOnce(host->mainPanel());
    again.restoreSettings();
    EXPECT_TRUE(onlyAgain->isChecked());
    EXPECT_TRUE(again.details->shown());
    testing_support::TempDir empty;
    // A host with an empty folder finds no file, so box and details area stay as they were
    // created, both off.
    ui::test::FakeFrameHost otherHost(QString::fromStdString(empty.path().string()));
    TFrameKunden fresh(&otherHost, *conn);
    QCheckBox* onlyFresh = declare(fresh);
    fresh.createOnce(otherHost.mainPanel());
    fresh.restoreSettings();
    EXPECT_FALSE(onlyFresh->isChecked());
    EXPECT_FALSE(fresh.details->shown());
}

TEST_F(Lists, DetailsScrollLockAndBatch)
{
    activate();
    host->mainPanel()->resize(800, 504);
    frame->resize(800, 504);
    // The panel is not shown yet, so the splitter gets its size by hand. Of the 504 pixels the
    // handle takes 4, which leaves 500 to share: 200 for the details and 300 for the list.
    frame->details->splitter()->resize(800, 504);
    QPushButton button;
    // A plain QPushButton is not checkable, so isChecked below can turn true only because the
    // details area makes it so and keeps it in step with its own state.
    frame->details->setButton(&button);
    frame->details->toggle();
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(frame->details->splitter()->handleWidth(), 4);
    EXPECT_EQ(frame->details->splitter()->sizes().value(1), 200); // 40 % of 500
    host->mainPanel()->show();
    ui::test::processEvents();
    ui::test::grabTo(host->mainPanel(), outputDir() + "/list-frame.png");
    frame->details->toggle();
    EXPECT_FALSE(button.isChecked());

    frame->afterScrolls = 0;
    {
        // The lock lives as long as this block. The query moves to ID 3 meanwhile, and the count
        // is still 0 after the block, so a suppressed scroll is not made up for on release. The
        // next move, to ID 2, counts as one again.
        ui::ScrollLock lock(*frame);
        frame->query.locate("ID", 3);
    }
    EXPECT_EQ(frame->afterScrolls, 0);
    frame->query.locate("ID", 2);
    EXPECT_EQ(frame->afterScrolls, 1);

    // the progress window closes also when the work fails
    auto progressShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProgressBatch")
                return true;
        return false;
    };
    QVariantList done;
    // batch returns the number of items it has worked through, here 3, and passes each key to the
    // callback. An exception from the callback reaches the caller, and by then the progress window
    // has to be gone.
    EXPECT_EQ(frame->batch({ 1, 2, 3 }, "Drucken...", [&](const QVariant& id) { done << id; }), 3);
    EXPECT_THROW(frame->batch({ 1, 2 }, "Drucken...", [](const QVariant&) { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(done.size(), 3);

    frame->hideFromPanel();
    EXPECT_TRUE(frame->frameActions().isSuspended());
}

TEST_F(Lists, SearchBarFiltersByColumnKindWithoutChangingSql)
{
    activate();
    ui::SearchBar bar;
    bar.setView(frame->view);
    // One entry for each of the five columns of the view.
    EXPECT_EQ(bar.RzComboBoxSuchfeld->count(), 5);
    // A text matches anywhere in the value and without regard to case: "MÜLL" finds Müller and "ö"
    // finds Köln. The star stands for any characters, so "m*er" finds Müller and Meier. Quotes and
    // brackets count as plain text: "x') or (1=1" finds 0 rows, where as part of the condition it
    // would give 3. Numbers and dates are typed the German way, so "1234," finds 1234.5.
    struct Case
    {
        const char* field;
        const char* input;
        int rows; // -1: invalid input, the list stays unfiltered
    } cases[] = {
        { "NAME1", "O'Brien", 1 },
        { "NAME1", "m*er", 2 },
        { "NAME1", "MÜLL", 1 },
        { "NAME1", "x') or (1=1", 0 },
        { "CITY", "ö", 1 },
        { "ID", "2", 1 },
        { "ID", "zwei", -1 },
        { "TURNOVER", "1234,", 1 },
        { "TURNOVER", "12x", -1 },
        { "SINCE", "14.12.2026", 1 },
        { "SINCE", "31.02.2026", -1 },
        { "NAME1", "", 3 },
    };
    for (const auto& c : cases) {
        ui::test::MessageScript boxes;
        // Only invalid input may bring up a message, so a box is expected for those cases alone.
        // The script lives for one round, which keeps the expectations of the cases apart.
        if (c.rows < 0)
            boxes.expect("ist kein gültige", ui::Ok);
        // The bar is cleared before the column changes. After a search a change of column searches
        // again, and the text of the previous case would be applied to the new column.
        bar.clear();
        bar.setCurrentField(c.field);
        bar.RzEditSucheingabe->setText(QString::fromUtf8(c.input));
        EXPECT_EQ(bar.search(), c.rows >= 0) << c.field << " " << c.input;
        EXPECT_EQ(ui::test::rowCount(frame->view), c.rows < 0 ? 3 : c.rows) << c.field << " " << c.input;
        // The search works through the filter of the query, so the SQL text stays the same
        // whatever was typed.
        EXPECT_EQ(frame->query.sql(), "select * from BAS_CUSTOMERS order by ID");
    }
    // after a search a change of column searches again
    bar.setCurrentField("NAME1");
    bar.RzEditSucheingabe->setText("m");
    bar.search();
    EXPECT_TRUE(bar.searchDone());
    bar.setCurrentField("CITY");
    EXPECT_EQ(ui::test::rowCount(frame->view), 1); // München

    ui::LetterBar letters;
    // The letter bar only delivers a filter text; this callback applies it and replaces the one
    // left by the search bar. An empty text switches filtering off.
    letters.applyFilter = [&](const QString& f) { frame->query.setFilter(f), frame->query.setFiltered(!f.isEmpty()); };
    struct Letter
    {
        const char* caption;
        // The counts go by the beginning of the name: Müller and Meier for M, O'Brien for O, none
        // for a digit.
        int rows;
    } letterCases[] = { { "M", 2 }, { "O", 1 }, { "123", 0 }, { "Alle", 3 } };
    for (const auto& l : letterCases) {
        letters.choose(l.caption);
        EXPECT_EQ(ui::test::rowCount(frame->view), l.rows) << l.caption;
    }
}

TEST_F(Lists, PickerAnswersWithoutDialogOrOpensItFiltered)
{
    fb::Query q(*conn);
    q.setSql("select ID, NAME1, CITY from BAS_CUSTOMERS order by NAME1");
    q.open();
    ui::DataSource source(q);
    ui::PickerDialog picker(&source, "Kunde wählen");
    ui::GridColumn id, name;
    id.field = "ID";
    name.field = "NAME1";
    name.width = 200;
    // The columns are set before the search bar gets the view, since the bar offers the columns of
    // its view and NAME1 has to be among them to be chosen.
    picker.view()->setColumns({ id, name });
    picker.searchBar()->setView(picker.view());
    picker.searchBar()->setCurrentField("NAME1");
    EXPECT_EQ(picker.actions().action("ActionUebernehmen")->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(picker.actions().action("ActionUebernehmen")->text(), QString::fromUtf8("Übernehmen"));
    EXPECT_EQ(picker.actions().action("ActionAbbrechen")->shortcut(), QKeySequence(Qt::Key_F12));

    // Exactly one match, O'Brien, gives its key at once, and no match gives kNoMatch; neither
    // opens the dialog, so no modal script is needed here. A text is searched in the chosen
    // column, a number is taken as the key.
    EXPECT_EQ(picker.preSearch("brien"), 2);
    EXPECT_EQ(picker.preSearch("Schulze"), ui::PickerDialog::kNoMatch);
    EXPECT_EQ(picker.preSearch(qint64(3)), 3);
    EXPECT_EQ(picker.preSearch(qint64(99)), ui::PickerDialog::kNoMatch);

    struct Case
    {
        const char* action;
        int result;
    } cases[] = { { "ActionUebernehmen", 1 }, { "ActionAbbrechen", ui::PickerDialog::kNothingChosen } };
    for (const auto& c : cases) {
        ui::test::ModalScript modals;
        // The handler runs while preSearch waits in the modal dialog, and the triggered action has
        // to close it, otherwise the call would not return.
        modals.on("PickerDialog", [&](QDialog& d) {
            auto& p = static_cast<ui::PickerDialog&>(d);
            EXPECT_EQ(ui::test::rowCount(p.view()), 2); // Meier and Müller, filtered
            // Ordered by name, Meier with key 3 comes first. Moving the focus to Müller shows that
            // the result 1 is the row chosen and not just the first. The cancelled case focuses
            // the same row and still has to answer kNothingChosen.
            ui::test::focusRowWhere(p.view(), "NAME1", QString::fromUtf8("Müller"));
            p.resize(500, 300);
            ui::test::grabTo(&p, outputDir() + "/picker.png");
            ui::test::trigger(p, c.action);
        });
        EXPECT_EQ(picker.preSearch("m"), c.result) << c.action;
    }
}

} // namespace
