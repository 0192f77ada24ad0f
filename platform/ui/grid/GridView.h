#pragma once
// A view of a grid: a tree view over the row buffer of a data source with sorting, column
// filters, grouping, footer summaries and grid mode. The focused row and the data set's
// current row follow each other; the object name is the view's name and its section in
// the layout file. A "view row" is a data row in the order the view shows them (group
// and footer rows are not counted).
#include "platform/ui/grid/GroupModel.h"
#include "platform/ui/grid/RowSourceModel.h"
#include "platform/ui/grid/SortFilterModel.h"
#include "platform/ui/grid/Summaries.h"

#include <QTreeView>

#include <functional>
#include <map>
#include <set>

namespace ui {

class CellEditors;
class ColumnFilterPopup;
class GridHeader;

class GridView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return rows_->dataSource(); }
    RowSourceModel* rowModel() const { return rows_; }
    SortFilterModel* sortFilterModel() const { return proxy_; }
    GroupModel* groupModel() const { return groups_; }

    // ---- columns
    void setColumns(std::vector<GridColumn> cols);
    std::vector<GridColumn>& columns() { return rows_->columns(); }
    GridColumn* column(const QString& field);
    int columnIndex(const QString& field) const { return rows_->columnOfField(field); }
    // shows the columns' visibility, widths and order (after a change of columns())
    void applyColumns();
    // automatic column width: the shown columns share the view's width in the ratio of their
    // widths, none narrower than its caption (where the captions need more, the view
    // scrolls sideways); the columns' own widths stay as they are
    void setAutoColumnWidth(bool on);
    bool autoColumnWidth() const { return autoWidth_; }
    void fitColumns();
    // the column indexes in the order they are shown
    std::vector<int> visualOrder() const;
    // a text of a shown column that its width cuts: the caption (viewRow -1) as the header
    // paints it beside its sort mark and filter button, or the short text (a number, a code, a
    // state) of a row in view with its symbol, as the column's painter measures it
    struct ClippedText
    {
        int column = -1;
        int viewRow = -1;
        QString text;
        int needed = 0, width = 0;
    };
    std::vector<ClippedText> clippedTexts() const;
    // the shown columns that lie wholly or partly right of the visible area: the view scrolls
    // sideways to them where its scroll bar may show
    std::vector<int> columnsOutOfView() const;

    // ---- sorting and filters
    void sortBy(const QString& field, SortDirection d, bool add = false);
    void clearSorting();
    // a click on a column header sorts by that column (on by default; off for rows whose own
    // order counts, such as the lines of a document)
    void setHeaderSorting(bool on) { headerSorting_ = on; }
    bool headerSorting() const { return headerSorting_; }
    void setColumnFilter(const QString& field, const ColumnFilter& f);
    void clearColumnFilters();
    // the value-list popup's items: "(Alle)", then the distinct values; empty when cancelled
    QStringList filterValueList(const QString& field);
    // opens the value-list popup under the column's header; nullptr when the request was
    // cancelled (grid mode)
    ColumnFilterPopup* showFilterPopup(const QString& field);
    // a filter button in each header (column filtering in the headers)
    void setFilterButtonsShown(bool on);
    GridHeader* gridHeader() const { return header_; }

    // ---- grouping (not in grid mode: there a change reaches onSortingChanged, which may leave it)
    // groups by the column at position index among the grouped columns (-1: innermost)
    void groupBy(const QString& field, int index = -1);
    void ungroup(const QString& field);
    void clearGrouping();
    // the grouped fields, outermost first
    QStringList groupedFields() const;
    // shows the columns' group indexes (after a change of columns() or a layout restore)
    void applyGrouping();
    bool grouped() const { return model() == groups_; }
    void expandAllGroups();
    void collapseAllGroups();
    // group footers with the footer's summaries under each expanded group
    void setGroupFootersShown(bool on) { groups_->setFootersShown(on); }
    // the keyboard passes over group and footer rows
    void setFocusSkipsGroupRows(bool on) { skipGroupRows_ = on; }
    // the index the view shows a view row at, and the view row of an index (-1: group or footer)
    QModelIndex viewIndex(int viewRow, int column = 0) const;
    int viewRowOf(const QModelIndex& index) const;
    // the data set's row an index shows (-1: group or footer row)
    int dataRowOf(const QModelIndex& index) const;

    // ---- preview rows: under each data row the text of a field (the notes) over the whole
    // width, up to `lines` lines; RTF shows as its text. The field's column, where the view
    // has one, gives the caption and leaves the headers while the preview shows.
    void setPreviewField(const QString& field, int lines = 2);
    const QString& previewField() const { return previewField_; }
    void setPreviewShown(bool on);
    bool previewShown() const { return previewOn_ && !previewField_.isEmpty(); }
    QString previewCaption() const;
    QString previewText(int viewRow) const;
    // pixels a data row grows by for its preview (0 while none shows)
    int previewHeight() const;
    // where a view row's preview shows (viewport coordinates; empty while none shows)
    QRect previewRect(int viewRow) const;

    // ---- editing in place (columns that are not read-only)
    void setEditable(bool on);
    // F2 opens the current cell (and does nothing in an open editor) even where the window
    // has a shortcut on the key
    void setF2OpensCell(bool on) { f2OpensCell_ = on; }
    // Tab goes along the row to the next shown cell (on by default); off, the next item is the
    // cell below, for grids whose own keys lead through a row (a document's line grid)
    void setTabAlongRow(bool on) { tabAlongRow_ = on; }
    bool editable() const { return editTriggers() != NoEditTriggers; }
    CellEditors* cellEditors() const { return editors_; }

    // ---- grid mode
    void setGridMode(bool on, int bufferCount = 100);
    bool gridMode() const { return rows_->gridMode(); }

    // ---- footer
    std::vector<SummaryItem>& footerSummaries()
    {
        footerTexts_.clear(); // the caller may change the items
        return footer_;
    }
    void setFooterVisible(bool on)
    {
        footerWanted_ = on;
        emit footerChanged();
    }
    bool footerVisible() const { return footerWanted_; }
    // the footer shows when asked for, with an item present and outside grid mode
    bool footerShown() const { return footerWanted_ && !footer_.empty() && !gridMode(); }
    QString footerText(const QString& field) const; // formatted
    // paints summary texts under their columns in band (shifted by dx); a text wider than
    // its column runs over into the neighbour
    void paintSummaries(QPainter& p, int dx, const QRect& band, const std::function<QString(int column)>& textOf) const;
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
    std::function<void()> onCustomization; // the user changed columns in the chooser
    std::function<void()> onFocusedRowChanged;
    // cell style by the data set's row: called for each cell with the cell's index in the
    // option (a background brush, text colours in its palette), and once for the whole row
    // with the row's first index, for the panel behind the cells and the preview
    std::function<void(int sourceRow, QStyleOptionViewItem&)> onCellStyle;

