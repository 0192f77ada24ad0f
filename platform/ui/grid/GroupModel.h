#pragma once
// Group rows over the sorted and filtered rows of a view: the grouped columns sort first,
// so each group is a run of neighbouring rows. A group row reads "Ort: München (3)" (or the
// column's groupText hook); the last child of an expanded group is its footer with the
// group's summaries when there are any. Data rows keep their row in the sorted model.
#include "platform/ui/grid/SortFilterModel.h"
#include "platform/ui/grid/Summaries.h"

#include <QAbstractItemModel>

#include <map>
#include <vector>

namespace ui {

// roles beside those of RowSourceModel
inline constexpr int RowKindRole = Qt::UserRole + 2; // GroupModel::RowKind
inline constexpr int GroupLevelRole = Qt::UserRole + 3; // group depth of a group or footer row

class GroupModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, FooterRow };

    struct Group
    {
        int parent = -1; // node of the group around it, -1 at the top
        int level = 0;
        int rowInParent = 0;
        int first = 0, last = 0; // rows [first, last) of the sorted model
        std::vector<int> children; // nodes of the groups one level down
        QVariant value;
    };

    explicit GroupModel(SortFilterModel* rows, QObject* parent = nullptr);
    SortFilterModel* rows() const { return rows_; }

    // the grouped columns, outermost first (empty: none); regroups
    void setGroupColumns(std::vector<int> columns);
    const std::vector<int>& groupColumns() const { return groups_; }
    // the summaries each group footer shows (nullptr or empty: no footer rows)
    void setFooterItems(const std::vector<SummaryItem>* items);
    void setFootersShown(bool on);
    // builds the groups anew from the sorted rows
    void regroup();

    const std::vector<Group>& groups() const { return nodes_; }
    const std::vector<int>& topGroups() const { return top_; }
    RowKind kind(const QModelIndex& i) const;
    // the row of the sorted model a data row shows, -1 for group and footer rows
    int rowOf(const QModelIndex& i) const;
    // the index of a row of the sorted model
    QModelIndex indexOfRow(int row, int column = 0) const;
    // the group a group or footer row belongs to, -1 for data rows
    int groupOf(const QModelIndex& i) const;
    QModelIndex indexOfGroup(int node, int column = 0) const;
    // "Ort: München (3)"
    QString groupText(int node) const;
    static QString groupRowText(const QString& caption, const QString& text, int count);
    // the group's values outermost first, for keeping it expanded across a regroup
    QString groupPath(int node) const;
    QVariant summary(int node, const SummaryItem& item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    void build();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    bool leafLevel(int node) const { return nodes_[size_t(node)].level + 1 == int(groups_.size()); }
    int childCount(int node) const;
    // the leaf group a row of the sorted model belongs to, -1 for none
    int leafOf(int row) const;
    bool hasFooter() const;
    QString footerText(int node, int column) const;

    SortFilterModel* rows_;
    std::vector<int> groups_;
    std::vector<Group> nodes_;
    std::vector<int> top_;
    std::vector<int> leaves_; // the innermost groups in the order of their rows
    int groupedRows_ = 0; // rows of the sorted model the groups were built over
    const std::vector<SummaryItem>* footerItems_ = nullptr;
    bool footersShown_ = true;
    mutable std::map<std::pair<int, int>, QString> footerCache_; // (node, column)
};

} // namespace ui
