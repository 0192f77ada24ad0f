/*
 * Draws one page of a finished document through a QPainter, turning millimetres into device pixels
 * with the given dpi. Positions and line breaks come from the layout, and nothing is wrapped or
 * moved here. Highlights go down first, then the items in their stored order, so a later item
 * covers an earlier one. Highlights and tag outlines appear on screen only. When a reduction is
 * passed, bitmaps are scaled down and reduced in colour once, then taken from its cache on later
 * uses.
 */
#include "platform/report/layout/PagePainter.h"
#include "platform/report/layout/TextLayout.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace report::PagePainter {

namespace {

// Only the ratio of natural counts, not its unit: 200 x 100 in a box of 60 x 60 gives 60 x 30,
// moved down by 15 when centred and otherwise at the top left. An empty natural size fills the
// whole box, since it has no ratio to keep.
QRectF pictureRect(const DisplayItem& it, QSizeF natural)
{
    if (!it.keepAspect || natural.isEmpty())
        return it.rect;
    const QSizeF s = natural.scaled(it.rect.size(), Qt::KeepAspectRatio);
    QPointF at = it.rect.topLeft();
    if (it.centred)
        at += QPointF((it.rect.width() - s.width()) / 2, (it.rect.height() - s.height()) / 2);
    return { at, s };
}

// The index bits choose the channels: 4 red, 2 green, 1 blue, and 8 the bright variant. Index 4 is
// (128, 0, 0) and index 12 is (255, 0, 0).
QVector<QRgb> sixteenColours()
{
    QVector<QRgb> t;
    for (int i = 0; i < 16; ++i) {
        const int hi = (i & 8) ? 255 : 128;
        // Index 8 has no channel bit and would come out as a second black, so it is set to light
        // grey.
        if (i == 8) {
            t.append(qRgb(192, 192, 192));
            continue;
        }
        if (i == 7) {
            t.append(qRgb(128, 128, 128));
            continue;
        }
        const int v = i < 8 ? 128 : hi;
        t.append(qRgb((i & 4) ? v : 0, (i & 2) ? v : 0, (i & 1) ? v : 0));
    }
    t[15] = qRgb(255, 255, 255);
    return t;
}

} // namespace

// Depth 1 returns a true one-bit image. Depths 4, 8 and 16 lose colours but come back as 32-bit
// images without transparency. Other depths keep the colours, and an alpha channel if there is
// one.
QImage reduceColours(const QImage& image, int depth)
{
    switch (depth) {
    case 1: {
        // Qt's PDF writer keeps a bitmap at one bit only when its colours are black (index 0)
        // and white (index 1)
        QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
        // When index 0 is not black the bits are flipped first; setting the new colour table alone
        // would turn the picture into its negative.
        if (mono.color(0) != qRgb(0, 0, 0))
            mono.invertPixels();
        mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
        return mono;
    }
    case 4:
        return image.convertToFormat(QImage::Format_Indexed8, sixteenColours(), Qt::DiffuseDither)
            .convertToFormat(QImage::Format_RGB32);
    case 8:
        return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither).convertToFormat(QImage::Format_RGB32);
    case 16:
        return image.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
    default:
        return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                       : image.convertToFormat(QImage::Format_RGB32);
    }
}

