// The data grid: German sorting, column filters, focus and the data set's current row,
// layouts in INI files, grid mode over a large Firebird set, groups, footers, export.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/ColumnFilterPopup.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "platform/ui/grid/GridExport.h"
#include "platform/ui/grid/GridHeader.h"
#include "platform/ui/grid/GridSnapshot.h"
#include "platform/ui/grid/GroupByBox.h"
#include "platform/ui/grid/GroupModel.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/grid/RowNumbers.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <numeric>

// texts in failure messages as a person reads them
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/ui");
    QDir().mkpath(dir);
    return dir;
}

struct Customer
{
    int id;
    const char* name;
    const char* city;
    double amount;
    QDate date;
};

const Customer kCustomers[] = {
    { 1, "Müller", "München", 1000.25, QDate(2026, 1, 5) },
    { 2, "Maier", "Augsburg", 234.25, QDate(2026, 1, 20) },
    { 3, "Mahler", "München", 100, QDate(2026, 2, 3) },
    { 4, "Äpfel", "Berlin", 50.5, QDate(2026, 2, 14) },
    { 5, "MÜLLER", "Berlin", 10, QDate(2026, 3, 1) },
    { 6, "Maus", "Augsburg", 5, QDate(2026, 3, 9) },
    { 7, "Meier", "Köln", 1, QDate(2026, 3, 10) },
    { 8, "Strauß \"Söhne\"; KG", "Köln", 0, QDate(2026, 3, 11) },
};

class Grid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.addField("ID", memtable::FieldType::Integer);
        t.addField("NAME1", memtable::FieldType::String, 40);
        t.addField("CITY", memtable::FieldType::String, 40);
        t.addField("AMOUNT", memtable::FieldType::Currency);
        t.addField("DOCDATE", memtable::FieldType::Date);
        t.fieldDef(3).displayFormat = "#,##0.00 €";
        t.open();
        for (const Customer& c : kCustomers) {
            t.append();
            t.setValue("ID", c.id);
            t.setValue("NAME1", QString::fromUtf8(c.name));
            t.setValue("CITY", QString::fromUtf8(c.city));
            t.setValue("AMOUNT", c.amount);
            t.setValue("DOCDATE", c.date);
            t.post();
        }
        t.first();
        source = new ui::DataSource(t, &grid);
        source->source()->setKeyField("ID");
        view = grid.addView("cxGrid1DBTableViewKunden");
        view->setDataSource(source);
        view->setColumns({ col("ID", "Nr.", 50), col("NAME1", "Name", 180), col("CITY", "Ort", 120),
            col("AMOUNT", "Betrag", 110, Qt::AlignRight), col("DOCDATE", "Datum", 90) });
        grid.resize(620, 300);
        t.afterScroll = [this](memtable::Table&) { ++scrolls; };
    }
    static ui::GridColumn col(const QString& f, const QString& caption, int width, Qt::Alignment a = Qt::AlignLeft)
    {
        ui::GridColumn c;
        c.field = f;
        c.caption = caption;
        c.width = width;
        c.alignment = a | Qt::AlignVCenter;
        return c;
    }
    QStringList column(const QString& field)
    {
        QStringList out;
        for (int r = 0; r < view->viewRowCount(); ++r)
            out << view->cellText(r, field);
        return out;
    }

public:
    memtable::Table t;
    ui::DataGrid grid;
    ui::DataSource* source = nullptr;
    ui::GridView* view = nullptr;
    int scrolls = 0;
};

// the ranks the sorting reads per row: equal values share one, NULL ranks 0, each kind of
// value in its own order
TEST(GridRanks, EqualValuesShareARankNullRanksLowest)
{
    const auto u = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
    const auto dt = [](int h) { return QVariant(QDateTime(QDate(2026, 3, 1), QTime(h, 0))); };
    const auto byLength
        = [](const QVariant& a, const QVariant& b) { return int(a.toString().size()) - int(b.toString().size()); };
    const struct
    {
        const char* what;
        QVariantList values;
        std::vector<int> ranks;
        std::function<int(const QVariant&, const QVariant&)> compare;
    } cases[] = {
        { "texts in German order", { u("Müller"), u("Äpfel"), QVariant(), u("Maier"), u("Müller"), u("Mahler") },
            { 4, 1, 0, 3, 4, 2 } },
        { "ß beside ss", { u("Strauss"), u("Straub"), u("Strauß") }, { 2, 1, 3 } },
        { "whole numbers", { 10, -3, QVariant(), 10, qint64(1) << 40 }, { 2, 1, 0, 2, 3 } },
        { "whole numbers close together", { 3, QVariant(), 1, 3, 2 }, { 3, 0, 1, 3, 2 } },
        { "whole numbers far apart", { 1000000000, 7, INT_MIN, QVariant(), 7, INT_MAX }, { 3, 2, 1, 0, 2, 4 } },
        { "a whole number beyond int first", { qint64(1) << 40, 5, 5, -(qint64(1) << 40) }, { 3, 2, 2, 1 } },
        { "whole numbers and fractions", { 2, 1.5, 2.0, -7 }, { 3, 2, 3, 1 } },
        { "dates", { QDate(2026, 1, 2), QDate(2025, 12, 31), QDate(2026, 1, 2) }, { 2, 1, 2 } },
        { "times of day", { dt(14), dt(9), QVariant(), dt(14) }, { 2, 1, 0, 2 } },
        { "text and numbers mixed", { u("b"), 5, u("a") }, { 3, 1, 2 } },
        { "a compare hook", { u("ccc"), u("a"), u("bb"), u("x") }, { 3, 1, 2, 1 }, byLength },
    };
    for (const auto& c : cases) {
        const std::vector<int> r = ui::rankRows(
            int(c.values.size()), [&](int row) { return c.values[row]; }, c.compare);
        EXPECT_EQ(r, c.ranks) << c.what;
    }
}

TEST_F(Grid, SortsTextInGermanOrderNumbersByValueNullFirst)
{
    view->sortBy("NAME1", ui::SortDirection::Ascending);
    EXPECT_EQ(column("NAME1").mid(0, 6).join(","), QString::fromUtf8("Äpfel,Mahler,Maier,Maus,Meier,Müller"));
    EXPECT_EQ(column("NAME1")[6], QString::fromUtf8("MÜLLER")); // equal in German order: the set's order
    t.append();
    t.setValue("ID", 9);
    t.post();
    view->sortBy("AMOUNT", ui::SortDirection::Ascending);
    EXPECT_EQ(view->cellValue(0, "ID").toInt(), 9); // NULL first
    EXPECT_EQ(view->cellValue(1, "ID").toInt(), 8);
    view->sortBy("CITY", ui::SortDirection::Ascending);
    view->sortBy("AMOUNT", ui::SortDirection::Descending, true);
    EXPECT_EQ(column("ID").mid(1, 4).join(","), "2,6,4,5"); // Augsburg, Berlin by amount downwards
}

// Sorting by a group and two columns gives what a stable comparison sort of the values gives
// (NULL first, a descending column turned round, equal rows in the data set's order), both
// where the runs of rows equal by the first columns are long and their next column has few
// values (they are counted) and where the runs are short and the values many (compared).
TEST(GridSorting, SeveralColumnsSortAsAStableComparisonSortWould)
{
    struct Case
    {
        const char* name;
        int groups, dates, texts; // distinct values of each column
    };
    const Case cases[] = {
        { "long runs, few values", 3, 20, 7 },
        { "short runs, many values", 300, 2000, 3000 },
    };
    constexpr int kRows = 3000;
    for (const Case& k : cases) {
        memtable::Table t;
        t.addField("ID", memtable::FieldType::Integer);
        t.addField("GRP", memtable::FieldType::Integer);
        t.addField("DAY", memtable::FieldType::Date);
        t.addField("TXT", memtable::FieldType::String, 20);
        t.open();
        for (int i = 0; i < kRows; ++i) {
            t.append();
            t.setValue("ID", i);
            if (i % 11)
                t.setValue("GRP", i * 7 % k.groups);
            if (i % 17)
                t.setValue("DAY", QDate(2026, 1, 1).addDays(i * 13 % k.dates));
            t.setValue("TXT", QString::fromUtf8(i % 5 ? "t%1" : "Ä%1").arg(i * 31 % k.texts));
            t.post();
        }
        ui::DataGrid grid;
        ui::DataSource source(t);
        source.source()->setKeyField("ID");
        auto* view = grid.addView("GridViewSorting");
        view->setDataSource(&source);
        ui::GridColumn id, group, day, text;
        id.field = "ID";
        group.field = "GRP";
        day.field = "DAY";
        text.field = "TXT";
        view->setColumns({ id, group, day, text });
        view->column("GRP")->groupIndex = 0;
        view->column("DAY")->sort = ui::SortDirection::Descending;
        view->column("DAY")->sortIndex = 0;
        view->column("TXT")->sort = ui::SortDirection::Ascending;
        view->column("TXT")->sortIndex = 1;
        view->applyGrouping();
        grid.resize(400, 300);
        grid.show();
        ui::test::processEvents();

        std::vector<std::array<QVariant, 3>> values(kRows);
        t.first();
        for (int i = 0; i < kRows; ++i, t.next())
            values[size_t(t.value("ID").toInt())] = { t.value("GRP"), t.value("DAY"), t.value("TXT") };
        std::vector<int> expected(kRows);
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const auto& x = values[size_t(a)];
            const auto& y = values[size_t(b)];
            if (const int d = ui::compareGridValues(x[0], y[0]))
                return d < 0;
            if (const int d = ui::compareGridValues(x[1], y[1]))
                return d > 0;
            return ui::compareGridValues(x[2], y[2]) < 0;
        });
        ASSERT_EQ(view->viewRowCount(), kRows) << k.name;
        for (int r = 0; r < kRows; ++r)
            ASSERT_EQ(view->cellValue(r, "ID").toInt(), expected[size_t(r)]) << k.name << ", row " << r;
    }
}

