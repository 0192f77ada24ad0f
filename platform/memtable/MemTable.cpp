/*
 * Keeps typed rows in memory with one current row, and carries out editing, moving, filtering and
 * sorting on them. An edit works on a copy, editRow_, which post() writes into rows_ and cancel()
 * drops. Moving goes through checkBrowse(), so a pending edit is posted first, and a post that
 * throws stops the move. Written and searched values pass normalized(), which is why
 * compareValues() can rely on the type of the field. While sorted, rows_ must stay in order,
 * because post() finds the place of a row by binary search. Observers hear of changes through
 * notify().
 */
#include "platform/memtable/MemTable.h"

#include "platform/rtl/GermanCollation.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace memtable {

namespace {

// Text match for locate(), by Qt's plain comparison and not the German order used for sorting.
// With partialKey, b is the prefix: "Öl" finds "Ölmann".
bool textEqual(const QString& a, const QString& b, const LocateOptions& opt)
{
    const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (opt.partialKey)
        return a.startsWith(b, cs);
    return a.compare(b, cs) == 0;
}

} // namespace

// Returns -1, 0 or 1 for the simple types. Two NULLs are equal and a NULL is less than any value,
// so a descending sort puts the NULLs last.
int compareValues(const FieldDef& def, const QVariant& a, const QVariant& b)
{
    const bool na = a.isNull(), nb = b.isNull();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        return rtl::germanCompare(a.toString(), b.toString());
    // Booleans convert to 0 and 1, so false sorts before true.
    case FieldType::Integer:
    case FieldType::Boolean: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        // Values that QVariant cannot order come back as Unordered and count as equal here.
        const QPartialOrdering o = QVariant::compare(a, b);
        return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
    }
    case FieldType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

// Observers are told while the members still exist, so they can read the table one last time.
// close() is not called: neither beforeClose nor dataSetClosed runs.
Table::~Table()
{
    notify([this](Observer* o) { o->dataSetDestroyed(*this); });
}

// Keeps one callback per field name, compared without case; a second call replaces the first. The
// name is not checked against the fields, so this can be called before they are added. An empty
// function switches the callback off.
void Table::setFieldChange(const QString& field, std::function<void(Table&, int)> fn)
{
    for (auto& [name, f] : fieldChange_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            f = std::move(fn);
            return;
        }
    fieldChange_.emplace_back(field, std::move(fn));
}

// The table does not own its observers. Adding one twice has no effect, so each event reaches it
// once.
void Table::addObserver(Observer* o)
{
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

// notify() walks a copy of the list, so an observer removed during an event can still receive that
// event and has to live until it ends.
void Table::removeObserver(Observer* o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

int Table::addField(const QString& name, FieldType type, int size)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    return addField(d);
}

// Returns the index of the new field, which is also its slot in the values of each row.
int Table::addField(const FieldDef& def)
{
    // Rows hold one value per field, by index. A field added while rows exist would leave their
    // value lists too short.
    if (active())
        throw Error("memtable: fields cannot be added to an open table");
    if (def.name.isEmpty() || fieldIndex(def.name) >= 0)
        throw Error("memtable: empty or duplicate field name " + def.name.toStdString());
    fields_.push_back(def);
    return int(fields_.size()) - 1;
}

void Table::clearFields()
{
    if (active())
        throw Error("memtable: fields cannot be removed from an open table");
    fields_.clear();
}

int Table::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int Table::fieldByName(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error("memtable: no field " + name.toStdString());
    return i;
}

// Opening an open table does nothing. Observers get dataSetOpened alone, since state_ is set
// directly and not through setState().
void Table::open()
{
    if (active())
        return;
    if (fields_.empty())
        throw Error("memtable: a table without fields cannot be opened");
    // The index is looked up anew because the fields may have changed while the table was closed.
    // A sort field that is gone gives -1, which means unsorted.
    sortIndex_ = sortField_.isEmpty() ? -1 : fieldIndex(sortField_);
    state_ = State::Browse;
    recNo_ = -1;
    eof_ = bof_ = true;
    if (afterOpen)
        afterOpen(*this);
    notify([this](Observer* o) { o->dataSetOpened(*this); });
}

// A pending edit is dropped, not posted. nextId_ is left alone, so ids of dropped rows do not come
// back after the next open().
void Table::close()
{
    if (!active())
        return;
    // Runs before anything is cleared, so the callback still sees the rows and the edit.
    if (beforeClose)
        beforeClose(*this);
    rows_.clear();
    editRow_ = {};
    editPos_ = -1;
    modified_ = false;
    recNo_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
    notify([this](Observer* o) { o->dataSetClosed(*this); });
}

// Searches from the front. A RecId stays with its row while the index changes with sorting,
// inserting and deleting.
int Table::rowOfRecId(RecId id) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return int(i);
    return -1;
}

