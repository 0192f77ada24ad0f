#pragma once
// In-place editors of a grid view: text, number, date, check, value-list and lookup cells,
// or an editor of the column's own (drop-down panels and memos of DropDownEditors). Each editor is bound to the
// column's field of the data set's current row (the focused row), so it shows, auto-edits and writes back as bound form
// widgets do; the row posts when the focus leaves it.
#include "platform/ui/grid/GridColumn.h"

#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;

namespace ui {

class GridView;
struct RowField;

class CellEditors : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellEditors(GridView* view);

    // the editor a column gets: its own kind, else by the field (Auto)
    static EditorKind kindFor(const GridColumn& c, const RowField& f);

    // key interception: runs before an open editor sees a key; true swallows it
    std::function<bool(QWidget* editor, QKeyEvent* e)> onEditorKey;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // drop-down editors open below their cell with their own height
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // while the view shows previews: a fixed height per row (data rows with the preview's),
    // so that a long list lays out without measuring each cell
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void forgetRowHeight() { rowHeight_ = 0; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // a cell the model gives no background of its own takes the view's cell style
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    GridView* view_;
    mutable int rowHeight_ = 0; // a row's height without its preview
};

} // namespace ui
