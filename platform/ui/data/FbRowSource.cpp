/*
 * Answers the RowSource interface from an fb::Query, translating column descriptions into RowField
 * and passing row, value and filter calls on to ds_. Most reads test active() first and give 0,
 * -1, false or an invalid QVariant for a closed set, so bound widgets can ask at any time. The
 * writing calls, refresh and field() go straight to ds_ and need a data set there.
 */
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
        // Scale counts decimals as a negative number: two or four decimals are Currency, while a
        // scale of -3 gives Float.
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

RowField FbRowSource::field(int i) const
{
    const fb::Column& c = ds_->column(i);
    RowField f;
    f.name = c.name;
    f.label = c.displayLabel.isEmpty() ? c.name : c.displayLabel;
    f.kind = kindOf(c);
    if (c.type == fb::FieldType::Char || c.type == fb::FieldType::VarChar)
        f.size = int(c.length); // the declared length (a single-byte character set)
    f.displayFormat = c.displayFormat;
    f.editFormat = c.editFormat;
    // A column without a relation, such as a computed expression, has no table to write to, so it
    // is read-only whatever its own flag says.
    f.readOnly = c.readOnly || c.relation.isEmpty();
    f.visible = c.visible;
    return f;
}

int FbRowSource::rowCount() const
{
    return active() ? ds_->rowCount() : 0;
}

bool FbRowSource::allFetched() const
{
    // A closed set counts as fully fetched, so a loop that fetches until this is true ends.
    return !active() || ds_->allFetched();
}

int FbRowSource::fetchMore(int n)
{
    return active() ? ds_->fetchMore(n) : 0;
}

qint64 FbRowSource::totalCount()
{
    if (!active())
        return 0;
    // Once all rows are here the local count answers and the server need not be asked.
    if (ds_->allFetched())
        return ds_->rowCount();
    return ds_->serverRecordCount();
}

QVariant FbRowSource::value(int row, int field) const
{
    if (!active() || row < 0 || row >= ds_->rowCount())
        return {};
    return ds_->value(row, field);
}

int FbRowSource::valueCode(int row, int field) const
{
    if (!active() || row < 0 || row >= ds_->rowCount())
        return -1;
    return ds_->valueCode(row, field);
}

int FbRowSource::valueCodeCount(int field) const
{
    return active() ? ds_->valueCodeCount(field) : 0;
}

int FbRowSource::currentRow() const
{
    return active() ? ds_->recNo() : -1;
}

int FbRowSource::insertRow() const
{
    return active() ? ds_->insertPosition() : -1;
}

bool FbRowSource::moveTo(int row)
{
    return active() && ds_->moveTo(row);
}

QVariant FbRowSource::currentValue(int field) const
{
    // An open set can still have no current row, for example when it is empty.
    if (!active() || !ds_->currentRow())
        return {};
    return ds_->fields(field).value();
}

void FbRowSource::setCurrentValue(int field, const QVariant& v)
{
    ds_->fields(field).setValue(v);
}

void FbRowSource::refresh()
{
    ds_->refresh();
}

QString FbRowSource::keyField() const
{
    // An explicitly set key field goes first, then the first key link of the set, then "ID".
    if (!keyField_.isEmpty())
        return keyField_;
    if (ds_ && !ds_->keyLinks().isEmpty())
        return ds_->keyLinks().first();
    return QStringLiteral("ID");
}

QVariant FbRowSource::key(int row) const
{
    const int f = fieldIndex(keyField());
    // Without the key column the row number stands in, which identifies a row only while its
    // position holds.
    return f >= 0 ? value(row, f) : QVariant(row);
}

void FbRowSource::setFilterText(const QString& text)
{
    ds_->setFilter(text);
    // Blank text switches the filter off, and filterText() then returns an empty string even
    // though the set still holds the text.
    ds_->setFiltered(!text.trimmed().isEmpty());
}

QString FbRowSource::filterText() const
{
    return ds_ && ds_->filtered() ? ds_->filter() : QString();
}

void FbRowSource::setServerFilter(bool on)
{
    ds_->setServerFilter(on);
}

void FbRowSource::dataSetRowsFetched(fb::Query&, int first, int count)
{
    tell(&Listener::sourceRowsFetched, first, count);
}

} // namespace ui
