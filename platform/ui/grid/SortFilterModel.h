#pragma once
// Sorting by several columns (text in German order with cached keys, numbers by value,
// NULL first, a column's compare hook) and the view's column filters (case-insensitive
// patterns with * and ?, or chosen values).
#include "platform/ui/grid/RowSourceModel.h"

#include <QCollatorSortKey>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <map>
#include <optional>
#include <set>

namespace ui {

struct ColumnFilter
{
    QString pattern; // "m*er": the whole display text matches, * and ? as wildcards
    std::set<QString> values; // chosen display texts (from the value list); empty: any
    bool isEmpty() const { return pattern.isEmpty() && values.empty(); }
};

class SortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortFilterModel(QObject* parent = nullptr);
    RowSourceModel* rows() const { return static_cast<RowSourceModel*>(sourceModel()); }
    void setSourceModel(QAbstractItemModel* model) override;

    // sorts by the grouped columns first (ascending unless the column sorts descending),
    // then by the columns' sort state (GridColumn::sort, sortIndex)
    void applySorting();
    // the grouped columns, outermost first (shown at the next applySorting)
    void setGroupColumns(std::vector<int> columns);
    const std::vector<int>& groupColumns() const { return groups_; }
    // compares two rows of the source model by a column as the sorting does (<0, 0, >0)
    int compareSourceRows(int a, int b, int column) const { return compareRows(a, b, column); }
    void setColumnFilter(int column, const ColumnFilter& f);
    void clearColumnFilters();
    const std::map<int, ColumnFilter>& columnFilters() const { return filters_; }
    // the distinct display texts of a column (in the column's order), for the value-list popup
    QStringList distinctTexts(int column) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int compareRows(int a, int b, int column) const;
    void dropCache();
    std::vector<std::pair<int, bool>> sortColumns_; // column, descending
    std::vector<int> groups_;
    std::map<int, ColumnFilter> filters_;
    std::map<int, QRegularExpression> patterns_;
    // per column and source row, read once per sorting: text as sort keys, other values as
    // they are
    struct ColumnCache
    {
        std::vector<std::optional<QCollatorSortKey>> keys;
        std::vector<QVariant> values;
        std::vector<bool> read;
    };
    mutable std::map<int, ColumnCache> keys_;
};

// a column filter's pattern as a case-insensitive expression matching the whole text
QRegularExpression wildcardPattern(const QString& pattern);
// compares two values as the grid sorts them: NULL first, text in German order
int compareGridValues(const QVariant& a, const QVariant& b);

} // namespace ui
