// The life of a data set: its observers, fetching, opening, closing and refreshing its rows,
// the transaction and master it follows, and the rows it keeps for a key.
#include "platform/fb/Query.h"

#include "platform/fb/Api.h"

#include <algorithm>

using namespace Firebird;

namespace fb {

// ---------------------------------------------------------------- master link

struct Query::MasterLink : DataSetObserver
{
    Query* detail;
    Query* master;
    QString masterField, paramName;
    QVariant last;
    bool haveLast = false;
    std::vector<bool> masterNamed;
    unsigned masterColumns = ~0u;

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
        // the master's columns of that name, found once per set of its columns
        if (masterColumns != m.columnsVersion_ || masterNamed.size() != m.columns_.size()) {
            masterNamed.assign(m.columns_.size(), false);
            for (size_t i = 0; i < m.columns_.size(); ++i)
                masterNamed[i] = m.columns_[i].name.compare(masterField, Qt::CaseInsensitive) == 0;
            masterColumns = m.columnsVersion_;
        }
        if (size_t(field) < masterNamed.size() && masterNamed[size_t(field)])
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
    forgetUnsaved();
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
        packing_.unpack(store_, row, rowBuf_.data());
        rowBufOf_ = packed;
    }
    return rowBuf_.data();
}

const uint8_t* Query::cell(int row, int field) const
{
    packing_.unpackColumn(store_, rows_[size_t(physical(row))], field, cellBuf_.data());
    return cellBuf_.data();
}

bool Query::fetchOne()
{
    if (!cursor_)
        return false;
    uint8_t* message = fetchBuf_.data();
    int r = fetchRow(cursor_, message);
    if (r != IStatus::RESULT_OK) {
        cursor_.close();
        store_.settle(); // all rows in
        return false;
    }
    if (!blobColumns_.empty())
        readBlobs(message, cursor_.transaction()->handle()); // a blob is read where its row came from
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
        // (a transaction whose rows read apart need not start for them)
        if (&readingTransaction() == &transaction())
            transaction().handle();
        wroteRows_ = false;
        rowsRound_ = keptRounds().round();
        rowsKey_ = masterLink_ ? masterLink_->last : QVariant();
        const bool sameKey = reopened && heldKey.isValid() && heldKey == rowsKey_;
        if (nothingToRead || openEmpty_ || (masterLink_ && !sameKey && takeKeptRows(masterLink_->last)))
            return;
        openRows(cursor_);
        // the first row here: the server may answer the open only with it (a lost connection
        // shows then), and its errors go where those of the open go (the view is built below)
        filtered_ = false;
        visible_.clear();
        fetchOne();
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
    forgetUnsaved();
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

void Query::setKeepsLastRows(bool on, Transaction* rounds)
{
    keepsRows_ = on;
    if (keptRounds_ != rounds)
        dropKeptRows();
    keptRounds_ = rounds;
    if (!on)
        dropKeptRows();
}

void Query::dropKeptRows()
{
    kept_.clear();
}

namespace {
// a round no transaction reaches: rows of it are taken by no read
constexpr unsigned NoRound = ~0u;
} // namespace

void Query::suspendKeptRows()
{
    for (const auto& k : kept_)
        k->round = NoRound;
    rowsRound_ = NoRound;
}

void Query::confirmKeptRows(const std::function<bool(const QVariant& key)>& current)
{
    const unsigned round = keptRounds().readRound();
    std::erase_if(kept_, [&](const auto& k) { return k->round == NoRound && !current(k->key); });
    for (const auto& k : kept_)
        if (k->round == NoRound)
            k->round = round;
    // rows held that this set posted to are not what the database holds once the transaction
    // is rolled back
    if (rowsRound_ == NoRound && active() && !wroteRows_ && !rowsKey_.isNull() && current(rowsKey_))
        rowsRound_ = round;
}

// On closing: the whole result of a non-null key, read in the round of a snapshot transaction
// in which a read still takes its rows and written by none of this set's posts, is kept for
// that key beside the results of a few other keys (the oldest goes).
void Query::keepRows()
{
    if (!keepsRows_ || wroteRows_ || filtered_ || !serverWhere_.isEmpty() || !matchesMasterKeyOnly() || !masterLink_
        || rowsKey_.isNull() || rowsRound_ != keptRounds().readRound()
        || (!keptRounds_ && transaction().isolation() == Isolation::ReadCommitted))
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
    std::erase_if(
        kept_, [&](const auto& k) { return (k->round != rowsRound_ && k->round != NoRound) || k->key == rowsKey_; });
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
    if (!keepsRows_) {
        dropKeptRows();
        return false;
    }
    // rows of an earlier round may have changed since (those the owner has yet to check
    // count for none)
    const unsigned round = keptRounds().readRound();
    std::erase_if(kept_, [&](const auto& k) { return k->round != round && k->round != NoRound; });
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) {
        return !key.isNull() && k->round == round && k->key == key && k->rowLength == rowLength_
            && k->text == preparedText_;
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

} // namespace fb
