#pragma once
// A view of a grid: a tree view over the row buffer of a data source with sorting, column
// filters, footer summaries and grid mode. The focused row and the data set's current row
// follow each other; the object name is the view's name and its section in the layout file.
#include "platform/ui/grid/RowSourceModel.h"
#include "platform/ui/grid/SortFilterModel.h"

#include <QTreeView>

#include <functional>

namespace ui {

enum class SummaryKind { Sum, Count, Min, Max, Avg };

struct SummaryItem
{
    QString field;
    SummaryKind kind = SummaryKind::Sum;
    QString format; // "'Summe: '#,##0.00 €"; quoted text stands as it is
};

class GridView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return rows_->dataSource(); }
    RowSourceModel* rowModel() const { return rows_; }
    SortFilterModel* sortFilterModel() const { return proxy_; }

    // ---- columns
    void setColumns(std::vector<GridColumn> cols);
    std::vector<GridColumn>& columns() { return rows_->columns(); }
    GridColumn* column(const QString& field);
    int columnIndex(const QString& field) const { return rows_->columnOfField(field); }
    // shows the columns' visibility, widths and order (after a change of columns())
    void applyColumns();
    // the column indexes in the order they are shown
    std::vector<int> visualOrder() const;

    // ---- sorting and filters
    void sortBy(const QString& field, SortDirection d, bool add = false);
    void clearSorting();
    void setColumnFilter(const QString& field, const ColumnFilter& f);
    void clearColumnFilters();
    // the value-list popup's items: "(Alle)", then the distinct values; empty when cancelled
    QStringList filterValueList(const QString& field);

    // ---- grid mode
    void setGridMode(bool on, int bufferCount = 100);
    bool gridMode() const { return rows_->gridMode(); }

    // ---- footer
    std::vector<SummaryItem>& footerSummaries() { return footer_; }
    void setFooterVisible(bool on)
    {
        footerWanted_ = on;
        emit footerChanged();
    }
    // the footer shows when asked for, with an item present and outside grid mode
    bool footerShown() const { return footerWanted_ && !footer_.empty() && !gridMode(); }
    QString footerText(const QString& field) const; // formatted
    QVariant summaryValue(const SummaryItem& item) const; // over the filtered rows

    // ---- current row and keys (view order)
    int focusedRow() const; // view row, -1 for none
    int sourceRowOf(int viewRow) const;
    bool focusFirst();
    bool focusKey(const QVariant& key);
    bool focusRow(int viewRow);
    QVariant focusedKey() const;
    QVariantList selectedKeys() const;
    // the key to focus after the focused row is deleted: the next row, else the one before
    QVariant nextKeyAfterDelete() const;
    int viewRowCount() const { return proxy_->rowCount(); }
    QString cellText(int viewRow, const QString& field) const;
    QVariant cellValue(int viewRow, const QString& field) const;

    // the system code's handlers
    std::function<void(const QModelIndex&)> onDblClick;
    std::function<void(int column, bool& cancel)> onFilterGetValueList;
    std::function<void()> onFilterChanged;
    std::function<void()> onSortingChanged; // also in grid mode, where the view itself does not sort
    std::function<void()> onSelectionChanged;
    std::function<void()> onFocusedRowChanged;
    // row style (background) by source row
    std::function<void(int sourceRow, QStyleOptionViewItem&)> onCellStyle;

signals:
    void footerChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void followDataSet();
    void headerClicked(int section);
    RowSourceModel* rows_;
    SortFilterModel* proxy_;
    std::vector<SummaryItem> footer_;
    bool footerWanted_ = false;
    bool syncing_ = false;
    // what a refresh of the rows must keep: the selected keys and the scroll position
    bool resetting_ = false;
    QStringList keptSelection_;
    int keptScroll_ = 0;
    void restorePosition();
};

} // namespace ui
