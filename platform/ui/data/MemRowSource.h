#pragma once
// A RowSource over an in-memory table; it follows the table through its observer list.
#include "platform/memtable/MemTable.h"

#include "platform/ui/data/RowSource.h"
#include <vector>

namespace ui {

class MemRowSource : public RowSource, private memtable::Observer
{
public:
    explicit MemRowSource(memtable::Table& table);
    ~MemRowSource() override;
    memtable::Table* table() const { return t_; }

    bool active() const override;
    EditState state() const override;
    bool readOnly() const override;
    int fieldCount() const override;
    RowField field(int i) const override;
    int fieldIndex(const QString& name) const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;
    int currentRow() const override;
    int insertRow() const override;
    bool moveTo(int row) override;
    QVariant currentValue(int field) const override;
    void setCurrentValue(int field, const QVariant& v) override;
    void edit() override;
    void post() override;
    void cancel() override;
    void remove() override;
    void refresh() override;
    bool locate(const QString& field, const QVariant& value) override;
    QVariant key(int row) const override;
    QString keyField() const override { return keyField_; }
    void setKeyField(const QString& f) override { keyField_ = f; }
    // the table's filter; the rows it passes over are not shown
    void setFilterText(const QString& text) override;
    QString filterText() const override { return t_ && t_->filtered() ? t_->filter() : QString(); }

private:
    void dataSetOpened(memtable::Table&) override;
    void dataSetClosed(memtable::Table&) override;
    void dataSetScrolled(memtable::Table&) override;
    void dataSetFieldChanged(memtable::Table&, int field) override;
    void dataSetStateChanged(memtable::Table&) override;
    void dataSetRefreshed(memtable::Table&) override;
    void dataSetRowInserted(memtable::Table&, int row) override;
    void dataSetRowRemoved(memtable::Table&, int row) override;
    void dataSetRowChanged(memtable::Table&, int row) override;
    void dataSetFlush(memtable::Table&) override;
    void dataSetDestroyed(memtable::Table&) override;
    // a row inserted, removed or changed: told as it is, or as a refresh while the table filters
    void rowEvent(int row, void (Listener::*notify)(int));

    // while the table filters: the table rows shown, in order
    void rebuildShown();
    int physical(int row) const;
    bool filtering() const { return t_ && t_->filtered(); }
    memtable::Table* t_;
    QString keyField_;
    std::vector<int> shown_;
};

} // namespace ui
