#pragma once
// The link between a data set and its bound widgets and grids. A DataSource wraps a
// RowSource (an fb data set or an in-memory table) and turns its events into signals; it
// can switch to another data set while widgets stay bound.
#include "platform/ui/data/RowSource.h"

#include <QObject>

#include <memory>

namespace fb {
class Query;
}
namespace memtable {
class Table;
}

namespace ui {

class DataSource : public QObject, private RowSource::Listener
{
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    DataSource(fb::Query& query, QObject* parent = nullptr);
    DataSource(memtable::Table& table, QObject* parent = nullptr);
    ~DataSource() override;

    void setDataSet(fb::Query& query);
    void setDataSet(memtable::Table& table);
    void setRowSource(std::unique_ptr<RowSource> source);
    void clearDataSet();
    RowSource* source() const { return src_.get(); }
    bool active() const { return src_ && src_->active(); }

    // the first user change puts a browsing data set into edit (default on)
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    // edit state for a user change; false when the set cannot be edited
    bool ensureEditing();

    // no widget or grid updates until the last thaw, which refreshes them once
    void freeze();
    void thaw();
    bool frozen() const { return frozen_ > 0; }

signals:
    void opened();
    void closed();
    void scrolled();
    void fieldChanged(int field);
    void stateChanged();
    void refreshed();
    void rowsFetched(int first, int count);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void flushRequested(); // before post: bound edits write what was typed
    void dataSetChanged(); // another data set (or none) underneath

private:
    void sourceOpened() override;
    void sourceClosed() override;
    void sourceScrolled() override;
    void sourceFieldChanged(int field) override;
    void sourceStateChanged() override;
    void sourceRefreshed() override;
    void sourceRowsFetched(int first, int count) override;
    void sourceRowInserted(int row) override;
    void sourceRowRemoved(int row) override;
    void sourceRowChanged(int row) override;
    void sourceFlush() override;
    void sourceDestroyed() override;

    std::unique_ptr<RowSource> src_;
    bool autoEdit_ = true;
    int frozen_ = 0;
    bool missed_ = false;
};

// RAII: stops widget and grid updates of a source during bulk work and refreshes them once
class ControlsFrozen
{
public:
    explicit ControlsFrozen(DataSource& source)
        : s_(source)
    {
        s_.freeze();
    }
    ~ControlsFrozen() { s_.thaw(); }
    ControlsFrozen(const ControlsFrozen&) = delete;
    ControlsFrozen& operator=(const ControlsFrozen&) = delete;

private:
    DataSource& s_;
};

} // namespace ui
