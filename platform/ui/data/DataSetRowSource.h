#pragma once
// What every RowSource over a data set with an observer list shares
// (fb::Query, memtable::Table): following the set, its state, editing, locate and passing
// the set's events on to the listener. FbRowSource and MemRowSource add rows and fields.
#include "platform/ui/data/RowSource.h"

namespace ui {

template<class DataSet, class Observer> class DataSetRowSource : public RowSource, protected Observer
{
public:
    explicit DataSetRowSource(DataSet& set)
        : ds_(&set)
    {
        ds_->addObserver(this);
    }
    ~DataSetRowSource() override
    {
        if (ds_)
            ds_->removeObserver(this);
    }
    DataSetRowSource(const DataSetRowSource&) = delete;
    DataSetRowSource& operator=(const DataSetRowSource&) = delete;

    bool active() const override { return ds_ && ds_->active(); }
    EditState state() const override
    {
        using SetState = decltype(ds_->state());
        if (!ds_)
            return EditState::Inactive;
        switch (ds_->state()) {
        case SetState::Browse:
            return EditState::Browse;
        case SetState::Edit:
            return EditState::Edit;
        case SetState::Insert:
            return EditState::Insert;
        default:
            return EditState::Inactive;
        }
    }
    bool readOnly() const override { return !ds_ || ds_->readOnly(); }
    int fieldCount() const override { return ds_ ? ds_->fieldCount() : 0; }
    int fieldIndex(const QString& name) const override { return ds_ ? ds_->fieldIndex(name) : -1; }
    void edit() override { ds_->edit(); }
    void post() override { ds_->post(); }
    void cancel() override { ds_->cancel(); }
    void remove() override { ds_->remove(); }
    bool locate(const QString& field, const QVariant& value) override { return active() && ds_->locate(field, value); }
    void setKeyField(const QString& f) override { keyField_ = f; }

protected:
    // the set's events, passed on as they are
    void dataSetOpened(DataSet&) override { tell(&Listener::sourceOpened); }
    void dataSetClosed(DataSet&) override { tell(&Listener::sourceClosed); }
    void dataSetScrolled(DataSet&) override { tell(&Listener::sourceScrolled); }
    void dataSetFieldChanged(DataSet&, int field) override { tell(&Listener::sourceFieldChanged, field); }
    void dataSetStateChanged(DataSet&) override { tell(&Listener::sourceStateChanged); }
    void dataSetRefreshed(DataSet&) override { tell(&Listener::sourceRefreshed); }
    void dataSetRowInserted(DataSet&, int row) override { tell(&Listener::sourceRowInserted, row); }
    void dataSetRowRemoved(DataSet&, int row) override { tell(&Listener::sourceRowRemoved, row); }
    void dataSetRowChanged(DataSet&, int row) override { tell(&Listener::sourceRowChanged, row); }
    void dataSetFlush(DataSet&) override { tell(&Listener::sourceFlush); }
    void dataSetDestroyed(DataSet&) override
    {
        ds_ = nullptr;
        tell(&Listener::sourceDestroyed);
    }

    // calls the listener, when there is one
    template<class... Args> void tell(void (Listener::*event)(Args...), Args... args)
    {
        if (listener_)
            (listener_->*event)(args...);
    }

    DataSet* ds_; // null once the set is destroyed
    QString keyField_;
};

} // namespace ui
