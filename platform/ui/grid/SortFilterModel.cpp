/*
 * Sorts and filters the rows of a RowSourceModel for a view. toSource_ lists the source rows in
 * shown order; toProxy_ is the way back and counts only while mapped_ is set. New settings go
 * through relayout to rebuild, which sorts by ranks, small whole numbers standing for a column's
 * values, and then drops the rows the filters refuse. Single changes in the source are followed
 * row by row with rowBefore, which compares the values themselves and has to give the same order
 * as the ranks. Ranks are cached per column and must be dropped whenever values or row numbers
 * change.
 */
#include "platform/ui/grid/SortFilterModel.h"

#include "platform/rtl/GermanCollation.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>
#include <bit>
#include <climits>
#include <numeric>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ui {

// Null sorts before any value and equals another null. If either side is text, both compare as
// text in German order. Values that QVariant cannot put in order are compared as doubles, where
// one that does not convert counts as 0.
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
    // Escaping keeps characters such as the point literal: "a.b*" becomes "a\.b.*", which matches
    // "a.bc" but not "axbc". The options let "*" run across line breaks and ignore case.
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

// a sorting of at least this many rows gives the heap's free pages back after it
constexpr int kGiveBackRows = 100000;

// what the values of a column are, for ranking them by a number where they allow it
enum class ValueKind { None, Text, Whole, Real, Date, DateTime, Time, Mixed };

// Truth values count as whole numbers, so false sorts before true. A type not listed gives Mixed,
// which sends the whole column to compareGridValues.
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
    // The sort need not be stable, since equal keys get the same rank anyway: keys 5, 9, 5 sort to
    // 5, 5, 9 and their rows get ranks 1, 2, 1.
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
    // The values are read once up front, because the sort looks at each of them many times and
    // valueOf may have to compute it.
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
        // Neighbours that compare equal share a rank. Nulls take part like other values, so here
        // they get a rank of 1 or more rather than 0.
        if (i == 0 || cmp(values[size_t(order[i - 1])], values[size_t(order[i])]) != 0)
            ++next;
        rank[size_t(order[i])] = next;
    }
    return rank;
}

// ranks from whole keys that rank holds in place of its ranks (rows with a value, flagged in
// has): a dense range of keys (dates, small numbers) is counted in a bitmap, any other range
// ranked by its sorted distinct keys; no room beyond the keys' own
void rankKeysInPlace(std::vector<int>& rank, const std::vector<bool>& has, int lo, int hi)
{
    const size_t n = rank.size();
    // Counted in 64 bits, as the distance from lo to hi can exceed an int.
    const uint64_t range = uint64_t(qint64(hi) - qint64(lo)) + 1;
    // For 1000 rows the bitmap serves a range of up to 8064 keys. Its words and their counters
    // then take about one and a half bytes a row, less than the list of keys below may need.
    if (range <= 8 * uint64_t(n) + 64) {
        std::vector<uint64_t> bits(size_t((range + 63) / 64), 0);
        for (size_t i = 0; i < n; ++i)
            if (has[i]) {
                const uint64_t k = uint64_t(qint64(rank[i]) - lo);
                bits[size_t(k / 64)] |= uint64_t(1) << (k % 64);
            }
        // A key's rank is the number of distinct keys below it plus one. With keys 10, 12 and 15
        // and lo 10, bits 0, 2 and 5 are set; for key 12 one bit lies below bit 2, so its rank is
        // 2. The counters spare counting the earlier words again for each row.
        std::vector<int> before(bits.size(), 0); // distinct keys in the words before
        int count = 0;
        for (size_t w = 0; w < bits.size(); ++w) {
            before[w] = count;
            count += std::popcount(bits[w]);
        }
        for (size_t i = 0; i < n; ++i)
            if (has[i]) {
                const uint64_t k = uint64_t(qint64(rank[i]) - lo);
                const uint64_t below = bits[size_t(k / 64)] & ((uint64_t(1) << (k % 64)) - 1);
                // Overwrites the key with its rank; that is possible because the bitmap already
                // holds what the other rows need.
                rank[i] = before[size_t(k / 64)] + std::popcount(below) + 1;
            }
        return;
    }
    // The keys are copied before the first one is overwritten, so the search below still finds
    // them when rank already holds ranks in part.
    std::vector<int> keys;
    for (size_t i = 0; i < n; ++i)
        if (has[i])
            keys.push_back(rank[i]);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (size_t i = 0; i < n; ++i)
        if (has[i])
            rank[i] = int(std::lower_bound(keys.begin(), keys.end(), rank[i]) - keys.begin()) + 1;
}