// A view's order keeps each row's number through inserts, removals and filtering, in the bits
// the largest number it held needs (ten for a thousand rows), and in more once a larger number
// comes in (a row number that does not fit the bits so far must not come back cut).
TEST(GridRowNumbers, KeepEachNumberThroughEditsAndWidening)
{
    enum Edit { Insert, InsertRun, Erase, Set, KeepEven };
    struct Step
    {
        Edit edit;
        size_t at; // from the end where it is past the numbers
        int row;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        unsigned bits; // a number takes at the end
    };
    constexpr int kWide = 1 << 24;
    const std::vector<Case> cases = {
        { "numbers below a thousand inserted, removed and replaced",
            { { Insert, 0, 7 }, { Insert, 500, 999 }, { Erase, 0, 0 }, { Erase, 999, 0 }, { Set, 3, 512 },
                { InsertRun, 10, 42 } },
            10 },
        { "larger numbers inserted, removed and replaced",
            { { Insert, 0, 7 }, { Insert, 500, 0xFFFFFF }, { Erase, 0, 0 }, { Erase, 999, 0 }, { Set, 3, 65536 },
                { InsertRun, 10, 42 } },
            24 },
        { "a number of 2^24 inserted among them", { { Insert, 300, kWide }, { Erase, 0, 0 } }, 25 },
        { "a number of 2^24 set at the end, then every odd one taken out",
            { { Set, 999, kWide + 1 }, { KeepEven, 0, 0 } }, 25 },
        { "the largest number set at the start, then a run inserted after it",
            { { Set, 0, INT_MAX }, { InsertRun, 1, kWide - 1 } }, 31 },
    };
    for (const Case& k : cases) {
        ui::RowNumbers numbers;
        numbers.assignInOrder(1000);
        ASSERT_LE(numbers.capacity(), 1000u * 10 / 8 + 8) << k.name;
        std::vector<int> expected(1000);
        std::iota(expected.begin(), expected.end(), 0);
        for (const Step& s : k.steps) {
            const size_t at = std::min(s.at, expected.size() - (s.edit == Erase || s.edit == Set ? 1 : 0));
            switch (s.edit) {
            case Insert:
                numbers.insert(at, s.row);
                expected.insert(expected.begin() + long(at), s.row);
                break;
            case InsertRun: {
                const std::vector<int> run = { s.row, 0, s.row - 1, s.row / 3 };
                numbers.insert(at, run.data(), run.data() + run.size());
                expected.insert(expected.begin() + long(at), run.begin(), run.end());
                break;
            }
            case Erase:
                numbers.erase(at, at + 1);
                expected.erase(expected.begin() + long(at));
                break;
            case Set:
                numbers.set(at, s.row);
                expected[at] = s.row;
                break;
            case KeepEven:
                numbers.keepIf([](int r) { return r % 2 == 0; });
                std::erase_if(expected, [](int r) { return r % 2 != 0; });
                break;
            }
        }
        ASSERT_EQ(numbers.size(), expected.size()) << k.name;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(numbers[i], expected[i]) << k.name << ", place " << i;
        EXPECT_EQ(numbers.bits(), k.bits) << k.name;
    }
}

// a sorted and filtered view keeps its order as rows come, change and go
TEST_F(Grid, SortedRowsFollowInsertsChangesAndRemovals)
{
    view->sortBy("AMOUNT", ui::SortDirection::Ascending);
    ASSERT_EQ(column("ID").join(","), "8,7,6,5,4,3,2,1");
    const auto change = [&](int id, const char* field, const QVariant& v) {
        ASSERT_TRUE(t.locate("ID", id));
        t.edit();
        t.setValue(field, v);
        t.post();
    };
    const struct
    {
        const char* what;
        std::function<void()> step;
        const char* ids;
    } steps[] = {
        { "a new row goes where its amount sorts it",
            [&] {
                t.append();
                t.setValue("ID", 9);
                t.setValue("AMOUNT", 20);
                t.post();
            },
            "8,7,6,5,9,4,3,2,1" },
        { "a changed amount moves its row", [&] { change(8, "AMOUNT", 2000); }, "7,6,5,9,4,3,2,1,8" },
        { "a change elsewhere in the row moves nothing", [&] { change(3, "NAME1", QString("Mahler-Kunz")); },
            "7,6,5,9,4,3,2,1,8" },
        { "a removed row leaves the others in order",
            [&] {
                ASSERT_TRUE(t.locate("ID", 4));
                t.remove();
            },
            "7,6,5,9,3,2,1,8" },
        { "the filter lets through the rows of Berlin and Bonn",
            [&] {
                ui::ColumnFilter f;
                f.pattern = "B*";
                view->setColumnFilter("CITY", f);
            },
            "5" },
        { "a row whose city the filter takes comes in", [&] { change(7, "CITY", QString("Bonn")); }, "7,5" },
        { "a row whose city it does not take goes", [&] { change(5, "CITY", QString("Köln")); }, "7" },
        { "the filter cleared shows every row in order", [&] { view->clearColumnFilters(); }, "7,6,5,9,3,2,1,8" },
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(column("ID").join(","), s.ids) << s.what;
        EXPECT_EQ(view->groupModel()->rows()->rowCount(), int(QString(s.ids).count(',') + 1)) << s.what;
    }
    // the data set's current row stays the focused row when its change moves it
    change(6, "AMOUNT", 5000);
    EXPECT_EQ(column("ID").join(","), "7,5,9,3,2,1,8,6");
    EXPECT_EQ(view->cellValue(view->focusedRow(), "ID").toInt(), 6);
}

TEST_F(Grid, ColumnFiltersUseWildcardsAndValueLists)
{
    ui::ColumnFilter f;
    f.pattern = "m*er";
    view->setColumnFilter("NAME1", f);
    QStringList names = column("NAME1");
    names.sort();
    EXPECT_EQ(names.join(","), QString::fromUtf8("Mahler,Maier,Meier,MÜLLER,Müller"));
    view->clearColumnFilters();

    bool asked = false;
    view->onFilterGetValueList = [&](int col, bool& cancel) {
        asked = true;
        cancel = view->columns()[size_t(col)].field == "ID";
    };
    EXPECT_EQ(view->filterValueList("CITY").join(","), QString::fromUtf8("(Alle),Augsburg,Berlin,Köln,München"));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(view->filterValueList("ID").isEmpty());
    ui::ColumnFilter chosen;
    chosen.values = { "Berlin" };
    view->setColumnFilter("CITY", chosen);
    EXPECT_EQ(column("ID").join(","), "4,5");
}

TEST_F(Grid, AfterScrollFiresOncePerRealMove)
{
    struct Move
    {
        const char* what;
        std::function<void(Grid&)> run;
        int scrolls;
        int currentId;
    } moves[] = {
        { "focus row 3", [](Grid& g) { g.view->focusRow(2); }, 1, 3 },
        { "focus the same row", [](Grid& g) { g.view->focusRow(2); }, 0, 3 },
        { "sort", [](Grid& g) { g.view->sortBy("NAME1", ui::SortDirection::Descending); }, 0, 3 },
        { "filter keeping the row",
            [](Grid& g) {
                ui::ColumnFilter f;
                f.pattern = "M*";
                g.view->setColumnFilter("NAME1", f);
            },
            0, 3 },
        { "group in the layout", [](Grid& g) { g.view->column("CITY")->groupIndex = 0; }, 0, 3 },
        { "group by city", [](Grid& g) { g.view->groupBy("CITY"); }, 0, 3 },
        { "group by name inside", [](Grid& g) { g.view->groupBy("NAME1"); }, 0, 3 },
        { "ungroup", [](Grid& g) { g.view->clearGrouping(); }, 0, 3 },
        { "focus by key", [](Grid& g) { g.view->focusKey(7); }, 1, 7 },
        { "data set moves", [](Grid& g) { g.t.locate("ID", 2); }, 1, 2 },
        { "filter hiding the row",
            [](Grid& g) {
                ui::ColumnFilter f;
                f.pattern = "Me*";
                g.view->setColumnFilter("NAME1", f);
                g.view->focusFirst();
            },
            1, 7 },
    };
    view->focusFirst();
    for (const auto& m : moves) {
        scrolls = 0;
        m.run(*this);
        EXPECT_EQ(scrolls, m.scrolls) << m.what;
        EXPECT_EQ(t.value("ID").toInt(), m.currentId) << m.what;
        EXPECT_EQ(view->focusedKey().toInt(), m.currentId) << m.what;
    }
}

TEST_F(Grid, DataSetFilterOfAnInMemoryTable)
{
    view->sortBy("ID", ui::SortDirection::Ascending);
    source->source()->setFilterText("NAME1 starting with 'M' and AMOUNT > 1");
    EXPECT_EQ(column("ID").join(","), "1,2,3,5,6");
    EXPECT_EQ(view->focusedKey().toInt(), 1);
    // a row edited out of the filter leaves the view, one appended into it comes in
    ASSERT_TRUE(t.locate("ID", 2));
    t.edit();
    t.setValue("AMOUNT", 0.5);
    t.post();
    t.append();
    t.setValue("ID", 9);
    t.setValue("NAME1", "Mohn");
    t.setValue("AMOUNT", 7.0);
    t.post();
    EXPECT_EQ(column("ID").join(","), "1,3,5,6,9");
    EXPECT_EQ(view->focusedKey().toInt(), 9);
    source->source()->setFilterText(QString());
    EXPECT_EQ(view->viewRowCount(), 9);
}

