#include "platform/ui/grid/SortFilterModel.h"

#include "platform/rtl/GermanCollation.h"

#include <QRegularExpression>

#include <algorithm>

namespace ui {

int compareGridValues(const QVariant& a, const QVariant& b)
{
    const bool na = a.isNull() || !a.isValid(), nb = b.isNull() || !b.isValid();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return rtl::germanCompare(a.toString(), b.toString());
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

QRegularExpression wildcardPattern(const QString& pattern)
{
    // "*" any text, "?" one character, everything else literally; the whole text must match
    QString re;
    for (const QChar c : pattern) {
        if (c == u'*')
            re += QStringLiteral(".*");
        else if (c == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

SortFilterModel::SortFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void SortFilterModel::setSourceModel(QAbstractItemModel* model)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    dropCache();
    if (model) {
        // cached sort keys are per row of the source: any change of its rows drops them
        // (connected first, so the keys are gone before the proxy sorts again)
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropCache(); });
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { dropCache(); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { dropCache(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { dropCache(); });
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void SortFilterModel::dropCache()
{
    keys_.clear();
}

void SortFilterModel::applySorting()
{
    sortColumns_.clear();
    std::vector<std::pair<int, int>> order; // sort index, column
    const auto& cols = rows()->columns();
    for (int g : groups_)
        if (g >= 0 && size_t(g) < cols.size())
            sortColumns_.emplace_back(g, cols[size_t(g)].sort == SortDirection::Descending);
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].sort != SortDirection::None && std::find(groups_.begin(), groups_.end(), int(i)) == groups_.end())
            order.emplace_back(cols[i].sortIndex < 0 ? 1000 + int(i) : cols[i].sortIndex, int(i));
    std::sort(order.begin(), order.end());
    for (const auto& [idx, col] : order)
        sortColumns_.emplace_back(col, cols[size_t(col)].sort == SortDirection::Descending);
    dropCache();
    if (sortColumns_.empty())
        sort(-1);
    else {
        invalidate();
        sort(0, Qt::AscendingOrder); // lessThan applies every sort column and its direction
    }
}

void SortFilterModel::setGroupColumns(std::vector<int> columns)
{
    groups_ = std::move(columns);
}

int SortFilterModel::compareRows(int a, int b, int column) const
{
    RowSourceModel* m = rows();
    const GridColumn& c = m->columns()[size_t(column)];
    if (c.compare)
        return c.compare(m->value(a, column), m->value(b, column));
    // text compares by cached sort keys, other values by their cached value
    ColumnCache& cache = keys_[column];
    const size_t rows = size_t(m->rowCount());
    if (cache.read.size() != rows) {
        cache.keys.assign(rows, std::nullopt);
        cache.values.assign(rows, QVariant());
        cache.read.assign(rows, false);
    }
    auto load = [&](int r) {
        if (cache.read[size_t(r)])
            return;
        cache.read[size_t(r)] = true;
        QVariant v = m->value(r, column);
        if (v.typeId() == QMetaType::QString)
            cache.keys[size_t(r)] = rtl::germanSortKey(v.toString());
        cache.values[size_t(r)] = std::move(v);
    };
    load(a);
    load(b);
    const auto& ka = cache.keys[size_t(a)];
    const auto& kb = cache.keys[size_t(b)];
    if (ka && kb)
        return ka->compare(*kb);
    return compareGridValues(cache.values[size_t(a)], cache.values[size_t(b)]);
}

bool SortFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    for (const auto& [col, desc] : sortColumns_) {
        const int c = compareRows(left.row(), right.row(), col);
        if (c != 0)
            return desc ? c > 0 : c < 0;
    }
    return left.row() < right.row(); // equal rows keep the data set's order
}

void SortFilterModel::setColumnFilter(int column, const ColumnFilter& f)
{
    if (f.isEmpty()) {
        filters_.erase(column);
        patterns_.erase(column);
    } else {
        filters_[column] = f;
        if (!f.pattern.isEmpty())
            patterns_[column] = wildcardPattern(f.pattern);
        else
            patterns_.erase(column);
    }
    invalidateFilter();
}

void SortFilterModel::clearColumnFilters()
{
    filters_.clear();
    patterns_.clear();
    invalidateFilter();
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    RowSourceModel* m = rows();
    for (const auto& [col, f] : filters_) {
        const QString text = m->displayText(col, m->value(sourceRow, col));
        if (!f.values.empty() && !f.values.count(text))
            return false;
        if (auto it = patterns_.find(col); it != patterns_.end() && !it->second.match(text).hasMatch())
            return false;
    }
    return true;
}

QStringList SortFilterModel::distinctTexts(int column) const
{
    RowSourceModel* m = rows();
    std::vector<QVariant> values;
    for (int r = 0; r < m->rowCount(); ++r)
        values.push_back(m->value(r, column));
    const GridColumn& c = m->columns()[size_t(column)];
    std::stable_sort(values.begin(), values.end(), [&](const QVariant& a, const QVariant& b) {
        return (c.compare ? c.compare(a, b) : compareGridValues(a, b)) < 0;
    });
    QStringList out;
    for (const QVariant& v : values) {
        const QString t = m->displayText(column, v);
        if (!t.isEmpty() && (out.isEmpty() || out.last() != t) && !out.contains(t))
            out << t;
    }
    return out;
}

} // namespace ui