qint64 wholeKey(const QVariant& v, ValueKind k)
{
    switch (k) {
    case ValueKind::Date:
        return v.toDate().toJulianDay();
    case ValueKind::DateTime: {
        // the time of day as it stands, as the data set keeps it
        const QDateTime t = v.toDateTime();
        // Milliseconds counted from the Julian day, so order and equality follow date and time as
        // displayed, without a time zone conversion. For present-day dates the result is far
        // beyond an int, and such columns leave the in-place way of rankRows.
        return t.date().toJulianDay() * 86400000 + t.time().msecsSinceStartOfDay();
    }
    case ValueKind::Time:
        return v.toTime().msecsSinceStartOfDay();
    default:
        return v.toLongLong();
    }
}

} // namespace

// Gives each row a number whose order is that of the values, with equal values sharing it. A
// column with its own compare is ranked by that. Otherwise one pass collects the values by their
// kind, so that the sorting works on plain numbers or on one sort key per distinct text. Nulls are
// passed over and keep rank 0, below the rest.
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
    // whole keys that fit an int stay in rank itself until one does not (then they move to wholes)
    std::vector<bool> hasKey;
    bool keysInPlace = true;
    int lo = INT_MAX, hi = INT_MIN;
    // Runs at most once, as keysInPlace stays false afterwards. The keys must leave rank because
    // it is to receive the ranks, which rankSorted writes for each row moved here.
    const auto keysToWholes = [&] {
        for (size_t i = 0; i < hasKey.size(); ++i)
            if (hasKey[i]) {
                wholes.emplace_back(rank[i], int(i));
                rank[i] = 0;
            }
        hasKey.clear();
        keysInPlace = false;
    };
    for (int r = 0; r < n && kind != ValueKind::Mixed; ++r) {
        const QVariant v = valueOf(r);
        // The row keeps rank 0, and a null does not decide the kind of the column.
        if (v.isNull() || !v.isValid())
            continue;
        ValueKind k = valueKind(v);
        if (kind == ValueKind::None) {
            kind = k;
        } else if (k != kind) {
            // The values 1, 2 and 1.5 start as whole numbers; the third moves the first two to
            // reals, and the ranks come out as 1, 3, 2. The row at hand then goes on as a
            // fraction.
            if (kind == ValueKind::Whole && k == ValueKind::Real) {
                // whole numbers and fractions in one column compare as fractions
                if (keysInPlace)
                    keysToWholes();
                for (const auto& [w, row] : wholes)
                    reals.emplace_back(double(w), row);
                wholes.clear();
                kind = ValueKind::Real;
            } else if (kind == ValueKind::Real && k == ValueKind::Whole) {
                k = ValueKind::Real;
            } else {
                // Kinds with no common key, such as text beside numbers or dates beside
                // date-times. What was collected so far is dropped and the column is ranked again
                // by compareGridValues.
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
            // One is added because 0 stands for null and the first distinct text has number 0.
            rank[size_t(r)] = it.value() + 1; // the distinct text for now, its rank later
            break;
        }
        case ValueKind::Real:
            reals.emplace_back(v.toDouble(), r);
            break;
        case ValueKind::Mixed:
            break;
        default: {
            const qint64 key = wholeKey(v, k);
            if (keysInPlace && key >= INT_MIN && key <= INT_MAX) {
                // Made only when the first whole key arrives, so columns of text or fractions do
                // without it.
                if (hasKey.empty())
                    hasKey.assign(size_t(n), false);
                hasKey[size_t(r)] = true;
                rank[size_t(r)] = int(key);
                lo = std::min(lo, int(key));
                hi = std::max(hi, int(key));
                break;
            }
            // One key outside the int range moves the earlier ones along; from then on keys that
            // would fit go to wholes too, so that one sort sees them together.
            if (keysInPlace)
                keysToWholes();
            wholes.emplace_back(key, r);
            break;
        }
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
        // Texts that differ but have equal sort keys may come out in either order, since they
        // share a rank below.
        std::sort(
            order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        std::vector<int> textRank(texts.size());
        int next = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
                ++next;
            textRank[size_t(order[i])] = next;
        }
        // Turns the text numbers into ranks. For "b", "a", "b" rank holds 1, 2, 1; textRank is 2
        // for "b" and 1 for "a", which gives 2, 1, 2.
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
        if (keysInPlace) {
            if (!hasKey.empty())
                rankKeysInPlace(rank, hasKey, lo, hi);
        } else {
            rankSorted(wholes, rank);
        }
        break;
    }
    return rank;
}