TEST_F(Grid, CheckColumnsShowABox)
{
    std::vector<ui::GridColumn> cols = view->columns();
    cols[0].editor = ui::EditorKind::Check; // ID: 0 unchecked, any other value checked
    view->setColumns(cols);
    view->sortBy("ID", ui::SortDirection::Ascending);
    const QModelIndex erste = view->viewIndex(0, 0);
    EXPECT_EQ(erste.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(erste.data(Qt::DisplayRole).toString().isEmpty());
    // other columns keep their text and show no box
    EXPECT_FALSE(view->viewIndex(0, 1).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(view->viewIndex(0, 1).data(Qt::DisplayRole).toString().isEmpty());
}

// the row style colours the cells it names, over alternating rows, under the selection
TEST_F(Grid, CellStyleColoursTheCellsItNames)
{
    const QColor rot(255, 200, 200);
    view->setAlternatingRowColors(true);
    view->onCellStyle = [&](int zeile, QStyleOptionViewItem& o) {
        // rows over 100 € in red, except their name
        if (t.value(zeile, t.fieldByName("AMOUNT")).toDouble() > 100 && o.index.column() != view->columnIndex("NAME1"))
            o.backgroundBrush = rot;
    };
    grid.show();
    view->setCurrentIndex(view->viewIndex(7, 0));
    ui::test::processEvents();
    ASSERT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-cell-style.png"));
    const QImage bild = grid.grab().toImage();
    // a point at the right end of a cell, clear of its text
    auto farbe = [&](int row, const QString& field) {
        const QRect r = view->visualRect(view->viewIndex(row, view->columnIndex(field)));
        return bild.pixelColor(view->viewport()->mapTo(&grid, QPoint(r.right() - 2, r.center().y())));
    };
    const struct
    {
        int row;
        const char* field;
        bool red;
    } faelle[] = {
        { 0, "CITY", true }, // 1000.25 €
        { 0, "ID", true }, // the first column too
        { 0, "NAME1", false }, // left out by the style
        { 1, "AMOUNT", true }, // 234.25 €, an alternate row
        { 2, "CITY", false }, // 100 €
        { 3, "CITY", false }, // alternate row, 50.50 €
    };
    for (const auto& f : faelle)
        EXPECT_EQ(farbe(f.row, f.field) == rot, f.red) << f.row << " " << f.field;
    EXPECT_NE(farbe(3, "CITY"), farbe(2, "CITY")) << "rows not styled keep alternating";
}

TEST_F(Grid, DropDownEditorsOpenBelowTheirCell)
{
    std::vector<ui::GridColumn> cols = view->columns();
    cols[3].readOnly = false; // AMOUNT through a panel of two fields
    cols[3].createEditor = [this](QWidget* parent) -> QWidget* {
        return new ui::DropDownPanel(source, { { "Betrag:", "AMOUNT" }, { "Nr.:", "ID" } }, parent);
    };
    cols[1].readOnly = false; // NAME1 through a memo
    cols[1].createEditor = [](QWidget* parent) -> QWidget* { return new ui::MemoDropDown(parent); };
    cols[2].readOnly = false; // CITY: no editor of its own, the text editor
    cols[2].createEditor = [](QWidget*) -> QWidget* { return nullptr; };
    view->setColumns(cols);
    view->setEditable(true);
    grid.resize(620, 400);
    grid.show();

    const QModelIndex betrag = view->viewIndex(0, 3);
    view->setCurrentIndex(betrag);
    view->edit(betrag);
    auto* panel = view->findChild<ui::DropDownPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->lineCount(), 2);
    EXPECT_EQ(panel->width(), ui::DropDownPanel::kWidth);
    EXPECT_GT(panel->height(), view->visualRect(betrag).height());
    EXPECT_EQ(panel->geometry().top(), view->visualRect(betrag).top());
    // the panel's edits are bound to their fields and write on Enter
    panel->edit(0)->setFocus();
    panel->edit(0)->selectAll();
    ui::test::typeInto(panel->edit(0), "12,5");
    ui::test::pressKey(panel->edit(0), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(t.value("AMOUNT").toDouble(), 12.5);
    // Enter went on to the next line; the panel stays open
    EXPECT_TRUE(panel->edit(1)->hasSelectedText());
    EXPECT_TRUE(view->findChild<ui::DropDownPanel*>());
    view->closePersistentEditor(betrag);
    view->setFocus();
    ui::test::processEvents();

    const QModelIndex name = view->viewIndex(1, 1);
    view->setCurrentIndex(name);
    view->edit(name);
    auto* memo = view->findChild<ui::MemoDropDown*>();
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->width(), view->visualRect(name).width());
    EXPECT_GT(memo->height(), 2 * view->visualRect(name).height());
    view->setFocus();
    ui::test::processEvents();

    const QModelIndex ort = view->viewIndex(1, 2);
    view->setCurrentIndex(ort);
    view->edit(ort);
    EXPECT_TRUE(view->viewport()->findChild<QLineEdit*>());
}

TEST(GridCompletion, TheAddedPartIsSelected)
{
    QLineEdit e;
    ui::completeTyped(&e, "10", "1000");
    EXPECT_EQ(e.text(), "1000");
    EXPECT_EQ(e.selectedText(), "00");
    // the typed case stays
    ui::completeTyped(&e, "sch", "SCH-M6");
    EXPECT_EQ(e.text(), "sch-M6");
    EXPECT_EQ(e.selectedText(), "-M6");
    // no completion of another beginning, none of the same length
    ui::completeTyped(&e, "ab", "xyz");
    ui::completeTyped(&e, "ab", "ab");
    EXPECT_EQ(e.text(), "sch-M6");
}

TEST_F(Grid, KeysSelectionAndDelete)
{
    view->sortBy("ID", ui::SortDirection::Descending);
    view->focusKey(5);
    EXPECT_EQ(view->nextKeyAfterDelete().toInt(), 4);
    view->focusKey(1);
    EXPECT_EQ(view->nextKeyAfterDelete().toInt(), 2);
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->selectedKeys(), (QVariantList { 8LL, 1LL }));
}

TEST_F(Grid, LayoutRoundTripKeepsForeignSectionsByteForByte)
{
    testing_support::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "GridFrameKunden.INI").string());
    const QByteArray foreign = "[OptionsView]\r\nGroupByBox=1\r\n\r\n[TempZeilen]\r\nZeile1=a;b\r\n\r\n"
                               "[cxGrid1DBTableViewKunden]\r\nVersion=1\r\nColumn0=GONE;10;1;-;-1;-1\r\n"
                               "Eigen=x\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreign);
    }
    view->column("ID")->tag = 1;
    view->column("ID")->visibility = ui::ColumnVisibility::Never;
    view->applyColumns();
    view->header()->moveSection(view->header()->visualIndex(2), 0); // CITY first
    view->header()->resizeSection(1, 222);
    view->column("DOCDATE")->visibility = ui::ColumnVisibility::Offered;
    view->applyColumns();
    view->sortBy("NAME1", ui::SortDirection::Descending);
    view->column("CITY")->groupIndex = 0;
    ASSERT_TRUE(ui::LayoutStore::store(*view, path));

    rtl::IniFile ini(path);
    EXPECT_EQ(ini.readString("cxGrid1DBTableViewKunden", "Column0"), "CITY;120;1;-;-1;0");
    EXPECT_EQ(ini.readString("cxGrid1DBTableViewKunden", "Column2"), "NAME1;222;1;D;0;-1");
    EXPECT_EQ(ini.readString("cxGrid1DBTableViewKunden", "Eigen"), "x");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(foreign.left(foreign.indexOf("[cxGrid1"))));

    ui::DataGrid other;
    auto* v2 = other.addView("cxGrid1DBTableViewKunden");
    v2->setDataSource(source);
    v2->setColumns(view->columns());
    for (auto& c : v2->columns()) {
        c.sort = ui::SortDirection::None;
        c.groupIndex = -1;
        c.width = 50;
        c.visibility = c.field == "ID" ? ui::ColumnVisibility::Never : ui::ColumnVisibility::Shown;
    }
    ini.writeString("cxGrid1DBTableViewKunden", "Column1", "ID;70;1;A;1;-1"); // a Never column stays hidden
    ini.save();
    ASSERT_TRUE(ui::LayoutStore::restore(*v2, path));
    EXPECT_EQ(v2->visualOrder()[0], 2);
    EXPECT_EQ(v2->header()->sectionSize(1), 222);
    EXPECT_TRUE(v2->isColumnHidden(0));
    EXPECT_TRUE(v2->isColumnHidden(4));
    EXPECT_EQ(v2->column("NAME1")->sort, ui::SortDirection::Descending);
    EXPECT_EQ(v2->column("CITY")->groupIndex, 0);
    // grouped by city, names downwards inside: Augsburg's Maus first
    EXPECT_TRUE(v2->grouped());
    EXPECT_EQ(v2->cellText(0, "NAME1"), "Maus");

    // grid mode keeps only the sorting of tag-1 columns
    ui::StoreOptions gm;
    gm.gridModeReset = true;
    ASSERT_TRUE(ui::LayoutStore::store(*v2, path, gm));
    rtl::IniFile again(path);
    EXPECT_EQ(again.readString("cxGrid1DBTableViewKunden", "Column1"), "ID;70;0;A;1;-1");
    EXPECT_EQ(again.readString("cxGrid1DBTableViewKunden", "Column2"), "NAME1;222;1;-;-1;-1");
}

// the texts of the view's rows as a person reads them, group rows in brackets, indented
// by depth; only expanded groups show their rows
QStringList shownRows(ui::GridView& v, const QString& field)
{
    QStringList out;
    QAbstractItemModel* m = v.model();
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            const int kind = i.data(ui::RowKindRole).toInt();
            const QString pad(depth * 2, u' ');
            if (kind == ui::GroupModel::GroupRow)
                out << pad + "[" + i.data().toString() + "]";
            else if (kind == ui::GroupModel::FooterRow)
                out << pad + "=" + m->index(r, v.columnIndex(field), parent).data().toString();
            else
                out << pad + m->index(r, v.columnIndex("NAME1"), parent).data().toString();
            if (v.isExpanded(i))
                walk(i, depth + 1);
        }
    };
    walk({}, 0);
    return out;
}

