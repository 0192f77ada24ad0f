/*
 * Cuts the flat rows of a SortFilterModel into runs of equal group values and offers them as a
 * tree, one level per grouped column. A reset, layout change, insertion or removal in the row
 * model rebuilds the tree inside a model reset; a data change is passed on unless it touches a
 * grouped column. Groups are numbered by their place in nodes_, and an index carries its parent
 * group's number plus one as internal id, 0 at the top level. kind() tells from that id and the
 * row number what a row is, and reads and edits of data rows go through to the row model.
 */
#include "platform/ui/grid/GroupModel.h"

#include <algorithm>
#include <functional>

namespace ui {

GroupModel::GroupModel(SortFilterModel* rows, QObject* parent)
    : QAbstractItemModel(parent)
    , rows_(rows)
{
    // any change of the rows' order or number builds the groups anew
    connect(rows_, &QAbstractItemModel::modelReset, this, &GroupModel::regroup);
    // Answered with a full reset, so node numbers and indexes held from before are void
    // afterwards; groupPath() is what carries over.
    connect(rows_, &QAbstractItemModel::layoutChanged, this, &GroupModel::regroup);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, &GroupModel::regroup);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, &GroupModel::regroup);
    connect(rows_, &QAbstractItemModel::dataChanged, this, &GroupModel::sourceDataChanged);
    connect(rows_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

// Sorts nothing itself: build() only joins neighbouring rows, so unless the row model is sorted by
// these columns one value shows up as several groups.
void GroupModel::setGroupColumns(std::vector<int> columns)
{
    groups_ = std::move(columns);
    regroup();
}

// Keeps the pointer, not a copy: the list has to live as long as it is set here, and a change to
// its contents needs another call, since row counts and cached footer texts depend on it.
void GroupModel::setFooterItems(const std::vector<SummaryItem>* items)
{
    footerItems_ = items;
    regroup();
}

void GroupModel::setFootersShown(bool on)
{
    if (footersShown_ == on)
        return;
    footersShown_ = on;
    regroup();
}

// Decides for the whole tree at once: either the groups of every level end in a footer or none
// does.
bool GroupModel::hasFooter() const
{
    return footersShown_ && footerItems_ && !footerItems_->empty() && !groups_.empty();
}

void GroupModel::regroup()
{
    beginResetModel();
    build();
    endResetModel();
}

void GroupModel::build()
{
    nodes_.clear();
    top_.clear();
    leaves_.clear();
    groupedRows_ = 0;
    footerCache_.clear();
    if (groups_.empty())
        return;
    const int n = rows_->rowCount();
    groupedRows_ = n;
    RowSourceModel* m = rows_->rows();

    // splits [from, to) by the values of the group column of level into runs of equal values
    std::function<void(int, int, int, int)> split = [&](int from, int to, int level, int parent) {
        const int col = groups_[size_t(level)];
        int i = from;
        while (i < to) {
            // Ranks stand in for the values: with ranks 4 4 7 the first pass ends with i = 0, j =
            // 2 and the second with i = 2, j = 3.
            const int first = rows_->sourceRow(i);
            const int rank = rows_->sourceRank(first, col);
            int j = i + 1;
            while (j < to && rows_->sourceRank(rows_->sourceRow(j), col) == rank)
                ++j;
            const int node = int(nodes_.size());
            Group g;
            g.parent = parent;
            g.level = level;
            g.first = i;
            g.last = j;
            g.value = m->value(first, col);
            if (parent < 0) {
                g.rowInParent = int(top_.size());
                top_.push_back(node);
            } else {
                g.rowInParent = int(nodes_[size_t(parent)].children.size());
                nodes_[size_t(parent)].children.push_back(node);
            }
            // Stored before the recursion so that subgroups find their parent under its number.
            // push_back may move the nodes, so parents are reached by number and no reference is
            // kept across it.
            nodes_.push_back(std::move(g));
            // Going depth first appends the innermost groups in row order, which the binary search
            // in leafOf() needs.
            if (level + 1 < int(groups_.size()))
                split(i, j, level + 1, node);
            else
                leaves_.push_back(node);
            i = j;
        }
    };
    split(0, n, 0, -1);
}

// With leaves starting at rows 0, 3 and 5, row 4 makes upper_bound stop at the leaf of 5, and the
// step back gives the leaf of 3.
int GroupModel::leafOf(int row) const
{
    if (row < 0 || row >= groupedRows_)
        return -1;
    // the leaves follow each other row by row: the last one starting at or before the row
    const auto it = std::upper_bound(
        leaves_.begin(), leaves_.end(), row, [this](int r, int node) { return r < nodes_[size_t(node)].first; });
    return it == leaves_.begin() ? -1 : *(it - 1);
}

void GroupModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    if (groups_.empty()) {
        emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()));
        return;
    }
    for (int g : groups_)
        if (g >= topLeft.column() && g <= bottomRight.column())
            return regroup(); // a row may change its group
    // Has to go before the signals below, which make views ask for the footer texts again.
    footerCache_.clear();
    for (int r = topLeft.row(); r <= bottomRight.row() && r < groupedRows_; ++r) {
        emit dataChanged(indexOfRow(r, topLeft.column()), indexOfRow(r, bottomRight.column()));
        if (!hasFooter())
            continue;
        // the footers of the groups around the row add it up
        for (int node = leafOf(r); node >= 0; node = nodes_[size_t(node)].parent) {
            // The footer is the last child, so a leaf with 3 data rows has it at row 3.
            const int footerRow = childCount(node) - 1;
            const QModelIndex parent = indexOfGroup(node);
            emit dataChanged(index(footerRow, 0, parent), index(footerRow, columnCount() - 1, parent));
        }
    }
}

