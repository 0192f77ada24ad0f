/*
 * Paints an optional fill and a rectangle outline, and lets mouse events through to what lies
 * beneath.
 */
#include "platform/ui/widgets/Shape.h"

#include <QPainter>

namespace ui {

Shape::Shape(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setPen(const QColor& color, int width)
{
    pen_ = color;
    width_ = width;
    update();
}

void Shape::setBrush(const QColor& fill)
{
    fill_ = fill;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (fill_.isValid())
        p.fillRect(rect(), fill_);
    if (width_ <= 0)
        return;
    QPen pen(pen_, width_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the rectangle moves in by half the width: a 5 pixel pen
    // needs 2.5 to stay inside.
    const qreal half = width_ / 2.0;
    p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

} // namespace ui