TEST_F(Grid, GroupRowsExpandCollapseAndFooters)
{
    view->footerSummaries().push_back({ "AMOUNT", ui::SummaryKind::Sum, "'Summe: '#,##0.00 €" });
    view->groupBy("CITY");
    ASSERT_TRUE(view->grouped());
    EXPECT_TRUE(view->isColumnHidden(view->columnIndex("CITY"))); // shown in the group rows
    EXPECT_EQ(view->viewRowCount(), 8);
    // the group of the current row opens
    EXPECT_EQ(shownRows(*view, "AMOUNT").join("|"),
        QString::fromUtf8("[Ort: Augsburg (2)]|[Ort: Berlin (2)]|[Ort: Köln (2)]|[Ort: München (2)]|  Müller|  "
                          "Mahler|  =Summe: 1.100,25 €"));
    // a group row takes the focus without moving the data set
    scrolls = 0;
    view->setCurrentIndex(view->groupModel()->indexOfGroup(0));
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.value("ID").toInt(), 1);
    EXPECT_FALSE(view->focusedKey().isValid());

    // focusing a row opens its group; the data set follows, the footer sums the group
    ASSERT_TRUE(view->focusKey(3));
    EXPECT_EQ(t.value("ID").toInt(), 3);
    EXPECT_EQ(view->focusedKey().toInt(), 3);
    EXPECT_EQ(shownRows(*view, "AMOUNT").mid(3).join("|"),
        QString::fromUtf8("[Ort: München (2)]|  Müller|  Mahler|  =Summe: 1.100,25 €"));

    // a changed amount reaches the group footer; a new row regroups and keeps what was open
    t.edit();
    t.setValue("AMOUNT", 200.0);
    t.post();
    EXPECT_EQ(shownRows(*view, "AMOUNT").last(), QString::fromUtf8("  =Summe: 1.200,25 €"));
    t.append();
    t.setValue("ID", 9);
    t.setValue("NAME1", "Adler");
    t.setValue("CITY", QString::fromUtf8("München"));
    t.setValue("AMOUNT", 1.0);
    t.post();
    EXPECT_EQ(shownRows(*view, "AMOUNT").mid(3).join("|"),
        QString::fromUtf8("[Ort: München (3)]|  Müller|  Mahler|  Adler|  =Summe: 1.201,25 €"));
    EXPECT_EQ(view->focusedKey().toInt(), 9);

    // two levels, the inner one descending; expand all; keys and selection in view order
    view->column("NAME1")->sort = ui::SortDirection::Descending;
    view->groupBy("NAME1");
    view->expandAllGroups();
    const QStringList rows = shownRows(*view, "AMOUNT");
    EXPECT_EQ(rows.mid(0, 7).join("|"),
        QString::fromUtf8("[Ort: Augsburg (2)]|  [Name: Maus (1)]|    Maus|    =Summe: 5,00 €|  [Name: Maier (1)]|"
                          "    Maier|    =Summe: 234,25 €"));
    EXPECT_EQ(view->cellValue(0, "ID").toInt(), 6);
    grid.resize(620, 520);
    grid.show();
    view->focusKey(3);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-grouped.png"));
    view->selectionModel()->select(view->viewIndex(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(
        view->groupModel()->indexOfGroup(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->selectedKeys().size(), 2); // the group row is no key

    // ungrouped: one flat list again, the column back
    view->collapseAllGroups();
    view->ungroup("NAME1");
    view->ungroup("CITY");
    EXPECT_FALSE(view->grouped());
    EXPECT_FALSE(view->isColumnHidden(view->columnIndex("CITY")));
    EXPECT_EQ(view->model()->rowCount(), 9);
}

TEST_F(Grid, KeyboardPassesOverGroupRows)
{
    view->groupBy("CITY");
    view->setFocusSkipsGroupRows(true);
    grid.show();
    view->setFocus();
    view->setCurrentIndex(view->groupModel()->indexOfGroup(0));
    ui::test::pressKey(view, Qt::Key_Down);
    EXPECT_EQ(view->focusedKey().toInt(), 2); // Augsburg's first row, its group opened
    ui::test::pressKey(view, Qt::Key_Down);
    ui::test::pressKey(view, Qt::Key_Down);
    EXPECT_EQ(view->focusedKey().toInt(), 4); // past Berlin's group row
    EXPECT_EQ(t.value("ID").toInt(), 4);
}

// a left click at a point of a widget
void clickAt(QWidget* w, const QPoint& pos)
{
    const QPointF global = w->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// a column dropped on a widget as a drag from the headers or the group-by box ends there
void dropColumnOn(QWidget* target, const QString& field, const QPoint& pos)
{
    std::unique_ptr<QMimeData> data(ui::columnMimeData(field));
    QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(Grid, GroupByBoxGroupsReordersAndUngroups)
{
    grid.setGroupByBoxVisible(true);
    grid.resize(620, 360);
    grid.show();
    ui::test::processEvents();
    ui::GroupByBox* box = grid.groupByBox();
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-groupbox-empty.png"));

    struct Step
    {
        const char* what;
        std::function<void()> run;
        const char* groups;
    } steps[] = {
        { "header dropped in the box",
            [&] {
                dropColumnOn(box, "CITY", { 5, 10 });
            },
            "CITY" },
        { "second header dropped before the first", [&] { dropColumnOn(box, "NAME1", box->buttonRect(0).topLeft()); },
            "NAME1,CITY" },
        { "button moved behind the other",
            [&] { dropColumnOn(box, "NAME1", box->buttonRect(1).bottomRight() + QPoint(4, 0)); }, "CITY,NAME1" },
        { "button dropped on the headers",
            [&] {
                dropColumnOn(view->header()->viewport(), "NAME1", { 30, 5 });
            },
            "CITY" },
    };
    for (const Step& st : steps) {
        st.run();
        EXPECT_EQ(view->groupedFields().join(","), st.groups) << st.what;
        EXPECT_EQ(box->fields(), view->groupedFields()) << st.what;
    }

    // a button let go outside the box where nothing takes it ungroups; a drag cancelled
    // with Esc, one taken by a target (the box itself) and one let go in the box do not
    view->groupBy("NAME1");
    const QPoint rows = view->viewport()->mapToGlobal(view->viewport()->rect().center());
    const QPoint inBox = box->mapToGlobal(box->rect().bottomRight() - QPoint(4, 4));
    struct End
    {
        const char* what;
        Qt::DropAction result;
        bool cancelled;
        QPoint at;
        const char* groups;
    } ends[] = {
        { "cancelled with Esc over the rows", Qt::IgnoreAction, true, rows, "CITY,NAME1" },
        { "taken by a target", Qt::MoveAction, false, rows, "CITY,NAME1" },
        { "let go in the box's empty space", Qt::IgnoreAction, false, inBox, "CITY,NAME1" },
        { "let go over the rows", Qt::IgnoreAction, false, rows, "CITY" },
    };
    for (const End& e : ends) {
        box->buttonDragEnded("NAME1", e.result, e.cancelled, e.at);
        EXPECT_EQ(view->groupedFields().join(","), e.groups) << e.what;
    }

    // a click on a button turns the group's order
    const QPoint c = box->buttonRect(0).center();
    clickAt(box, c);
    EXPECT_EQ(view->column("CITY")->sort, ui::SortDirection::Descending);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QString::fromUtf8("Ort: München (2)"));
    view->groupBy("DOCDATE");
    view->expandAllGroups();
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-groupbox.png"));
}

TEST_F(Grid, FilterPopupOffersValuesAndPattern)
{
    view->setFilterButtonsShown(true);
    grid.resize(620, 300);
    grid.show();
    ui::test::processEvents();
    const int city = view->columnIndex("CITY");
    ui::GridHeader* header = view->gridHeader();
    clickAt(header->viewport(), header->filterButtonRect(city).center());
    auto* popup = qobject_cast<ui::ColumnFilterPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QStringList items;
    for (int i = 0; i < popup->ListFilterValues->count(); ++i)
        items << popup->ListFilterValues->item(i)->text();
    EXPECT_EQ(items.join(","), QString::fromUtf8("(Alle),Augsburg,Berlin,Köln,München"));
    EXPECT_TRUE(ui::test::grabTo(popup, outputDir() + "/grid-filter-popup.png"));
    popup->choose("Berlin");
    ui::test::processEvents();
    EXPECT_EQ(column("ID").join(","), "4,5");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-filtered.png"));

    // the popup again shows the value chosen; a pattern replaces it, "(Alle)" clears
    popup = view->showFilterPopup("CITY");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ListFilterValues->selectedItems().value(0)->text(), "Berlin");
    ui::test::typeInto(popup->EditFilterPattern, QString::fromUtf8("*ö*"));
    ui::test::pressKey(popup->EditFilterPattern, Qt::Key_Return);
    ui::test::processEvents();
    EXPECT_EQ(column("ID").join(","), "7,8");
    view->showFilterPopup("CITY")->choose("(Alle)");
    ui::test::processEvents();
    EXPECT_EQ(view->viewRowCount(), 8);

    // a cancelled value-list request (grid mode) opens nothing
    view->onFilterGetValueList = [](int, bool& cancel) { cancel = true; };
    EXPECT_EQ(view->showFilterPopup("CITY"), nullptr);
}

TEST_F(Grid, FilterPopupFiltersBySeveralTickedValues)
{
    view->setFilterButtonsShown(true);
    grid.resize(620, 300);
    grid.show();
    ui::test::processEvents();
    ui::ColumnFilterPopup* popup = view->showFilterPopup("CITY");
    ASSERT_NE(popup, nullptr);
    QListWidget* list = popup->ListFilterValues;
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsUserCheckable) << "(Alle) has no box";
    popup->setChecked("Berlin", true);
    popup->setChecked(QString::fromUtf8("Köln"), true);
    popup->applyChecked();
    ui::test::processEvents();
    EXPECT_EQ(column("ID").join(","), "4,5,7,8");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // opened again it shows the two ticked; a click into a box ticks one more and the popup
    // stays; "OK" filters by all three
    popup = view->showFilterPopup("CITY");
    ASSERT_NE(popup, nullptr);
    list = popup->ListFilterValues;
    EXPECT_EQ(popup->checkedValues().join(","), QString::fromUtf8("Berlin,Köln"));
    QListWidgetItem* augsburg = list->findItems("Augsburg", Qt::MatchExactly).value(0);
    ASSERT_NE(augsburg, nullptr);
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(augsburg);
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = augsburg->text();
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    clickAt(list->viewport(), box.center());
    ui::test::processEvents();
    EXPECT_EQ(augsburg->checkState(), Qt::Checked);
    EXPECT_EQ(QApplication::activePopupWidget(), popup);
    EXPECT_TRUE(ui::test::grabTo(popup, outputDir() + "/grid-filter-popup-ticked.png"));
    clickAt(popup->ButtonFilterOk, popup->ButtonFilterOk->rect().center());
    ui::test::processEvents();
    EXPECT_EQ(column("ID").join(","), "2,4,5,6,7,8");
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-filtered-several.png"));

    // a click on a value's text filters by it alone; nothing ticked and "OK" clears
    popup = view->showFilterPopup("CITY");
    ASSERT_NE(popup, nullptr);
    QListWidgetItem* muenchen
        = popup->ListFilterValues->findItems(QString::fromUtf8("München"), Qt::MatchExactly).value(0);
    ASSERT_NE(muenchen, nullptr);
    const QRect text = popup->ListFilterValues->visualItemRect(muenchen);
    clickAt(popup->ListFilterValues->viewport(), QPoint(text.right() - 10, text.center().y()));
    ui::test::processEvents();
    EXPECT_EQ(column("ID").join(","), "1,3");
    popup = view->showFilterPopup("CITY");
    ASSERT_NE(popup, nullptr);
    popup->setChecked(QString::fromUtf8("München"), false);
    popup->applyChecked();
    ui::test::processEvents();
    EXPECT_EQ(view->viewRowCount(), 8);
}

TEST_F(Grid, PreviewRowsShowTheNotesUnderEachRow)
{
    memtable::Table n;
    n.addField("ID", memtable::FieldType::Integer);
    n.addField("NAME1", memtable::FieldType::String, 40);
    n.addField("CITY", memtable::FieldType::String, 40);
    n.addField("NOTES", memtable::FieldType::Memo);
    n.open();
    const QString longText = QString::fromUtf8("Ruft nur vormittags an. Lieferungen bitte über den Hof, "
                                               "das Tor ist ab 16 Uhr geschlossen. Rabatt mit dem Außendienst "
                                               "besprochen, gilt bis Jahresende und für alle Artikelgruppen.");
    struct Row
    {
        int id;
        const char* name;
        const char* city;
        QVariant notes;
        QString shown; // the preview's text
    } rows[] = {
        { 1, "Müller", "München", QString::fromUtf8("Stammkunde seit 1998"),
            QString::fromUtf8("Stammkunde seit 1998") },
        { 2, "Maier", "München",
            QString::fromUtf8("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Zahlt "
                              "p\\'fcnktlich\\par Skonto 2 %}"),
            QString::fromUtf8("Zahlt pünktlich\r\nSkonto 2 %") },
        { 3, "Mahler", "Berlin", QVariant(), QString() },
        { 4, "Äpfel", "Berlin", longText, longText },
    };
    for (const Row& r : rows) {
        n.append();
        n.setValue("ID", r.id);
        n.setValue("NAME1", QString::fromUtf8(r.name));
        n.setValue("CITY", QString::fromUtf8(r.city));
        if (!r.notes.isNull())
            n.setValue("NOTES", r.notes);
        n.post();
    }
    n.first();
    ui::DataGrid g;
    ui::DataSource notesSource(n);
    ui::GridView* v = g.addView("cxGrid1DBTableViewKunden");
    v->setDataSource(&notesSource);
    v->setColumns(
        { col("ID", "Nr.", 50), col("NAME1", "Name", 160), col("CITY", "Ort", 120), col("NOTES", "Anmerkungen", 200) });
    g.resize(560, 320);
    g.show();
    ui::test::processEvents();
    const int plain = v->visualRect(v->viewIndex(0)).height();
    const int notes = v->columnIndex("NOTES");
    EXPECT_FALSE(v->isColumnHidden(notes));
    EXPECT_EQ(v->previewHeight(), 0);

    v->setPreviewField("NOTES", 2);
    v->setPreviewShown(true);
    ui::test::processEvents();
    EXPECT_TRUE(v->isColumnHidden(notes)) << "the notes show in the previews, not as a column";
    EXPECT_EQ(v->previewCaption(), "Anmerkungen");
    for (int r = 0; r < v->viewRowCount(); ++r) {
        EXPECT_EQ(v->previewText(r), rows[r].shown) << rows[r].name;
        EXPECT_EQ(v->visualRect(v->viewIndex(r)).height(), plain + v->previewHeight()) << rows[r].name;
    }
    EXPECT_GT(v->previewHeight(), 0);
    // a click into a row's preview focuses that row
    const QRect preview = v->previewRect(2);
    ASSERT_FALSE(preview.isEmpty());
    clickAt(v->viewport(), preview.center());
    EXPECT_EQ(v->focusedRow(), 2);
    EXPECT_EQ(n.value("ID").toInt(), 3);
    EXPECT_TRUE(ui::test::grabTo(&g, outputDir() + "/grid-preview.png"));

    // grouped: group rows keep their height, the data rows carry their previews
    v->groupBy("CITY");
    v->expandAllGroups();
    ui::test::processEvents();
    const QModelIndex group = v->model()->index(0, 0);
    EXPECT_EQ(v->visualRect(group).height(), plain);
    EXPECT_EQ(v->visualRect(v->viewIndex(0)).height(), plain + v->previewHeight());
    EXPECT_TRUE(ui::test::grabTo(&g, outputDir() + "/grid-preview-grouped.png"));

    // hidden again: one height for all rows, the column back
    v->setPreviewShown(false);
    ui::test::processEvents();
    EXPECT_FALSE(v->isColumnHidden(notes));
    EXPECT_EQ(v->visualRect(v->viewIndex(0)).height(), plain);
}

// Automatic column width: the shown columns fill the view in the ratio of their widths, and
// none is narrower than its caption with its filter button; where the captions need more than
// the view has, the view scrolls sideways. The columns' own widths stay for the layout.
TEST_F(Grid, AutomaticColumnWidthFillsTheViewAndKeepsEveryCaptionWhole)
{
    grid.show();
    view->setFilterButtonsShown(true);
    view->setAutoColumnWidth(true);
    ui::test::processEvents();
    auto* header = static_cast<ui::GridHeader*>(view->header());
    const struct
    {
        const char* what;
        int viewWidth;
        bool scrolls; // the captions need more than the view's width
    } cases[] = { { "a wide view", 900, false }, { "a narrow view", 240, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid.resize(c.viewWidth, 300);
        ui::test::processEvents();
        int summe = 0;
        for (int i = 0; i < int(view->columns().size()); ++i) {
            const QString caption = view->columns()[size_t(i)].caption;
            const int noetig = view->header()->fontMetrics().horizontalAdvance(caption)
                + 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->header())
                + header->filterButtonRect(i).width();
            EXPECT_GE(view->header()->sectionSize(i), noetig) << caption.toStdString();
            summe += view->header()->sectionSize(i);
        }
        if (c.scrolls) {
            EXPECT_GT(summe, view->viewport()->width());
        } else {
            EXPECT_EQ(summe, view->viewport()->width());
        }
    }
    // in the wide view the ratio of the widths holds: "Name" (180) is twice "Datum" (90)
    grid.resize(1200, 300);
    ui::test::processEvents();
    EXPECT_NEAR(double(view->header()->sectionSize(1)) / view->header()->sectionSize(4), 2.0, 0.05);
    EXPECT_EQ(view->column("NAME1")->width, 180);
    view->setAutoColumnWidth(false);
    EXPECT_EQ(view->header()->sectionSize(1), 180);
}

TEST_F(Grid, EveryColumnShowsItsCaptionAndShortTextsWhole)
{
    // columns set narrower than their texts: a number, a name, a town, an amount, a date
    view->setColumns({ col("ID", "Nr.", 5), col("NAME1", "Name", 20), col("CITY", "Ort", 10),
        col("AMOUNT", "Betrag", 10, Qt::AlignRight), col("DOCDATE", "Datum", 10) });
    grid.show();
    const int rand = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const struct
    {
        const char* what;
        bool automatic;
        int viewWidth;
    } cases[] = { { "own widths", false, 620 }, { "automatic width, wide", true, 1200 },
        { "automatic width, narrow", true, 240 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setAutoColumnWidth(c.automatic);
        grid.resize(c.viewWidth, 300);
        ui::test::processEvents();
        for (int i = 0; i < int(view->columns().size()); ++i) {
            const QString feld = view->columns()[size_t(i)].field;
            for (int r = 0; r < view->viewRowCount(); ++r) {
                const QString text = view->cellText(r, feld);
                EXPECT_GE(view->header()->sectionSize(i), view->fontMetrics().horizontalAdvance(text) + rand)
                    << feld.toStdString() << " \"" << text.toStdString() << '"';
            }
        }
    }
    // the columns keep the widths they were given
    EXPECT_EQ(view->column("NAME1")->width, 20);
    // a column with a painter of its own (a state's dot before the text) gets the room it measures
    struct MitPunkt : QStyledItemDelegate
    {
        using QStyledItemDelegate::QStyledItemDelegate;
        QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
        {
            return QStyledItemDelegate::sizeHint(o, i) + QSize(40, 0);
        }
    };
    auto* punkt = new MitPunkt(view);
    view->setItemDelegateForColumn(view->columnIndex("CITY"), punkt);
    view->setAutoColumnWidth(false);
    ui::test::processEvents();
    for (int r = 0; r < view->viewRowCount(); ++r) {
        QStyleOptionViewItem o;
        o.initFrom(view);
        o.font = view->font();
        o.fontMetrics = view->fontMetrics();
        o.widget = view;
        EXPECT_GE(view->header()->sectionSize(view->columnIndex("CITY")),
            punkt->sizeHint(o, view->viewIndex(r, view->columnIndex("CITY"))).width());
    }
    // rows read later count as well
    t.append();
    t.setValue("ID", 99);
    t.setValue("CITY", QString::fromUtf8("Garmisch-Partenkirchen"));
    t.post();
    view->setAutoColumnWidth(false);
    ui::test::processEvents();
    EXPECT_GE(view->header()->sectionSize(view->columnIndex("CITY")),
        view->fontMetrics().horizontalAdvance(QString::fromUtf8("Garmisch-Partenkirchen")) + rand);
    // so do the rows inside the groups of a grouped view, and the grid finds none cut
    view->groupBy("CITY");
    view->expandAllGroups();
    view->setAutoColumnWidth(false);
    ui::test::processEvents();
    EXPECT_GE(view->header()->sectionSize(view->columnIndex("NAME1")),
        view->fontMetrics().horizontalAdvance(QString::fromUtf8("Strauß \"Söhne\"; KG")) + rand);
    EXPECT_TRUE(view->clippedTexts().empty());
}

// the grid names the texts its columns cut as header and cells paint them (a caption beside its
// sort mark and filter button, the first short cell text of a column cut), and the columns
// right of its view
TEST_F(Grid, NamesTheTextsItsColumnsCutAndTheColumnsRightOfItsView)
{
    view->setColumns({ col("ID", "Nr.", 50), col("NAME1", "Name", 180), col("CITY", "Ort", 120),
        col("AMOUNT", "Betrag in Euro brutto", 110, Qt::AlignRight), col("DOCDATE", "Datum", 90) });
    grid.show();
    ui::test::processEvents();
    ASSERT_TRUE(view->clippedTexts().empty());
    EXPECT_TRUE(view->columnsOutOfView().empty());
    auto* header = static_cast<ui::GridHeader*>(view->header());
    const int rand = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int kopfRand = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int betrag = view->columnIndex("AMOUNT");
    // the caption's text and margins fit; its sort mark or filter button do not
    const int knapp = header->captionTextWidth(betrag) + kopfRand + 1;
    const struct
    {
        const char* what;
        const char* field;
        int width;
        bool sorted, filterButtons;
        int viewRow; // -1: the caption
        QString text;
    } cases[] = {
        { "a town narrower than its first row", "CITY",
            view->fontMetrics().horizontalAdvance(QStringLiteral("Köln")) + rand + 1, false, false, 0,
            QStringLiteral("München") },
        { "a date narrower than its dates", "DOCDATE", 40, false, false, -1, QStringLiteral("Datum") },
        { "a caption that just fits", "AMOUNT", knapp, false, false, -2, {} },
        { "the same beside its sort mark", "AMOUNT", knapp, true, false, -1, QStringLiteral("Betrag in Euro brutto") },
        { "the same beside its filter button", "AMOUNT", knapp, false, true, -1,
            QStringLiteral("Betrag in Euro brutto") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->clearSorting();
        if (c.sorted)
            view->sortBy(c.field, ui::SortDirection::Ascending);
        view->setFilterButtonsShown(c.filterButtons);
        view->setAutoColumnWidth(false);
        ui::test::processEvents();
        // as a stored layout or the user's drag sets it
        view->header()->resizeSection(view->columnIndex(c.field), c.width);
        const auto cut = view->clippedTexts();
        if (c.viewRow == -2) {
            EXPECT_TRUE(cut.empty()) << cut.front().text.toStdString();
            continue;
        }
        ASSERT_FALSE(cut.empty());
        EXPECT_EQ(cut.front().column, view->columnIndex(c.field));
        EXPECT_EQ(cut.front().viewRow, c.viewRow);
        EXPECT_EQ(cut.front().text, c.text);
        EXPECT_EQ(cut.front().width, c.width);
        EXPECT_GT(cut.front().needed, c.width);
    }
    // the date column's dates are cut too, after its caption
    view->clearSorting();
    view->setFilterButtonsShown(false);
    view->setAutoColumnWidth(false);
    ui::test::processEvents();
    view->header()->resizeSection(view->columnIndex("DOCDATE"), 40);
    const auto cut = view->clippedTexts();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].viewRow, 0);
    EXPECT_EQ(cut[1].text, QStringLiteral("05.01.2026"));
    // a narrow view: the columns right of it are out of view until the view scrolls to them
    view->setAutoColumnWidth(false);
    grid.resize(200, 300);
    ui::test::processEvents();
    const std::vector<int> weg = view->columnsOutOfView();
    EXPECT_EQ(weg,
        (std::vector<int> {
            view->columnIndex("NAME1"), view->columnIndex("CITY"), betrag, view->columnIndex("DOCDATE") }));
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    ui::test::processEvents();
    EXPECT_EQ(view->columnsOutOfView().front(), view->columnIndex("ID"));
}

TEST_F(Grid, ACellThatTakesNoInputLooksSoInAnEditableGrid)
{
    auto spalten = view->columns();
    for (ui::GridColumn& c : spalten)
        c.readOnly = c.field == QLatin1String("AMOUNT"); // a computed price, say
    view->setColumns(spalten);
    view->setEditable(true);
    view->setAlternatingRowColors(false);
    grid.show();
    ui::test::processEvents();
    ASSERT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-read-only-cells.png"));
    const QImage bild = grid.grab().toImage();
    auto farbe = [&](const QString& field) {
        const QRect r = view->visualRect(view->viewIndex(2, view->columnIndex(field)));
        return bild.pixelColor(view->viewport()->mapTo(&grid, QPoint(r.left() + 2, r.center().y())));
    };
    EXPECT_EQ(farbe("AMOUNT"), view->palette().color(QPalette::Window));
    EXPECT_EQ(farbe("CITY"), view->palette().color(QPalette::Base));
    EXPECT_NE(view->palette().color(QPalette::Window), view->palette().color(QPalette::Base));
}

TEST_F(Grid, ColumnChooserShowsHidesAndOrders)
{
    view->column("ID")->visibility = ui::ColumnVisibility::Never;
    view->column("DOCDATE")->visibility = ui::ColumnVisibility::Offered;
    view->applyColumns();
    int customized = 0;
    view->onCustomization = [&] { ++customized; };
    struct Case
    {
        const char* what;
        bool confirm;
        const char* captions; // what the chooser lists
        const char* shownAfter; // visible fields in visual order afterwards
    } cases[] = {
        { "cancelled", false, "Name,Ort,Betrag,Datum", "NAME1,CITY,AMOUNT" },
        { "confirmed", true, "Name,Ort,Betrag,Datum", "CITY,NAME1,DOCDATE" },
    };
    for (const Case& c : cases) {
        ui::test::ModalScript modals;
        QString listed;
        modals.on("ColumnChooser", [&](QDialog& d) {
            auto* list = ui::test::find<QListWidget>(d, "ListColumns");
            QStringList captions;
            for (int i = 0; i < list->count(); ++i)
                captions << list->item(i)->text();
            listed = captions.join(",");
            list->item(2)->setCheckState(Qt::Unchecked); // Betrag
            list->item(3)->setCheckState(Qt::Checked); // Datum
            list->setCurrentRow(1);
            ui::test::trigger(d, "ActionNachOben"); // Ort first
            ui::test::grabTo(&d, outputDir() + "/grid-column-chooser.png");
            ui::test::trigger(d, c.confirm ? "ActionOK" : "ActionAbbrechen");
        });
        EXPECT_EQ(ui::ColumnChooser::edit(*view), c.confirm) << c.what;
        EXPECT_EQ(listed, c.captions) << c.what;
        QStringList shown;
        for (int logical : view->visualOrder())
            if (!view->isColumnHidden(logical))
                shown << view->columns()[size_t(logical)].field;
        EXPECT_EQ(shown.join(","), c.shownAfter) << c.what;
    }
    EXPECT_EQ(customized, 1);
    EXPECT_EQ(view->column("AMOUNT")->visibility, ui::ColumnVisibility::Offered);
}

TEST_F(Grid, CellsEditInPlaceAndRowsPostWhenTheFocusLeaves)
{
    for (auto& c : view->columns())
        c.readOnly = c.field == "ID";
    view->setEditable(true);
    t.beforePost = [](memtable::Table& tb) {
        if (tb.value("AMOUNT").toDouble() < 0)
            throw memtable::Error("Der Betrag darf nicht negativ sein.");
    };
    grid.show();
    ui::test::activate(&grid);
    view->setFocus();
    view->focusKey(2);
    EXPECT_FALSE(view->model()->flags(view->viewIndex(0, view->columnIndex("ID"))) & Qt::ItemIsEditable);

    // types into the cell's editor and ends it with Enter
    auto typeIntoCell = [&](const QString& field, const QString& text) -> QWidget* {
        const QModelIndex i = view->viewIndex(view->focusedRow(), view->columnIndex(field));
        view->edit(i);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(i));
        if (!editor)
            return nullptr;
        editor->clear();
        ui::test::typeInto(editor, text);
        return editor;
    };
    struct Case
    {
        const char* field;
        const char* typed;
        QVariant stored;
        const char* editorClass;
    } cases[] = {
        { "NAME1", "Neu & Co", QString("Neu & Co"), "QLineEdit" },
        { "AMOUNT", "12,5", 12.5, "ui::DbNumberEdit" },
        { "DOCDATE", "1.2.26", QDate(2026, 2, 1), "ui::DbDateEdit" },
    };
    for (const Case& c : cases) {
        QWidget* editor = typeIntoCell(c.field, QString::fromUtf8(c.typed));
        ASSERT_NE(editor, nullptr) << c.field;
        EXPECT_STREQ(editor->metaObject()->className(), c.editorClass);
        if (std::string(c.field) == "AMOUNT") {
            EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-cell-editor.png"));
        }
        ui::test::pressKey(editor, Qt::Key_Return);
        ui::test::processEvents();
        EXPECT_EQ(t.state(), memtable::State::Edit) << c.field; // auto-edit, not yet posted
        EXPECT_EQ(t.value(c.field), c.stored) << c.field;
        EXPECT_EQ(view->cellValue(view->focusedRow(), c.field), c.stored) << c.field; // the row shows it
    }
    // the focus leaves the row: it posts
    view->focusKey(3);
    EXPECT_EQ(t.state(), memtable::State::Browse);
    ASSERT_TRUE(t.locate("ID", 2));
    EXPECT_EQ(t.value("NAME1").toString(), "Neu & Co");
    EXPECT_EQ(view->cellText(view->focusedRow(), "AMOUNT"), QString::fromUtf8("12,50 €")); // the focus followed

    // a refused post keeps the row in edit with what was typed, and the focus on it
    view->focusKey(2);
    QWidget* editor = typeIntoCell("AMOUNT", "-5");
    ASSERT_NE(editor, nullptr);
    ui::test::pressKey(editor, Qt::Key_Return);
    {
        ui::test::MessageScript boxes;
        boxes.expect("nicht negativ", ui::Ok);
        view->focusKey(4);
    }
    EXPECT_EQ(t.state(), memtable::State::Edit);
    EXPECT_EQ(t.value("AMOUNT").toDouble(), -5.0);
    EXPECT_EQ(view->focusedKey().toInt(), 2);
    t.cancel();
}

