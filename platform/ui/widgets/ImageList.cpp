/*
 * Keeps pictures under the index they were added at, and also paints and greys single pictures.
 * Icons, appended lists and grey copies pass through add for pixmaps, where the scaling is done,
 * and icon reads through picture, which checks the index. symbol and greyed work on their own
 * pixmaps and leave the list alone.
 */
#include "platform/ui/widgets/ImageList.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace ui {

ImageList::ImageList(QSize size, QObject* parent)
    : QObject(parent)
    , size_(size)
{
}

int ImageList::add(const QPixmap& picture)
{
    // A null picture is stored as it is, so it still takes an index. The aspect ratio is kept: a
    // 32x16 picture in a 16x16 list is stored as 16x8.
    pictures_.push_back(picture.isNull() || picture.size() == size_
            ? picture
            : picture.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return count() - 1;
}

int ImageList::add(const QIcon& icon)
{
    return add(icon.pixmap(size_));
}

int ImageList::append(const ImageList& other)
{
    const int first = count();
    for (const QPixmap& p : other.pictures_)
        add(p);
    return first;
}

QPixmap ImageList::picture(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return pictures_[index];
}

QIcon ImageList::icon(int index) const
{
    const QPixmap p = picture(index);
    return p.isNull() ? QIcon() : QIcon(p);
}

void ImageList::fillGrey(const ImageList& from)
{
    pictures_.clear();
    for (const QPixmap& p : from.pictures_)
        add(greyed(p));
}

QPixmap ImageList::symbol(const QString& letters, const QColor& color, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    QPainterPath pfad;
    pfad.addRoundedRect(r, r.width() / 5, r.height() / 5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, color.lighter(135));
    g.setColorAt(1, color);
    p.fillPath(pfad, g);
    p.setPen(color.darker(140));
    p.drawPath(pfad);
    QFont f;
    f.setBold(true);
    // A single letter gets 6/10 of the height, longer text 4/10: at height 32 that is 19 or 12
    // pixels. Very small symbols still get 6.
    f.setPixelSize(qMax(6, size.height() * (letters.size() > 1 ? 4 : 6) / 10));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, letters);
    return pm;
}

QPixmap ImageList::greyed(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    // Unpremultiplied 32-bit pixels let the loop read a row as QRgb and change the colour without
    // touching alpha.
    QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* zeile = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int grau = qGray(zeile[x]);
            zeile[x] = qRgba(grau, grau, grau, qAlpha(zeile[x]));
        }
    }
    return QPixmap::fromImage(img);
}

} // namespace ui
