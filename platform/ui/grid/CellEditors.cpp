/*
 * Creates, places and binds the editors of grid cells, and measures and styles the cells
 * themselves. createEditor first brings the data set to the cell's row, then builds the widget and
 * links it to the column's field. From then on values pass between widget and data set, not
 * through the view's model: setEditorData has nothing to do, and setModelData only asks the link
 * to write. Key presses in an editor go to onEditorKey before the base delegate.
 */
#include "platform/ui/grid/CellEditors.h"

#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "platform/ui/grid/GridView.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace ui {

CellEditors::CellEditors(GridView* view)
    : QStyledItemDelegate(view)
    , view_(view)
{
}

QSize CellEditors::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!view_->previewShown()) {
        QSize groesse = QStyledItemDelegate::sizeHint(option, index);
        // with word wrap a row grows to the text of its widest cell within the column
        if (view_->wordWrap() && !view_->uniformRowHeights()) {
            // The text is measured 8 pixels narrower than the column and gets 4 pixels of height
            // on top: text wrapped to 48 pixels asks for 52. The huge rectangle height leaves the
            // text room to grow, and the base height remains the minimum.
            const int breite = view_->columnWidth(index.column()) - 8;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (breite > 0 && !text.isEmpty())
                groesse.setHeight(std::max(groesse.height(),
                    option.fontMetrics.boundingRect(QRect(0, 0, breite, 1 << 20), Qt::TextWordWrap, text).height()
                        + 4));
        }
        return groesse;
    }
    // Measured once, on the first cell asked for, and reused for all rows until forgetRowHeight
    // clears it. With 20 pixels here and a preview of 40, a data row gets 60 and any other row 20.
    if (rowHeight_ <= 0)
        rowHeight_ = QStyledItemDelegate::sizeHint(option, index).height();
    const bool dataRow = index.data(RowKindRole).toInt() == GroupModel::DataRow;
    return { view_->columnWidth(index.column()), rowHeight_ + (dataRow ? view_->previewHeight() : 0) };
}

void CellEditors::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A background from the model wins: neither the callback nor the read-only colour is applied.
    if (option->backgroundBrush.style() != Qt::NoBrush)
        return;
    const int row = view_->dataRowOf(index);
    if (view_->onCellStyle && row >= 0) {
        option->index = index;
        view_->onCellStyle(row, *option);
    }
    // in a grid that edits in place, a cell that takes no input (a computed price) does not look
    // as if it did: it lies on the window's colour
    const auto& cols = view_->columns();
    // The brush is tested again because onCellStyle may have set one, which then stands.
    if (view_->editable() && row >= 0 && option->backgroundBrush.style() == Qt::NoBrush && index.column() >= 0
        && size_t(index.column()) < cols.size() && cols[size_t(index.column())].readOnly)
        option->backgroundBrush = view_->palette().brush(QPalette::Window);
}

EditorKind CellEditors::kindFor(const GridColumn& c, const RowField& f)
{
    // The order decides: a number field with a value list gets the list, not the number editor. A
    // lookup is never derived from the field, so a column has to ask for it by its editor kind.
    if (c.editor != EditorKind::Auto)
        return c.editor;
    if (!c.valueList.empty())
        return EditorKind::ValueList;
    if (f.kind == FieldKind::Boolean)
        return EditorKind::Check;
    if (f.isNumber())
        return EditorKind::Number;
    if (f.isDate())
        return EditorKind::Date;
    return EditorKind::Text;
}

