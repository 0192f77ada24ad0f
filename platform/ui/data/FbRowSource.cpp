#include "platform/ui/data/FbRowSource.h"

#include "platform/fb/Field.h"

namespace ui {

namespace {

FieldKind kindOf(const fb::Column& c)
{
    switch (c.type) {
    case fb::FieldType::SmallInt:
    case fb::FieldType::Integer:
    case fb::FieldType::BigInt:
        return FieldKind::Integer;
    case fb::FieldType::Numeric:
        return c.scale == -2 || c.scale == -4 ? FieldKind::Currency : FieldKind::Float;
    case fb::FieldType::Float:
    case fb::FieldType::Double:
        return FieldKind::Float;
    case fb::FieldType::Date:
        return FieldKind::Date;
    case fb::FieldType::Time:
        return FieldKind::Time;
    case fb::FieldType::TimeStamp:
        return FieldKind::DateTime;
    case fb::FieldType::Boolean:
        return FieldKind::Boolean;
    case fb::FieldType::TextBlob:
        return FieldKind::Memo;
    case fb::FieldType::Blob:
        return FieldKind::Blob;
    default:
        return FieldKind::Text;
    }
}

} // namespace

FbRowSource::FbRowSource(fb::Query& query)
    : q_(&query)
{
    q_->addObserver(this);
}

FbRowSource::~FbRowSource()
{
    if (q_)
        q_->removeObserver(this);
}

bool FbRowSource::active() const
{
    return q_ && q_->active();
}

EditState FbRowSource::state() const
{
    if (!q_)
        return EditState::Inactive;
    switch (q_->state()) {
    case fb::DataSetState::Browse:
        return EditState::Browse;
    case fb::DataSetState::Edit:
        return EditState::Edit;
    case fb::DataSetState::Insert:
        return EditState::Insert;
    default:
        return EditState::Inactive;
    }
}

bool FbRowSource::readOnly() const
{
    return !q_ || q_->readOnly();
}

int FbRowSource::fieldCount() const
{
    return q_ ? q_->fieldCount() : 0;
}

RowField FbRowSource::field(int i) const
{
    const fb::Column& c = q_->column(i);
    RowField f;
    f.name = c.name;
    f.label = c.displayLabel.isEmpty() ? c.name : c.displayLabel;
    f.kind = kindOf(c);
    if (c.type == fb::FieldType::Char || c.type == fb::FieldType::VarChar)
        f.size = int(c.type == fb::FieldType::VarChar ? c.length - 2 : c.length); // single-byte character set
    f.displayFormat = c.displayFormat;
    f.editFormat = c.editFormat;
    f.readOnly = c.readOnly || c.relation.isEmpty();
    f.visible = c.visible;
    return f;
}

int FbRowSource::fieldIndex(const QString& name) const
{
    return q_ ? q_->fieldIndex(name) : -1;
}

int FbRowSource::rowCount() const
{
    return active() ? q_->rowCount() : 0;
}

bool FbRowSource::allFetched() const
{
    return !active() || q_->allFetched();
}

int FbRowSource::fetchMore(int n)
{
    return active() ? q_->fetchMore(n) : 0;
}

qint64 FbRowSource::totalCount()
{
    if (!active())
        return 0;
    if (q_->allFetched())
        return q_->rowCount();
    return q_->serverRecordCount();
}

QVariant FbRowSource::value(int row, int field) const
{
    if (!active() || row < 0 || row >= q_->rowCount())
        return {};
    return q_->value(row, field);
}

int FbRowSource::currentRow() const
{
    return active() ? q_->recNo() : -1;
}

int FbRowSource::insertRow() const
{
    return active() ? q_->insertPosition() : -1;
}

bool FbRowSource::moveTo(int row)
{
    return active() && q_->moveTo(row);
}

QVariant FbRowSource::currentValue(int field) const
{
    if (!active() || !q_->currentRow())
        return {};
    return q_->fields(field).value();
}

void FbRowSource::setCurrentValue(int field, const QVariant& v)
{
    q_->fields(field).setValue(v);
}

void FbRowSource::edit()
{
    q_->edit();
}

void FbRowSource::post()
{
    q_->post();
}

void FbRowSource::cancel()
{
    q_->cancel();
}

void FbRowSource::remove()
{
    q_->remove();
}

void FbRowSource::refresh()
{
    q_->refresh();
}

bool FbRowSource::locate(const QString& field, const QVariant& value)
{
    return active() && q_->locate(field, value);
}

QString FbRowSource::keyField() const
{
    if (!keyField_.isEmpty())
        return keyField_;
    if (q_ && !q_->keyLinks().isEmpty())
        return q_->keyLinks().first();
    return QStringLiteral("ID");
}

QVariant FbRowSource::key(int row) const
{
    const int f = fieldIndex(keyField());
    return f >= 0 ? value(row, f) : QVariant(row);
}

void FbRowSource::setFilterText(const QString& text)
{
    q_->setFilter(text);
    q_->setFiltered(!text.trimmed().isEmpty());
}

QString FbRowSource::filterText() const
{
    return q_ && q_->filtered() ? q_->filter() : QString();
}

void FbRowSource::setServerFilter(bool on)
{
    q_->setServerFilter(on);
}

void FbRowSource::dataSetOpened(fb::Query&)
{
    if (listener_)
        listener_->sourceOpened();
}
void FbRowSource::dataSetClosed(fb::Query&)
{
    if (listener_)
        listener_->sourceClosed();
}
void FbRowSource::dataSetScrolled(fb::Query&)
{
    if (listener_)
        listener_->sourceScrolled();
}
void FbRowSource::dataSetFieldChanged(fb::Query&, int field)
{
    if (listener_)
        listener_->sourceFieldChanged(field);
}
void FbRowSource::dataSetStateChanged(fb::Query&)
{
    if (listener_)
        listener_->sourceStateChanged();
}
void FbRowSource::dataSetRefreshed(fb::Query&)
{
    if (listener_)
        listener_->sourceRefreshed();
}
void FbRowSource::dataSetRowsFetched(fb::Query&, int first, int count)
{
    if (listener_)
        listener_->sourceRowsFetched(first, count);
}
void FbRowSource::dataSetRowInserted(fb::Query&, int row)
{
    if (listener_)
        listener_->sourceRowInserted(row);
}
void FbRowSource::dataSetRowRemoved(fb::Query&, int row)
{
    if (listener_)
        listener_->sourceRowRemoved(row);
}
void FbRowSource::dataSetRowChanged(fb::Query&, int row)
{
    if (listener_)
        listener_->sourceRowChanged(row);
}
void FbRowSource::dataSetFlush(fb::Query&)
{
    if (listener_)
        listener_->sourceFlush();
}
void FbRowSource::dataSetDestroyed(fb::Query&)
{
    q_ = nullptr;
    if (listener_)
        listener_->sourceDestroyed();
}

} // namespace ui
