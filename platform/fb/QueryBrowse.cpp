// Moving through the rows of a data set, reading its values, finding a row by field values
// and filtering the rows it shows.
#include "platform/fb/Query.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

namespace fb {

namespace {

bool numberLike(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Tests one column of a row against one wanted value. Nulls are settled first, then the column's
// type picks the comparison: numbers as double, dates as date and time, the rest as text. The
// options act on the text comparison alone.
bool valueMatches(
    const Column& c, const uint8_t* row, const BlobStore& blobs, const QVariant& want, const LocateOptions& opt)
{
    const bool null = values::isNull(c, row);
    // An invalid or null wanted value finds the rows where the column is null.
    if (!want.isValid() || want.isNull())
        return null;
    // A null column equals no real value, so a search for 0 does not stop at a null.
    if (null)
        return false;
    if (c.isNumeric() && !c.isText()) {
        const std::optional<double> w
            = numberLike(want) ? std::optional<double>(want.toDouble()) : rtl::StrToFloatPlainOrGerman(want.toString());
        if (!w)
            return false;
        return values::asDouble(c, row) == *w;
    }
    if (c.type == FieldType::Date || c.type == FieldType::TimeStamp) {
        // A plain date stands for midnight: it finds a time stamp of that day at 00:00, not one at
        // 08:30.
        const QDateTime w = want.typeId() == QMetaType::QDate ? QDateTime(want.toDate(), QTime(0, 0))
            : want.typeId() == QMetaType::QString             ? rtl::StrToDateTime(want.toString())
                                                              : want.toDateTime();
        return values::asDateTime(c, row) == w;
    }
    const QString have = values::asString(c, row, blobs);
    const QString w = want.toString();
    const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (opt.partialKey)
        return have.startsWith(w, cs);
    return have.compare(w, cs) == 0;
}

} // namespace

// The last step of a move. The handler and the observers read the position from the data set, so
// recNo_, eof_ and bof_ must be set before this call.
void Query::scrolled()
{
    if (afterScroll)
        afterScroll(*this);
    notify([&](DataSetObserver* o) { o->dataSetScrolled(*this); });
}

// Settles a pending edit before the position changes: a new row is posted even if no field was
// set, a changed row is posted, an untouched one is cancelled. An error thrown by post() passes
// through the caller, which then has not moved yet.
void Query::checkBrowseMode()
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        if (modified() || state_ == DataSetState::Insert)
            post();
        else
            cancel();
    }
}

bool Query::moveTo(int row)
{
    if (!active() || row < 0)
        return false;
    checkBrowseMode();
    // Loads just what is missing: with 100 rows there and row 149 wanted, 50 more are asked for.
    // The set may end sooner, so the count is tested again below.
    if (row >= rowCount())
        fetchMore(row - rowCount() + 1);
    if (row >= rowCount())
        return false;
    // Already there: no handler runs. After first() or last() a flag is still set, and the move
    // goes through in order to clear it.
    if (row == recNo_ && !eof_ && !bof_)
        return true;
    if (beforeScroll)
        beforeScroll(*this);
    recNo_ = row;
    eof_ = bof_ = false;
    scrolled();
    return true;
}

void Query::first()
{
    if (!active())
        return;
    checkBrowseMode();
    if (rowCount() == 0)
        fetchMore(1);
    if (beforeScroll)
        beforeScroll(*this);
    // An empty set has the position -1, and then both flags are set.
    recNo_ = rowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount() == 0;
    scrolled();
}

void Query::last()
{
    if (!active())
        return;
    checkBrowseMode();
    fetchAll();
    if (beforeScroll)
        beforeScroll(*this);
    recNo_ = rowCount() - 1;
    eof_ = true;
    bof_ = rowCount() == 0;
    scrolled();
}

bool Query::next()
{
    if (!active())
        return false;
    checkBrowseMode();
    if (recNo_ + 1 >= rowCount())
        fetchMore(1);
    // At the end the position stays on the last row and just eof_ changes; no scroll handler runs.
    if (recNo_ + 1 >= rowCount()) {
        eof_ = true;
        return false;
    }
    if (beforeScroll)
        beforeScroll(*this);
    ++recNo_;
    eof_ = bof_ = false;
    scrolled();
    return true;
}

bool Query::prior()
{
    if (!active())
        return false;
    checkBrowseMode();
    if (recNo_ <= 0) {
        bof_ = true;
        return false;
    }
    if (beforeScroll)
        beforeScroll(*this);
    --recNo_;
    eof_ = bof_ = false;
    scrolled();
    return true;
}

