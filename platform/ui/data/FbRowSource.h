/*
 * Adapts fb::Query to the row and field calls that DataSource and the bound widgets use. The base
 * class supplies ds_ and the observer side; the overrides here read from and write to that query,
 * and fetched rows are reported back to the listener.
 */
#pragma once
// A RowSource over a Firebird data set; it follows the set through its observer list.
#include "platform/fb/Query.h"
#include "platform/ui/data/DataSetRowSource.h"

namespace ui {

class FbRowSource : public DataSetRowSource<fb::Query, fb::DataSetObserver>
{
public:
    explicit FbRowSource(fb::Query& query)
        : DataSetRowSource(query)
    {
    }
    fb::Query* query() const { return ds_; }

    RowField field(int i) const override;
    int rowCount() const override;
    bool allFetched() const override;
    int fetchMore(int n) override;
    qint64 totalCount() override;
    QVariant value(int row, int field) const override;
    int valueCode(int row, int field) const override;
    int valueCodeCount(int field) const override;
    int currentRow() const override;
    int insertRow() const override;
    bool moveTo(int row) override;
    QVariant currentValue(int field) const override;
    void setCurrentValue(int field, const QVariant& v) override;
    void refresh() override;
    QVariant key(int row) const override;
    QString keyField() const override;
    void setFilterText(const QString& text) override;
    QString filterText() const override;
    void setServerFilter(bool on) override;

private:
    // Reached through the observer interface when the query has loaded more rows; the range goes
    // on to the listener unchanged.
    void dataSetRowsFetched(fb::Query&, int first, int count) override;
};

} // namespace ui
