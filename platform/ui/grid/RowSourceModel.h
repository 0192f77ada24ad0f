#pragma once
// The table model over a DataSource: one row per fetched row of the data set, one column
// per grid column. In grid mode rows are fetched a buffer at a time as the view scrolls.
// While the data set inserts, the new row shows at its insert position (its values are the
// ones written so far) until it is posted or cancelled.
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/GridColumn.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace ui {

// roles beside the display text
inline constexpr int ValueRole = Qt::UserRole + 1; // the value (computed columns included)

class RowSourceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RowSourceModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    RowSource* rowSource() const { return source_ ? source_->source() : nullptr; }

    std::vector<GridColumn>& columns() { return columns_; }
    const std::vector<GridColumn>& columns() const { return columns_; }
    void setColumns(std::vector<GridColumn> cols);
    int columnOfField(const QString& field) const; // -1 when missing

    // grid mode: bufferCount rows now, more as the view reaches the end
    void setGridMode(bool on, int bufferCount);
    bool gridMode() const { return gridMode_; }
    int bufferCount() const { return buffer_; }
    // fetches every row (printing, export, leaving grid mode)
    void fetchAll();

    // the model row of the row being inserted, -1 outside insert
    int newRow() const { return newRow_; }
    // model row <-> row of the data set (the new row has none: -1)
    int dataRow(int modelRow) const;
    int modelRow(int dataRow) const;
    QVariant key(int modelRow) const; // the data set's key of a row; none for the new row
    // rows move because the new row comes or goes (the view does not follow with the data set)
    bool shifting() const { return shifting_; }

    QVariant value(int row, int column) const;
    // the row source's value code of a row's cell (RowSource::valueCode): -1 for the new row,
    // the row in edit and computed or rounded columns, whose values are not the stored ones
    int valueCode(int row, int column) const;
    int valueCodeCount(int column) const;
    QString displayText(int column, const QVariant& value) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // cells of columns that are not read-only edit in place when the field and set allow it
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    void reset(); // the rows were replaced

private:
    void connectSource();
    void showFetchedRows(); // rows the data set fetched beyond those shown come into the model
    void followInsert(); // the new row comes into view or leaves it
    int dataCount() const { return rows_ - (newRow_ >= 0 ? 1 : 0); }
    QPointer<DataSource> source_;
    std::vector<GridColumn> columns_;
    std::vector<int> fieldOf_; // field index per column, -1 for computed or missing
    bool gridMode_ = false;
    int buffer_ = 100;
    int rows_ = 0; // rows the model shows (the new row included)
    int newRow_ = -1;
    bool shifting_ = false;
    bool fetching_ = false;
    QList<QMetaObject::Connection> conns_;
};

} // namespace ui
