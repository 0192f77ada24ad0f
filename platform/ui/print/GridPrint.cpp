/*
 * Prints a grid from a snapshot of its view, on a printer, into a PDF file or into the preview.
 * printGrid() and printGridToPdf() prepare a QPrinter, by way of a PrintRequest except for the
 * preview, and renderGrid() draws on it. There the position y is shared by the local helpers:
 * cells() draws a line at y, room() starts a new page when the next line does not fit, and
 * pageHead() sets y below the captions. What is drawn depends on the snapshot alone, so it can be
 * repeated.
 */
#include "platform/ui/print/GridPrint.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/GridView.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace ui {

namespace {
constexpr qreal kMarginMm = 10;
constexpr qreal kIndentPerLevel = 12; // points a group level moves in
} // namespace

void configurePrinter(QPrinter& printer, const PrintRequest& r)
{
    // Qt takes an empty printer name as a switch to PDF output, so it is skipped and the default
    // printer stays.
    if (!r.printerName.isEmpty())
        printer.setPrinterName(r.printerName);
    if (!r.outputFile.isEmpty()) {
        // Set explicitly, so that the output is PDF whatever the suffix of the file name.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(r.outputFile);
    }
    printer.setPageOrientation(r.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(std::max(1, r.copies));
    printer.setDocName(r.caption);
}

// r goes in as the dialog's preset and comes back with the user's choice; on cancel it stays
// unchanged.
bool printSetup(PrintRequest& r)
{
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer, r);
    QPrintDialog dialog(&printer, r.parent ? r.parent : mainWindow());
    dialog.setObjectName(QString::fromLatin1(kPrintDialogName));
    dialog.setWindowTitle(r.caption.isEmpty() ? QStringLiteral("Drucken") : r.caption);
    if (execModal(dialog) != QDialog::Accepted)
        return false;
    r.printerName = printer.printerName();
    r.outputFile = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    r.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    r.copies = printer.copyCount();
    return true;
}

