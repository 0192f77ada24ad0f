#pragma once
// A RowSource over a Firebird data set; it follows the set through its observer list.
#include "platform/fb/Query.h"
#include "platform/ui/data/RowSource.h"

namespace ui {

class FbRowSource : public RowSource, private fb::DataSetObserver
{
public:
    explicit FbRowSource(fb::Query& query);
    ~FbRowSource() override;
    fb::Query* query() const { return q_; }

    bool active() const override;
    EditState state() const override;
    bool readOnly() const override;
    int fieldCount() const override;
    RowField field(int i) const override;
    int fieldIndex(const QString& name) const override;
    int rowCount() const override;
    bool allFetched() const override;
    int fetchMore(int n) override;
    qint64 totalCount() override;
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
    QString keyField() const override;
    void setKeyField(const QString& f) override { keyField_ = f; }
    void setFilterText(const QString& text) override;
    QString filterText() const override;
    void setServerFilter(bool on) override;

private:
    void dataSetOpened(fb::Query&) override;
    void dataSetClosed(fb::Query&) override;
    void dataSetScrolled(fb::Query&) override;
    void dataSetFieldChanged(fb::Query&, int field) override;
    void dataSetStateChanged(fb::Query&) override;
    void dataSetRefreshed(fb::Query&) override;
    void dataSetRowsFetched(fb::Query&, int first, int count) override;
    void dataSetRowInserted(fb::Query&, int row) override;
    void dataSetRowRemoved(fb::Query&, int row) override;
    void dataSetRowChanged(fb::Query&, int row) override;
    void dataSetFlush(fb::Query&) override;
    void dataSetDestroyed(fb::Query&) override;

    fb::Query* q_;
    QString keyField_;
};

} // namespace ui
