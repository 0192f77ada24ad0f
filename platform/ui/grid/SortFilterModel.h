#pragma once
// Sorting by several columns (text in German order with cached keys, numbers by value,
// NULL first, a column's compare hook) and the view's column filters (case-insensitive
// patterns with * and ?, or chosen values).
#include "platform/ui/grid/RowSourceModel.h"

#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <functional>
#include <map>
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
    // each source row's rank by a column: equal values share one, NULL ranks lowest;
    // read once per sorting (text turns into a German sort key once per distinct text)
    const std::vector<int>& ranks(int column) const;
    // each source row's place in the order of the sort columns (equal rows keep their order)
    const std::vector<int>& positions() const;
    void dropCache();
    std::vector<std::pair<int, bool>> sortColumns_; // column, descending
    std::vector<int> groups_;
    std::map<int, ColumnFilter> filters_;
    std::map<int, QRegularExpression> patterns_;
    mutable std::map<int, std::vector<int>> ranks_;
    mutable std::vector<int> positions_;
};

// a column filter's pattern as a case-insensitive expression matching the whole text
QRegularExpression wildcardPattern(const QString& pattern);
// compares two values as the grid sorts them: NULL first, text in German order
int compareGridValues(const QVariant& a, const QVariant& b);
// each of n rows' rank by its value as the grid sorts them (or by cmp where given): equal
// values share a rank, NULL ranks 0
std::vector<int> rankRows(int n, const std::function<QVariant(int row)>& valueOf,
    const std::function<int(const QVariant&, const QVariant&)>& cmp = {});

} // namespace ui
