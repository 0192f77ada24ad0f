#pragma once
// A pipeline over an open data set of the Firebird layer: its columns are the fields,
// its buffered rows the rows (the render fetches the rest), its current row the row a
// form prints with range Current.
#include "platform/report/data/Pipeline.h"

#include <QHash>

namespace fb {
class Query;
struct Column;
}

namespace report {

// the pipeline field type of a column of the Firebird layer
FieldType fieldTypeOf(const fb::Column& c);

class QueryPipeline : public Pipeline
{
public:
    // the query must stay open while the pipeline is rendered
    QueryPipeline(QString name, fb::Query& query);

    QList<FieldDef> fields() const override;
    int rowCount() const override;
    QVariant value(int row, const QString& field) const override;
    int currentRow() const override;

    // the group a field belongs to (clickable regions); default: the column's table
    void setOrigin(const QString& field, const QString& origin) { origins_.insert(field.toUpper(), origin); }

private:
    fb::Query& query_;
    QHash<QString, QString> origins_;
};

} // namespace report
