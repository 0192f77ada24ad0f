/*
 * Paints a filled rectangle and then the border sides chosen in sides_. The setters store a value
 * and request a repaint; the frame drawing of QFrame is not used.
 */
#include "platform/ui/widgets/Panel.h"

#include <QPainter>

namespace ui {

Panel::Panel(QWidget* parent)
    : QFrame(parent)
    , color_(palette().color(QPalette::Window))
{
}

void Panel::setColor(const QColor& c)
{
    color_ = c;
    update();
}

void Panel::setBorderSides(Qt::Edges sides)
{
    sides_ = sides;
    update();
}

void Panel::setFlatBorder(bool flat)
{
    flat_ = flat;
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), color_);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor dunkel = color_.darker(150);
    // A raised border takes its light and dark lines from color_, so it follows setColor; a flat
    // one uses the dark colour for both.
    const QColor hell = flat_ ? dunkel : color_.lighter(140);
    auto linie = [&](Qt::Edge e, const QColor& c) {
        if (!(sides_ & e))
            return;
        p.setPen(c);
        switch (e) {
        case Qt::TopEdge:
            p.drawLine(r.topLeft(), r.topRight());
            break;
        case Qt::LeftEdge:
            p.drawLine(r.topLeft(), r.bottomLeft());
            break;
        case Qt::BottomEdge:
            p.drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case Qt::RightEdge:
            p.drawLine(r.topRight(), r.bottomRight());
            break;
        }
    };
    // The dark lines come last and so own the corners they share with the light ones.
    linie(Qt::TopEdge, hell);
    linie(Qt::LeftEdge, hell);
    linie(Qt::BottomEdge, dunkel);
    linie(Qt::RightEdge, dunkel);
}

} // namespace ui