void renderGrid(const GridSnapshot& s, QPrinter& printer)
{
    // Orientation and margins are set before the painter begins, so they hold from the first page
    // on. This overrides the orientation of the request.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&printer))
        return;
    // work in points, whatever the printer's resolution
    const qreal scale = printer.resolution() / 72.0;
    p.scale(scale, scale);
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRect(QPageLayout::Point).size());

    // sizes in pixels of the scaled painter, that is in points on paper
    QFont body(QStringLiteral("DejaVu Sans"));
    // A size in points would be converted by the printer's resolution and then scaled again by the
    // painter; 8 pixels in this scaled system are 8 points on paper.
    body.setPixelSize(8);
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont = body;
    titleFont.setPixelSize(12);
    titleFont.setBold(true);
    p.setFont(body);
    const qreal rowH = QFontMetricsF(body).height() * 1.35;

    // column widths in proportion to the view's, over the page width
    qreal total = 0;
    for (const auto& c : s.columns)
        total += std::max(20, c.width);
    std::vector<qreal> x, w;
    qreal pos = 0;
    for (const auto& c : s.columns) {
        const qreal cw = total > 0 ? page.width() * std::max(20, c.width) / total : 0;
        x.push_back(pos);
        w.push_back(cw);
        pos += cw;
    }

    int pageNo = 1;
    qreal y = 0;
    auto cells = [&](const QStringList& texts, const QFont& f, qreal indent) {
        p.setFont(f);
        for (size_t i = 0; i < s.columns.size() && qsizetype(i) < texts.size(); ++i) {
            // Only the first column is indented, and its width shrinks by the same amount, so its
            // right edge and the other columns stay in line.
            const qreal shift = i == 0 ? indent : 0;
            const QRectF r(x[i] + 2 + shift, y, w[i] - 4 - shift, rowH);
            const Qt::Alignment a = (s.columns[i].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            p.drawText(r, int(a), QFontMetricsF(f).elidedText(texts[qsizetype(i)], Qt::ElideRight, r.width()));
        }
    };
    auto pageHead = [&] {
        y = 0;
        p.setFont(titleFont);
        const qreal th = QFontMetricsF(titleFont).height() * 1.4;
        p.drawText(QRectF(0, 0, page.width(), th), Qt::AlignLeft | Qt::AlignVCenter, s.title);
        p.setFont(body);
        p.drawText(
            QRectF(0, 0, page.width(), th), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Seite %1").arg(pageNo));
        y = th + 4;
        p.fillRect(QRectF(0, y, page.width(), rowH), QColor(225, 225, 225));
        QStringList captions;
        for (const auto& c : s.columns)
            captions << c.caption;
        cells(captions, bold, 0);
        y += rowH;
        p.setPen(QPen(Qt::black, 0.5));
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
    };
    // Has to run before anything of a line is drawn, because it may move y to the top of a new
    // page. A line that ends exactly at the page height still fits.
    auto room = [&](qreal need) {
        if (y + need <= page.height())
            return;
        printer.newPage();
        ++pageNo;
        pageHead();
    };

    pageHead();
    int stripe = 0;
    for (const auto& r : s.rows) {
        room(rowH);
        const qreal indent = r.level * kIndentPerLevel;
        switch (r.kind) {
        case GridSnapshot::Row::Group:
            p.fillRect(QRectF(indent, y, page.width() - indent, rowH), QColor(240, 240, 240));
            p.setFont(bold);
            p.drawText(
                QRectF(indent + 2, y, page.width() - indent - 4, rowH), Qt::AlignLeft | Qt::AlignVCenter, r.groupText);
            break;
        case GridSnapshot::Row::GroupFooter: {
            QFont f = body;
            f.setItalic(true);
            cells(r.texts, f, indent);
            break;
        }
        case GridSnapshot::Row::Data:
            // Counts data rows only, so group rows do not disturb the pattern: the first is plain,
            // the second shaded. The background is filled before the text, which it would cover
            // otherwise.
            if (stripe++ % 2)
                p.fillRect(QRectF(0, y, page.width(), rowH), QColor(248, 248, 248));
            cells(r.texts, body, indent);
            break;
        }
        y += rowH;
    }
    if (s.hasFooter()) {
        // The 2 extra points are for the rule, which thus stays on the same page as the totals
        // below it.
        room(rowH + 2);
        p.setPen(QPen(Qt::black, 0.8));
        p.drawLine(QPointF(0, y + 1), QPointF(page.width(), y + 1));
        y += 2;
        cells(s.footer, bold, 0);
    }
    p.end();
}

bool printGridToPdf(const GridSnapshot& s, const QString& path)
{
    {
        // The inner block destroys the printer before the file is looked at, so its output is
        // finished by then.
        QPrinter printer(QPrinter::HighResolution);
        PrintRequest r;
        r.outputFile = path;
        r.caption = s.title;
        configurePrinter(printer, r);
        renderGrid(s, printer);
    }
    QFile f(path);
    return f.exists() && f.size() > 0;
}

bool printGrid(GridView& view, const QString& title, bool preview)
{
    GridSnapshot s = snapshot(view, { true, true });
    s.title = title;
    if (preview) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintPreviewDialog dialog(&printer, mainWindow());
        dialog.setObjectName(QString::fromLatin1(kPrintPreviewName));
        dialog.setWindowTitle(title);
        // The preview asks for painting again when its page settings change. Capturing s by
        // reference works because the dialog runs modally within this function, while s is alive.
        QObject::connect(
            &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&s](QPrinter* pr) { renderGrid(s, *pr); });
        return execModal(dialog) == QDialog::Accepted;
    }
    PrintRequest r;
    r.caption = title;
    if (!printSetup(r))
        return false;
    // A new printer is set up from the request as the dialog left it, since printSetup() keeps its
    // own only for the dialog.
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer, r);
    renderGrid(s, printer);
    return true;
}

} // namespace ui
