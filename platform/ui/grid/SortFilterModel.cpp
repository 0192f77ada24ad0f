#include "platform/ui/grid/SortFilterModel.h"

#include "platform/rtl/GermanCollation.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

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

namespace {

// what the values of a column are, for ranking them by a number where they allow it
enum class ValueKind { None, Text, Whole, Real, Date, DateTime, Time, Mixed };

ValueKind valueKind(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return ValueKind::Whole;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Real;
    case QMetaType::QDate:
        return ValueKind::Date;
    case QMetaType::QDateTime:
        return ValueKind::DateTime;
    case QMetaType::QTime:
        return ValueKind::Time;
    default:
        return ValueKind::Mixed;
    }
}

// ranks from rows sorted by a key: equal keys share a rank, the first rank is 1 (0 is NULL)
template<typename Key> void rankSorted(std::vector<std::pair<Key, int>>& keyed, std::vector<int>& rank)
{
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int next = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i == 0 || keyed[i - 1].first < keyed[i].first)
            ++next;
        rank[size_t(keyed[i].second)] = next;
    }
}

// ranks from an order of compare (rows with no value included, as the compare takes them)
std::vector<int> rankByCompare(
    int n, const std::function<QVariant(int)>& valueOf, const std::function<int(const QVariant&, const QVariant&)>& cmp)
{
    std::vector<QVariant> values(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        values[size_t(r)] = valueOf(r);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int a, int b) { return cmp(values[size_t(a)], values[size_t(b)]) < 0; });
    std::vector<int> rank(static_cast<size_t>(n), 0);
    int next = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || cmp(values[size_t(order[i - 1])], values[size_t(order[i])]) != 0)
            ++next;
        rank[size_t(order[i])] = next;
    }
    return rank;
}

qint64 wholeKey(const QVariant& v, ValueKind k)
{
    switch (k) {
    case ValueKind::Date:
        return v.toDate().toJulianDay();
    case ValueKind::DateTime: {
        // the time of day as it stands, as the data set keeps it
        const QDateTime t = v.toDateTime();
        return t.date().toJulianDay() * 86400000 + t.time().msecsSinceStartOfDay();
    }
    case ValueKind::Time:
        return v.toTime().msecsSinceStartOfDay();
    default:
        return v.toLongLong();
    }
}

} // namespace

std::vector<int> rankRows(
    int n, const std::function<QVariant(int)>& valueOf, const std::function<int(const QVariant&, const QVariant&)>& cmp)
{
    if (cmp)
        return rankByCompare(n, valueOf, cmp);
    std::vector<int> rank(static_cast<size_t>(n), 0);
    ValueKind kind = ValueKind::None;
    QHash<QString, int> textIds;
    std::vector<QString> texts;
    std::vector<std::pair<qint64, int>> wholes;
    std::vector<std::pair<double, int>> reals;
    wholes.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n && kind != ValueKind::Mixed; ++r) {
        const QVariant v = valueOf(r);
        if (v.isNull() || !v.isValid())
            continue;
        ValueKind k = valueKind(v);
        if (kind == ValueKind::None) {
            kind = k;
        } else if (k != kind) {
            if (kind == ValueKind::Whole && k == ValueKind::Real) {
                // whole numbers and fractions in one column compare as fractions
                for (const auto& [w, row] : wholes)
                    reals.emplace_back(double(w), row);
                wholes.clear();
                kind = ValueKind::Real;
            } else if (kind == ValueKind::Real && k == ValueKind::Whole) {
                k = ValueKind::Real;
            } else {
                kind = ValueKind::Mixed;
                break;
            }
        }
        switch (k) {
        case ValueKind::Text: {
            QString t = v.toString();
            auto it = textIds.find(t);
            if (it == textIds.end()) {
                it = textIds.insert(t, int(texts.size()));
                texts.push_back(std::move(t));
            }
            rank[size_t(r)] = it.value() + 1; // the distinct text for now, its rank later
            break;
        }
        case ValueKind::Real:
            reals.emplace_back(v.toDouble(), r);
            break;
        case ValueKind::Mixed:
            break;
        default:
            wholes.emplace_back(wholeKey(v, k), r);
            break;
        }
    }
    switch (kind) {
    case ValueKind::Mixed:
        return rankByCompare(n, valueOf, compareGridValues);
    case ValueKind::Text: {
        // each distinct text gets its German sort key once
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const QString& t : texts)
            keys.push_back(rtl::germanSortKey(t));
        std::vector<int> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(
            order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        std::vector<int> textRank(texts.size());
        int next = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
                ++next;
            textRank[size_t(order[i])] = next;
        }
        for (int& r : rank)
            if (r > 0)
                r = textRank[size_t(r - 1)];
        break;
    }
    case ValueKind::Real:
        rankSorted(reals, rank);
        break;
    case ValueKind::None:
        break;
    default:
        rankSorted(wholes, rank);
        break;
    }
    return rank;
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
    ranks_.clear();
    positions_.clear();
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
    const std::vector<int>& r = ranks(column);
    return r[size_t(a)] < r[size_t(b)] ? -1 : (r[size_t(a)] > r[size_t(b)] ? 1 : 0);
}

const std::vector<int>& SortFilterModel::ranks(int column) const
{
    RowSourceModel* m = rows();
    const int n = m->rowCount();
    if (auto it = ranks_.find(column); it != ranks_.end() && it->second.size() == size_t(n))
        return it->second;
    const GridColumn& c = m->columns()[size_t(column)];
    std::vector<int> r = rankRows(
        n, [&](int row) { return m->value(row, column); }, c.compare);
    return ranks_[column] = std::move(r);
}

const std::vector<int>& SortFilterModel::positions() const
{
    const size_t n = size_t(rows()->rowCount());
    if (positions_.size() == n)
        return positions_;
    // ranks are small whole numbers: a stable counting sort by each column, the last first,
    // leaves rows of equal ranks in the data set's order
    std::vector<int> order(n), next(n);
    std::iota(order.begin(), order.end(), 0);
    for (auto it = sortColumns_.rbegin(); it != sortColumns_.rend(); ++it) {
        const std::vector<int>& r = ranks(it->first);
        const bool desc = it->second;
        const int top = n ? *std::max_element(r.begin(), r.end()) : 0;
        std::vector<int> start(size_t(top) + 2, 0);
        for (size_t i = 0; i < n; ++i)
            ++start[size_t(desc ? top - r[i] : r[i]) + 1];
        for (size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        for (const int row : order)
            next[size_t(start[size_t(desc ? top - r[size_t(row)] : r[size_t(row)])]++)] = row;
        order.swap(next);
    }
    positions_.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        positions_[size_t(order[i])] = int(i);
    return positions_;
}

bool SortFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const std::vector<int>& p = positions();
    return p[size_t(left.row())] < p[size_t(right.row())];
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
