#pragma once
// A pipeline over an in-memory table (the report record of documents, chart data): its
// fields with size, label, format and origin, its rows in the table's sort order, its
// current row for range Current.
#include "platform/report/data/Pipeline.h"

namespace memtable {
class Table;
}

namespace report {

class MemTablePipeline : public Pipeline
{
public:
    // the table must outlive the renders of the pipeline
    MemTablePipeline(QString name, const memtable::Table& table);

    QList<FieldDef> fields() const override;
    int rowCount() const override;
    QVariant value(int row, const QString& field) const override;
    int currentRow() const override;

private:
    const memtable::Table& table_;
};

} // namespace report