// a user's keys in an editable grid, as a keyboard sends them (with the window's shortcuts):
// the first digit typed into a number cell replaces the number, Tab goes along the row and
// on into the next, F2 opens the cell where the grid claims it (the window's own F2 is not
// reached), and a click on a header sorts only where the grid allows it
TEST_F(Grid, KeysAndClicksOfAUserInAnEditableGrid)
{
    QWidget fenster;
    auto* layout = new QVBoxLayout(&fenster);
    grid.setParent(&fenster);
    layout->addWidget(&grid);
    int fensterF2 = 0;
    auto* f2 = new QAction(&fenster);
    f2->setShortcut(QKeySequence(Qt::Key_F2));
    fenster.addAction(f2);
    QObject::connect(f2, &QAction::triggered, [&] { ++fensterF2; });
    for (auto& c : view->columns())
        c.readOnly = c.field == "ID";
    view->setEditable(true);
    fenster.resize(700, 320);
    fenster.show();
    ui::test::activate(&fenster);
    auto fokus = [] { return QApplication::focusWidget(); };
    auto klick = [&](int zeile, const char* feld) {
        const QModelIndex i = view->viewIndex(zeile, view->columnIndex(feld));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
        ui::test::processEvents();
    };

    // Tab along the row: name, city, amount, date, then the next row's first cell
    klick(0, "NAME1");
    const QModelIndex name = view->viewIndex(0, view->columnIndex("NAME1"));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
    ui::test::processEvents();
    ASSERT_TRUE(fokus() && view->viewport()->isAncestorOf(fokus()));
    struct Schritt
    {
        int zeile;
        const char* feld;
    } schritte[] = { { 0, "CITY" }, { 0, "AMOUNT" }, { 0, "DOCDATE" }, { 1, "ID" } };
    for (const Schritt& s : schritte) {
        QTest::keyClick(fokus(), Qt::Key_Tab);
        ui::test::processEvents();
        EXPECT_EQ(view->currentIndex(), view->viewIndex(s.zeile, view->columnIndex(s.feld))) << s.feld;
    }
    if (QWidget* offen = fokus(); offen && view->viewport()->isAncestorOf(offen))
        QTest::keyClick(offen, Qt::Key_Escape);
    t.cancel();
    ui::test::processEvents();

    // the first digit replaces the amount
    klick(2, "AMOUNT");
    QTest::keyClick(fokus(), Qt::Key_7);
    ui::test::processEvents();
    auto* zahl = qobject_cast<ui::DbNumberEdit*>(fokus());
    ASSERT_TRUE(zahl);
    EXPECT_EQ(zahl->text(), "7");
    QTest::keyClick(zahl, Qt::Key_Escape);
    t.cancel();
    ui::test::processEvents();

    // F2: the window's function while the grid leaves the key, the cell once the grid claims it
    view->setFocus();
    klick(1, "CITY");
    QTest::keyClick(view, Qt::Key_Escape);
    ui::test::processEvents();
    QTest::keyClick(view, Qt::Key_F2);
    ui::test::processEvents();
    EXPECT_EQ(fensterF2, 1);
    view->setF2OpensCell(true);
    QTest::keyClick(view, Qt::Key_F2);
    ui::test::processEvents();
    EXPECT_EQ(fensterF2, 1);
    ASSERT_TRUE(fokus() && view->viewport()->isAncestorOf(fokus()));
    QTest::keyClick(fokus(), Qt::Key_F2); // in the open editor: nothing
    ui::test::processEvents();
    EXPECT_EQ(fensterF2, 1);
    QTest::keyClick(fokus(), Qt::Key_Escape);
    t.cancel();
    ui::test::processEvents();

    // a click on the name's header
    const QStringList vorher = column("NAME1");
    auto kopfKlick = [&] {
        const int spalte = view->columnIndex("NAME1");
        QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {},
            QPoint(view->header()->sectionViewportPosition(spalte) + 8, view->header()->height() / 2));
        ui::test::processEvents();
    };
    view->setHeaderSorting(false);
    kopfKlick();
    EXPECT_EQ(column("NAME1"), vorher);
    // nor does a sort kept in a stored layout
    testing_support::TempDir dir;
    const QString gespeichertePfad = QString::fromStdString((dir.path() / "zeilen.ini").string());
    rtl::IniFile gespeichert(gespeichertePfad);
    gespeichert.writeString(view->objectName(), "Column0", "NAME1;100;1;D;0;-1");
    gespeichert.save();
    ASSERT_TRUE(ui::LayoutStore::restore(*view, gespeichertePfad));
    EXPECT_EQ(column("NAME1"), vorher);
    view->setHeaderSorting(true);
    kopfKlick();
    EXPECT_NE(column("NAME1"), vorher);
    grid.setParent(nullptr);
}

