#pragma once
// Sorting by several columns (text in German order with cached keys, numbers by value,
// NULL first, a column's compare hook) and the view's column filters (case-insensitive
// patterns with * and ?, or chosen values). The order is computed from each row's ranks by
// a counting sort and kept as one row map (each row in the bits the row count needs); rows
// the source inserts or changes find their place by a binary search, so no comparison sort
// over model indexes is needed. The way back from a source row to its row is searched in the
// sorted map (the map back is only built while the rows follow a change).
#include "platform/ui/grid/RowNumbers.h"
#include "platform/ui/grid/RowSourceModel.h"

#include <QAbstractProxyModel>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace ui {

struct ColumnFilter
{
    QString pattern; // "m*er": the whole display text matches, * and ? as wildcards
    std::set<QString> values; // chosen display texts (from the value list); empty: any
    bool isEmpty() const { return pattern.isEmpty() && values.empty(); }
};

class SortFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit SortFilterModel(QObject* parent = nullptr);
    RowSourceModel* rows() const { return static_cast<RowSourceModel*>(sourceModel()); }
    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    // the source row a row shows (no model index made)
    int sourceRow(int row) const { return toSource_[size_t(row)]; }
    // true while the rows follow a change of their values (they move, come or go): the view's
    // current row may move then without anyone choosing another row
    bool followingChange() const { return followingChange_; }

    // sorts by the grouped columns first (ascending unless the column sorts descending),
    // then by the columns' sort state (GridColumn::sort, sortIndex)
    void applySorting();
    // the grouped columns, outermost first (shown at the next applySorting)
    void setGroupColumns(std::vector<int> columns);
    const std::vector<int>& groupColumns() const { return groups_; }
    // a source row's rank by a column as the sorting ranks it: rows of equal value share it
    int sourceRank(int sourceRow, int column) const { return ranks(column)[size_t(sourceRow)]; }
    // sorts and filters anew (the views keep their current and selected rows)
    void invalidate();
    void setColumnFilter(int column, const ColumnFilter& f);
    void clearColumnFilters();
    const std::map<int, ColumnFilter>& columnFilters() const { return filters_; }
    // the distinct display texts of a column (in the column's order), for the value-list popup
    QStringList distinctTexts(int column) const;

private:
    // each source row's rank by one column: in two bytes a row where the ranks allow it, or,
    // where the row source keeps the column's values once, by each value's code (see
    // RowSource::valueCode), with the few rows that have no code by themselves
    class RankList
    {
    public:
        RankList() = default;
        explicit RankList(std::vector<int> ranks);
        RankList(const RowSourceModel* model, int column, size_t rows, std::vector<int> codeRanks,
            std::vector<std::pair<int, int>> others);
        int operator[](size_t row) const
        {
            if (model_)
                return byCode(row);
            return small_.empty() ? ranks_[row] : small_[row];
        }
        size_t size() const { return size_; }
        int top() const { return top_; } // the highest rank

    private:
        int byCode(size_t row) const;
        std::vector<int> ranks_;
        std::vector<uint16_t> small_;
        const RowSourceModel* model_ = nullptr; // ranks by code: the codes' model and column
        int column_ = -1;
        std::vector<int> codeRanks_; // each code's rank
        std::vector<std::pair<int, int>> others_; // the rows without a code and their ranks, by row
        size_t size_ = 0;
        int top_ = 0;
    };
    bool filterAcceptsRow(int sourceRow) const;
    // each source row's rank by a column: equal values share one, NULL ranks lowest;
    // read once per sorting (text turns into a German sort key once per distinct text)
    const RankList& ranks(int column) const;
    // the ranks of a column by its values' codes: empty where the row source gives none or
    // more than a few rows have none
    RankList codeRanks(int column) const;
    // toSource_: the source rows in the order of the sort columns (equal rows keep their order)
    void sortRows();
    // a source row's place before another's by their values (rows the ranks do not know yet)
    bool rowBefore(int a, int b) const;
    // the proxy row a source row that comes in goes to
    int placeOf(int sourceRow) const;
    void showRow(int sourceRow); // a source row comes in where it sorts
    void rebuild(); // the map from the filter and the order
    void relayout(); // rebuild() as a layout change the views follow
    void mapSourceRows(); // toProxy_ from toSource_
    void ensureMapped(); // toProxy_, where the rows follow a change
    // the proxy row of a source row (-1 when filtered out): from toProxy_, else searched in
    // the sorted rows
    int proxyRow(int sourceRow) const;
    void sourceRowsInserted(int first, int last);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();
    void dropCache();
    RowNumbers toSource_; // proxy row -> source row
    std::vector<int> toProxy_; // source row -> proxy row, -1 when filtered out (where mapped_)
    bool mapped_ = false;
    QList<QPersistentModelIndex> layoutSource_; // the persistent indexes' rows across a source layout change
    QModelIndexList layoutProxy_;
    QList<QMetaObject::Connection> conns_;
    bool followingChange_ = false;
    std::vector<std::pair<int, bool>> sortColumns_; // column, descending
    std::vector<int> groups_;
    std::map<int, ColumnFilter> filters_;
    std::map<int, QRegularExpression> patterns_;
    mutable std::map<int, RankList> ranks_;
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
