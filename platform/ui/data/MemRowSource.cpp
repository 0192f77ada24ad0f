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
    return FieldKind::Text;
}

} // namespace

MemRowSource::MemRowSource(memtable::Table& table)
    : t_(&table)
{
    t_->addObserver(this);
    rebuildShown();
}

MemRowSource::~MemRowSource()
{
    if (t_)
        t_->removeObserver(this);
}

bool MemRowSource::active() const
{
    return t_ && t_->active();
}

EditState MemRowSource::state() const
{
    if (!t_)
        return EditState::Inactive;
    switch (t_->state()) {
    case memtable::State::Browse:
        return EditState::Browse;
    case memtable::State::Edit:
        return EditState::Edit;
    case memtable::State::Insert:
        return EditState::Insert;
    default:
        return EditState::Inactive;
    }
}

bool MemRowSource::readOnly() const
{
    return !t_ || t_->readOnly();
}

int MemRowSource::fieldCount() const
{
    return t_ ? t_->fieldCount() : 0;
}

RowField MemRowSource::field(int i) const
{
    const memtable::FieldDef& d = t_->field(i);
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

int MemRowSource::fieldIndex(const QString& name) const
{
    return t_ ? t_->fieldIndex(name) : -1;
}

void MemRowSource::rebuildShown()
{
    shown_.clear();
    if (!filtering() || !t_->active())
        return;
    for (int r = 0; r < t_->rowCount(); ++r)
        if (t_->accepts(r))
            shown_.push_back(r);
}

int MemRowSource::physical(int row) const
{
    if (!filtering())
        return row;
    return row >= 0 && size_t(row) < shown_.size() ? shown_[size_t(row)] : -1;
}

int MemRowSource::rowCount() const
{
    if (!active())
        return 0;
    return filtering() ? int(shown_.size()) : t_->rowCount();
}

QVariant MemRowSource::value(int row, int field) const
{
    const int r = physical(row);
    return active() && r >= 0 ? t_->value(r, field) : QVariant();
}

int MemRowSource::currentRow() const
{
    if (!active())
        return -1;
    if (!filtering())
        return t_->recNo();
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), t_->recNo());
    return it != shown_.end() && *it == t_->recNo() ? int(it - shown_.begin()) : -1;
}

int MemRowSource::insertRow() const
{
    const int pos = active() ? t_->insertPosition() : -1;
    if (pos < 0 || !filtering())
        return pos;
    return int(std::lower_bound(shown_.begin(), shown_.end(), pos) - shown_.begin());
}

bool MemRowSource::moveTo(int row)
{
    const int r = physical(row);
    return active() && r >= 0 && t_->moveTo(r);
}

QVariant MemRowSource::currentValue(int field) const
{
    return active() ? t_->value(field) : QVariant();
}

void MemRowSource::setCurrentValue(int field, const QVariant& v)
{
    t_->setValue(field, v);
}

void MemRowSource::edit()
{
    t_->edit();
}

void MemRowSource::post()
{
    t_->post();
}

void MemRowSource::cancel()
{
    t_->cancel();
}

void MemRowSource::remove()
{
    t_->remove();
}

void MemRowSource::refresh()
{
    rebuildShown();
    if (listener_)
        listener_->sourceRefreshed();
}

bool MemRowSource::locate(const QString& field, const QVariant& value)
{
    return active() && t_->locate(field, value);
}

QVariant MemRowSource::key(int row) const
{
    const int f = keyField_.isEmpty() ? -1 : fieldIndex(keyField_);
    if (f >= 0)
        return value(row, f);
    const int r = physical(row);
    return active() && r >= 0 && r < t_->rowCount() ? QVariant(t_->recId(r)) : QVariant();
}

void MemRowSource::setFilterText(const QString& text)
{
    if (!t_)
        return;
    const bool on = !text.trimmed().isEmpty();
    if (on)
        t_->setFilter(text); // throws on a bad filter; the rows stay as they were
    t_->setFiltered(on);
}

void MemRowSource::dataSetOpened(memtable::Table&)
{
    rebuildShown();
    if (listener_)
        listener_->sourceOpened();
}
void MemRowSource::dataSetClosed(memtable::Table&)
{
    if (listener_)
        listener_->sourceClosed();
}
void MemRowSource::dataSetScrolled(memtable::Table&)
{
    if (listener_)
        listener_->sourceScrolled();
}
void MemRowSource::dataSetFieldChanged(memtable::Table&, int field)
{
    if (listener_)
        listener_->sourceFieldChanged(field);
}
void MemRowSource::dataSetStateChanged(memtable::Table&)
{
    if (listener_)
        listener_->sourceStateChanged();
}
void MemRowSource::dataSetRefreshed(memtable::Table&)
{
    rebuildShown();
    if (listener_)
        listener_->sourceRefreshed();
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
        if (listener_)
            listener_->sourceRefreshed();
        return;
    }
    if (listener_)
        (listener_->*notify)(row);
}
void MemRowSource::dataSetFlush(memtable::Table&)
{
    if (listener_)
        listener_->sourceFlush();
}
void MemRowSource::dataSetDestroyed(memtable::Table&)
{
    t_ = nullptr;
    if (listener_)
        listener_->sourceDestroyed();
}

} // namespace ui
