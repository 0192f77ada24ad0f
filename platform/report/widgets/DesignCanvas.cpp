// The designer's page canvas: paints the bands with their components, selects, moves and resizes
// on the grid with the mouse or the arrow keys, and takes fields dropped from the field list.
#include "platform/report/widgets/internal/DesignCanvas.h"

#include "platform/report/widgets/DesignerWindow.h"
#include "platform/rtl/Rtf.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace report {

namespace designer {

// Paints and edits the bands of a template in millimetres, which pxPerMm() turns into pixels at
// the edges. The bands are stacked below one another, each under its caption strip, and painting
// and hit tests both take their positions from bandTops(). A mouse press finds band and component,
// selects through the DesignerWindow and keeps the starting geometry; moves compute the new
// geometry from that start on the grid, and the release reports the change. Template, selection
// and undo steps belong to the window, the canvas itself holds the state of the drag.
double snap(double mm)
{
    return std::round(mm / kGrid) * kGrid;
}

// A kind without an entry in the table falls back to bandKindName(). A band's own name follows in
// brackets, so a detail band named "A" reads "Detail (A)".
QString bandCaption(const Band& b)
{
    static const QHash<BandKind, QString> names {
        { BandKind::PageStyle, QStringLiteral("Seitenhintergrund") },
        { BandKind::Title, QStringLiteral("Titel") },
        { BandKind::PageHeader, QStringLiteral("Seitenkopf") },
        { BandKind::Detail, QStringLiteral("Detail") },
        { BandKind::Summary, QStringLiteral("Zusammenfassung") },
        { BandKind::PageFooter, QStringLiteral("Seitenfuß") },
        { BandKind::GroupHeader, QStringLiteral("Gruppenkopf") },
        { BandKind::GroupFooter, QStringLiteral("Gruppenfuß") },
    };
    QString s = names.value(b.kind, bandKindName(b.kind));
    if (!b.name.isEmpty())
        s += QStringLiteral(" (%1)").arg(b.name);
    return s;
}

} // namespace designer

using namespace designer;