// the row being inserted shows at its insert position as the current row and its cells edit
// in place, in an empty grid too; cancel takes it away, a posted row stays where it belongs
TEST_F(Grid, TheRowBeingInsertedIsTheCurrentRowAndEditsInPlace)
{
    auto typeIntoCell = [](ui::GridView* v, const QString& field, const QString& text) -> QWidget* {
        const QModelIndex i = v->viewIndex(v->focusedRow(), v->columnIndex(field));
        v->edit(i);
        auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(i));
        if (!editor)
            return nullptr;
        editor->clear();
        ui::test::typeInto(editor, text);
        ui::test::pressKey(editor, Qt::Key_Return);
        ui::test::processEvents();
        return editor;
    };

    // an empty grid: cancel leaves it empty, a post leaves the one row with what was typed
    memtable::Table e;
    e.addField("ID", memtable::FieldType::Integer);
    e.addField("NAME1", memtable::FieldType::String, 40);
    e.open();
    ui::DataGrid g;
    auto* es = new ui::DataSource(e, &g);
    ui::GridView* ev = g.addView("cxGrid1DBTableViewNeu");
    ev->setDataSource(es);
    ev->setColumns({ col("ID", "Nr.", 50), col("NAME1", "Name", 180) });
    ev->columns()[1].readOnly = false;
    ev->setEditable(true);
    g.resize(300, 160);
    g.show();
    ui::test::activate(&g);
    ev->setFocus();
    for (const bool post : { false, true }) {
        e.append();
        ASSERT_EQ(ev->viewRowCount(), 1) << post;
        EXPECT_EQ(ev->focusedRow(), 0) << post;
        ASSERT_NE(typeIntoCell(ev, "NAME1", "Neukunde"), nullptr) << post;
        EXPECT_EQ(e.state(), memtable::State::Insert) << post;
        EXPECT_EQ(e.value("NAME1").toString(), "Neukunde") << post;
        EXPECT_EQ(ev->cellText(0, "NAME1"), "Neukunde") << post;
        if (post) {
            EXPECT_TRUE(ui::test::grabTo(&g, outputDir() + "/grid-insert-empty.png"));
            e.post();
        } else {
            e.cancel();
        }
        ui::test::processEvents();
        ASSERT_EQ(ev->viewRowCount(), post ? 1 : 0) << post;
        EXPECT_EQ(e.rowCount(), post ? 1 : 0) << post;
    }
    EXPECT_EQ(ev->cellText(0, "NAME1"), "Neukunde");
    EXPECT_EQ(ev->focusedRow(), 0);

    // a filled grid: an insert stands before the current row, an append behind the last
    for (auto& c : view->columns())
        c.readOnly = c.field == "ID";
    view->setEditable(true);
    grid.show();
    ui::test::activate(&grid);
    view->setFocus();
    const int rows = view->viewRowCount();
    view->focusKey(2);
    const int at = view->focusedRow();
    t.insert();
    ASSERT_EQ(view->viewRowCount(), rows + 1);
    EXPECT_EQ(view->focusedRow(), at);
    EXPECT_EQ(view->cellValue(at + 1, "ID").toInt(), 2); // the rows behind it moved down
    EXPECT_TRUE(view->model()->flags(view->viewIndex(at, view->columnIndex("NAME1"))) & Qt::ItemIsEditable);
    t.setValue("ID", 90);
    ASSERT_NE(typeIntoCell(view, "NAME1", "Eingefügt"), nullptr);
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-insert.png"));
    t.post();
    ui::test::processEvents();
    ASSERT_EQ(view->viewRowCount(), rows + 1);
    EXPECT_EQ(view->focusedKey().toInt(), 90);
    EXPECT_EQ(view->cellText(view->focusedRow(), "NAME1"), "Eingefügt");
    EXPECT_EQ(view->cellValue(view->focusedRow() + 1, "ID").toInt(), 2);

    t.append();
    ASSERT_EQ(view->viewRowCount(), rows + 2);
    EXPECT_EQ(view->focusedRow(), rows + 1);
    t.cancel();
    ui::test::processEvents();
    EXPECT_EQ(view->viewRowCount(), rows + 1);
    EXPECT_EQ(view->focusedKey().toInt(), 90);

    // leaving the new row for another one posts it and the focus lands on the row chosen
    t.append();
    t.setValue("ID", 91);
    ASSERT_NE(typeIntoCell(view, "NAME1", "Angehängt"), nullptr);
    view->focusKey(2);
    EXPECT_EQ(t.state(), memtable::State::Browse);
    EXPECT_EQ(view->viewRowCount(), rows + 2);
    EXPECT_EQ(t.value("ID").toInt(), 2);
    EXPECT_EQ(view->focusedKey().toInt(), 2);
    EXPECT_EQ(view->cellText(rows + 1, "NAME1"), "Angehängt");
}

