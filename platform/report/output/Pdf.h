#pragma once
// PDF files of a laid-out report.
#include "platform/report/layout/RenderedDocument.h"

#include <QString>

namespace report {

struct PdfOptions
{
    int imageDpi = 96; // pictures resampled to this resolution at their printed size (0: as they are)
    int colourDepth = 16; // 1, 4, 8, 16 (RGB565) or 24 bits
    QString title, creator, author;
};

// Writes the document as PDF (fonts embedded as subsets). The file is written through a
// temporary file: an existing file is replaced only when everything was written; any
// failure throws report::Error. The document is not changed.
void writePdf(const RenderedDocument& doc, const QString& path, const PdfOptions& options = {});

// Writes one picture file per page, `<folder>/<baseName><n>.<format>` (n from 1), at `dpi`
// (JPEG, PNG, BMP, TIFF as Qt writes them); returns the paths in page order. Each file is
// written through a temporary file; a failure throws report::Error.
QStringList writePageImages(const RenderedDocument& doc, const QString& folder, const QString& baseName,
    const QString& format = QStringLiteral("jpg"), int dpi = 96);

// the PDF bytes alone (the same as writePdf writes)
QByteArray pdfBytes(const RenderedDocument& doc, const PdfOptions& options = {});

namespace PdfInfoPatch {
// appends an incremental update that sets /Author in the document information (the writer
// of Qt has no author); returns the bytes unchanged when the trailer cannot be read
QByteArray addAuthor(const QByteArray& pdf, const QString& author);
// gives the embedded font subsets their subset tag in /BaseFont too (Qt writes it only in
// the font descriptor, so readers took the subsets for whole fonts) and moves the
// cross-reference offsets along; the bytes unchanged when there is nothing to do
QByteArray tagSubsetFonts(const QByteArray& pdf);
} // namespace PdfInfoPatch

} // namespace report