// Reads the stored row, even while it is being edited. A row out of range gives an invalid value,
// but in a valid row a bad field index throws std::out_of_range from at().
QVariant Table::value(int row, int field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return rows_[size_t(row)].values.at(size_t(field));
}

void Table::ensureActive() const
{
    if (!active())
        throw Error("memtable: the table is not open");
}

void Table::ensureEditing() const
{
    if (state_ != State::Edit && state_ != State::Insert)
        throw Error("memtable: the table is not in edit or insert state");
}

void Table::setState(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    notify([this](Observer* o) { o->dataSetStateChanged(*this); });
}

void Table::scrolled()
{
    if (afterScroll)
        afterScroll(*this);
    notify([this](Observer* o) { o->dataSetScrolled(*this); });
}

// post() can throw, for instance from beforePost. The caller then stops before it has moved
// anything.
void Table::checkBrowse()
{
    ensureActive();
    if (state_ == State::Edit || state_ == State::Insert)
        post();
}

// The given row is tested too, so callers pass the neighbour of the current row. step is 1 or -1;
// a start outside the rows gives -1 at once.
int Table::acceptedFrom(int row, int step) const
{
    for (; row >= 0 && row < rowCount(); row += step)
        if (accepts(row))
            return row;
    return -1;
}

// bof is set even though a row is current. eof is set only when no row is accepted, and a scroll
// is reported only when the index changes.
void Table::first()
{
    checkBrowse();
    const int old = recNo_;
    recNo_ = acceptedFrom(0, 1);
    bof_ = true;
    eof_ = recNo_ < 0;
    if (recNo_ != old)
        scrolled();
}

void Table::last()
{
    checkBrowse();
    const int old = recNo_;
    recNo_ = acceptedFrom(rowCount() - 1, -1);
    eof_ = true;
    bof_ = recNo_ < 0;
    if (recNo_ != old)
        scrolled();
}

// At the end the current row stays where it is and only eof is set, so a loop has to test the
// result or eof().
bool Table::next()
{
    checkBrowse();
    // With no current row, recNo_ is -1 and the search starts at row 0.
    const int to = acceptedFrom(recNo_ + 1, 1);
    if (to < 0) {
        eof_ = true;
        return false;
    }
    recNo_ = to;
    bof_ = eof_ = false;
    scrolled();
    return true;
}

bool Table::prior()
{
    checkBrowse();
    const int to = recNo_ <= 0 ? -1 : acceptedFrom(recNo_ - 1, -1);
    if (to < 0) {
        bof_ = true;
        return false;
    }
    recNo_ = to;
    bof_ = eof_ = false;
    scrolled();
    return true;
}

// The case flag is read here, so changing it counts from the next setFilter() on. The text is
// parsed even while filtering is off.
void Table::setFilter(const QString& text)
{
    Filter parsed = Filter::parse(text, *this, filterCi_); // throws before anything changes
    filterText_ = text;
    filter_ = std::move(parsed);
    filterChanged();
}

