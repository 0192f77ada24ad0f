/*
 * Shows the grouped columns of a grid view as a staircase of buttons and lets the mouse change the
 * grouping. It keeps no list of groups: painting, hit tests and drops ask the view for its grouped
 * fields each time, and the view's groupingChanged signal triggers a new layout and repaint. A
 * press remembers a button; the release turns its sort order, while moving far enough starts a
 * drag instead. A drop on the box goes to dropColumn, and a drag that ends untaken outside it
 * ungroups the column.
 */
#include "platform/ui/grid/GroupByBox.h"

#include "platform/ui/grid/GridHeader.h"
#include "platform/ui/grid/GridView.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace ui {

namespace {
constexpr int kMargin = 6;
constexpr int kGap = 10; // between two buttons (with the connecting line)
constexpr int kStep = 6; // each further group's button sits this much lower
constexpr int kPadding = 10; // text inside a button
constexpr int kArrowWidth = 16; // the order mark

// notes an Esc key during a drag (the drag is cancelled then, not dropped)
class EscapeWatch : public QObject
{
public:
    bool pressed = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            pressed = true;
        // The key is only noted and passed on, so the drag still sees Esc and ends itself.
        return false;
    }
};

// a red cross: letting go here removes the group
QPixmap removeCursor()
{
    QPixmap pm(17, 17);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
    return pm;
}

} // namespace

GroupByBox::GroupByBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupByBox"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
}

QString GroupByBox::hintText()
{
    return QStringLiteral("Ziehen Sie eine Spaltenüberschrift hierher, um nach dieser Spalte zu gruppieren");
}

void GroupByBox::setView(GridView* view)
{
    // Cuts the link to the former view first, so that its grouping changes no longer refresh this
    // box.
    disconnect(conn_);
    view_ = view;
    if (view_)
        conn_ = connect(view_, &GridView::groupingChanged, this, [this] {
            updateGeometry();
            update();
        });
    updateGeometry();
    update();
}

QStringList GroupByBox::fields() const
{
    return view_ ? view_->groupedFields() : QStringList();
}

