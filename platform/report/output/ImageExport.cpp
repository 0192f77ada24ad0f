/*
 * Paints the pages of a laid-out report into bitmaps and stores one picture file per page. Each
 * page is encoded in memory first and then handed over as finished bytes, so an encoding error
 * touches no file. The live components are told before the first page and after the last. A
 * failure on page 3 leaves the files of pages 1 and 2 in place.
 */
#include "platform/report/Error.h"
#include "platform/report/layout/PagePainter.h"
#include "platform/report/output/Pdf.h"
#include "platform/rtl/FileReplace.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace report {

QStringList writePageImages(
    const RenderedDocument& doc, const QString& folder, const QString& baseName, const QString& format, int dpi)
{
    if (dpi < 10 || dpi > 1200)
        throw Error(QStringLiteral("Die Auflösung %1 dpi ist für Seitenbilder nicht möglich.").arg(dpi));
    // Qt lists its formats in lower case, so "PNG" is accepted too; the lowered name is also the
    // file extension.
    const QString suffix = format.toLower();
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        throw Error(QStringLiteral("Das Bildformat \"%1\" wird nicht unterstützt.").arg(format));
    const QSizeF mm = doc.page.pageSize();
    // Millimetres to pixels: A4 at 96 dpi gives 794 x 1123.
    const QSize px(int(std::lround(mm.width() / 25.4 * dpi)), int(std::lround(mm.height() / 25.4 * dpi)));
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    const auto live = doc.liveComponents();
    for (const auto& c : live)
        c->beforeOutput(Target::File, 1);
    QStringList paths;
    for (int i = 0; i < doc.pageCount(); ++i) {
        QImage image(px, QImage::Format_RGB32);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::white);
        {
            // The block ends the painter before the image is encoded.
            QPainter p(&image);
            PagePainter::paint(doc, i, p, dpi, Target::File);
        }
        // Base name "Liste" and format "PNG" give "Liste1.png" for the first page.
        const QString path = QDir(folder).filePath(QStringLiteral("%1%2.%3").arg(baseName).arg(i + 1).arg(suffix));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, suffix.toLatin1());
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
            writer.setQuality(90);
        if (!writer.write(image))
            throw Error(
                QStringLiteral("Das Seitenbild kann nicht geschrieben werden (%1).").arg(writer.errorString()), path);
        QString grund;
        if (!rtl::replaceFileContent(path, bytes, &grund))
            throw Error(QStringLiteral("Das Seitenbild kann nicht geschrieben werden (%1).").arg(grund), path);
        paths.append(path);
    }
    for (const auto& c : live)
        c->afterOutput(Target::File, 1);
    return paths;
}

} // namespace report