// The window is the Qt parent and also the target of w_, so the canvas must not outlive it. Strong
// focus is what lets the arrow keys reach keyPressEvent. With mouse tracking on, move events come
// without a pressed button too, so mouseMoveEvent has to check for one.
DesignCanvas::DesignCanvas(DesignerWindow& w)
    : QWidget(&w)
    , w_(w)
{
    setObjectName(QStringLiteral("DesignCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
}

// Upper edges of the bands in millimetres, in the order of canvasBands(), so both lists share an
// index. With heights 30 and 10 the first band starts at kCaption and the second at kCaption + 30
// + kGap + kCaption.
std::vector<double> DesignCanvas::bandTops() const
{
    std::vector<double> tops;
    double y = kCaption;
    for (Band* b : w_.canvasBands()) {
        tops.push_back(y);
        y += b->height + kGap + kCaption;
    }
    return tops;
}

// Adds up the same heights, gaps and captions as bandTops(); a change to the stacking has to be
// made in both, or the last bands are cut off. The width leaves 10 mm beside the printable area,
// the height 20 pixels at the bottom.
QSize DesignCanvas::sizeHint() const
{
    const PageSetup& ps = w_.t_.pageSetup();
    double h = kCaption;
    for (Band* b : w_.canvasBands())
        h += b->height + kGap + kCaption;
    return QSize(int((ps.printableWidth() + 10) * pxPerMm()), int(h * pxPerMm()) + 20);
}

void DesignCanvas::relayout()
{
    resize(sizeHint());
    // Needed beside resize(), which repaints nothing when the size stays the same although the
    // bands have changed.
    update();
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    const double s = pxPerMm();
    const double width = w_.t_.pageSetup().printableWidth();
    const auto bands = w_.canvasBands();
    const auto tops = bandTops();
    QFont small = font();
    // Captions are 3 mm high but not below 8 pixels, so they stay readable at a small scale.
    small.setPixelSize(std::max(8, int(3 * s)));
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& b = *bands[i];
        const QRectF area(0, tops[i] * s, width * s, b.height * s);
        p.setPen(Qt::black);
        p.setFont(small);
        p.drawText(QRectF(0, (tops[i] - kCaption) * s, width * s, kCaption * s), Qt::AlignLeft | Qt::AlignVCenter,
            bandCaption(b));
        p.fillRect(area, Qt::white);
        p.setPen(QPen(w_.selectedBand_ == int(i) ? QColor(0, 120, 215) : Qt::gray, 1));
        p.drawRect(area);
        for (Component* c : b.components())
            drawComponent(p, *c, QPointF(0, tops[i]), s);
    }
}

// Draws a component and then its children, passing its own position on in origin, since children
// are placed relative to their parent. Children thus lie above it, and hit() searches in the
// reverse order to match. All geometry stays in millimetres until it is multiplied by s.
void DesignCanvas::drawComponent(QPainter& p, const Component& c, QPointF origin, double s)
{
    // A line may have no width or no height; at least 0.3 mm keeps it visible.
    const QRectF r((origin.x() + c.x) * s, (origin.y() + c.y) * s, std::max(c.w, 0.3) * s, std::max(c.h, 0.3) * s);
    if (c.background.isValid())
        p.fillRect(r, c.background);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
    p.drawRect(r);
    QString text;
    switch (c.kind()) {
    case ComponentKind::Label:
        text = c.text;
        break;
    case ComponentKind::Image:
        text = QStringLiteral("[Bild %1]").arg(c.field.isEmpty() ? c.name : c.field);
        break;
    case ComponentKind::Chart:
        text = QStringLiteral("[Diagramm]");
        break;
    case ComponentKind::SysVar:
        text = QStringLiteral("<%1>").arg(c.subKind);
        break;
    case ComponentKind::RichText:
        // the text of a formatted body, not its RTF
        text = !c.field.isEmpty()            ? c.field
            : rtl::istRtf(c.text.toLatin1()) ? rtl::rtfLesen(c.text.toLatin1()).text()
                                             : c.text;
        break;
    default:
        // Shows what the component prints from: its field first, then its expression, then its
        // fixed text.
        text = !c.field.isEmpty() ? c.field : !c.expr.isEmpty() ? c.expr : c.text;
    }
    QFont f = c.font.toFont();
    // A point is 1/72 inch, so 10 points are 10 * 25.4 / 72 = 3.53 mm, and at 4 pixels per mm the
    // font is 14 pixels high. The lower limit is 6 pixels.
    f.setPixelSize(std::max(6, int(c.font.size * 25.4 / 72 * s)));
    p.setFont(f);
    p.setPen(c.color);
    p.drawText(r, int(c.align) | Qt::TextSingleLine, text);
    for (Component* child : c.components())
        drawComponent(p, *child, QPointF(origin.x() + c.x, origin.y() + c.y), s);
    // Drawn after the children, so that they do not cover the frame. The handle is a square of 8
    // pixels centred on the lower right corner.
    if (c.name.compare(w_.selectedName_, Qt::CaseInsensitive) == 0) {
        p.setPen(QPen(QColor(0, 120, 215), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.fillRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)), QColor(0, 120, 215));
    }
}

// Returns the index of the band at a widget position and puts the position relative to that band
// into mm. The caption strip belongs to its band and gives y = 0. In the gap between bands the
// result is -1 and mm stays untouched. x is not checked, so a position right of the page still
// finds its band.
int DesignCanvas::bandAt(QPointF px, QPointF& mm) const
{
    const double s = pxPerMm();
    const auto bands = w_.canvasBands();
    const auto tops = bandTops();
    for (size_t i = 0; i < bands.size(); ++i) {
        const double y = px.y() / s - tops[i];
        if (y >= -kCaption && y <= bands[i]->height) {
            mm = QPointF(px.x() / s, std::max(0.0, y));
            return int(i);
        }
    }
    return -1;
}

// Walks the list from the end, so of overlapping components the one painted last wins, and asks
// the children before their parent. Children are searched in the parent's coordinates: for a
// parent at (10, 20) the point (16, 26) becomes (6, 6). The margin of 0.5 mm on each side makes
// thin lines possible to grab.
Component* DesignCanvas::hit(const std::vector<Component*>& list, QPointF mm)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Component* c = *it;
        if (Component* inner = hit(c->components(), mm - QPointF(c->x, c->y)))
            return inner;
        if (QRectF(c->x - 0.5, c->y - 0.5, c->w + 1, c->h + 1).contains(mm))
            return c;
    }
    return nullptr;
}