QWidget* CellEditors::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    DataSource* source = view_->dataSource();
    RowSource* src = source ? source->source() : nullptr;
    const int viewRow = view_->viewRowOf(index);
    if (!src || viewRow < 0 || index.column() < 0 || size_t(index.column()) >= view_->columns().size())
        return nullptr;
    const GridColumn& c = view_->columns()[size_t(index.column())];
    const int f = src->fieldIndex(c.field);
    if (f < 0)
        return nullptr;
    // the editor works on the data set's current row
    // the row being inserted is the current row already
    const int row = view_->rowModel()->dataRow(view_->sourceRowOf(viewRow));
    // During an insert the move is requested even if the row numbers agree, since the number alone
    // does not show that the data set has left the new row. If the move is refused there is no
    // editor, as it would write into another row.
    if (row >= 0 && (src->currentRow() != row || view_->rowModel()->newRow() >= 0) && !src->moveTo(row))
        return nullptr;
    const RowField field = src->field(f);

    // the column's own editor; none: the editor of the field's kind
    QWidget* w = c.createEditor ? c.createEditor(parent) : nullptr;
    if (!w) {
        switch (kindFor(c, field)) {
        case EditorKind::Number:
            w = new DbNumberEdit(parent);
            break;
        case EditorKind::Date:
            w = new DbDateEdit(parent);
            break;
        case EditorKind::Check:
            w = new QCheckBox(parent);
            break;
        case EditorKind::ValueList: {
            auto* combo = new ValueListCombo(parent);
            combo->setItems(c.valueList);
            w = combo;
            break;
        }
        case EditorKind::Lookup: {
            auto* combo = new LookupCombo(parent);
            combo->setLookup(c.lookup.source, c.lookup.keyField, c.lookup.listFields);
            w = combo;
            break;
        }
        default: {
            auto* edit = new QLineEdit(parent);
            // Size 0 means unlimited, so the line edit then keeps its own default; memo fields are
            // not limited here either.
            if (field.size > 0 && field.kind == FieldKind::Text)
                edit->setMaxLength(field.size);
            w = edit;
        }
        }
    }
    if (!w)
        return nullptr;
    // Otherwise the cell's painted text could show through the editor.
    w->setAutoFillBackground(true);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setAlignment(c.alignment);
    // An editor that does its own binding gets no second link to the field.
    if (!bindsItself(w))
        bind(w, source, c.field);
    // Leads the editor's keys to eventFilter below. The cast is needed because this method is
    // const and a filter object must not be.
    w->installEventFilter(const_cast<CellEditors*>(this));
    return w;
}

void CellEditors::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isDropDown(editor)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // below the cell's top, as wide as the column or the editor asks, inside the view
    const QSize wunsch = editor->sizeHint();
    // The cell's size is the minimum: for a cell of 80 by 20, an editor asking for 200 by 150 gets
    // 200 by 150 from the cell's top left corner.
    QRect r(option.rect.topLeft(),
        QSize(std::max(option.rect.width(), wunsch.width()), std::max(option.rect.height(), wunsch.height())));
    const QRect platz = view_->viewport()->rect();
    // An editor reaching past the view's bottom moves up, but its lower edge stops about level
    // with the cell's. With a cell at top 300, 20 high, and an editor 150 high, a view bottom of
    // 399 puts the editor's top at 250; a view bottom of 310 still leaves its lower edge at 320.
    if (r.bottom() > platz.bottom())
        r.moveBottom(std::max(platz.bottom(), r.top() + option.rect.height()));
    if (r.right() > platz.right())
        r.moveRight(platz.right());
    editor->setGeometry(r);
    editor->raise();
}

void CellEditors::setEditorData(QWidget*, const QModelIndex&) const
{
    // the field link shows the current row's value
}

void CellEditors::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // For an editor without a link nothing is written here.
    if (FieldLink* link = FieldLink::of(editor))
        link->write(); // a refused value shows its message; the row stays in edit
}

bool CellEditors::eventFilter(QObject* o, QEvent* e)
{
    // When onEditorKey returns true the key ends here, so neither the base delegate, which handles
    // Enter, Tab and Escape, nor the editor sees it.
    if (e->type() == QEvent::KeyPress && onEditorKey) {
        if (auto* w = qobject_cast<QWidget*>(o); w && onEditorKey(w, static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

} // namespace ui