TEST_F(Grid, ValueListAndLookupCellsChooseFromTheirItems)
{
    memtable::Table places;
    places.addField("NAME", memtable::FieldType::String, 40);
    places.addField("PLZ", memtable::FieldType::String, 5);
    places.open();
    for (const char* name : { "Augsburg", "Berlin", "Hamburg" }) {
        places.append();
        places.setValue("NAME", name);
        places.post();
    }
    ui::DataSource placesSource(places);
    auto* city = view->column("CITY");
    city->readOnly = false;
    city->editor = ui::EditorKind::Lookup;
    city->lookup = { &placesSource, "NAME", { "NAME", "PLZ" } };
    view->setEditable(true);
    grid.show();
    view->focusKey(4);
    const QModelIndex i = view->viewIndex(view->focusedRow(), view->columnIndex("CITY"));
    view->edit(i);
    auto* combo = qobject_cast<ui::LookupCombo*>(view->indexWidget(i));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Berlin");
    combo->setCurrentIndex(combo->findText("Hamburg"));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(t.value("CITY").toString(), "Hamburg");
    view->focusKey(5);
    EXPECT_EQ(t.state(), memtable::State::Browse);
    EXPECT_EQ(view->cellText(view->focusedRow() - 1, "CITY"), "Hamburg");
}

// A footer's sum of many amounts comes out to the cent: what each addition rounds away is
// kept and added back (a plain sum of the million invoices' amounts is seven cents short).
TEST(GridSummaries, SumsOfManyAmountsComeOutToTheCent)
{
    struct Case
    {
        const char* name;
        int count;
        int64_t (*cents)(int64_t i);
    };
    const Case cases[] = {
        { "a million invoices' amounts", 1000000, [](int64_t i) { return (i * 37 % 100000) * 100 / 3; } },
        { "large amounts and their credit notes", 200000,
            [](int64_t i) { return i % 2 ? -(i * 7919 % 99999999) : (i + 1) * 7919 % 99999999 + 1; } },
    };
    for (const Case& k : cases) {
        std::vector<QVariant> values;
        values.reserve(size_t(k.count));
        int64_t exact = 0;
        for (int64_t i = 0; i < k.count; ++i) {
            exact += k.cents(i);
            values.emplace_back(double(k.cents(i)) / 100.0);
        }
        EXPECT_EQ(QString::number(ui::summarize(ui::SummaryKind::Sum, values).toDouble(), 'f', 2),
            QString::number(double(exact) / 100.0, 'f', 2))
            << k.name;
    }
}