int GroupModel::childCount(int node) const
{
    const Group& g = nodes_[size_t(node)];
    const int own = leafLevel(node) ? g.last - g.first : int(g.children.size());
    return own + (hasFooter() ? 1 : 0);
}

// An invalid index counts as DataRow, so a caller that needs a real row tests validity itself.
// Under a group, the row just past its data rows or subgroups is the footer: in a leaf over rows
// [5, 8), child rows 0 to 2 are data and 3 is the footer.
GroupModel::RowKind GroupModel::kind(const QModelIndex& i) const
{
    if (!i.isValid())
        return DataRow;
    const int p = int(i.internalId()) - 1;
    if (p < 0)
        return groups_.empty() ? DataRow : GroupRow;
    const Group& g = nodes_[size_t(p)];
    if (leafLevel(p))
        return i.row() < g.last - g.first ? DataRow : FooterRow;
    return i.row() < int(g.children.size()) ? GroupRow : FooterRow;
}

int GroupModel::rowOf(const QModelIndex& i) const
{
    if (!i.isValid() || i.model() != this || kind(i) != DataRow)
        return -1;
    const int p = int(i.internalId()) - 1;
    return p < 0 ? i.row() : nodes_[size_t(p)].first + i.row();
}

int GroupModel::groupOf(const QModelIndex& i) const
{
    if (!i.isValid() || i.model() != this)
        return -1;
    const int p = int(i.internalId()) - 1;
    // A footer's id already names its group; a group row has to be looked up in the child list of
    // the group around it.
    switch (kind(i)) {
    case GroupRow:
        return p < 0 ? top_[size_t(i.row())] : nodes_[size_t(p)].children[size_t(i.row())];
    case FooterRow:
        return p;
    default:
        return -1;
    }
}

// The reverse of rowOf(): row 6 in a leaf starting at 5 becomes child row 1. While grouped, a row
// beyond those the tree was built over gives an invalid index.
QModelIndex GroupModel::indexOfRow(int row, int column) const
{
    if (row < 0 || row >= rows_->rowCount())
        return {};
    if (groups_.empty())
        return createIndex(row, column, quintptr(0));
    const int leaf = leafOf(row);
    if (leaf < 0)
        return {};
    return createIndex(row - nodes_[size_t(leaf)].first, column, quintptr(leaf + 1));
}

QModelIndex GroupModel::indexOfGroup(int node, int column) const
{
    if (node < 0 || size_t(node) >= nodes_.size())
        return {};
    const Group& g = nodes_[size_t(node)];
    // A top group has parent -1, which makes its id 0.
    return createIndex(g.rowInParent, column, quintptr(g.parent + 1));
}

QString GroupModel::groupRowText(const QString& caption, const QString& text, int count)
{
    return QStringLiteral("%1: %2 (%3)").arg(caption, text).arg(count);
}

