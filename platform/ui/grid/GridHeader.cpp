/*
 * Adds filter buttons to the column headers and carries columns between the headers and other
 * widgets as drags that hold the field name. A left press either opens the filter popup or is
 * remembered in pressed_, and a later move above the headers turns that remembered press into a
 * QDrag. Drops with the same MIME type from elsewhere ungroup their column through the view. The
 * button's width enters the size hint, the caption room, the hit test and the painting, so these
 * must change together.
 */
#include "platform/ui/grid/GridHeader.h"

#include "platform/ui/grid/GridView.h"

#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include <cmath>

namespace ui {

namespace {
constexpr int kFilterButtonWidth = 14;
} // namespace

QMimeData* columnMimeData(const QString& field)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kColumnMimeType), field.toUtf8());
    return data;
}

// Empty for null data as well as for a foreign format, so the drag handlers can use isEmpty() as
// their one test.
QString columnOfMimeData(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kColumnMimeType)))
        return {};
    return QString::fromUtf8(data->data(QString::fromLatin1(kColumnMimeType)));
}

GridHeader::GridHeader(GridView* view)
    : QHeaderView(Qt::Horizontal, view)
    , view_(view)
{
    setAcceptDrops(true);
}

void GridHeader::setFilterButtonsShown(bool on)
{
    filterButtons_ = on;
    viewport()->update();
    view_->fitColumns(); // the captions' room changed
}

// A section at x 100, 80 wide, in a header 24 high gives QRect(164, 2, 14, 20): two pixels stay
// free on the right, above and below.
QRect GridHeader::filterButtonRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    return QRect(x + w - kFilterButtonWidth - 2, 2, kFilterButtonWidth, height() - 4);
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (filterButtons_)
        s.setWidth(s.width() + kFilterButtonWidth + 2);
    return s;
}

// The style works out the label's room from the option filled for this section. On a narrow
// section the result can be negative: a label 10 wide leaves -6 beside the button.
int GridHeader::captionRoom(int logicalIndex) const
{
    QStyleOptionHeader o;
    initStyleOption(&o);
    initStyleOptionForIndex(&o, logicalIndex);
    o.rect = QRect(0, 0, sectionSize(logicalIndex), height());
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &o, this).width();
    return filterButtons_ ? room - kFilterButtonWidth - 2 : room;
}

int GridHeader::captionTextWidth(int logicalIndex) const
{
    QStyleOptionHeader o;
    initStyleOption(&o);
    initStyleOptionForIndex(&o, logicalIndex);
    // Rounded up, so a text 41.2 wide counts as 42 and is not taken to fit into 41.
    return o.text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font()).horizontalAdvance(o.text)));
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save(); // the header's own painting leaves the painter clipped to nothing
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!filterButtons_)
        return;
    // a drop-down mark; filled in the highlight colour while the column filters
    QRect r = filterButtonRect(logicalIndex);
    // The painted rectangle gives the x here: for x 100 and width 80, right() is 179 and the mark
    // starts at 164, just where filterButtonRect() puts the click area.
    r.moveLeft(rect.right() - kFilterButtonWidth - 1);
    const bool filtering = view_->sortFilterModel()->columnFilters().count(logicalIndex) > 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(filtering ? palette().highlight().color() : palette().mid().color());
    const QPointF c = r.center();
    const QPolygonF arrow { { c.x() - 4, c.y() - 2 }, { c.x() + 4, c.y() - 2 }, { c.x(), c.y() + 3 } };
    painter->drawPolygon(arrow);
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* e)
{
    const int section = logicalIndexAt(e->position().toPoint());
    if (filterButtons_ && section >= 0 && e->button() == Qt::LeftButton
        && filterButtonRect(section).contains(e->position().toPoint())) {
        // The press is not passed on to the base class, so it starts neither a header click nor a
        // section move.
        view_->showFilterPopup(view_->columns()[size_t(section)].field);
        return;
    }
    pressed_ = e->button() == Qt::LeftButton ? section : -1;
    pressPos_ = e->position().toPoint();
    QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton) && e->position().y() < -kDragOffDistance) {
        // dragged off the headers upwards: the column goes on a drag to the group-by box
        const int section = pressed_;
        // Cleared before the drag runs its own event loop, so further moves cannot start a second
        // one.
        pressed_ = -1;
        // The drag takes over the mouse and the real release does not arrive here; without this
        // one the base class would stay in its pressed state.
        QMouseEvent release(QEvent::MouseButtonRelease, pressPos_, mapToGlobal(pressPos_), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QHeaderView::mouseReleaseEvent(&release); // the header's own move ends where it began
        auto* drag = new QDrag(this);
        drag->setMimeData(columnMimeData(view_->columns()[size_t(section)].field));
        const QRect r(sectionViewportPosition(section), 0, sectionSize(section), height());
        drag->setPixmap(viewport()->grab(r));
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(e);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    pressed_ = -1;
    QHeaderView::mouseReleaseEvent(e);
}

void GridHeader::dragEnterEvent(QDragEnterEvent* e)
{
    if (!columnOfMimeData(e->mimeData()).isEmpty() && e->source() != this)
        e->acceptProposedAction();
}

// Repeats the test of dragEnterEvent(), because Qt asks again while the drag moves.
void GridHeader::dragMoveEvent(QDragMoveEvent* e)
{
    if (!columnOfMimeData(e->mimeData()).isEmpty() && e->source() != this)
        e->acceptProposedAction();
}

void GridHeader::dropEvent(QDropEvent* e)
{
    // a group button dropped on the headers: the column is no longer grouped
    const QString field = columnOfMimeData(e->mimeData());
    if (field.isEmpty() || e->source() == this)
        return;
    e->acceptProposedAction();
    // Does nothing when the field is not among the grouped ones.
    view_->ungroup(field);
}

} // namespace ui