void Table::setFiltered(bool on)
{
    if (filtered_ == on)
        return;
    filtered_ = on;
    filterChanged();
}

// While the table is closed there is nothing to adjust, because open() starts without a current
// row.
void Table::filterChanged()
{
    if (!active())
        return;
    checkBrowse();
    notify([this](Observer* o) { o->dataSetRefreshed(*this); });
    // a current row the filter hides gives way to the first one it shows
    if (recNo_ < 0 || !accepts(recNo_))
        first();
}

// The filter is not asked, so a hidden row can be made current by its index. A row out of range
// returns false and leaves the current row, though a pending edit has been posted by then.
bool Table::moveTo(int row)
{
    checkBrowse();
    if (row < 0 || row >= rowCount())
        return false;
    bof_ = eof_ = false;
    if (row != recNo_) {
        recNo_ = row;
        scrolled();
    }
    return true;
}

// Searches from row 0, whatever the current row is, and stops at the first match. Without a match
// the current row stays.
bool Table::locate(const QStringList& fields, const QVariantList& values, LocateOptions opt)
{
    checkBrowse();
    if (fields.size() != values.size())
        throw Error("memtable: locate needs one value per field");
    // Names are resolved before the search, so an unknown field throws even when the table is
    // empty.
    std::vector<int> idx;
    for (const QString& f : fields)
        idx.push_back(fieldByName(f));
    for (int r = 0; r < rowCount(); ++r) {
        if (!accepts(r))
            continue;
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k) {
            const FieldDef& d = fields_[size_t(idx[k])];
            const QVariant& have = rows_[size_t(r)].values[size_t(idx[k])];
            // The wanted value is converted like a stored one: "3" finds 3 in an integer field,
            // and a text longer than the field is cut before it is compared.
            const QVariant want = normalized(idx[k], values[qsizetype(k)]);
            // A NULL finds only a NULL; partialKey makes no difference to that.
            if (have.isNull() || want.isNull())
                all = have.isNull() && want.isNull();
            else if (d.isText())
                all = textEqual(have.toString(), want.toString(), opt);
            else
                all = compareValues(d, have, want) == 0;
        }
        if (all) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

// In edit and insert state this reads the copy, so callbacks and observers see the new values
// before they are posted.
QVariant Table::value(int field) const
{
    if (state_ == State::Edit || state_ == State::Insert)
        return editRow_.values.at(size_t(field));
    if (recNo_ < 0)
        return {};
    return rows_[size_t(recNo_)].values.at(size_t(field));
}

// Used for storing and for searching alike, so both sides of a comparison have the same type. A
// NULL comes back as an invalid QVariant.
QVariant Table::normalized(int field, const QVariant& v) const
{
    const FieldDef& d = fields_.at(size_t(field));
    if (!v.isValid() || v.isNull())
        return {};
    switch (d.type) {
    case FieldType::String: {
        QString s = v.toString();
        if (d.size > 0 && s.size() > d.size)
            s.truncate(d.size);
        return s;
    }
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
        return v.toLongLong();
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Currency: // four decimals, as currency fields keep them
        // 1234.56789 becomes 12345678.9, rounds to 12345679 and is stored as 1234.5679.
        return std::round(v.toDouble() * 10000.0) / 10000.0;
    case FieldType::Date:
        // A QDateTime gives its date and loses the time of day.
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : QVariant(v.toDate());
    case FieldType::Time:
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().time()) : QVariant(v.toTime());
    case FieldType::DateTime:
        return v.typeId() == QMetaType::QDate ? QVariant(v.toDate().startOfDay()) : QVariant(v.toDateTime());
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v;
}

// Changes the copy only. Observers are told first, then the callback of the field runs.
void Table::setValue(int field, const QVariant& v)
{
    ensureActive();
    ensureEditing();
    const FieldDef& d = fields_.at(size_t(field));
    if (readOnly_)
        throw Error("memtable: the table is read-only");
    QVariant nv = normalized(field, v);
    QVariant& slot = editRow_.values.at(size_t(field));
    // NULL over NULL, or an equal value, is no change: modified_ stays as it is and nobody is
    // told.
    if (slot.isNull() == nv.isNull() && (nv.isNull() || slot == nv))
        return;
    slot = std::move(nv);
    modified_ = true;
    notify([this, field](Observer* o) { o->dataSetFieldChanged(*this, field); });
    // Values that a field callback sets are stored and reported, but start no further callbacks.
    // Two fields that update each other therefore cannot loop.
    if (!inFieldChange_)
        for (auto& [name, fn] : fieldChange_)
            if (fn && name.compare(d.name, Qt::CaseInsensitive) == 0) {
                inFieldChange_ = true;
                // The flag has to be reset on a throw too, or no field callback would run again.
                // The new value stays in the copy.
                try {
                    fn(*this, field);
                } catch (...) {
                    inFieldChange_ = false;
                    throw;
                }
                inFieldChange_ = false;
            }
}

// The current row stays until post(), so cancel() returns to it.
void Table::append()
{
    checkBrowse();
    if (readOnly_)
        throw Error("memtable: the table is read-only");
    editRow_ = {};
    editRow_.values.assign(fields_.size(), QVariant());
    editPos_ = rowCount();
    modified_ = false;
    setState(State::Insert);
    // Runs in insert state, so the callback can fill in defaults with setValue().
    if (onNewRecord)
        onNewRecord(*this);
}

void Table::insert()
{
    checkBrowse();
    if (readOnly_)
        throw Error("memtable: the table is read-only");
    editRow_ = {};
    editRow_.values.assign(fields_.size(), QVariant());
    // Without a current row the new one goes to the front.
    editPos_ = recNo_ < 0 ? 0 : recNo_;
    modified_ = false;
    setState(State::Insert);
    if (onNewRecord)
        onNewRecord(*this);
}

// A second call keeps the input made so far.
void Table::edit()
{
    ensureActive();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (readOnly_)
        throw Error("memtable: the table is read-only");
    if (recNo_ < 0)
        throw Error("memtable: no current row to edit");
    editRow_ = rows_[size_t(recNo_)];
    editPos_ = recNo_;
    modified_ = false;
    setState(State::Edit);
}

// Needs sortIndex_ to be 0 or more. Equal rows give false in both directions of sorting, as
// std::stable_sort requires.
bool Table::lessThan(const Row& a, const Row& b) const
{
    const int c
        = compareValues(fields_[size_t(sortIndex_)], a.values[size_t(sortIndex_)], b.values[size_t(sortIndex_)]);
    return sortDesc_ ? c > 0 : c < 0;
}

// Sorting "Berg" into Äpfel, Mahle, Maier, Zeh compares with Maier, Mahle and Äpfel and returns 1.
int Table::sortedPosition(const Row& r, int skip) const
{
    // behind the equal ones, so rows of one value keep the order they came in; the
    // position counts the rows without the one at skip (a row that moves)
    const int n = rowCount() - (skip >= 0 ? 1 : 0);
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Steps over the row at skip: with skip 1, position 0 is row 0 and position 1 is row 2.
        const Row& other = rows_[size_t(skip >= 0 && mid >= skip ? mid + 1 : mid)];
        if (lessThan(r, other))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void Table::post()
{
    ensureActive();
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    // Comes before beforePost and while the state still allows setValue(), so that the checks see
    // the input observers write now.
    notify([this](Observer* o) { o->dataSetFlush(*this); });
    if (beforePost)
        beforePost(*this); // may throw to refuse; the row stays in edit
    int row = editPos_;
    if (state_ == State::Insert) {
        // The id is given out only here, so a cancelled insert uses none.
        editRow_.id = nextId_++;
        if (sortIndex_ >= 0)
            row = sortedPosition(editRow_, -1);
        rows_.insert(rows_.begin() + row, editRow_);
        recNo_ = row;
        modified_ = false;
        setState(State::Browse);
        notify([this, row](Observer* o) { o->dataSetRowInserted(*this, row); });
    } else {
        if (sortIndex_ >= 0) {
            // to is already counted without the edited row, so it stays right after the erase.
            // Moving row 0 of five to the end gives 4.
            const int to = sortedPosition(editRow_, editPos_);
            if (to != editPos_) {
                rows_.erase(rows_.begin() + editPos_);
                notify([this, p = editPos_](Observer* o) { o->dataSetRowRemoved(*this, p); });
                rows_.insert(rows_.begin() + to, editRow_);
                recNo_ = to;
                modified_ = false;
                setState(State::Browse);
                notify([this, to](Observer* o) { o->dataSetRowInserted(*this, to); });
                row = to;
                if (afterPost)
                    afterPost(*this);
                return;
            }
        }
        rows_[size_t(row)] = editRow_;
        modified_ = false;
        setState(State::Browse);
        notify([this, row](Observer* o) { o->dataSetRowChanged(*this, row); });
    }
    bof_ = eof_ = false;
    if (afterPost)
        afterPost(*this);
}

// Nothing in rows_ has changed since the edit began, so dropping the copy is enough. Outside edit
// and insert state the call does nothing.
void Table::cancel()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    editRow_ = {};
    modified_ = false;
    setState(State::Browse);
    // the shown values go back to the stored row
    notify([this](Observer* o) { o->dataSetScrolled(*this); });
}

// In insert state there is no stored row yet, so only the input is dropped. In edit state the
// input goes first and then the stored row.
void Table::remove()
{
    ensureActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (state_ == State::Edit)
        cancel();
    if (recNo_ < 0)
        throw Error("memtable: no current row to delete");
    if (readOnly_)
        throw Error("memtable: the table is read-only");
    // Runs before the row is erased; an exception from it keeps the row.
    if (beforeDelete)
        beforeDelete(*this);
    const int row = recNo_;
    rows_.erase(rows_.begin() + row);
    // The row behind the deleted one moves up and becomes current. After the last row it is the
    // new last one, and -1 once the table is empty.
    if (recNo_ >= rowCount())
        recNo_ = rowCount() - 1;
    eof_ = bof_ = rows_.empty();
    notify([this, row](Observer* o) { o->dataSetRowRemoved(*this, row); });
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

void Table::emptyTable()
{
    ensureActive();
    cancel();
    rows_.clear();
    recNo_ = -1;
    eof_ = bof_ = true;
    notify([this](Observer* o) { o->dataSetRefreshed(*this); });
}

void Table::sortRows()
{
    if (sortIndex_ < 0 || rows_.empty())
        return;
    // The index of the current row changes in the sort, so it is found again by its id. Ids start
    // at 1, which leaves 0 for no current row.
    const RecId current = currentRecId();
    std::stable_sort(rows_.begin(), rows_.end(), [this](const Row& a, const Row& b) { return lessThan(a, b); });
    if (current)
        recNo_ = rowOfRecId(current);
    notify([this](Observer* o) { o->dataSetRefreshed(*this); });
}

void Table::setSortField(const QString& field, bool descending)
{
    if (!field.isEmpty() && fieldIndex(field) < 0)
        throw Error("memtable: no field " + field.toStdString());
    // A pending edit is posted under the old order. With the new sort field set first, post()
    // would search rows that are not yet in that order.
    if (active())
        checkBrowse();
    sortField_ = field;
    sortDesc_ = descending;
    // An empty name ends sorting: the rows keep their present order, and new ones go where
    // append() or insert() puts them.
    sortIndex_ = field.isEmpty() ? -1 : fieldIndex(field);
    if (active())
        sortRows();
}

} // namespace memtable
