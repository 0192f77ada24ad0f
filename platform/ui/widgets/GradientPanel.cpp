/*
 * Fills a widget with a gradient between two colours and can draw a picture on top. The setters
 * store a value and request a repaint, and paintEvent then derives the brush from the current size
 * and direction, so nothing has to be recalculated on resize. Two free functions translate
 * directions to and from their text names through one table whose positions match the enum values.
 */
#include "platform/ui/widgets/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

namespace {
// The position in this table is the enum value, so both must be changed together. "gdVerticalBox"
// sits at index 7, which is GradientDirection::VerticalBox.
constexpr std::array<const char*, 10> kNames
    = { "gdDiagonalUp", "gdDiagonalDown", "gdHorizontalEnd", "gdHorizontalCenter", "gdHorizontalBox", "gdVerticalEnd",
          "gdVerticalCenter", "gdVerticalBox", "gdSquareBox", "gdBigSquareBox" };
} // namespace

bool gradientDirectionFromName(const QString& name, GradientDirection& out)
{
    // out is written on a match only; for an unknown name the caller keeps the value it passed in.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i])) {
            out = static_cast<GradientDirection>(i);
            return true;
        }
    }
    return false;
}

QString gradientDirectionName(GradientDirection d)
{
    // The index is not checked, so d must be one of the ten named values.
    return QString::fromLatin1(kNames[static_cast<std::size_t>(d)]);
}

GradientPanel::GradientPanel(QWidget* parent)
    : QWidget(parent)
    , start_(0xC0, 0xC0, 0xC0)
    , end_(0x80, 0x80, 0x80)
{
    // Tells Qt not to clear the background first, so paintEvent has to cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setGradient(const QColor& start, const QColor& end, GradientDirection direction)
{
    start_ = start;
    end_ = end;
    direction_ = direction;
    update();
}

void GradientPanel::setStartColor(const QColor& c)
{
    start_ = c;
    update();
}

void GradientPanel::setEndColor(const QColor& c)
{
    end_ = c;
    update();
}

void GradientPanel::setDirection(GradientDirection d)
{
    direction_ = d;
    update();
}

void GradientPanel::setPicture(const QPixmap& picture, PictureStyle style)
{
    picture_ = picture;
    pictureStyle_ = style;
    update();
}

void GradientPanel::setShowPicture(bool show)
{
    showPicture_ = show;
    update();
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    const QPointF c = r.center();
    // a linear gradient from `from` to `to`; `mirrored` runs start, end, start (centre and box styles)
    auto linear = [this](QPointF from, QPointF to, bool mirrored) {
        QLinearGradient g(from, to);
        g.setColorAt(0, start_);
        // Mirrored, the end colour sits at the middle and the start colour returns at 1; otherwise
        // the end colour is reached at 1.
        g.setColorAt(mirrored ? 0.5 : 1, end_);
        if (mirrored)
            g.setColorAt(1, start_);
        return QBrush(g);
    };
    QBrush brush;
    switch (direction_) {
    case GradientDirection::DiagonalUp:
        brush = linear(r.bottomLeft(), r.topRight(), false);
        break;
    case GradientDirection::DiagonalDown:
        brush = linear(r.topLeft(), r.bottomRight(), false);
        break;
    case GradientDirection::HorizontalEnd: // top to bottom
        brush = linear(r.topLeft(), r.bottomLeft(), false);
        break;
    case GradientDirection::HorizontalCenter:
    // The centre and box styles of one axis paint the same picture.
    case GradientDirection::HorizontalBox:
        brush = linear(r.topLeft(), r.bottomLeft(), true);
        break;
    case GradientDirection::VerticalEnd: // left to right
        brush = linear(r.topLeft(), r.topRight(), false);
        break;
    case GradientDirection::VerticalCenter:
    case GradientDirection::VerticalBox:
        brush = linear(r.topLeft(), r.topRight(), true);
        break;
    case GradientDirection::SquareBox:
    case GradientDirection::BigSquareBox: {
        // For a panel of 100 by 40, SquareBox gets a radius of 50, half the longer side, and
        // BigSquareBox about 53.9, half the diagonal, which just reaches the corners. Outside the
        // radius the start colour continues.
        const qreal radius = direction_ == GradientDirection::SquareBox ? std::max(r.width(), r.height()) / 2
                                                                        : std::hypot(r.width(), r.height()) / 2;
        QRadialGradient g(c, radius);
        // The end colour lies in the middle here and the start colour at the rim.
        g.setColorAt(0, end_);
        g.setColorAt(1, start_);
        brush = QBrush(g);
        break;
    }
    }
    p.fillRect(r, brush);
    if (!showPicture_ || picture_.isNull())
        return;
    switch (pictureStyle_) {
    case PictureStyle::Center: {
        // A picture larger than the panel is centred as well, so its edges are cut off evenly.
        QRect pr = picture_.rect();
        pr.moveCenter(rect().center());
        p.drawPixmap(pr.topLeft(), picture_);
        break;
    }
    case PictureStyle::Stretch:
        // Scales to the full panel without keeping the picture's proportions.
        p.drawPixmap(rect(), picture_);
        break;
    case PictureStyle::Tile:
        p.drawTiledPixmap(rect(), picture_);
        break;
    case PictureStyle::TopLeft:
        p.drawPixmap(0, 0, picture_);
        break;
    }
}

} // namespace ui