// A page index out of range draws nothing. The painter's state is saved and restored, so the
// caller gets its pen, font and hints back.
void paint(
    const RenderedDocument& doc, int pageIndex, QPainter& p, double dpi, Target target, PictureReduction* reduction)
{
    if (pageIndex < 0 || pageIndex >= doc.pageCount())
        return;
    const double s = dpi / 25.4; // device pixels per millimetre
    // Qt turns point sizes into pixels with the device's own dpi, so fonts are scaled by dpi /
    // deviceDpi to match the millimetre scale: 10 pt at 144 dpi on a 96 dpi device is set as 15
    // pt.
    const double deviceDpi = p.device() ? p.device()->logicalDpiY() : 96.0;
    const auto R = [s](const QRectF& r) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); };
    const auto pen = [&](const QColor& c, double widthMm) {
        QPen pn(c);
        // Keeps thin lines visible: 0.25 mm at 96 dpi is about 0.94 pixels and is raised to 1.
        pn.setWidthF(std::max(widthMm * s, 1.0));
        return pn;
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, target == Target::Screen);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (target == Target::Screen && !doc.highlight.fields.isEmpty())
        for (const HitRegion& r : doc.regions)
            if (r.page == pageIndex && doc.highlight.matches(r))
                p.fillRect(R(r.rectMm), doc.highlight.colour);

    // regions and pictures whose tag the preview outlines get a solid frame on screen
    const auto outlined = [&](const DisplayItem& it) {
        return target == Target::Screen && it.tag != 0 && doc.outlinedTags.contains(it.tag);
    };
    const auto drawOutline = [&](const DisplayItem& it) {
        p.setPen(pen(Qt::black, 0.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(R(it.rect));
    };

    for (const DisplayItem& it : doc.pages[size_t(pageIndex)].items) {
        switch (it.type) {
        case DisplayItem::Type::Text: {
            if (it.background.isValid())
                p.fillRect(R(it.rect), it.background);
            QFont f = it.font.toFont();
            f.setPointSizeF(it.font.size * dpi / deviceDpi);
            p.setFont(f);
            p.setPen(it.color);
            for (const TextLine& l : it.lines)
                p.drawText(QPointF(l.pos.x() * s, l.pos.y() * s), l.text);
            if (!it.border.isEmpty()) {
                // The border is a word for the sides and an optional width in millimetres: "lr
                // 0.5" draws the left and right edges 0.5 mm wide, "all" draws four edges at 0.25
                // mm.
                const QStringList parts = it.border.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                const QString sides = parts.value(0) == QLatin1String("all") ? QStringLiteral("ltrb") : parts.value(0);
                p.setPen(pen(it.color, parts.size() > 1 ? parts[1].toDouble() : 0.25));
                const QRectF r = R(it.rect);
                if (sides.contains(QLatin1Char('l')))
                    p.drawLine(r.topLeft(), r.bottomLeft());
                if (sides.contains(QLatin1Char('t')))
                    p.drawLine(r.topLeft(), r.topRight());
                if (sides.contains(QLatin1Char('r')))
                    p.drawLine(r.topRight(), r.bottomRight());
                if (sides.contains(QLatin1Char('b')))
                    p.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case DisplayItem::Type::Image: {
            const Picture& pic = it.picture;
            // SVG data wins over a bitmap and is rendered directly, so the reduction does not
            // touch it.
            if (!pic.svg.isEmpty()) {
                QSvgRenderer svg(pic.svg);
                svg.render(&p, R(pictureRect(it, svg.defaultSize())));
            } else if (!pic.image.isNull()) {
                const QRectF target = R(pictureRect(it, pic.image.size()));
                QImage img = pic.image;
                if (reduction && reduction->imageDpi > 0) {
                    const QRectF mm = pictureRect(it, pic.image.size());
                    // A picture 50.8 mm wide at 150 dpi becomes 300 pixels; the minimum of 1 keeps
                    // very small pictures from vanishing.
                    const QSize px(std::max(1, qRound(mm.width() / 25.4 * reduction->imageDpi)),
                        std::max(1, qRound(mm.height() / 25.4 * reduction->imageDpi)));
                    // The same picture at the same size, such as a logo on each page, is reduced
                    // once. The colour depth is not in the key, so one cache must be used with one
                    // depth.
                    const QString key
                        = QStringLiteral("%1/%2x%3").arg(pic.image.cacheKey()).arg(px.width()).arg(px.height());
                    auto c = reduction->cache.find(key);
                    if (c == reduction->cache.end())
                        c = reduction->cache.insert(key,
                            reduceColours(pic.image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                reduction->colourDepth));
                    img = *c;
                }
                p.drawImage(target, img);
            }
            if (outlined(it))
                drawOutline(it);
            break;
        }
        case DisplayItem::Type::Outline:
            if (outlined(it))
                drawOutline(it);
            break;
        case DisplayItem::Type::RichText:
            if (it.background.isValid())
                p.fillRect(R(it.rect), it.background);
            // richOffset skips the height already printed when split() carried the text over from
            // an earlier page.
            if (it.rich)
                RichLayout::paint(*it.rich, p, R(it.rect), it.richOffset, s, it.color);
            break;
        case DisplayItem::Type::Chart:
            if (!it.chart)
                break;
            if (const ChartPainterFn& fn = chartPainter()) {
                // The chart painter is a function set elsewhere, so the state it changes is
                // confined to this item.
                p.save();
                fn(*it.chart, p, R(it.rect), dpi);
                p.restore();
            } else {
                // Without a chart painter the chart's place is kept by a frame with its title.
                p.setPen(pen(Qt::black, 0.25));
                p.setBrush(Qt::NoBrush);
                p.drawRect(R(it.rect));
                QFont f = FontSpec().toFont();
                f.setPointSizeF(FontSpec().size * dpi / deviceDpi);
                p.setFont(f);
                p.drawText(R(it.rect), Qt::AlignCenter, it.chart->title);
            }
            break;
        case DisplayItem::Type::Live:
            if (it.live) {
                p.save();
                it.live->paint(p, R(it.rect), target);
                p.restore();
            }
            break;
        case DisplayItem::Type::Line:
            p.setPen(pen(it.pen, it.penWidth));
            p.drawLine(QLineF(it.line.p1() * s, it.line.p2() * s));
            break;
        case DisplayItem::Type::Shape: {
            p.setPen(pen(it.pen, it.penWidth));
            p.setBrush(it.background.isValid() ? QBrush(it.background) : Qt::NoBrush);
            const QRectF r = R(it.rect);
            if (it.shape == QLatin1String("ellipse"))
                p.drawEllipse(r);
            else if (it.shape == QLatin1String("roundRect"))
                p.drawRoundedRect(r, 2 * s, 2 * s);
            else
                p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
        }
        case DisplayItem::Type::CheckBox: {
            // The box is a square on the shorter side, at the left and centred in height: in 4 x
            // 10 mm it is 4 mm wide and starts 3 mm down.
            const double side = std::min(it.rect.width(), it.rect.height());
            const QRectF box(it.rect.left(), it.rect.top() + (it.rect.height() - side) / 2, side, side);
            const QRectF r = R(box);
            p.setPen(pen(it.pen, 0.25));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            if (it.checked) {
                p.setPen(pen(it.pen, side * 0.12));
                QPainterPath tick;
                tick.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
                tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
                tick.lineTo(r.left() + r.width() * 0.82, r.top() + r.height() * 0.22);
                p.drawPath(tick);
            }
            break;
        }
        }
    }
    p.restore();
}

} // namespace report::PagePainter
