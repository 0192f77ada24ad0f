#include "platform/fb/Query.h"

#include "platform/fb/Api.h"
#include "platform/fb/Identifier.h"

#include <algorithm>
#include <cstring>

using namespace Firebird;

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

bool valueMatches(
    const Column& c, const uint8_t* row, const BlobStore& blobs, const QVariant& want, const LocateOptions& opt)
{
    const bool null = values::isNull(c, row);
    if (!want.isValid() || want.isNull())
        return null;
    if (null)
        return false;
    if (c.isNumeric() && !c.isText()) {
        bool ok = false;
        double w = numberLike(want) ? want.toDouble(&ok)
                                    : want.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return false;
        return values::asDouble(c, row) == w;
    }
    if (c.type == FieldType::Date || c.type == FieldType::TimeStamp) {
        QDateTime w = want.typeId() == QMetaType::QDate ? QDateTime(want.toDate(), QTime(0, 0)) : want.toDateTime();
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

// ---------------------------------------------------------------- master link

struct Query::MasterLink : DataSetObserver
{
    Query* detail;
    Query* master;
    QString masterField, paramName;
    QVariant last;
    bool haveLast = false;

    void check(Query& m)
    {
        if (!detail->active())
            return;
        QVariant v;
        if (m.active() && m.currentRow()) {
            int idx = m.fieldIndex(masterField);
            if (idx >= 0)
                v = m.fields(idx).value();
        }
        if (haveLast && v == last && v.isNull() == last.isNull())
            return;
        detail->masterChanged();
    }
    void dataSetOpened(Query& m) override { check(m); }
    void dataSetScrolled(Query& m) override { check(m); }
    void dataSetRefreshed(Query& m) override { check(m); }
    void dataSetFieldChanged(Query& m, int field) override
    {
        if (m.column(field).name.compare(masterField, Qt::CaseInsensitive) == 0)
            check(m);
    }
    void dataSetDestroyed(Query&) override
    {
        master = nullptr;
        detail->master_ = nullptr;
    }
};

// ---------------------------------------------------------------- Query

Query::Query(Connection& connection, Transaction* transaction)
    : Dsql(connection, transaction)
{
}

Query::~Query()
{
    cursor_.close();
    if (masterLink_ && masterLink_->master)
        masterLink_->master->removeObserver(masterLink_.get());
    for (DataSetObserver* o : std::vector<DataSetObserver*>(observers_))
        o->dataSetDestroyed(*this);
}

void Query::setFieldChange(const QString& field, std::function<void(Query&, Field)> fn)
{
    fieldChange_[field.toUpper()] = std::move(fn);
}

void Query::setFieldValidate(const QString& field, std::function<void(Query&, Field, const QVariant&)> fn)
{
    fieldValidate_[field.toUpper()] = std::move(fn);
}

void Query::addObserver(DataSetObserver* o)
{
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void Query::removeObserver(DataSetObserver* o)
{
    std::erase(observers_, o);
}

void Query::notify(const std::function<void(DataSetObserver*)>& f)
{
    for (DataSetObserver* o : std::vector<DataSetObserver*>(observers_))
        f(o);
}

QString Query::updateTable() const
{
    if (!updateTable_.isEmpty())
        return updateTable_.toUpper();
    for (const Column& c : columns_)
        if (!c.relation.isEmpty())
            return c.relation;
    return QString();
}

QString Query::textToPrepare() const
{
    if (serverWhere_.isEmpty())
        return sql_;
    QString base = sql_.trimmed();
    while (base.endsWith(QLatin1Char(';')))
        base.chop(1);
    return QStringLiteral("select * from (\n") + base + QStringLiteral("\n) FLT where ") + serverWhere_;
}

const uint8_t* Query::unpacked(RowRef row) const
{
    const uint8_t* packed = store_.at(row);
    if (packed != rowBufOf_) {
        packing_.unpack(store_, packed, rowBuf_.data());
        rowBufOf_ = packed;
    }
    return rowBuf_.data();
}

const uint8_t* Query::cell(int row, int field) const
{
    packing_.unpackColumn(store_, store_.at(rows_[size_t(physical(row))]), field, cellBuf_.data());
    return cellBuf_.data();
}

bool Query::fetchOne()
{
    if (!cursor_)
        return false;
    uint8_t* message = fetchBuf_.data();
    int r = api::callWith(fetchStatus(), [&](api::Status& st) { return cursor_.get()->fetchNext(&st, message); });
    if (r != IStatus::RESULT_OK) {
        cursor_.close();
        return false;
    }
    if (!blobColumns_.empty())
        readBlobs(message, transaction().handle());
    rows_.push_back(keepRow(message));
    if (filtered_ && filterExpr_.matches(message, blobs_))
        visible_.push_back(int(rows_.size()) - 1);
    return true;
}

int Query::fetchMore(int n)
{
    const int before = rowCount();
    while (cursor_ && rowCount() - before < n)
        if (!fetchOne())
            break;
    const int added = rowCount() - before;
    if (added > 0)
        notify([&](DataSetObserver* o) { o->dataSetRowsFetched(*this, before, added); });
    return added;
}

void Query::fetchAll()
{
    const int before = rowCount();
    while (cursor_ && fetchOne()) { }
    const int added = rowCount() - before;
    if (added > 0)
        notify([&](DataSetObserver* o) { o->dataSetRowsFetched(*this, before, added); });
}

int Query::recordCount()
{
    if (!active())
        return 0;
    fetchAll();
    return rowCount();
}

void Query::resetFilterView()
{
    filtered_ = filterOn_ && !serverFilter_ && !filterText_.trimmed().isEmpty() && !columns_.empty();
    visible_.clear();
    if (!filtered_)
        return;
    filterExpr_ = Filter::parse(filterText_, columns_, filterCi_);
    for (int i = 0; i < int(rows_.size()); ++i)
        if (filterExpr_.matches(unpacked(rows_[size_t(i)]), blobs_))
            visible_.push_back(i);
}

void Query::open()
{
    // opened again for the key it holds, a set reads again (see setKeepsLastRows)
    const bool reopened = active();
    const QVariant heldKey = rowsKey_;
    if (active())
        close();
    // prepared first, so the handler finds the fields (display formats and the like)
    if (!guarded([&] { prepare(); }))
        return;
    if (beforeOpen)
        beforeOpen(*this);
    bool ok = guarded([&] {
        // a server-side filter needs the columns first, then wraps the statement
        const bool wantServer = serverFilter_ && filterOn_ && !filterText_.trimmed().isEmpty();
        if (!wantServer && !serverWhere_.isEmpty()) {
            serverWhere_.clear();
            invalidateParse();
        }
        if (wantServer && serverWhere_.isEmpty()) {
            prepare();
            const std::vector<Column> base = columns_;
            filterSql_ = Filter::parse(filterText_, base, filterCi_)
                             .toSql(QStringLiteral("FLT_"), QStringLiteral("FLT."), conn_->sqlDialect() >= 3);
            serverWhere_ = filterSql_.where;
            invalidateParse();
        }
        prepare();
        // a detail whose rows match the master's key has none for a null key
        bool nothingToRead = false;
        if (masterLink_ && masterLink_->master) {
            Query& m = *masterLink_->master;
            QVariant v;
            if (m.active() && m.currentRow()) {
                int idx = m.fieldIndex(masterLink_->masterField);
                if (idx >= 0)
                    v = m.fields(idx).value();
            }
            masterLink_->last = v;
            paramByName(masterLink_->paramName).setValue(v);
            nothingToRead = v.isNull() && matchesMasterKeyOnly();
        }
        if (!serverWhere_.isEmpty())
            for (size_t i = 0; i < filterSql_.names.size(); ++i)
                paramByName(filterSql_.names[i]).setValue(filterSql_.values[i]);
        blobs_.clear();
        rows_.clear();
        rowLength_ = (outLength_ + 7u) & ~7u;
        store_.reset(rowLength_);
        packing_.reset(columns_, rowLength_);
        fetchBuf_.assign(rowLength_, 0);
        rowBuf_.assign(rowLength_, 0);
        cellBuf_.assign(rowLength_, 0);
        rowBufOf_ = nullptr;
        ITransaction* t = transaction().handle();
        wroteRows_ = false;
        rowsRound_ = transaction().round();
        rowsKey_ = masterLink_ ? masterLink_->last : QVariant();
        const bool sameKey = reopened && heldKey.isValid() && heldKey == rowsKey_;
        if (nothingToRead || openEmpty_ || (masterLink_ && !sameKey && takeKeptRows(masterLink_->last)))
            return;
        bindInput(t);
        cursor_.open(ResultSetHandle(api::call([&](api::Status& st) {
            return stmt_->openCursor(&st, t, inMeta_, inBuf_.data(), outMeta_, 0);
        })),
            transaction());
    });
    if (!ok)
        return;
    state_ = DataSetState::Browse;
    resetFilterView();
    if (fetchWhole_)
        while (cursor_ && fetchOne()) { }
    while (cursor_ && rowCount() == 0 && fetchOne()) { }
    recNo_ = rowCount() > 0 ? 0 : -1;
    eof_ = bof_ = rowCount() == 0;
    bof_ = true;
    if (masterLink_)
        masterLink_->haveLast = true;
    if (afterOpen)
        afterOpen(*this);
    notify([&](DataSetObserver* o) { o->dataSetOpened(*this); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    scrolled();
}

void Query::openEmpty()
{
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { openEmpty_ };
    openEmpty_ = true;
    open();
}

void Query::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        state_ = DataSetState::Browse; // pending edits are dropped
    else
        keepRows();
    cursor_.close();
    rows_.clear();
    visible_.clear();
    store_.reset(rowLength_);
    rowBufOf_ = nullptr;
    blobs_.clear();
    recNo_ = -1;
    eof_ = bof_ = true;
    state_ = DataSetState::Inactive;
    if (afterClose)
        afterClose(*this);
    notify([&](DataSetObserver* o) { o->dataSetClosed(*this); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
}

void Query::refresh()
{
    if (!active())
        return;
    checkBrowseMode();
    if (beforeRefresh)
        beforeRefresh(*this);
    // remember where we were: by key when there is one
    QStringList keys;
    QVariantList keyValues;
    const int oldRec = recNo_;
    if (currentRow()) {
        try {
            keys = keyFields();
            for (const QString& k : keys)
                keyValues << fieldByName(k).value();
        } catch (const Error&) {
            keys.clear();
        }
    }
    auto savedObservers = std::move(observers_);
    auto savedBeforeOpen = std::move(beforeOpen), savedAfterOpen = std::move(afterOpen);
    auto savedBeforeClose = std::move(beforeClose), savedAfterClose = std::move(afterClose);
    auto savedAfterScroll = std::move(afterScroll);
    observers_.clear();
    struct Restore
    {
        Query* q;
        decltype(savedObservers)& obs;
        Callback &bo, &ao, &bc, &ac, &as;
        ~Restore()
        {
            q->observers_ = std::move(obs);
            q->beforeOpen = std::move(bo);
            q->afterOpen = std::move(ao);
            q->beforeClose = std::move(bc);
            q->afterClose = std::move(ac);
            q->afterScroll = std::move(as);
        }
    };
    {
        Restore r { this, savedObservers, savedBeforeOpen, savedAfterOpen, savedBeforeClose, savedAfterClose,
            savedAfterScroll };
        close();
        dropKeptRows(); // a refresh reads again
        open();
    }
    if (!active())
        return;
    bool found = false;
    if (!keys.isEmpty())
        found = locate(keys, keyValues);
    if (!found && oldRec >= 0 && !moveTo(oldRec) && rowCount() > 0)
        moveTo(rowCount() - 1);
    if (afterRefresh)
        afterRefresh(*this);
    notify([&](DataSetObserver* o) { o->dataSetRefreshed(*this); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    scrolled();
}

void Query::scrolled()
{
    if (afterScroll)
        afterScroll(*this);
    notify([&](DataSetObserver* o) { o->dataSetScrolled(*this); });
}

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
    if (row >= rowCount())
        fetchMore(row - rowCount() + 1);
    if (row >= rowCount())
        return false;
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
    if (rowCount() == 0)
        fetchMore(1);
    return rowCount() == 0 && state_ != DataSetState::Insert;
}

bool Query::locate(const QStringList& fields, const QVariantList& vals, LocateOptions opt)
{
    if (!active() || fields.size() != vals.size())
        return false;
    checkBrowseMode();
    std::vector<int> idx;
    for (const QString& f : fields)
        idx.push_back(fieldByName(f).index());
    for (int r = 0;; ++r) {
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

qint64 Query::serverRecordCount()
{
    Statement s(*conn_, &transaction());
    QString text = textToPrepare().trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    // an ORDER BY changes nothing of the count
    s.setSql(QStringLiteral("select count(*) from (\n") + text + QStringLiteral("\n)"));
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
    recNo_ = rowCount() > 0 ? 0 : -1;
    eof_ = rowCount() == 0;
    bof_ = true;
    notify([&](DataSetObserver* o) { o->dataSetRefreshed(*this); });
    scrolled();
}

// ---------------------------------------------------------------- editing

void Query::ensureLive() const
{
    if (!active())
        throw Error(QStringLiteral("data set is not open"));
    if (readOnly())
        throw Error(QStringLiteral("data set is read-only"));
}

void Query::setState(DataSetState s)
{
    if (state_ == s)
        return;
    state_ = s;
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
}

bool Query::modified() const
{
    return std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

void Query::edit()
{
    ensureLive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (!currentRow())
        throw Error(QStringLiteral("no current record"));
    if (beforeEdit)
        beforeEdit(*this);
    const uint8_t* row = currentRow();
    editBuf_.assign(row, row + rowLength_);
    changed_.assign(columns_.size(), false);
    editRow_ = physical(recNo_);
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void Query::beginNew(bool atEnd)
{
    ensureLive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    if (atEnd)
        fetchAll();
    editBuf_.assign(rowLength_, 0);
    for (const Column& c : columns_)
        values::setNull(c, editBuf_.data());
    changed_.assign(columns_.size(), false);
    editRow_ = atEnd || recNo_ < 0 ? int(rows_.size()) : physical(recNo_);
    state_ = DataSetState::Insert;
    // generator links fill the key of the new row
    for (const QString& link : genLinks_) {
        const int eq = link.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString field = link.left(eq).trimmed();
        const QString gen = link.mid(eq + 1).trimmed();
        int idx = fieldIndex(field);
        if (idx < 0)
            continue;
        values::set(columns_[size_t(idx)], editBuf_.data(), blobs_, conn_->genId(gen));
        changed_[size_t(idx)] = true;
    }
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    if (onNewRecord)
        onNewRecord(*this);
    if (afterInsert)
        afterInsert(*this);
    notify([&](DataSetObserver* o) { o->dataSetScrolled(*this); });
}

void Query::append()
{
    beginNew(true);
}
void Query::insert()
{
    beginNew(false);
}

void Query::setFieldValue(int index, const QVariant& v)
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw Error(QStringLiteral("data set is not in edit or insert mode"));
    const Column& c = columns_.at(size_t(index));
    const QString key = c.name.toUpper();
    if (auto it = fieldValidate_.find(key); it != fieldValidate_.end() && it->second)
        it->second(*this, Field(this, index), v);
    values::set(c, editBuf_.data(), blobs_, v);
    changed_[size_t(index)] = true;
    if (auto it = fieldChange_.find(key); it != fieldChange_.end() && it->second)
        it->second(*this, Field(this, index));
    notify([&](DataSetObserver* o) { o->dataSetFieldChanged(*this, index); });
}

QStringList Query::keyFields()
{
    if (!keyLinks_.isEmpty())
        return keyLinks_;
    const QString table = updateTable();
    QStringList keys;
    if (!table.isEmpty())
        keys = conn_->tableInfo(table).keyFields;
    if (keys.isEmpty() && fieldIndex(QStringLiteral("ID")) >= 0)
        keys << QStringLiteral("ID");
    if (keys.isEmpty())
        throw Error(QStringLiteral("data set has no key fields for %1").arg(table));
    return keys;
}

bool Query::post()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return true;
    wroteRows_ = true;
    dropKeptRows();
    notify([&](DataSetObserver* o) { o->dataSetFlush(*this); });
    if (beforePost)
        beforePost(*this);
    const QString table = updateTable();
    if (table.isEmpty())
        throw Error(QStringLiteral("data set has no table to post to"));
    const int dialect = conn_->sqlDialect();
    const TableInfo& info = conn_->tableInfo(table);
    auto writable = [&](const Column& c) {
        return c.relation.compare(table, Qt::CaseInsensitive) == 0 && info.writableFields.contains(c.origin)
            && !c.readOnly;
    };
    QString text;
    QStringList names;
    std::vector<QVariant> vals;
    const bool inserting = state_ == DataSetState::Insert;
    bool needSql = true;
    if (inserting) {
        QStringList cols, marks;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (!changed_[i] || !writable(c))
                continue;
            cols << sqlName(c.origin, dialect);
            marks << QStringLiteral(":P%1").arg(vals.size());
            vals.push_back(values::get(c, editBuf_.data(), blobs_));
        }
        if (cols.isEmpty())
            text = QStringLiteral("insert into %1 default values").arg(sqlName(table, dialect));
        else
            text = QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(sqlName(table, dialect), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets, where;
        const uint8_t* stored = unpacked(rows_[size_t(editRow_)]);
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (!changed_[i] || !writable(c))
                continue;
            if (values::equal(c, editBuf_.data(), blobs_, stored, blobs_))
                continue;
            sets << QStringLiteral("%1 = :P%2").arg(sqlName(c.origin, dialect)).arg(vals.size());
            vals.push_back(values::get(c, editBuf_.data(), blobs_));
        }
        needSql = !sets.isEmpty();
        if (needSql) {
            for (const QString& k : keyFields()) {
                const Column& c = columns_[size_t(fieldByName(k).index())];
                const QVariant kv = values::get(c, stored, blobs_);
                if (kv.isNull()) {
                    where << QStringLiteral("%1 is null").arg(sqlName(c.origin, dialect));
                } else {
                    where << QStringLiteral("%1 = :P%2").arg(sqlName(c.origin, dialect)).arg(vals.size());
                    vals.push_back(kv);
                }
            }
            text = QStringLiteral("update %1 set %2 where %3")
                       .arg(sqlName(table, dialect), sets.join(QStringLiteral(", ")),
                           where.join(QStringLiteral(" and ")));
        }
    }
    if (needSql) {
        Statement& s = writeStatement(text);
        for (size_t i = 0; i < vals.size(); ++i)
            s.paramByName(QStringLiteral("P%1").arg(i)).setValue(vals[i]);
        if (!s.execute())
            return false; // suppressed by an error handler: the row stays in edit
        if (!inserting && s.rowsAffected() == 0)
            throw Error(
                QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."));
    }
    // the buffer takes the posted row
    int row;
    // (an edited row is packed anew: its texts may have grown)
    if (inserting)
        rows_.insert(rows_.begin() + editRow_, keepRow(editBuf_.data()));
    else
        rows_[size_t(editRow_)] = keepRow(editBuf_.data());
    row = editRow_;
    if (filtered_) {
        resetFilterView();
        auto it = std::find(visible_.begin(), visible_.end(), row);
        recNo_ = it != visible_.end() ? int(it - visible_.begin()) : std::min(recNo_, rowCount() - 1);
    } else {
        recNo_ = row;
    }
    eof_ = bof_ = false;
    changed_.assign(columns_.size(), false);
    state_ = DataSetState::Browse;
    if (afterPost)
        afterPost(*this);
    if (inserting)
        notify([&](DataSetObserver* o) { o->dataSetRowInserted(*this, recNo_); });
    else
        notify([&](DataSetObserver* o) { o->dataSetRowChanged(*this, recNo_); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    scrolled();
    return true;
}

Statement& Query::writeStatement(const QString& sql)
{
    // prepared before a change of the metadata on this connection: made anew
    if (writesGeneration_ != conn_->preparedGeneration()) {
        writes_.clear();
        writesGeneration_ = conn_->preparedGeneration();
    }
    std::unique_ptr<Statement>& s = writes_[sql];
    if (!s) {
        s = std::make_unique<Statement>(*conn_);
        s->setSql(sql);
    }
    s->setTransaction(&transaction());
    if (writes_.size() > 16) {
        // the columns changed differ from row to row: only the latest text stays
        std::unique_ptr<Statement> behalten = std::move(s);
        writes_.clear();
        return *(writes_[sql] = std::move(behalten));
    }
    return *s;
}

void Query::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    changed_.assign(columns_.size(), false);
    setState(DataSetState::Browse);
    if (afterCancel)
        afterCancel(*this);
    scrolled();
}

void Query::remove()
{
    ensureLive();
    wroteRows_ = true;
    dropKeptRows();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        cancel();
    if (!currentRow())
        throw Error(QStringLiteral("no current record"));
    if (beforeDelete)
        beforeDelete(*this);
    const QString table = updateTable();
    const int dialect = conn_->sqlDialect();
    QStringList where;
    std::vector<QVariant> vals;
    const int phys = physical(recNo_);
    for (const QString& k : keyFields()) {
        const Column& c = columns_[size_t(fieldByName(k).index())];
        const QVariant kv = values::get(c, unpacked(rows_[size_t(phys)]), blobs_);
        if (kv.isNull()) {
            where << QStringLiteral("%1 is null").arg(sqlName(c.origin, dialect));
        } else {
            where << QStringLiteral("%1 = :P%2").arg(sqlName(c.origin, dialect)).arg(vals.size());
            vals.push_back(kv);
        }
    }
    Statement& s = writeStatement(
        QStringLiteral("delete from %1 where %2").arg(sqlName(table, dialect), where.join(QStringLiteral(" and "))));
    for (size_t i = 0; i < vals.size(); ++i)
        s.paramByName(QStringLiteral("P%1").arg(i)).setValue(vals[i]);
    if (!s.execute())
        return;
    const int removedAt = recNo_;
    rows_.erase(rows_.begin() + phys);
    if (filtered_)
        resetFilterView();
    if (recNo_ >= rowCount())
        fetchMore(1);
    if (recNo_ >= rowCount())
        recNo_ = rowCount() - 1;
    eof_ = rowCount() == 0;
    if (afterDelete)
        afterDelete(*this);
    notify([&](DataSetObserver* o) { o->dataSetRowRemoved(*this, removedAt); });
    scrolled();
}

// ---------------------------------------------------------------- transaction and master

void Query::transactionEnding(bool retaining)
{
    if (retaining || !cursor_)
        return;
    // a hard commit or rollback closes the server cursor: keep every row of the result
    try {
        fetchAll();
    } catch (const Error&) {
    }
    cursor_.close();
}

void Query::transactionGone()
{
    cursor_.abandon();
}

void Query::transactionRefresh()
{
    if (active())
        refresh();
}

void Query::setMaster(Query* master, const QString& masterField, const QString& paramName)
{
    if (masterLink_ && masterLink_->master)
        masterLink_->master->removeObserver(masterLink_.get());
    masterLink_.reset();
    master_ = master;
    if (!master)
        return;
    masterLink_ = std::make_unique<MasterLink>();
    masterLink_->detail = this;
    masterLink_->master = master;
    masterLink_->masterField = masterField;
    masterLink_->paramName = paramName;
    master->addObserver(masterLink_.get());
}

QString Query::masterField() const
{
    return masterLink_ ? masterLink_->masterField : QString();
}

void Query::masterChanged()
{
    if (!masterLink_ || !masterLink_->master)
        return;
    Query& m = *masterLink_->master;
    QVariant v;
    if (m.active() && m.currentRow()) {
        int idx = m.fieldIndex(masterLink_->masterField);
        if (idx >= 0)
            v = m.fields(idx).value();
    }
    masterLink_->last = v;
    masterLink_->haveLast = true;
    paramByName(masterLink_->paramName).setValue(v);
    if (active()) {
        checkBrowseMode();
        open();
    }
}

void Query::setKeepsLastRows(bool on)
{
    keepsRows_ = on;
    if (!on)
        dropKeptRows();
}

void Query::dropKeptRows()
{
    kept_.clear();
}

// On closing: the whole result of a non-null key, read in the round of a snapshot transaction
// that still runs and written by none of this set's posts, is kept for that key beside the
// results of a few other keys (the oldest goes).
void Query::keepRows()
{
    if (!keepsRows_ || wroteRows_ || filtered_ || !serverWhere_.isEmpty() || !matchesMasterKeyOnly() || !masterLink_
        || rowsKey_.isNull() || !transaction().started() || rowsRound_ != transaction().round()
        || transaction().isolation() == Isolation::ReadCommitted)
        return;
    // a key has a row or a few: the end of the result is read so that it is whole
    try {
        for (int i = 0; cursor_ && i < 8; ++i)
            fetchOne();
    } catch (const Error&) {
        return;
    }
    if (cursor_)
        return;
    std::erase_if(kept_, [&](const auto& k) { return k->round != rowsRound_ || k->key == rowsKey_; });
    constexpr size_t MostKept = 4;
    if (kept_.size() >= MostKept)
        kept_.erase(kept_.begin());
    auto k = std::make_unique<KeptRows>();
    k->key = rowsKey_;
    k->round = rowsRound_;
    k->rowLength = rowLength_;
    k->text = preparedText_;
    k->store.swap(store_);
    k->rows.swap(rows_);
    rowBufOf_ = nullptr;
    std::swap(k->blobs, blobs_);
    kept_.push_back(std::move(k));
}

// On opening for key: the rows kept for it, when they are still what a read would give
bool Query::takeKeptRows(const QVariant& key)
{
    if (kept_.empty())
        return false;
    if (!keepsRows_ || !transaction().started()) {
        dropKeptRows();
        return false;
    }
    // rows of an earlier round may have changed since
    const unsigned round = transaction().round();
    std::erase_if(kept_, [&](const auto& k) { return k->round != round; });
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) {
        return !key.isNull() && k->key == key && k->rowLength == rowLength_ && k->text == preparedText_;
    });
    if (it == kept_.end())
        return false;
    store_.swap((*it)->store);
    rows_.swap((*it)->rows);
    rowBufOf_ = nullptr;
    std::swap(blobs_, (*it)->blobs);
    kept_.erase(it);
    return true;
}

// ---------------------------------------------------------------- Table

Table::Table(Connection& connection, Transaction* transaction)
    : Query(connection, transaction)
{
    setRequestLive(true);
}

void Table::setTableName(const QString& table)
{
    if (!isPlainIdentifier(table))
        throw Error(QStringLiteral("invalid table name %1").arg(table));
    table_ = table.toUpper();
    setUpdateTable(table_);
    rebuild();
}

void Table::setMasterSource(Query* master, const QString& masterField, const QString& indexField)
{
    if (!indexField.isEmpty() && !isPlainIdentifier(indexField))
        throw Error(QStringLiteral("invalid field name %1").arg(indexField));
    indexField_ = indexField.toUpper();
    rebuild();
    setMaster(master, masterField, QStringLiteral("MASTER_VALUE"));
}

void Table::setOrderBy(const QString& fields)
{
    for (const QString& f : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString t = f.trimmed();
        if (t.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive))
            t.chop(5);
        if (!isPlainIdentifier(t.trimmed()))
            throw Error(QStringLiteral("invalid field name %1").arg(f));
    }
    orderBy_ = fields;
    rebuild();
}

void Table::rebuild()
{
    if (table_.isEmpty())
        return;
    QString sql = QStringLiteral("select * from ") + table_;
    if (!indexField_.isEmpty())
        sql += QStringLiteral(" where ") + indexField_ + QStringLiteral(" = :MASTER_VALUE");
    if (!orderBy_.isEmpty())
        sql += QStringLiteral(" order by ") + orderBy_;
    setSql(sql);
    if (Query* m = master()) {
        const QString field = masterField();
        setMaster(m, field, QStringLiteral("MASTER_VALUE"));
    }
}

} // namespace fb
