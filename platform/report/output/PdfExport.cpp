/*
 * Turns a laid-out report into PDF bytes and writes them to a file. The pages are painted through
 * Qt's PDF writer into a memory buffer, with the live components told before and after, and the
 * finished bytes are then patched.
 */
#include "platform/report/Error.h"
#include "platform/report/layout/PagePainter.h"
#include "platform/report/output/Pdf.h"
#include "platform/rtl/FileReplace.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace report {

QByteArray pdfBytes(const RenderedDocument& doc, const PdfOptions& options)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        constexpr int kResolution = 1200;
        pdf.setResolution(kResolution);
        pdf.setTitle(options.title);
        pdf.setCreator(options.creator);
        // The size already has its sides swapped for landscape (A4: 297 x 210), so the layout
        // stays Portrait; Landscape would turn it again. It must be set before the painter begins
        // to apply to the first page.
        const QSizeF size = doc.page.pageSize();
        pdf.setPageLayout(QPageLayout(
            QPageSize(size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw Error(QStringLiteral("Die PDF-Datei kann nicht erzeugt werden."));
        PictureReduction reduction;
        reduction.imageDpi = options.imageDpi;
        reduction.colourDepth = options.colourDepth;
        const auto live = doc.liveComponents();
        for (const auto& c : live)
            c->beforeOutput(Target::File, 1);
        for (int i = 0; i < doc.pageCount(); ++i) {
            // begin() has already opened the first page, so three pages need two calls.
            if (i > 0)
                pdf.newPage();
            PagePainter::paint(doc, i, painter, kResolution, Target::File, &reduction);
        }
        painter.end();
        for (const auto& c : live)
            c->afterOutput(Target::File, 1);
    }
    // Must come before addAuthor(): it rewrites the last cross-reference table, which after
    // addAuthor() would be the short appended one.
    bytes = PdfInfoPatch::tagSubsetFonts(bytes);
    return options.author.isEmpty() ? bytes : PdfInfoPatch::addAuthor(bytes, options.author);
}

void writePdf(const RenderedDocument& doc, const QString& path, const PdfOptions& options)
{
    // a failure leaves an existing file as it was
    if (doc.pages.empty())
        throw Error(QStringLiteral("Der Bericht hat keine Seiten."), path);
    const bool vorhanden = QFileInfo::exists(path);
    QString grund;
    // pdfBytes() finishes before the replacement starts, so an error while painting never reaches
    // the file.
    if (!rtl::replaceFileContent(path, pdfBytes(doc, options), &grund))
        throw Error((vorhanden ? QStringLiteral("Die PDF-Datei kann nicht geschrieben werden (%1).")
                               : QStringLiteral("Die PDF-Datei kann nicht angelegt werden (%1)."))
                        .arg(grund),
            path);
}

} // namespace report