SortFilterModel::SortFilterModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

// The whole change, from dropping the ranks to the new row order, lies within one model reset, so
// views do not ask for rows between two sources. The source's own resets are handled alike: its
// about-to signal begins the reset here, and its closing signal ends it after rebuild.
void SortFilterModel::setSourceModel(QAbstractItemModel* model)
{
    for (const auto& c : conns_)
        disconnect(c);
    conns_.clear();
    beginResetModel();
    dropCache();
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        conns_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        conns_ << connect(model, &QAbstractItemModel::modelReset, this, [this] {
            dropCache();
            rebuild();
            endResetModel();
        });
        // Inserted rows are handled once the source has them, as their values are needed to filter
        // and place them. Removal takes two steps: the proxy rows go while the source still has
        // its rows, and the numbers of the rest move only after they are gone.
        conns_ << connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
        conns_ << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsAboutToBeRemoved(first, last); });
        conns_ << connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsRemoved(first, last); });
        conns_ << connect(model, &QAbstractItemModel::dataChanged, this, &SortFilterModel::sourceDataChanged);
        conns_ << connect(
            model, &QAbstractItemModel::layoutAboutToBeChanged, this, &SortFilterModel::sourceLayoutAboutToBeChanged);
        conns_ << connect(model, &QAbstractItemModel::layoutChanged, this, &SortFilterModel::sourceLayoutChanged);
        // Can be passed straight on, because a column has the same number in both models.
        conns_ << connect(model, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
        // the grid's columns change only with a reset; a model that adds them otherwise starts anew
        for (auto columns :
            { &QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsAboutToBeRemoved })
            conns_ << connect(model, columns, this, [this] { beginResetModel(); });
        for (auto columns : { &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved })
            conns_ << connect(model, columns, this, [this] {
                dropCache();
                rebuild();
                endResetModel();
            });
    }
    rebuild();
    endResetModel();
}

QModelIndex SortFilterModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel() || proxy.model() != this || size_t(proxy.row()) >= toSource_.size())
        return {};
    return sourceModel()->index(toSource_[size_t(proxy.row())], proxy.column());
}

// A row the filters hide has no proxy row, so it gets an invalid index, as does a row beyond the
// source's end.
QModelIndex SortFilterModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || !sourceModel() || source.row() >= sourceModel()->rowCount())
        return {};
    const int row = proxyRow(source.row());
    return row < 0 ? QModelIndex() : createIndex(row, source.column());
}

QModelIndex SortFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || size_t(row) >= toSource_.size() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortFilterModel::parent(const QModelIndex&) const
{
    return {};
}

int SortFilterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(toSource_.size());
}

int SortFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool SortFilterModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && !toSource_.empty();
}

QModelIndex SortFilterModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return index(row, column, idx.parent());
}

// ranks() notices by itself only a changed row count, so each change of values or row numbers has
// to come through here.
void SortFilterModel::dropCache()
{
    ranks_.clear();
}

// Needs toSource_ to hold numbers within the source's present row count. With three source rows
// and toSource_ 2, 0, toProxy_ becomes 1, -1, 0, where -1 marks the hidden row 1. It walks through
// the complete lists each time.
void SortFilterModel::mapSourceRows()
{
    toProxy_.assign(size_t(sourceModel() ? sourceModel()->rowCount() : 0), -1);
    for (size_t p = 0; p < toSource_.size(); ++p)
        toProxy_[size_t(toSource_[p])] = int(p);
    mapped_ = true;
}

void SortFilterModel::ensureMapped()
{
    if (!mapped_)
        mapSourceRows();
}

// Reads the map if there is one, else searches toSource_ by halves. The search only works while
// the rows stand in the order of their present values; code that runs after values have changed
// must call ensureMapped first.
int SortFilterModel::proxyRow(int sourceRow) const
{
    if (mapped_)
        return size_t(sourceRow) < toProxy_.size() ? toProxy_[size_t(sourceRow)] : -1;
    // the rows stand in the order of rowBefore (of their numbers where nothing sorts)
    const size_t at = sortColumns_.empty()
        ? toSource_.partitionPoint([&](int row) { return row < sourceRow; })
        : toSource_.partitionPoint([&](int row) { return rowBefore(row, sourceRow); });
    // A hidden row leads the search to the place where it would stand, so the row found there has
    // to be checked.
    return at < toSource_.size() && toSource_[at] == sourceRow ? int(at) : -1;
}

