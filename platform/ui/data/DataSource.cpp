/*
 * Connects a data set to Qt signals. setDataSet() wraps the set in a row source that this object
 * owns and listens to; the set's events then arrive in the source...() methods and go out as
 * signals. Between freeze() and thaw() most of them are only noted and later replaced by one
 * refresh, but a flush request and a change of the data set still go out at once.
 */
#include "platform/ui/data/DataSource.h"

#include "platform/ui/data/FbRowSource.h"
#include "platform/ui/data/MemRowSource.h"

namespace ui {

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

DataSource::DataSource(fb::Query& query, QObject* parent)
    : QObject(parent)
{
    setDataSet(query);
}

DataSource::DataSource(memtable::Table& table, QObject* parent)
    : QObject(parent)
{
    setDataSet(table);
}

DataSource::~DataSource()
{
    // src_ is destroyed only after this body, so it is detached first and can't report to a
    // half-destroyed listener.
    if (src_)
        src_->setListener(nullptr);
}

void DataSource::setDataSet(fb::Query& query)
{
    setRowSource(std::make_unique<FbRowSource>(query));
}

void DataSource::setDataSet(memtable::Table& table)
{
    setRowSource(std::make_unique<MemRowSource>(table));
}

void DataSource::setRowSource(std::unique_ptr<RowSource> source)
{
    // The old source is detached before the assignment below destroys it, so it sends no late
    // events here.
    if (src_)
        src_->setListener(nullptr);
    src_ = std::move(source);
    if (src_)
        src_->setListener(this);
    // Sent last, so that receivers already find the new source in place, or none after
    // clearDataSet().
    emit dataSetChanged();
}

void DataSource::clearDataSet()
{
    setRowSource(nullptr);
}

bool DataSource::ensureEditing()
{
    if (!active() || src_->readOnly())
        return false;
    const EditState s = src_->state();
    if (s == EditState::Edit || s == EditState::Insert)
        return true;
    // A row index below 0 means there is no current row to edit.
    if (!autoEdit_ || src_->currentRow() < 0)
        return false;
    src_->edit();
    // edit() returns nothing, so the state is read again to see whether editing really began.
    return src_->state() == EditState::Edit;
}

void DataSource::freeze()
{
    ++frozen_;
}

void DataSource::thaw()
{
    // Freezes nest: after two freeze() calls the first thaw() goes from 2 to 1 and returns, the
    // second reaches 0 and continues. A thaw() without a freeze is ignored.
    if (frozen_ == 0 || --frozen_ > 0)
        return;
    if (missed_) {
        // Cleared before the signals, so a slot that freezes and thaws again doesn't repeat the
        // refresh.
        missed_ = false;
        emit refreshed();
        emit scrolled();
    }
}

// while frozen the events are only noted; the thaw sends one refresh
#define UI_DATASOURCE_EMIT(signal)                                                                                     \
    do {                                                                                                               \
        if (frozen_ > 0)                                                                                               \
            missed_ = true;                                                                                            \
        else                                                                                                           \
            emit signal;                                                                                               \
    } while (false)

void DataSource::sourceOpened()
{
    UI_DATASOURCE_EMIT(opened());
}
void DataSource::sourceClosed()
{
    UI_DATASOURCE_EMIT(closed());
}
void DataSource::sourceScrolled()
{
    UI_DATASOURCE_EMIT(scrolled());
}
void DataSource::sourceFieldChanged(int field)
{
    UI_DATASOURCE_EMIT(fieldChanged(field));
}
void DataSource::sourceStateChanged()
{
    UI_DATASOURCE_EMIT(stateChanged());
}
void DataSource::sourceRefreshed()
{
    UI_DATASOURCE_EMIT(refreshed());
}
void DataSource::sourceRowsFetched(int first, int count)
{
    UI_DATASOURCE_EMIT(rowsFetched(first, count));
}
void DataSource::sourceRowInserted(int row)
{
    UI_DATASOURCE_EMIT(rowInserted(row));
}
void DataSource::sourceRowRemoved(int row)
{
    UI_DATASOURCE_EMIT(rowRemoved(row));
}
void DataSource::sourceRowChanged(int row)
{
    UI_DATASOURCE_EMIT(rowChanged(row));
}
void DataSource::sourceFlush()
{
    emit flushRequested(); // also when frozen: a post must not lose typed text
}
// DataSetRowSource calls this last in dataSetDestroyed(), with ds_ already null: the reset deletes
// the calling adapter, whose destructor then skips removeObserver().
void DataSource::sourceDestroyed()
{
    // the data set is gone: drop the adapter (it must not touch the set again)
    src_.reset();
    emit dataSetChanged();
}

#undef UI_DATASOURCE_EMIT

} // namespace ui