QString GroupByBox::captionOf(const QString& field) const
{
    const int col = view_ ? view_->columnIndex(field) : -1;
    // A field without a column in the view shows under its own name.
    return col < 0 ? field : view_->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Adds up the buttons to the left, each taking its caption width plus 46 pixels (2 * 10 padding,
// 16 arrow, 10 gap). The third button (i = 2) has its top at 6 + 2 * 6 = 18. An index past the
// last group gives width 0.
QRect GroupByBox::buttonRect(int i) const
{
    const QStringList f = fields();
    const int h = fontMetrics().height() + 8;
    int x = kMargin;
    for (int k = 0; k < i && k < f.size(); ++k)
        x += fontMetrics().horizontalAdvance(captionOf(f[k])) + 2 * kPadding + kArrowWidth + kGap;
    const int w = i < f.size() ? fontMetrics().horizontalAdvance(captionOf(f[i])) + 2 * kPadding + kArrowWidth : 0;
    return QRect(x, kMargin + i * kStep, w, h);
}

QSize GroupByBox::sizeHint() const
{
    // Without groups the height of one button remains, which leaves room for the hint.
    const int n = std::max<int>(1, int(fields().size()));
    return { 200, 2 * kMargin + fontMetrics().height() + 8 + (n - 1) * kStep };
}

int GroupByBox::buttonAt(const QPoint& pos) const
{
    for (int i = 0; i < fields().size(); ++i)
        if (buttonRect(i).contains(pos))
            return i;
    return -1;
}

// Only the horizontal position counts: the left half of a button means before it, the right half
// after it, and beyond the last centre the new group becomes the innermost.
int GroupByBox::dropIndexAt(const QPoint& pos) const
{
    const int n = int(fields().size());
    for (int i = 0; i < n; ++i)
        if (pos.x() < buttonRect(i).center().x())
            return i;
    return n;
}

void GroupByBox::dropColumn(const QString& field, const QPoint& pos)
{
    if (!view_)
        return;
    int index = dropIndexAt(pos);
    const int from = int(fields().indexOf(field));
    // With groups A, B, C, dropping A just right of B's centre gives index 2, which becomes 1 once
    // A is taken out. Dropping A on its own right half gives 1, then 0, its present place, so
    // nothing changes.
    if (from >= 0 && from < index)
        --index; // it leaves its old place first
    if (from >= 0 && from == index)
        return;
    view_->groupBy(field, index);
}

void GroupByBox::toggleOrder(const QString& field)
{
    GridColumn* c = view_ ? view_->column(field) : nullptr;
    if (!c)
        return;
    // Any state but descending, unsorted included, turns to descending.
    c->sort = c->sort == SortDirection::Descending ? SortDirection::Ascending : SortDirection::Descending;
    view_->applyGrouping();
    if (view_->onSortingChanged)
        view_->onSortingChanged();
}

void GroupByBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QStringList f = fields();
    if (f.isEmpty()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, hintText());
        return;
    }
    for (int i = 0; i < f.size(); ++i) {
        const QRect r = buttonRect(i);
        if (i > 0) { // the line from the group around it
            const QRect before = buttonRect(i - 1);
            p.setPen(palette().color(QPalette::Dark));
            // Runs down from the outer button, 10 pixels inside its right edge, to this button's
            // middle height; the next line goes across to its left edge.
            p.drawLine(before.right() - kGap, before.bottom(), before.right() - kGap, r.center().y());
            p.drawLine(before.right() - kGap, r.center().y(), r.left(), r.center().y());
        }
        QStyleOptionButton b;
        b.initFrom(this);
        b.rect = r;
        b.text = QString();
        style()->drawControl(QStyle::CE_PushButtonBevel, &b, &p, this);
        p.setPen(palette().buttonText().color());
        p.drawText(
            r.adjusted(kPadding, 0, -kPadding - kArrowWidth, 0), Qt::AlignLeft | Qt::AlignVCenter, captionOf(f[i]));
        // The view is set here, since without one the field list is empty. A missing column gets
        // the upward arrow.
        const GridColumn* c = view_->column(f[i]);
        QStyleOption arrow;
        arrow.initFrom(this);
        // An 8 pixel square starting 20 pixels left of the button's right edge, inside the 26
        // pixels the caption leaves free.
        arrow.rect = QRect(r.right() - kPadding - kArrowWidth + 6, r.center().y() - 4, 8, 8);
        style()->drawPrimitive(
            c && c->sort == SortDirection::Descending ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp,
            &arrow, &p, this);
    }
}

void GroupByBox::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton ? buttonAt(e->position().toPoint()) : -1;
    pressPos_ = e->position().toPoint();
}

void GroupByBox::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_ < 0 || (e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    const QString field = fields().value(pressed_);
    const QRect r = buttonRect(pressed_);
    // Forgotten before the drag runs, so a later release can't also turn the sort order.
    pressed_ = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(columnMimeData(field));
    drag->setPixmap(grab(r));
    // where nothing takes the button a cross shows that letting go there ungroups
    drag->setDragCursor(removeCursor(), Qt::IgnoreAction);
    EscapeWatch esc;
    // Installed on the application, because the key event may go to an object other than this box.
    qApp->installEventFilter(&esc);
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    qApp->removeEventFilter(&esc);
    buttonDragEnded(field, result, esc.pressed, QCursor::pos());
}

// A drag nobody took and one ended by Esc both report IgnoreAction, hence the separate cancelled
// flag. Letting go over the box itself also keeps the group.
void GroupByBox::buttonDragEnded(const QString& field, Qt::DropAction result, bool cancelled, const QPoint& globalPos)
{
    if (!view_ || result != Qt::IgnoreAction || cancelled || rect().contains(mapFromGlobal(globalPos)))
        return;
    view_->ungroup(field);
}

void GroupByBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go on another button or beside them changes nothing.
    if (pressed_ >= 0 && buttonAt(e->position().toPoint()) == pressed_)
        toggleOrder(fields().value(pressed_));
    pressed_ = -1;
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* e)
{
    // Without accepting here the box would get no move or drop events for this drag.
    if (!columnOfMimeData(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent* e)
{
    if (!columnOfMimeData(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* e)
{
    const QString field = columnOfMimeData(e->mimeData());
    if (field.isEmpty())
        return;
    // For a button dragged from this box, accepting makes the drag return MoveAction, so
    // buttonDragEnded leaves the group that dropColumn has placed.
    e->acceptProposedAction();
    dropColumn(field, e->position().toPoint());
}

} // namespace ui
