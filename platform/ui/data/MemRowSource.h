#pragma once
// A RowSource over an in-memory table; it follows the table through its observer list.
#include "platform/memtable/MemTable.h"

#include "platform/ui/data/DataSetRowSource.h"
#include <vector>

namespace ui {

class MemRowSource : public DataSetRowSource<memtable::Table, memtable::Observer>
{
public:
    explicit MemRowSource(memtable::Table& table);
    memtable::Table* table() const { return ds_; }

    RowField field(int i) const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;
    int currentRow() const override;
    int insertRow() const override;
    bool moveTo(int row) override;
    QVariant currentValue(int field) const override;
    void setCurrentValue(int field, const QVariant& v) override;
    void refresh() override;
    QVariant key(int row) const override;
    QString keyField() const override { return keyField_; }
    // the table's filter; the rows it passes over are not shown
    void setFilterText(const QString& text) override;
    QString filterText() const override { return filtering() ? ds_->filter() : QString(); }

private:
    void dataSetOpened(memtable::Table&) override;
    void dataSetRefreshed(memtable::Table&) override;
    void dataSetRowInserted(memtable::Table&, int row) override;
    void dataSetRowRemoved(memtable::Table&, int row) override;
    void dataSetRowChanged(memtable::Table&, int row) override;
    // a row inserted, removed or changed: told as it is, or as a refresh while the table filters
    void rowEvent(int row, void (Listener::*notify)(int));

    // while the table filters: the table rows shown, in order
    void rebuildShown();
    int physical(int row) const;
    bool filtering() const { return ds_ && ds_->filtered(); }
    std::vector<int> shown_;
};

} // namespace ui