signals:
    void footerChanged();
    void groupingChanged();

protected:
    bool event(QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void followDataSet();
    void headerClicked(int section);
    // in grid mode a change goes to the system code's hook, which may leave grid mode;
    // true when the view is (now) out of grid mode and may go on
    bool passGridMode(const std::function<void()>& hook);
    void installModel(QAbstractItemModel* m);
    void selectionChangedByUser();
    void restoreExpansion();
    static constexpr int kGroupIndent = 16; // pixels a group level moves its mark in
    QRect groupMarkRect(const QRect& row, int level) const;
    void drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void drawPreview(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool isPreviewColumn(int column) const;
    RowSourceModel* rows_;
    SortFilterModel* proxy_;
    GroupModel* groups_;
    GridHeader* header_;
    CellEditors* editors_;
    std::set<QString> expanded_; // group paths kept expanded across regrouping
    bool skipGroupRows_ = false;
    bool headerSorting_ = true;
    bool f2OpensCell_ = false;
    bool tabAlongRow_ = true;
    std::vector<SummaryItem> footer_;
    mutable std::map<QString, QString> footerTexts_; // until the rows or footer change
    bool footerWanted_ = false;
    QString previewField_;
    int previewLines_ = 2;
    bool previewOn_ = false;
    bool alternateRows_ = true; // alternating row colours, drawn by the view while previews show
    bool syncing_ = false;
    bool autoWidth_ = false;
    bool fitting_ = false; // the widths being shown are the automatic ones
    bool refitPending_ = false; // the widths are fitted again at the next turn of the event loop
    // what a refresh of the rows must keep: the selected keys and the scroll position
    bool resetting_ = false;
    QStringList keptSelection_;
    int keptScroll_ = 0;
    // while hidden: the rows changed (laid out when shown), the data set moved (its row is
    // scrolled into view when shown)
    bool layoutPending_ = false, scrollPending_ = false;
    void restorePosition();
};

} // namespace ui