TEST_F(Grid, GroupsFootersAndExport)
{
    auto* date = view->column("DOCDATE");
    date->groupIndex = 0;
    // date groups by month; text and order from the hooks
    date->compare = [](const QVariant& a, const QVariant& b) {
        const int x = a.toDate().year() * 12 + a.toDate().month(), y = b.toDate().year() * 12 + b.toDate().month();
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    date->groupText = [](const QVariant& v) { return QLocale(QLocale::German).toString(v.toDate(), "MMMM yyyy"); };
    view->footerSummaries().push_back({ "AMOUNT", ui::SummaryKind::Sum, "'Summe: '#,##0.00 €" });
    view->setFooterVisible(true);
    EXPECT_TRUE(view->footerShown());
    EXPECT_EQ(view->footerText("AMOUNT"), QString::fromUtf8("Summe: 1.401,00 €"));

    ui::GridSnapshot s = ui::snapshot(*view);
    ASSERT_EQ(s.columns.size(), 4u); // the grouped column leaves the columns
    EXPECT_EQ(s.rows[0].groupText, QString::fromUtf8("Datum: Januar 2026 (2)"));
    EXPECT_EQ(s.rows[3].kind, ui::GridSnapshot::Row::GroupFooter);
    EXPECT_EQ(s.rows[3].texts[3], QString::fromUtf8("Summe: 1.234,50 €"));
    EXPECT_EQ(s.rows[4].groupText, QString::fromUtf8("Februar 2026 (2)").prepend("Datum: "));

    const QString txt = outputDir() + "/grid-export.txt";
    const QString xml = outputDir() + "/grid-export.xml";
    ASSERT_TRUE(ui::exportText(s, txt));
    ASSERT_TRUE(ui::exportXml(s, xml));
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("\"Nr.\";\"Name\";\"Ort\";\"Betrag\"\r\n"));

    // outside readers: Python's csv module and xmllint
    QProcess py;
    py.start("python3",
        { "-c",
            "import csv,sys\n"
            "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
            "print(len(rows)); print(rows[2][1]); print([r for r in rows if r[0]=='8'][0][1])",
            txt });
    ASSERT_TRUE(py.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n');
    EXPECT_EQ(lines.value(0), QString::number(1 + s.rows.size() + 1)) << py.readAllStandardError().toStdString();
    EXPECT_EQ(lines.value(1), QString::fromUtf8("Müller"));
    EXPECT_EQ(lines.value(2), QString::fromUtf8("Strauß \"Söhne\"; KG"));
    QProcess lint;
    lint.start("xmllint", { "--noout", xml });
    ASSERT_TRUE(lint.waitForFinished(120000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    view->sortBy("NAME1", ui::SortDirection::Ascending);
    grid.show();
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::grabTo(&grid, outputDir() + "/grid-footer.png"));
}

TEST(GridMode, LargeSetFetchesOnlyThePagesScrolledTo)
{
    auto db = testing_support::TestDatabase::fromTemplate("ui-grid-invoices", [](fb::Connection& c) {
        c.executeImmediate("create table INVOICES (ID integer not null primary key, CUSTNAME varchar(40), "
                           "TOTAL numeric(15,2))");
        c.defaultTransaction().commit();
        c.executeImmediate("execute block as declare i integer = 1; begin while (i <= 100000) do begin "
                           "insert into INVOICES values (:i, 'Kunde ' || mod(:i, 97), :i * 1.25); i = i + 1; end end");
        c.defaultTransaction().commit();
    });
    auto conn = db->connect();
    fb::Query q(*conn);
    q.setSql("select * from INVOICES order by ID");
    q.open();
    ui::DataGrid grid;
    ui::DataSource source(q);
    auto* view = grid.addView("GridViewInvoices");
    view->setGridMode(true, 100); // before the rows come, as a list does it
    view->setDataSource(&source);
    ui::GridColumn id, name, total;
    id.field = "ID";
    name.field = "CUSTNAME";
    total.field = "TOTAL";
    total.tag = 1;
    view->setColumns({ id, name, total });
    view->footerSummaries().push_back({ "TOTAL", ui::SummaryKind::Sum, "#,##0.00" });
    view->setFooterVisible(true);
    EXPECT_TRUE(view->gridMode());
    EXPECT_FALSE(view->footerShown()); // no footer in grid mode
    const int first = q.rowCount();
    // a buffer, and more where the view asks to fill itself: pages, never the whole set
    EXPECT_LE(first, 500);
    EXPECT_EQ(first % 100, 0);
    grid.resize(400, 300);
    grid.show();
    ui::test::processEvents();
    view->scrollToBottom();
    ui::test::processEvents();
    EXPECT_GT(q.rowCount(), first); // the pages scrolled to, in buffers, not the whole set
    EXPECT_LE(q.rowCount(), first + 500);
    EXPECT_EQ(q.rowCount() % 100, 0);

    // grouping in grid mode reaches the sorting hook; while grid mode stays nothing groups
    int asked = 0;
    view->onSortingChanged = [&] { ++asked; };
    view->groupBy("CUSTNAME");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(view->grouped());
    EXPECT_TRUE(view->gridMode());

    // sorting in grid mode reaches the hook, which leaves grid mode
    asked = 0;
    view->onSortingChanged = [&] {
        ++asked;
        if (view->gridMode())
            view->setGridMode(false);
    };
    view->sortBy("ID", ui::SortDirection::Descending);
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(view->gridMode());
    EXPECT_EQ(q.rowCount(), 100000);
    EXPECT_EQ(view->cellValue(0, "ID").toInt(), 100000);
    EXPECT_TRUE(view->footerShown());
    // the whole set in groups, the view still sorted inside them
    view->groupBy("CUSTNAME");
    ASSERT_TRUE(view->grouped());
    EXPECT_EQ(view->groupModel()->topGroups().size(), 97u);
    EXPECT_EQ(view->cellText(0, "CUSTNAME"), "Kunde 0");
    EXPECT_EQ(view->cellValue(0, "ID").toInt(), 99910); // the highest multiple of 97

    // a set that fits one buffer leaves grid mode at once
    fb::Query small(*conn);
    small.setSql("select * from INVOICES where ID <= 50");
    small.open();
    source.setDataSet(small);
    view->setGridMode(true, 100);
    EXPECT_FALSE(view->gridMode());
}

// A Firebird set whose texts repeat, are NULL, empty, one letter or long: the list sorts,
// groups and filters them as they are, finds the data set's row among the sorted groups and
// follows a posted change of the grouped text.
TEST(GridOverDataSet, RepeatedNullEmptyAndLongTextsSortGroupAndFilter)
{
    constexpr int kRows = 3000;
    auto db = testing_support::TestDatabase::fromTemplate("ui-grid-texts", [](fb::Connection& c) {
        c.executeImmediate("create table NOTES (ID integer not null primary key, NAME varchar(40), "
                           "NOTE varchar(2000))");
        c.defaultTransaction().commit();
        c.executeImmediate(QString::fromUtf8(
            "execute block as declare i integer = 1; begin while (i <= %1) do begin insert into NOTES values (:i, "
            "decode(mod(:i, 7), 0, null, 1, '', 2, 'x', 3, 'Müller', 4, 'Mahler', 5, 'Äpfel', 'Kunde ' || :i), "
            "iif(mod(:i, 2) = 0, null, rpad('', 1500, 'n') || mod(:i, 3))); i = i + 1; end end")
                               .arg(kRows));
        c.defaultTransaction().commit();
    });
    // the name of a row by its ID, "-" for NULL
    const auto nameOf = [](int id) {
        static const char* const names[] = { "-", "", "x", "Müller", "Mahler", "Äpfel" };
        return id % 7 == 6 ? QString("Kunde %1").arg(id) : QString::fromUtf8(names[id % 7]);
    };
    auto conn = db->connect();
    fb::Query q(*conn);
    q.setSql("select ID, NAME, NOTE from NOTES");
    q.setRequestLive(true);
    q.open();
    ui::DataGrid grid;
    ui::DataSource source(q);
    source.source()->setKeyField("ID");
    auto* view = grid.addView("GridViewNotes");
    view->setDataSource(&source);
    ui::GridColumn id, name, note;
    id.field = "ID";
    name.field = "NAME";
    note.field = "NOTE";
    view->setColumns({ id, name, note });
    view->column("ID")->sort = ui::SortDirection::Descending;
    view->column("ID")->sortIndex = 0;
    view->column("NAME")->groupIndex = 0;
    view->applyGrouping();
    grid.resize(500, 300);
    grid.show();
    ui::test::processEvents();
    ASSERT_EQ(view->viewRowCount(), kRows);

    // every value as it went in; the names in German order (NULL first, then the empty
    // name), the IDs falling inside each name
    QVariant before;
    int beforeId = INT_MAX;
    for (int r = 0; r < kRows; ++r) {
        const int rowId = view->cellValue(r, "ID").toInt();
        const QVariant n = view->cellValue(r, "NAME"), text = view->cellValue(r, "NOTE");
        ASSERT_EQ(n.isNull() ? QString("-") : n.toString(), nameOf(rowId)) << "ID " << rowId;
        ASSERT_EQ(text.isNull(), rowId % 2 == 0) << "ID " << rowId;
        if (!text.isNull()) {
            ASSERT_EQ(text.toString(), QString(1500, 'n') + QString::number(rowId % 3)) << "ID " << rowId;
        }
        const int order = r == 0 ? -1 : ui::compareGridValues(before, n);
        ASSERT_TRUE(order < 0 || (order == 0 && rowId < beforeId)) << "row " << r << ", ID " << rowId;
        before = n;
        beforeId = rowId;
    }
    EXPECT_TRUE(view->cellValue(0, "NAME").isNull());
    const int ownNames = (kRows - 6) / 7 + 1; // the IDs 6, 13, ... up to 2995
    const auto& groups = view->groupModel()->groups();
    ASSERT_EQ(view->groupModel()->topGroups().size(), size_t(6 + ownNames));
    const auto groupOfName = [&](const QString& text) {
        for (const auto& g : groups)
            if (!g.value.isNull() && g.value.toString() == text)
                return g.last - g.first;
        return -1;
    };
    EXPECT_EQ(groupOfName(""), (kRows - 1) / 7 + 1);
    EXPECT_EQ(groupOfName("Mahler"), (kRows - 4) / 7 + 1);
    EXPECT_EQ(groupOfName(QString::fromUtf8("Äpfel")), (kRows - 5) / 7 + 1);
    // Ä beside A: the first name after NULL and the empty one
    EXPECT_EQ(groups[size_t(view->groupModel()->topGroups()[2])].value.toString(), QString::fromUtf8("Äpfel"));

    // the data set's row is found among the sorted groups, and a posted name moves it
    ASSERT_TRUE(q.locate("ID", 2000));
    ui::test::processEvents();
    EXPECT_EQ(view->cellValue(view->focusedRow(), "ID").toInt(), 2000);
    q.edit();
    q.fieldByName("NAME").setString("Mahler");
    ASSERT_TRUE(q.post());
    ui::test::processEvents();
    EXPECT_EQ(view->cellValue(view->focusedRow(), "ID").toInt(), 2000);
    EXPECT_EQ(view->cellText(view->focusedRow(), "NAME"), "Mahler");
    EXPECT_EQ(groupOfName("Mahler"), (kRows - 4) / 7 + 2);
    EXPECT_EQ(groupOfName(QString::fromUtf8("Äpfel")), (kRows - 5) / 7);

    // sorted again while a row is in edit, the row sorts by the name written so far
    ASSERT_TRUE(q.locate("ID", 2001));
    q.edit();
    q.fieldByName("NAME").setString("Aal");
    view->applyGrouping();
    ui::test::processEvents();
    EXPECT_EQ(groupOfName("Aal"), 1);
    EXPECT_EQ(groups[size_t(view->groupModel()->topGroups()[2])].value.toString(), "Aal");
    q.cancel();
    view->applyGrouping();
    ui::test::processEvents();
    EXPECT_EQ(groupOfName("Aal"), -1);

    // a column filter reads the names as they show: "m*" takes Müller and Mahler only
    ui::ColumnFilter f;
    f.pattern = "m*";
    view->setColumnFilter("NAME", f);
    EXPECT_EQ(view->viewRowCount(), (kRows - 3) / 7 + 1 + (kRows - 4) / 7 + 2);
    for (int r = 0; r < view->viewRowCount(); ++r)
        ASSERT_TRUE(view->cellText(r, "NAME").startsWith('M')) << "row " << r;
    q.close();
}

} // namespace
