/*
 * Presents an in-memory table as a report pipeline. The pipeline keeps a reference and no rows of
 * its own, so each call reads the table as it is at that moment. A snapshot asks for the fields
 * and the row count first and then reads value by row and field name.
 */
#include "platform/report/data/MemTablePipeline.h"

#include "platform/memtable/MemTable.h"

#include <algorithm>

namespace report {

namespace {
FieldType typeOf(memtable::FieldType t)
{
    switch (t) {
    case memtable::FieldType::Integer:
        return FieldType::Integer;
    case memtable::FieldType::Float:
    case memtable::FieldType::Currency:
        return FieldType::Float;
    case memtable::FieldType::Date:
        return FieldType::Date;
    // the report's types have no plain time, so it travels as DateTime
    case memtable::FieldType::Time:
    case memtable::FieldType::DateTime:
        return FieldType::DateTime;
    case memtable::FieldType::Boolean:
        return FieldType::Bool;
    case memtable::FieldType::Memo:
        return FieldType::Memo;
    case memtable::FieldType::Blob:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}
} // namespace

MemTablePipeline::MemTablePipeline(QString name, const memtable::Table& table)
    : Pipeline(std::move(name))
    , table_(table)
{
}

QList<FieldDef> MemTablePipeline::fields() const
{
    QList<FieldDef> out;
    for (int i = 0; i < table_.fieldCount(); ++i) {
        const memtable::FieldDef& d = table_.field(i);
        FieldDef f;
        f.name = d.name;
        f.type = typeOf(d.type);
        f.size = d.size;
        f.label = d.label();
        f.format = d.displayFormat;
        f.alignment = d.isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
        f.origin = d.origin;
        f.designerVisible = d.visible;
        out.append(f);
    }
    return out;
}

int MemTablePipeline::rowCount() const
{
    // An inactive table counts as empty; as value checks its row against this count, reads from
    // such a table give an invalid QVariant too.
    return table_.active() ? table_.rowCount() : 0;
}

QVariant MemTablePipeline::value(int row, const QString& field) const
{
    const int i = table_.fieldIndex(field);
    if (i < 0 || row < 0 || row >= rowCount())
        return QVariant();
    return table_.value(row, i);
}

int MemTablePipeline::currentRow() const
{
    // A negative record number becomes 0. On an empty table 0 is no existing row, so callers check
    // the row count first.
    return std::max(table_.recNo(), 0);
}

} // namespace report