bool Query::isEmpty()
{
    if (!active())
        return true;
    // Rows not fetched yet must not pass for an empty set, so one is asked for. A new row being
    // inserted counts as content too.
    if (rowCount() == 0)
        fetchMore(1);
    return rowCount() == 0 && state_ != DataSetState::Insert;
}

// Searches from the first row on, not from the current one, and loads further rows as it goes. All
// fields must match. Without a match the position stays, though the rows are loaded by then.
bool Query::locate(const QStringList& fields, const QVariantList& vals, LocateOptions opt)
{
    if (!active() || fields.size() != vals.size())
        return false;
    checkBrowseMode();
    std::vector<int> idx;
    for (const QString& f : fields)
        idx.push_back(fieldByName(f).index());
    for (int r = 0;; ++r) {
        // The end is reached when the loaded rows are used up and a further fetch brings none.
        if (r >= rowCount() && fetchMore(256) == 0)
            return false;
        const uint8_t* row = rowData(r);
        bool all = true;
        for (size_t i = 0; i < idx.size() && all; ++i)
            all = valueMatches(columns_[size_t(idx[i])], row, blobs_, vals[qsizetype(i)], opt);
        if (all) {
            if (beforeScroll)
                beforeScroll(*this);
            recNo_ = r;
            eof_ = bof_ = false;
            scrolled();
            return true;
        }
    }
}

// Lets the server count by wrapping the query as a subquery, so no rows are loaded. It runs in the
// data set's own transaction.
qint64 Query::serverRecordCount()
{
    Statement s(*conn_, &transaction());
    // A semicolon would end the statement inside the brackets. The line break before the closing
    // bracket keeps it out of a "--" comment at the end of the text.
    QString text = textToPrepare().trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    // an ORDER BY changes nothing of the count
    s.setSql(QStringLiteral("select count(*) from (\n") + text + QStringLiteral("\n)"));
    // Parameters the data set does not know by name are passed over here; those of the server
    // filter get their values below.
    for (int i = 0; i < s.paramCount(); ++i)
        if (Param* p = findParam(s.params(i).name()))
            s.params(i).setValue(p->value());
    if (!serverWhere_.isEmpty())
        for (size_t i = 0; i < filterSql_.names.size(); ++i)
            s.paramByName(filterSql_.names[i]).setValue(filterSql_.values[i]);
    s.execute();
    return s.fields(0).asInt64();
}

QVariant Query::value(int row, int field) const
{
    return values::get(columns_[size_t(field)], cell(row, field), blobs_);
}

QString Query::text(int row, int field) const
{
    return values::asString(columns_[size_t(field)], cell(row, field), blobs_);
}

bool Query::isNull(int row, int field) const
{
    return values::isNull(columns_[size_t(field)], cell(row, field));
}

// While a row is edited or inserted this is the edit buffer, so readers see values not yet posted.
// Null means there is no current row.
const uint8_t* Query::currentRow() const
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return editBuf_.data();
    if (state_ == DataSetState::Inactive || recNo_ < 0 || recNo_ >= rowCount())
        return nullptr;
    return rowData(recNo_);
}

// ---------------------------------------------------------------- filter

void Query::setFilter(const QString& text)
{
    if (text == filterText_)
        return;
    filterText_ = text;
    // While the filter is off the new text is just kept; setFiltered() applies it later.
    if (filterOn_)
        setFiltered(true);
}

void Query::setFilterCaseInsensitive(bool on)
{
    if (on == filterCi_)
        return;
    filterCi_ = on;
    if (filterOn_)
        setFiltered(true);
}

// Stores the choice without touching the rows shown; setFiltered() acts on it.
void Query::setServerFilter(bool on)
{
    serverFilter_ = on;
}

void Query::setFiltered(bool on)
{
    filterOn_ = on;
    if (!active())
        return;
    checkBrowseMode();
    const bool needServer = serverFilter_ && filterOn_ && !filterText_.trimmed().isEmpty();
    // A condition left from before also leads here, so that switching the filter off takes it out
    // of the query again. With a blank filter and no such condition nothing is fetched anew.
    if (serverFilter_ || !serverWhere_.isEmpty()) {
        if (needServer || !serverWhere_.isEmpty()) {
            serverWhere_.clear();
            invalidateParse();
            refresh();
        }
        return;
    }
    resetFilterView();
    recNo_ = rowCount() > 0 ? 0 : -1;
    if (rowCount() == 0 && cursor_)
        fetchMore(1);
    // Set a second time because the fetch may have brought the first row that passes the filter.
    recNo_ = rowCount() > 0 ? 0 : -1;
    eof_ = rowCount() == 0;
    bof_ = true;
    notify([&](DataSetObserver* o) { o->dataSetRefreshed(*this); });
    scrolled();
}

} // namespace fb