// Starts from the complete set of source rows, sorts it and filters last, because sortRows works
// on the whole row count. It sends no signals; callers wrap it in a reset or a layout change.
void SortFilterModel::rebuild()
{
    const int n = sourceModel() ? sourceModel()->rowCount() : 0;
    toSource_.clear();
    if (sortColumns_.empty())
        toSource_.assignInOrder(size_t(n));
    else
        sortRows();
    if (!filters_.empty())
        toSource_.keepIf([this](int r) { return filterAcceptsRow(r); });
    toSource_.shrinkToFit();
    // the map back is built again where the rows follow a change
    toProxy_.clear();
    // clear alone would keep the memory. Until ensureMapped or mapSourceRows runs again, proxyRow
    // finds rows by searching.
    toProxy_.shrink_to_fit();
    mapped_ = false;
#ifdef __GLIBC__
    // the ranks and scratch of a large sorting lie freed amid the heap, where they stay
    // resident until the heap's free pages are given back
    if (!sortColumns_.empty() && n >= kGiveBackRows)
        malloc_trim(0);
#endif
}

// Rebuilds the order while the view's persistent indexes, such as selection and current cell, stay
// on their source rows. Those rows are noted before rebuild, which overwrites toSource_. An index
// whose row is now hidden becomes invalid.
void SortFilterModel::relayout()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(size_t(from.size()));
    for (const QModelIndex& i : from)
        sources.push_back(toSource_[size_t(i.row())]);
    rebuild();
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype k = 0; k < from.size(); ++k) {
        const int row = proxyRow(sources[size_t(k)]);
        to << (row < 0 ? QModelIndex() : createIndex(row, from[k].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Turns the columns' sort settings into sortColumns_, pairs of column and descending flag. Group
// columns lead in the order of groups_, and one without a direction sorts ascending. The others
// follow by their sort index.
void SortFilterModel::applySorting()
{
    sortColumns_.clear();
    std::vector<std::pair<int, int>> order; // sort index, column
    const auto& cols = rows()->columns();
    for (int g : groups_)
        if (g >= 0 && size_t(g) < cols.size())
            sortColumns_.emplace_back(g, cols[size_t(g)].sort == SortDirection::Descending);
    // A column without a sort index goes behind the numbered ones, by its position: column 3
    // counts as 1003. Equal indexes are settled by the column number.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].sort != SortDirection::None && std::find(groups_.begin(), groups_.end(), int(i)) == groups_.end())
            order.emplace_back(cols[i].sortIndex < 0 ? 1000 + int(i) : cols[i].sortIndex, int(i));
    std::sort(order.begin(), order.end());
    for (const auto& [idx, col] : order)
        sortColumns_.emplace_back(col, cols[size_t(col)].sort == SortDirection::Descending);
    invalidate();
}

void SortFilterModel::invalidate()
{
    dropCache();
    relayout();
}

// Only stores the list; the rows follow with the next applySorting. sortRows also reads it to
// decide which ranks stay cached.
void SortFilterModel::setGroupColumns(std::vector<int> columns)
{
    groups_ = std::move(columns);
}

// Ranks up to 65535 are kept in two bytes each, larger ones in the vector as it came. top_ is the
// highest rank, from which sortRows turns a descending column round.
SortFilterModel::RankList::RankList(std::vector<int> ranks)
    : size_(ranks.size())
    , top_(ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end()))
{
    if (top_ <= int(UINT16_MAX))
        small_.assign(ranks.begin(), ranks.end());
    else
        ranks_ = std::move(ranks);
}

// Holds a rank per value code instead of one per row and asks the model for a row's code at each
// access. The model must therefore outlive the list, and the list must be dropped when the model's
// rows change.
SortFilterModel::RankList::RankList(const RowSourceModel* model, int column, size_t rows, std::vector<int> codeRanks,
    std::vector<std::pair<int, int>> others)
    : model_(model)
    , column_(column)
    , codeRanks_(std::move(codeRanks))
    , others_(std::move(others))
    , size_(rows)
{
    for (const int r : codeRanks_)
        top_ = std::max(top_, r);
    for (const auto& [row, r] : others_)
        top_ = std::max(top_, r);
}

int SortFilterModel::RankList::byCode(size_t row) const
{
    const int code = model_->valueCode(int(row), column_);
    if (code >= 0 && size_t(code) < codeRanks_.size())
        return codeRanks_[size_t(code)];
    // Needs others_ in ascending row order, which codeRanks provides by collecting them from row 0
    // upwards. A row found in neither list gets 0.
    const auto it = std::lower_bound(
        others_.begin(), others_.end(), int(row), [](const std::pair<int, int>& o, int r) { return o.first < r; });
    return it != others_.end() && it->first == int(row) ? it->second : 0;
}

// Returns the cached ranks of a column or makes them, by value codes where that works and
// otherwise row by row. sortRows holds the results for several columns at once, so an entry must
// stay where it is while others are added.
const SortFilterModel::RankList& SortFilterModel::ranks(int column) const
{
    RowSourceModel* m = rows();
    const int n = m->rowCount();
    if (auto it = ranks_.find(column); it != ranks_.end() && it->second.size() == size_t(n))
        return it->second;
    const GridColumn& c = m->columns()[size_t(column)];
    ranks_.erase(column);
    // codeRanks gives up with an empty list, whose size 0 does not match a model that has rows.
    if (RankList byCode = codeRanks(column); byCode.size() == size_t(n))
        return ranks_[column] = std::move(byCode);
    return ranks_[column] = RankList(rankRows(
               n, [&](int row) { return m->value(row, column); }, c.compare));
}

// Ranks a column by its distinct codes, so that 100000 rows sharing 50 codes need 50 values ranked
// instead of 100000. This relies on rows with the same code having the same value.
SortFilterModel::RankList SortFilterModel::codeRanks(int column) const
{
    RowSourceModel* m = rows();
    const int codes = m->valueCodeCount(column);
    const int n = m->rowCount();
    if (codes <= 0)
        return {};
    // each code's first row, and the rows without a code: a few, else the rows are ranked
    // one by one
    std::vector<int> firstRow(size_t(codes), -1);
    std::vector<std::pair<int, int>> others;
    // With 1000 rows up to 62 may lack a code, and the next one ends the attempt. Below 16 rows a
    // single one is enough.
    const size_t mostOthers = size_t(n) / 16;
    for (int r = 0; r < n; ++r) {
        const int code = m->valueCode(r, column);
        if (code >= 0 && code < codes) {
            if (firstRow[size_t(code)] < 0)
                firstRow[size_t(code)] = r;
        } else if (others.size() == mostOthers) {
            return {};
        } else {
            others.emplace_back(r, 0);
        }
    }
    // the codes' values (read from their first rows) ranked together with the other rows'
    std::vector<int> ranked;
    // Codes in use go first in code order, then the rows without a code. The loops that hand the
    // ranks back take them in this same order with one running index, so the two must stay alike.
    for (const int r : firstRow)
        if (r >= 0)
            ranked.push_back(r);
    for (const auto& [r, rank] : others)
        ranked.push_back(r);
    const std::vector<int> rank = rankRows(
        int(ranked.size()), [&](int i) { return m->value(ranked[size_t(i)], column); },
        m->columns()[size_t(column)].compare);
    std::vector<int> codeRank(size_t(codes), 0);
    size_t i = 0;
    // A code that no row uses keeps rank 0 and takes no entry from rank, so i must not advance for
    // it.
    for (size_t code = 0; code < firstRow.size(); ++code)
        if (firstRow[code] >= 0)
            codeRank[code] = rank[i++];
    for (auto& [r, ofRow] : others)
        ofRow = rank[i++];
    return RankList(m, column, size_t(n), std::move(codeRank), std::move(others));
}

// Needs at least one sort column, as the first one's ranks are read without a check; rebuild calls
// it only then. The result holds the complete set of source rows, before any filter.
void SortFilterModel::sortRows()
{
    const size_t n = size_t(rows()->rowCount());
    std::vector<const RankList*> ranked;
    for (const auto& [col, desc] : sortColumns_)
        ranked.push_back(&ranks(col)); // before the order takes its room
    RowNumbers& order = toSource_;
    order.assignZeros(n, n > 0 ? int(n - 1) : 0);
    // a row's key by sort column c: its rank, turned round where the column sorts descending
    const auto key = [&](size_t c, int row) {
        const int r = (*ranked[c])[size_t(row)];
        // Turning round keeps the key between 0 and top: with top 5, rank 5 becomes 0 and null's
        // rank 0 becomes 5. Nulls thus come last in a descending column, as they do in rowBefore.
        return size_t(sortColumns_[c].second ? ranked[c]->top() - r : r);
    };
    // ranks are small whole numbers: the rows by the first column come from a counting sort
    // that reads them in the data set's order; then each run of rows equal by the columns so
    // far is sorted by the next column in its place, stably, so that equal rows keep the data
    // set's order. Beside the order only a run's rows and a bit a row for where the runs start
    // take room of their own.
    std::vector<bool> runStart(n, false);
    {
        // Counting each key one place further on makes start[k], once summed up, the first
        // position of key k; hence top + 2 places. For keys 1, 0, 1 the counts 0, 1, 2 sum up to
        // 0, 1, 3, and the rows come out as 1, 0, 2.
        std::vector<int> start(size_t(ranked[0]->top()) + 2, 0);
        for (size_t row = 0; row < n; ++row)
            ++start[key(0, int(row)) + 1];
        for (size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        // Has to happen before the next loop, which moves the start positions on. Keys without
        // rows share their start with the next key, and those at the end start at n, which is no
        // position.
        for (const int at : start)
            if (size_t(at) < n)
                runStart[size_t(at)] = true;
        for (size_t row = 0; row < n; ++row)
            order.set(size_t(start[key(0, int(row))]++), int(row));
    }
    std::vector<int> run, start;
    for (size_t c = 1; c < sortColumns_.size(); ++c) {
        const size_t top = size_t(ranked[c]->top());
        const bool last = c + 1 == sortColumns_.size();
        for (size_t b = 0, e = 0; b < n; b = e) {
            for (e = b + 1; e < n && !runStart[e]; ++e) { }
            const size_t length = e - b;
            // A single row is already in its place, and it holds no further run.
            if (length < 2)
                continue;
            run.resize(length);
            // Counting has to clear and sum up top + 2 places per run, which pays only for long
            // runs. A run of 10 rows with top 1000 is sorted by comparing, one of 1000 rows with
            // top 50 by counting. Both ways are stable.
            if (top + 2 > 2 * length) { // few rows of many ranks
                for (size_t i = b; i < e; ++i)
                    run[i - b] = order[i];
                std::stable_sort(run.begin(), run.end(), [&](int x, int y) { return key(c, x) < key(c, y); });
            } else {
                start.assign(top + 2, 0);
                for (size_t i = b; i < e; ++i)
                    ++start[key(c, order[i]) + 1];
                for (size_t k = 1; k < start.size(); ++k)
                    start[k] += start[k - 1];
                for (size_t i = b; i < e; ++i)
                    run[size_t(start[key(c, order[i])]++)] = order[i];
            }
            // The sorted rows are gathered in run and copied back afterwards, because the counting
            // still reads order while it fills run.
            for (size_t i = b; i < e; ++i)
                order.set(i, run[i - b]);
            // the runs of the next column: where this one's rank changes within the run
            if (!last)
                for (size_t i = b + 1; i < e; ++i)
                    if (key(c, order[i]) != key(c, order[i - 1]))
                        runStart[i] = true;
        }
    }
    // the groups compare their rows by rank later; the other columns' ranks are read again
    // when a sorting needs them
    for (const auto& [col, desc] : sortColumns_)
        if (std::find(groups_.begin(), groups_.end(), col) == groups_.end())
            ranks_.erase(col);
}

// The order of sortRows for two single rows, from their values and without ranks. Nulls move to
// the end in descending columns here too. Rows equal in the sort columns go by source row number,
// which matches the stable sorting and leaves no two different rows equal, as proxyRow needs to
// find an exact row.
bool SortFilterModel::rowBefore(int a, int b) const
{
    RowSourceModel* m = rows();
    for (const auto& [col, desc] : sortColumns_) {
        const GridColumn& c = m->columns()[size_t(col)];
        const QVariant x = m->value(a, col), y = m->value(b, col);
        int d = c.compare ? c.compare(x, y) : compareGridValues(x, y);
        if (desc)
            d = -d;
        if (d != 0)
            return d < 0;
    }
    return a < b;
}

// The place where a source row belongs among those shown; toSource_ must be in order and not yet
// hold the row. Without sorting, row 4 goes to place 2 of 0, 3, 5.
int SortFilterModel::placeOf(int sourceRow) const
{
    if (sortColumns_.empty())
        return int(toSource_.partitionPoint([&](int row) { return row < sourceRow; }));
    return int(toSource_.partitionPoint([&](int row) { return !rowBefore(sourceRow, row); }));
}

void SortFilterModel::showRow(int sourceRow)
{
    const int at = placeOf(sourceRow);
    beginInsertRows({}, at, at);
    toSource_.insert(size_t(at), sourceRow);
    // The rows behind the new one have moved, so the map is made again before views react to the
    // insertion.
    mapSourceRows();
    endInsertRows();
}

void SortFilterModel::sourceRowsInserted(int first, int last)
{
    dropCache();
    const int count = last - first + 1;
    // The source has already renumbered its rows, so this comes before any value is read through
    // toSource_. When two rows come in at 3, the old row 3 is now 5. The shown order stays, since
    // the shift keeps the rows' sequence.
    for (size_t p = 0; p < toSource_.size(); ++p)
        if (const int r = toSource_[p]; r >= first)
            toSource_.set(p, r + count);
    mapSourceRows();
    if (sortColumns_.empty()) {
        // in the data set's order the rows that come in stand together
        std::vector<int> in;
        for (int r = first; r <= last; ++r)
            if (filterAcceptsRow(r))
                in.push_back(r);
        if (in.empty())
            return;
        const int at = placeOf(first);
        beginInsertRows({}, at, at + int(in.size()) - 1);
        toSource_.insert(size_t(at), in.data(), in.data() + in.size());
        mapSourceRows();
        endInsertRows();
        return;
    }
    // With sorting, each new row may belong somewhere else, so each gets an insertion of its own.
    for (int r = first; r <= last; ++r)
        if (filterAcceptsRow(r))
            showRow(r);
}

// Runs while the source still has the rows, so toSource_ keeps the old numbers until
// sourceRowsRemoved.
void SortFilterModel::sourceRowsAboutToBeRemoved(int first, int last)
{
    // the rows shown go in runs of neighbouring proxy rows, the last run first
    ensureMapped();
    std::vector<int> gone;
    for (int r = first; r <= last && size_t(r) < toProxy_.size(); ++r)
        if (toProxy_[size_t(r)] >= 0)
            gone.push_back(toProxy_[size_t(r)]);
    std::sort(gone.begin(), gone.end());
    // For proxy rows 2, 3 and 7, row 7 goes first and then 2 to 3. Going from the end keeps the
    // numbers still waiting in gone correct.
    while (!gone.empty()) {
        const int to = gone.back();
        int from = to;
        gone.pop_back();
        while (!gone.empty() && gone.back() == from - 1) {
            from = gone.back();
            gone.pop_back();
        }
        beginRemoveRows({}, from, to);
        toSource_.erase(size_t(from), size_t(to) + 1);
        mapSourceRows();
        endRemoveRows();
    }
}

void SortFilterModel::sourceRowsRemoved(int first, int last)
{
    dropCache();
    const int count = last - first + 1;
    // Rows first to last have left toSource_ by now, so only higher numbers move down: after the
    // removal of 3 and 4, row 5 becomes 3.
    for (size_t p = 0; p < toSource_.size(); ++p)
        if (const int r = toSource_[p]; r > last)
            toSource_.set(p, r - count);
    mapSourceRows();
}

// Passes changed cells on and, where they lie in a sort or filter column, lets their rows go, move
// or come. If neither kind of column is touched, the order stands and only dataChanged goes out.
void SortFilterModel::sourceDataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // Set for the whole call and put back on return, also while the signals sent from here are
    // being handled.
    const QScopedValueRollback<bool> following(followingChange_, true);
    dropCache();
    ensureMapped(); // the changed rows are found where they stand, not where they would sort
    const int c0 = topLeft.column(), c1 = bottomRight.column();
    bool moves = false;
    for (const auto& [col, desc] : sortColumns_)
        moves = moves || (col >= c0 && col <= c1);
    for (const auto& [col, f] : filters_)
        moves = moves || (col >= c0 && col <= c1);
    const int r0 = topLeft.row(), r1 = std::min(bottomRight.row(), int(toProxy_.size()) - 1);
    if (moves && r1 - r0 >= 16) {
        relayout(); // many rows: sorted and filtered anew
        // relayout leaves the map unbuilt, and the closing loop over the changed rows reads
        // toProxy_ directly.
        ensureMapped();
    } else if (moves) {
        // rows the filter lets through now or no more come or go; the others go where
        // their values sort them, as a layout change
        for (int r = r0; r <= r1; ++r) {
            const bool shown = toProxy_[size_t(r)] >= 0, accepted = filterAcceptsRow(r);
            if (shown && !accepted) {
                const int at = toProxy_[size_t(r)];
                beginRemoveRows({}, at, at);
                toSource_.erase(size_t(at), size_t(at) + 1);
                mapSourceRows();
                endRemoveRows();
            }
        }
        std::vector<int> moving;
        for (int r = r0; r <= r1; ++r) {
            const int at = toProxy_[size_t(r)];
            if (at < 0)
                continue;
            const bool afterPrevious = at == 0 || rowBefore(toSource_[size_t(at - 1)], r);
            const bool beforeNext = size_t(at + 1) >= toSource_.size() || rowBefore(r, toSource_[size_t(at + 1)]);
            if (!afterPrevious || !beforeNext)
                moving.push_back(r);
        }
        if (!moving.empty()) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList from = persistentIndexList();
            std::vector<int> sources;
            for (const QModelIndex& i : from)
                sources.push_back(toSource_[size_t(i.row())]);
            // The moving rows are taken out together before the first goes back, because placeOf
            // searches by halves and a row still standing in its old place would mislead it. The
            // map is renewed after each step, as the next one reads its position from it.
            for (const int r : moving) {
                toSource_.erase(size_t(toProxy_[size_t(r)]), size_t(toProxy_[size_t(r)]) + 1);
                mapSourceRows();
            }
            for (const int r : moving) {
                toSource_.insert(size_t(placeOf(r)), r);
                mapSourceRows();
            }
            QModelIndexList to;
            // Moving hides no row, so each noted source row has a proxy row again and the indexes
            // stay valid.
            for (qsizetype k = 0; k < from.size(); ++k)
                to << createIndex(toProxy_[size_t(sources[size_t(k)])], from[k].column());
            changePersistentIndexList(from, to);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
        // Rows newly let through come last, after the layout change, so that they are placed among
        // rows already moved.
        for (int r = r0; r <= r1; ++r)
            if (toProxy_[size_t(r)] < 0 && filterAcceptsRow(r))
                showRow(r);
    }
    // the changed rows' cells, as one range over the proxy rows they stand in
    int p0 = INT_MAX, p1 = -1;
    // One range from the lowest to the highest place: changed rows at 2 and 9 announce 2 to 9,
    // including unchanged rows between them. If the changed rows are all hidden, nothing is sent.
    for (int r = r0; r <= r1; ++r)
        if (const int at = toProxy_[size_t(r)]; at >= 0) {
            p0 = std::min(p0, at);
            p1 = std::max(p1, at);
        }
    if (p1 >= 0)
        emit dataChanged(index(p0, c0), index(p1, c1), roles);
}

// The source is about to renumber its rows, so plain row numbers as in relayout would not do.
// Persistent source indexes follow the source through its change, and sourceLayoutChanged turns
// them back into proxy indexes.
void SortFilterModel::sourceLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged();
    layoutProxy_ = persistentIndexList();
    layoutSource_.clear();
    for (const QModelIndex& i : layoutProxy_)
        layoutSource_ << QPersistentModelIndex(mapToSource(i));
}

void SortFilterModel::sourceLayoutChanged()
{
    dropCache();
    rebuild();
    QModelIndexList to;
    // layoutSource_ has the order of layoutProxy_, so the new indexes line up with the old ones by
    // position.
    for (const QPersistentModelIndex& s : layoutSource_)
        to << mapFromSource(s);
    changePersistentIndexList(layoutProxy_, to);
    layoutProxy_.clear();
    layoutSource_.clear();
    emit layoutChanged();
}

// filters_ and patterns_ are kept in step here: a pattern is compiled once when it is set, and a
// filter with values only must not leave an older pattern behind.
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
    relayout();
}

void SortFilterModel::clearColumnFilters()
{
    filters_.clear();
    patterns_.clear();
    relayout();
}

// Filters work on the displayed text, so a column of truth values without a value list is matched
// by "Ja" or "Nein". A row must pass the filters of each filtered column, and where one has both
// values and a pattern, both must agree.
bool SortFilterModel::filterAcceptsRow(int sourceRow) const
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

// The texts a column can be filtered by, taken from the source's rows whether shown or hidden.
// They are sorted by value and not by text, so 2 comes before 10. Empty texts are left out.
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
        // Equal values stand together after sorting, so comparing with the last text settles most
        // repeats cheaply; contains catches different values that display the same text further
        // apart.
        if (!t.isEmpty() && (out.isEmpty() || out.last() != t) && !out.contains(t))
            out << t;
    }
    return out;
}

} // namespace ui
