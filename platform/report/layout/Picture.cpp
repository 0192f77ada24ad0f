/*
 * Turns the bytes of a blob into a Picture holding either vector or raster data, and gives its
 * natural printed size. decodePicture first strips a class prefix, then looks for SVG, and leaves
 * everything else to Qt's image loaders. Bytes that fit neither yield a null Picture, not an
 * error.
 */
#include "platform/report/layout/Picture.h"

#include <QSvgRenderer>

namespace report {

namespace {

// "\x0aTJPEGImage" + image: a length byte, then a class name of letters starting with 'T'
QByteArray withoutClassPrefix(const QByteArray& b)
{
    if (b.size() < 3)
        return b;
    const int n = static_cast<unsigned char>(b[0]);
    // Image files fall out here by their first byte read as a length: 'B' of BMP is 66, 0x89 of
    // PNG is 137, both above 40.
    if (n < 2 || n > 40 || b.size() <= n + 1 || b[1] != 'T')
        return b;
    for (int i = 1; i <= n; ++i)
        if (!QChar::isLetterOrNumber(static_cast<unsigned char>(b[i])))
            return b;
    return b.mid(n + 1);
}

bool looksLikeSvg(const QByteArray& b)
{
    const QByteArray head = b.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && b.left(2048).contains("<svg"));
}

} // namespace

QSizeF Picture::sizeMm() const
{
    if (!svg.isEmpty()) {
        QSvgRenderer r(svg);
        const QSizeF s = r.defaultSize();
        return { s.width() * 25.4 / 96.0, s.height() * 25.4 / 96.0 };
    }
    if (image.isNull())
        return {};
    // Dots per metre become pixels per millimetre: 11811 gives 11.811, so 1181 pixels print about
    // 100 mm wide.
    const double dx = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() / 1000.0 : 96.0 / 25.4;
    const double dy = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() / 1000.0 : 96.0 / 25.4;
    return { image.width() / dx, image.height() / dy };
}

Picture decodePicture(QByteArray bytes)
{
    Picture p;
    if (bytes.isEmpty())
        return p;
    bytes = withoutClassPrefix(bytes);
    if (looksLikeSvg(bytes)) {
        // Broken SVG ends as a null Picture; the raster loaders are not tried.
        if (QSvgRenderer(bytes).isValid())
            p.svg = bytes;
        return p;
    }
    p.image.loadFromData(bytes);
    return p;
}

} // namespace report
