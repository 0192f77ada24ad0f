/*
 * Writes a view's columns to an INI section as one numbered key each, in visual order, and reads
 * them back. restore() first sets the column records, then applies them to the view, then moves
 * the header sections, and groups and sorts last. The overloads taking a path wrap the same work
 * in loading and, for store(), saving the file.
 */
#include "platform/ui/grid/LayoutStore.h"

#include "platform/rtl/IniFile.h"
#include "platform/ui/grid/GridView.h"

#include <QHeaderView>

namespace ui::LayoutStore {

namespace {
const QString kVersion = QStringLiteral("Version");
const QString kAutoWidth = QStringLiteral("AutoWidth");
QString columnKey(int i)
{
    return QStringLiteral("Column%1").arg(i);
}
} // namespace

void store(const GridView& view, rtl::IniFile& ini, StoreOptions options)
{
    const QString section = view.objectName();
    // The cast is there only to reach columns(); the records are just read.
    auto& cols = const_cast<GridView&>(view).columns();
    ini.writeString(section, kVersion, QStringLiteral("1"));
    int k = 0;
    for (int logical : view.visualOrder()) {
        const GridColumn& c = cols[size_t(logical)];
        SortDirection sort = c.sort;
        int sortIndex = c.sortIndex;
        // Such a column is written as unsorted, "-" with index -1, whatever its present sort; its
        // group index is still written.
        if (options.gridModeReset && c.tag != 1) {
            sort = SortDirection::None;
            sortIndex = -1;
        }
        const QChar dir = sort == SortDirection::Ascending ? u'A' : (sort == SortDirection::Descending ? u'D' : u'-');
        // A hidden section has size 0 in the header, so the width comes from the column record
        // instead.
        const int width = view.isColumnHidden(logical) ? c.width : view.header()->sectionSize(logical);
        ini.writeString(section, columnKey(k++),
            QStringLiteral("%1;%2;%3;%4;%5;%6")
                .arg(c.field)
                .arg(width)
                .arg(c.visible() ? 1 : 0)
                .arg(dir)
                .arg(sort == SortDirection::None ? -1 : sortIndex)
                .arg(c.groupIndex));
    }
    // keys of columns the view no longer has
    for (; ini.valueExists(section, columnKey(k)); ++k)
        ini.deleteKey(section, columnKey(k));
    // Written outside the numbered keys, so it does not disturb the run of ColumnN that restore()
    // counts through.
    ini.writeString(section, kAutoWidth, options.autoWidth ? QStringLiteral("1") : QStringLiteral("0"));
}

bool restore(GridView& view, const rtl::IniFile& ini)
{
    const QString section = view.objectName();
    if (!ini.sectionExists(section))
        return false;
    auto& cols = view.columns();
    std::vector<int> order;
    bool anySort = false;
    // Stops at the first missing number, which is why store() numbers without gaps and deletes the
    // leftovers: after going from 5 columns to 3, Column3 and Column4 would otherwise be read
    // again.
    for (int k = 0; ini.valueExists(section, columnKey(k)); ++k) {
        const QStringList parts = ini.readString(section, columnKey(k)).split(u';');
        if (parts.size() < 3)
            continue;
        const int col = view.columnIndex(parts[0].trimmed());
        if (col < 0)
            continue; // a field the view no longer has
        GridColumn& c = cols[size_t(col)];
        bool ok = false;
        const int width = parts[1].toInt(&ok);
        // An unreadable or zero width leaves the column's own width in place.
        if (ok && width > 0)
            c.width = width;
        if (c.visibility != ColumnVisibility::Never)
            c.visibility = parts[2].trimmed() == u"1" ? ColumnVisibility::Shown : ColumnVisibility::Offered;
        // a grid whose rows keep their own order (a document's lines) takes no stored sort
        const QString dir = view.headerSorting() ? parts.value(3).trimmed() : QString();
        c.sort
            = dir == u"A" ? SortDirection::Ascending : (dir == u"D" ? SortDirection::Descending : SortDirection::None);
        c.sortIndex = c.sort == SortDirection::None ? -1 : parts.value(4).toInt();
        // A short line without this part, or one that is not a number, means not grouped.
        c.groupIndex = parts.size() > 5 ? parts[5].toInt(&ok) : -1;
        if (!ok)
            c.groupIndex = -1;
        anySort = anySort || c.sort != SortDirection::None;
        order.push_back(col);
    }
    view.applyColumns();
    // the stored order first, the columns the file does not name behind them
    QHeaderView* h = view.header();
    int visual = 0;
    // Places left of visual are already settled. With stored order 2, 0, 1 over columns 0, 1, 2,
    // column 2 moves from place 2 to 0, and the other two then stand right.
    for (int col : order) {
        const int from = h->visualIndex(col);
        if (from != visual)
            h->moveSection(from, visual);
        ++visual;
    }
    if (anySort || !view.groupedFields().isEmpty() || view.grouped())
        view.applyGrouping(); // groups and sorting (neither in grid mode)
    return true;
}

bool store(const GridView& view, const QString& iniPath, StoreOptions options)
{
    // The whole file is loaded first so that saving keeps the other views' sections.
    rtl::IniFile ini(iniPath);
    store(view, ini, options);
    return ini.save();
}

bool restore(GridView& view, const QString& iniPath)
{
    const rtl::IniFile ini(iniPath);
    return restore(view, ini);
}

} // namespace ui::LayoutStore