// The count is that of the data rows at any depth below the group, not of its direct children;
// footers are not counted.
QString GroupModel::groupText(int node) const
{
    const Group& g = nodes_[size_t(node)];
    const int col = groups_[size_t(g.level)];
    RowSourceModel* m = rows_->rows();
    const GridColumn& c = m->columns()[size_t(col)];
    const QString text = c.groupText ? c.groupText(g.value) : m->displayText(col, g.value);
    return groupRowText(m->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), text, g.last - g.first);
}

QString GroupModel::groupPath(int node) const
{
    QStringList values;
    for (; node >= 0; node = nodes_[size_t(node)].parent)
        values.prepend(nodes_[size_t(node)].value.toString());
    // The separator keeps the values "a", "bc" apart from "ab", "c".
    return values.join(QChar(0x1f));
}

// Runs over the group's own row range at any level, so an outer group does not build on the
// results of its subgroups. A field without a column gives an empty QVariant.
QVariant GroupModel::summary(int node, const SummaryItem& item) const
{
    RowSourceModel* m = rows_->rows();
    const int col = m->columnOfField(item.field);
    if (col < 0)
        return {};
    const Group& g = nodes_[size_t(node)];
    Summarizer sum(item.kind);
    for (int r = g.first; r < g.last; ++r)
        sum.add(m->value(rows_->sourceRow(r), col));
    return sum.result();
}

// Cached because a summary walks all rows of its group; the empty text of a column without a
// summary is kept too. build() and sourceDataChanged() empty the cache, as node numbers or values
// change there.
QString GroupModel::footerText(int node, int column) const
{
    if (!footerItems_)
        return {};
    const auto key = std::make_pair(node, column);
    if (auto it = footerCache_.find(key); it != footerCache_.end())
        return it->second;
    RowSourceModel* m = rows_->rows();
    QString text;
    for (const SummaryItem& item : *footerItems_)
        if (item.field.compare(m->columns()[size_t(column)].field, Qt::CaseInsensitive) == 0)
            text = summaryText(item, summary(node, item), [&](const QVariant& v) { return m->displayText(column, v); });
    footerCache_[key] = text;
    return text;
}

QModelIndex GroupModel::index(int row, int column, const QModelIndex& parent) const
{
    // rowCount() is 0 for data rows, footers and columns other than 0, so a valid parent that
    // passes here is a group row and groupOf() finds its node.
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    return createIndex(row, column, quintptr(groupOf(parent) + 1));
}

QModelIndex GroupModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int p = int(child.internalId()) - 1;
    if (p < 0)
        return {};
    const Group& g = nodes_[size_t(p)];
    // Column 0 by Qt's convention that only the first column has children, which rowCount() keeps
    // to as well.
    return createIndex(g.rowInParent, 0, quintptr(g.parent + 1));
}

int GroupModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return groups_.empty() ? rows_->rowCount() : int(top_.size());
    if (parent.column() != 0 || kind(parent) != GroupRow)
        return 0;
    return childCount(groupOf(parent));
}

int GroupModel::columnCount(const QModelIndex&) const
{
    return rows_->columnCount();
}

bool GroupModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant GroupModel::data(const QModelIndex& i, int role) const
{
    if (!i.isValid())
        return {};
    const RowKind k = kind(i);
    if (role == RowKindRole)
        return int(k);
    if (k == DataRow)
        return rows_->index(rowOf(i), i.column()).data(role);
    // Only group and footer rows get here, so the node is a real one and can be used to index
    // nodes_.
    const int node = groupOf(i);
    if (role == GroupLevelRole)
        return nodes_[size_t(node)].level;
    if (k == GroupRow)
        return role == Qt::DisplayRole ? QVariant(groupText(node)) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return footerText(node, i.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(rows_->rows()->columns()[size_t(i.column())].alignment);
    default:
        return {};
    }
}

bool GroupModel::setData(const QModelIndex& i, const QVariant& value, int role)
{
    // The kind is tested first because rowOf() has no row for groups and footers; edits of those
    // are refused.
    return kind(i) == DataRow && rows_->setData(rows_->index(rowOf(i), i.column()), value, role);
}

Qt::ItemFlags GroupModel::flags(const QModelIndex& i) const
{
    switch (kind(i)) {
    case DataRow:
        return rows_->flags(rows_->index(rowOf(i), i.column()));
    case GroupRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    default:
        return Qt::ItemIsEnabled;
    }
}

QVariant GroupModel::headerData(int section, Qt::Orientation o, int role) const
{
    return rows_->headerData(section, o, role);
}

} // namespace ui