void DesignCanvas::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    QPointF mm;
    const int band = bandAt(e->position(), mm);
    if (band < 0)
        return;
    Component* c = hit(w_.canvasBands()[size_t(band)]->components(), mm);
    if (c) {
        w_.selectComponent(c->name);
        const QRectF r = c->rectMm();
        // Closer than 2 mm to the lower right corner the drag resizes, elsewhere it moves.
        resizing_ = QLineF(mm, r.bottomRight()).length() < 2;
        // Press point and geometry are kept because each move works from them again; adding up
        // snapped steps from event to event would lose the small movements.
        press_ = mm;
        start_ = r;
        dragging_ = true;
        // Stays false for a plain click, which therefore leaves neither an undo step nor a change.
        moved_ = false;
    } else {
        w_.selectBand(band);
    }
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPointF mm;
    const int band = bandAt(e->position(), mm);
    if (band < 0)
        return;
    // A component bound to a field is left alone: its text comes from the data, so there is no
    // fixed text to edit.
    if (Component* c = hit(w_.canvasBands()[size_t(band)]->components(), mm);
        c && c->kind() == ComponentKind::RichText && c->field.isEmpty())
        w_.editRichText(c->name);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_ || !(e->buttons() & Qt::LeftButton))
        return;
    Component* c = w_.selectedComponent();
    if (!c)
        return;
    const double s = pxPerMm();
    const double dx = snap(e->position().x() / s - press_.x());
    // vertical movement stays in the band the drag started in
    QPointF here;
    // Where the pointer is over no band there is no height to measure, and the component goes back
    // to its starting one.
    const double dy = bandAt(e->position(), here) >= 0 ? snap(here.y() - press_.y()) : 0;
    // The snapshot is taken once, before the first change of geometry, so the whole drag is one
    // undo step.
    if (!moved_) {
        w_.snapshot();
        moved_ = true;
    }
    // Resizing keeps the upper left corner and at least one grid cell in each direction. Moving
    // keeps the size and stops at the top of the band; x has no such limit.
    if (resizing_)
        c->setGeometryMm(QRectF(
            start_.topLeft(), QSizeF(std::max(kGrid, start_.width() + dx), std::max(kGrid, start_.height() + dy))));
    else
        c->setGeometryMm(QRectF(QPointF(snap(start_.x() + dx), snap(std::max(0.0, start_.y() + dy))), start_.size()));
    update();
}

// changed() is called once at the end of a drag that moved something; until then mouseMoveEvent
// just repaints the canvas.
void DesignCanvas::mouseReleaseEvent(QMouseEvent*)
{
    if (dragging_ && moved_)
        w_.changed();
    dragging_ = false;
}

// An arrow key moves the selection by one grid step, with Shift it resizes it. Other keys go to
// QWidget, which lets the parent widgets have them.
void DesignCanvas::keyPressEvent(QKeyEvent* e)
{
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left:
        dx = -kGrid;
        break;
    case Qt::Key_Right:
        dx = kGrid;
        break;
    case Qt::Key_Up:
        dy = -kGrid;
        break;
    case Qt::Key_Down:
        dy = kGrid;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier)
        w_.resizeSelection(dx, dy);
    else
        w_.moveSelection(dx, dy);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* e)
{
    // Without acceptance here Qt delivers no drop, so foreign data does not get as far as
    // dropEvent.
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
        e->acceptProposedAction();
}

void DesignCanvas::dropEvent(QDropEvent* e)
{
    // The data is the pipeline name and the field name, separated by a line break, as
    // FieldTree::mimeData writes them. Data with another number of parts is ignored.
    const QStringList what = QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))).split('\n');
    QPointF mm;
    const int band = bandAt(e->position(), mm);
    if (what.size() == 2 && band >= 0) {
        w_.dropField(what[0], what[1], band, mm);
        e->acceptProposedAction();
    }
}

QMimeData* FieldTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // A top-level entry is a pipeline, not a field; without data the tree starts no drag. Of
    // several items the first one counts.
    if (items.isEmpty() || !items.front()->parent())
        return nullptr;
    auto* m = new QMimeData;
    m->setData(QLatin1String(kFieldMime),
        (items.front()->parent()->text(0) + QLatin1Char('\n') + items.front()->text(0)).toUtf8());
    return m;
}

} // namespace report
