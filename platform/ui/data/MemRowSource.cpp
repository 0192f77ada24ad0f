/*
 * Shows a memtable::Table through the RowSource interface, with or without the table's filter.
 * While the table filters, row numbers outside this class are positions in shown_, which holds the
 * accepted table rows in ascending order; otherwise they are the table's own. physical translates
 * inwards, while currentRow and insertRow translate back. The table's events rebuild the list
 * before they are passed on, so it has to be current whenever a listener reads rows.
 */
#include "platform/ui/data/MemRowSource.h"

#include <algorithm>

namespace ui {

namespace {

FieldKind kindOf(memtable::FieldType t)
{
    switch (t) {
    case memtable::FieldType::String:
        return FieldKind::Text;
    case memtable::FieldType::Integer:
        return FieldKind::Integer;
    case memtable::FieldType::Float:
        return FieldKind::Float;
    case memtable::FieldType::Currency:
        return FieldKind::Currency;
    case memtable::FieldType::Date:
        return FieldKind::Date;
    case memtable::FieldType::Time:
        return FieldKind::Time;
    case memtable::FieldType::DateTime:
        return FieldKind::DateTime;
    case memtable::FieldType::Boolean:
        return FieldKind::Boolean;
    case memtable::FieldType::Memo:
        return FieldKind::Memo;
    case memtable::FieldType::Blob:
        return FieldKind::Blob;
    }
    // A type without a case above is handled as text.
    return FieldKind::Text;
}

} // namespace

MemRowSource::MemRowSource(memtable::Table& table)
    : DataSetRowSource(table)
{
    rebuildShown();
}

RowField MemRowSource::field(int i) const
{
    const memtable::FieldDef& d = ds_->field(i);
    RowField f;
    f.name = d.name;
    f.label = d.label();
    f.kind = kindOf(d.type);
    f.size = d.size;
    f.displayFormat = d.displayFormat;
    f.readOnly = d.readOnly;
    f.visible = d.visible;
    return f;
}

void MemRowSource::rebuildShown()
{
    // Without a filter the list stays empty, so callers ask filtering() before using it. Counting
    // up keeps it sorted, which the binary searches below depend on.
    shown_.clear();
    if (!filtering() || !ds_->active())
        return;
    for (int r = 0; r < ds_->rowCount(); ++r)
        if (ds_->accepts(r))
            shown_.push_back(r);
}

int MemRowSource::physical(int row) const
{
    // Unfiltered numbers pass through without a range check; only the filtered path turns a bad
    // row into -1.
    if (!filtering())
        return row;
    // With shown_ = {2, 5, 9}, row 1 gives table row 5 and row 3 gives -1.
    return row >= 0 && size_t(row) < shown_.size() ? shown_[size_t(row)] : -1;
}

int MemRowSource::rowCount() const
{
    if (!active())
        return 0;
    return filtering() ? int(shown_.size()) : ds_->rowCount();
}

QVariant MemRowSource::value(int row, int field) const
{
    const int r = physical(row);
    return active() && r >= 0 ? ds_->value(r, field) : QVariant();
}

int MemRowSource::currentRow() const
{
    if (!active())
        return -1;
    if (!filtering())
        return ds_->recNo();
    // With shown_ = {2, 5, 9}, table row 5 is found at position 1. For table row 6 the search
    // stops at 9, which is not equal, so the result is -1: the current row is not among those
    // shown.
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), ds_->recNo());
    return it != shown_.end() && *it == ds_->recNo() ? int(it - shown_.begin()) : -1;
}

int MemRowSource::insertRow() const
{
    const int pos = active() ? ds_->insertPosition() : -1;
    if (pos < 0 || !filtering())
        return pos;
    // With shown_ = {2, 5, 9}, an insert at table position 6 stands before 9 and gives 2; one at
    // 10 gives 3, an append.
    return int(std::lower_bound(shown_.begin(), shown_.end(), pos) - shown_.begin());
}

bool MemRowSource::moveTo(int row)
{
    const int r = physical(row);
    return active() && r >= 0 && ds_->moveTo(r);
}

QVariant MemRowSource::currentValue(int field) const
{
    return active() ? ds_->value(field) : QVariant();
}

void MemRowSource::setCurrentValue(int field, const QVariant& v)
{
    ds_->setValue(field, v);
}

void MemRowSource::refresh()
{
    rebuildShown();
    tell(&Listener::sourceRefreshed);
}

QVariant MemRowSource::key(int row) const
{
    // The key field identifies the row if it is set and exists; otherwise the table's record id
    // does.
    const int f = keyField_.isEmpty() ? -1 : fieldIndex(keyField_);
    if (f >= 0)
        return value(row, f);
    const int r = physical(row);
    return active() && r >= 0 && r < ds_->rowCount() ? QVariant(ds_->recId(r)) : QVariant();
}

void MemRowSource::setFilterText(const QString& text)
{
    if (!ds_)
        return;
    const bool on = !text.trimmed().isEmpty();
    if (on)
        ds_->setFilter(text); // throws on a bad filter; the rows stay as they were
    // Blank text only switches filtering off and leaves the table's filter text alone; filterText
    // reports an empty string while the table does not filter.
    ds_->setFiltered(on);
}

void MemRowSource::dataSetOpened(memtable::Table& t)
{
    // Rebuilt before the base class handles the opening, so that rows read from there on come from
    // the new list.
    rebuildShown();
    DataSetRowSource::dataSetOpened(t);
}

void MemRowSource::dataSetRefreshed(memtable::Table&)
{
    rebuildShown();
    tell(&Listener::sourceRefreshed);
}
void MemRowSource::dataSetRowInserted(memtable::Table&, int row)
{
    rowEvent(row, &Listener::sourceRowInserted);
}
void MemRowSource::dataSetRowRemoved(memtable::Table&, int row)
{
    rowEvent(row, &Listener::sourceRowRemoved);
}
void MemRowSource::dataSetRowChanged(memtable::Table&, int row)
{
    rowEvent(row, &Listener::sourceRowChanged);
}
void MemRowSource::rowEvent(int row, void (Listener::*notify)(int))
{
    if (filtering()) {
        // a row may come into or leave the filter: the shown rows are read again
        rebuildShown();
        // The table's row number is not a position in shown_, so a single-row event would point at
        // the wrong row.
        tell(&Listener::sourceRefreshed);
        return;
    }
    tell(notify, row);
}

} // namespace ui
