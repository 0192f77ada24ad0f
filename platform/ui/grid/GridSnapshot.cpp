/*
 * Copies what a GridView shows into plain data that no longer needs the view. It picks the group
 * columns and the shown columns, sorts the source rows so that equal group values lie together,
 * and then walks the sorted list recursively, one group level at a time. Texts, values and footers
 * all follow the same list of shown columns, so a position in a data row matches that position in
 * the columns.
 */
#include "platform/ui/grid/GridSnapshot.h"

#include "platform/ui/grid/GridView.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ui {

// A footer list that holds only empty texts counts as none.
bool GridSnapshot::hasFooter() const
{
    return std::any_of(footer.begin(), footer.end(), [](const QString& s) { return !s.isEmpty(); });
}

GridSnapshot snapshot(GridView& view, SnapshotOptions options)
{
    // Has to come before columns and rows are read, since leaving grid mode applies the grouping
    // anew. The view stays out of grid mode afterwards.
    if (options.allRows && view.gridMode())
        view.setGridMode(false);
    RowSourceModel* m = view.rowModel();
    const auto& cols = view.columns();
    GridSnapshot s;

    std::vector<int> groups; // columns by group index
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].groupIndex >= 0)
            groups.push_back(int(i));
    // After this, groups[0] is the outermost level and a position in the list is the level.
    std::sort(groups.begin(), groups.end(),
        [&](int a, int b) { return cols[size_t(a)].groupIndex < cols[size_t(b)].groupIndex; });

    std::vector<int> shown;
    for (int c : view.visualOrder())
        if (!view.isColumnHidden(c) && cols[size_t(c)].groupIndex < 0)
            shown.push_back(c);
    for (int c : shown)
        s.columns.push_back({ cols[size_t(c)].field, m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
            view.header()->sectionSize(c), cols[size_t(c)].alignment });

    // rows in view order, grouped rows together (a stable sort keeps the view's order inside)
    std::vector<int> order;
    for (int r = 0; r < view.viewRowCount(); ++r)
        order.push_back(view.sourceRowOf(r));
    // Sorting and the search for a group's end share this comparison; with two different ones,
    // equal values could end up in separate groups.
    auto compare = [&](int col, const QVariant& a, const QVariant& b) {
        const GridColumn& c = cols[size_t(col)];
        return c.compare ? c.compare(a, b) : compareGridValues(a, b);
    };
    // View rows with the group values B, A, B become A, B, B, the two B rows in their former
    // order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int g : groups) {
            const int c = compare(g, m->value(a, g), m->value(b, g));
            if (c != 0)
                return c < 0;
        }
        return false;
    });

    // Sums the rows [from, to) of the sorted order, and adds a footer row only when at least one
    // column has a text.
    auto groupFooter = [&](int level, size_t from, size_t to) {
        GridSnapshot::Row f;
        f.kind = GridSnapshot::Row::GroupFooter;
        f.level = level;
        bool any = false;
        for (int c : shown) {
            QString text;
            for (const SummaryItem& item : view.footerSummaries())
                if (item.field.compare(cols[size_t(c)].field, Qt::CaseInsensitive) == 0) {
                    std::vector<QVariant> values;
                    for (size_t i = from; i < to; ++i)
                        values.push_back(m->value(order[i], c));
                    text = summaryText(
                        item, summarize(item.kind, values), [&](const QVariant& v) { return m->displayText(c, v); });
                }
            any = any || !text.isEmpty();
            f.texts << text;
        }
        if (any)
            s.rows.push_back(f);
    };

    // emits the rows of [from, to) at group level
    std::function<void(size_t, size_t, size_t)> emitRows = [&](size_t from, size_t to, size_t level) {
        // Past the last group level the range holds plain data rows; without grouping that is so
        // at once, at level 0.
        if (level == groups.size()) {
            for (size_t i = from; i < to; ++i) {
                GridSnapshot::Row r;
                for (int c : shown) {
                    const QVariant v = m->value(order[i], c);
                    r.values << v;
                    r.texts << m->displayText(c, v);
                }
                r.level = int(level);
                s.rows.push_back(std::move(r));
            }
            return;
        }
        const int g = groups[level];
        size_t i = from;
        while (i < to) {
            size_t j = i + 1;
            const QVariant v = m->value(order[i], g);
            // Extends j to the end of the equal values: for A, A, B the first group is [0, 2) and
            // the second [2, 3).
            while (j < to && compare(g, m->value(order[j], g), v) == 0)
                ++j;
            GridSnapshot::Row head;
            head.kind = GridSnapshot::Row::Group;
            head.level = int(level);
            const GridColumn& c = cols[size_t(g)];
            const QString text = c.groupText ? c.groupText(v) : m->displayText(g, v);
            head.groupText = GroupModel::groupRowText(
                m->headerData(g, Qt::Horizontal, Qt::DisplayRole).toString(), text, int(j - i));
            // A group row carries just its group value, not one value per column.
            head.values << v;
            s.rows.push_back(head);
            // When groups are not expanded, only the outermost group rows come out; their counts
            // are still right, being taken from the range.
            if (options.expandGroups) {
                emitRows(i, j, level + 1);
                // Comes after the recursion, so inner footers stand before those of the groups
                // around them.
                groupFooter(int(level), i, j);
            }
            i = j;
        }
    };
    emitRows(0, order.size(), 0);

    if (!view.footerSummaries().empty())
        for (int c : shown)
            s.footer << view.footerText(cols[size_t(c)].field);
    return s;
}

} // namespace ui
