/*
 * Presents a database query as a report pipeline, reading it through a reference that must outlive
 * the pipeline's use. rowCount fetches the remaining rows, while value only checks against the
 * query's own count and fetches nothing. So rowCount has to run before values are read, as
 * RowSet::snapshot does.
 */
#include "platform/report/data/QueryPipeline.h"

#include "platform/fb/Query.h"

namespace report {

FieldType fieldTypeOf(const fb::Column& c)
{
    switch (c.type) {
    case fb::FieldType::SmallInt:
    case fb::FieldType::Integer:
    case fb::FieldType::BigInt:
        return FieldType::Integer;
    case fb::FieldType::Numeric:
    case fb::FieldType::Float:
    case fb::FieldType::Double:
        return FieldType::Float;
    case fb::FieldType::Date:
        return FieldType::Date;
    case fb::FieldType::Time:
    case fb::FieldType::TimeStamp:
        return FieldType::DateTime;
    case fb::FieldType::Boolean:
        return FieldType::Bool;
    case fb::FieldType::TextBlob:
        return FieldType::Memo;
    case fb::FieldType::Blob:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

QueryPipeline::QueryPipeline(QString name, fb::Query& query)
    : Pipeline(std::move(name))
    , query_(query)
{
}

QList<FieldDef> QueryPipeline::fields() const
{
    QList<FieldDef> out;
    for (const fb::Column& c : query_.columns()) {
        FieldDef f;
        f.name = c.name;
        f.type = fieldTypeOf(c);
        // only text outside blobs has a length in characters to report; other columns give 0
        f.size = c.isText() && !c.isBlob() ? int(c.length) : 0;
        f.label = c.displayLabel.isEmpty() ? c.name : c.displayLabel;
        f.format = c.displayFormat;
        f.alignment = c.isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
        // An origin entered for the column wins over its relation. The lookup uses the upper-case
        // name, so keys of origins_ in other case are not found.
        f.origin = origins_.value(c.name.toUpper(), c.relation);
        f.designerVisible = c.visible;
        out.append(f);
    }
    return out;
}

int QueryPipeline::rowCount() const
{
    if (!query_.active())
        return 0;
    // without this the count could cover just the rows fetched so far, and the report would end
    // early
    query_.fetchAll();
    return query_.rowCount();
}

QVariant QueryPipeline::value(int row, const QString& field) const
{
    const int i = query_.fieldIndex(field);
    if (i < 0 || row < 0 || row >= query_.rowCount())
        return QVariant();
    return query_.value(row, i);
}

int QueryPipeline::currentRow() const
{
    // a negative record number becomes 0, the pipeline's value for no current row
    return std::max(query_.recNo(), 0);
}

} // namespace report
