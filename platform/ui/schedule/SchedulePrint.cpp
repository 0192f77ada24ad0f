/*
 * Prints a schedule by painting a private SchedulerView once per page and stepping its date
 * through the job's days. The printer has to be set up first, because renderSchedule() reads the
 * paintable size and the resolution from it. The PDF and the preview share that routine and differ
 * only in the printer they hand over.
 */
#include "platform/ui/schedule/SchedulePrint.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Modal.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace ui::schedule {

namespace {
constexpr double kMarginMm = 12.7;
constexpr int kTitleHeight = 28;
constexpr int kTextPixels = 11;
constexpr int kTitlePixels = 17;
} // namespace

void setUpPrinter(QPrinter& printer, const QString& printerName, const QString& pdfFile)
{
    // A PDF file wins over a printer name; with both empty the printer keeps its default target.
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    } else if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
    }
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
}

void renderSchedule(const SchedulerView& view, const SchedulePrintJob& job, QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    // the page is drawn in screen-like units so fonts and lines keep their proportions
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // One unit becomes 1/96 inch. A4 landscape less its margins is about 271.6 by 184.6 mm, so the
    // area is roughly 1026 by 697 units at whatever resolution the printer has.
    const double scale = printer.resolution() / 96.0;
    const QRect area(0, 0, int(page.width() / scale), int(page.height() / scale));
    p.scale(scale, scale);

    // A separate view is stepped through the dates so the one on screen does not move; its
    // selection is not copied and so is not printed. Being a widget, it ties this function to the
    // GUI thread.
    SchedulerView copy;
    copy.setResources(view.resources());
    copy.setEvents(view.events());
    copy.setGrouping(view.grouping());
    ViewMode mode = view.viewMode();
    if (mode == ViewMode::Week && !job.printWeekends)
        mode = ViewMode::WorkWeek;
    copy.setViewMode(mode);
    copy.resize(area.size());

    // sizes in pixels of the scaled page, not in points of the printer's resolution
    QFont normal = p.font();
    normal.setPixelSize(kTextPixels);
    QFont title = normal;
    title.setPixelSize(kTitlePixels);
    title.setBold(true);
    bool first = true;
    QDate d = job.from.isValid() ? job.from : view.firstDay();
    const QDate to = job.to.isValid() ? job.to : view.lastDay();
    while (d <= to) {
        copy.setDate(d);
        // begin() has already opened the first page, so a page break is due only from the second
        // period on.
        if (!first)
            printer.newPage();
        first = false;
        const QRect head(area.left(), area.top(), area.width(), kTitleHeight);
        p.setFont(title);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, job.title);
        // paintView() takes its metrics and text from the painter's current font, so the title
        // font must be replaced before it runs.
        p.setFont(normal);
        const QString period = mode == ViewMode::Month ? rtl::FormatDate(copy.date(), QStringLiteral("MMMM yyyy"))
                                                       : rtl::DateToStr(copy.firstDay())
                + (copy.firstDay() == copy.lastDay() ? QString()
                                                     : QStringLiteral(" – ") + rtl::DateToStr(copy.lastDay()));
        p.drawText(head, Qt::AlignRight | Qt::AlignVCenter, period);
        copy.paintView(p, area.adjusted(0, kTitleHeight + 4, 0, 0));
        // the next period: the day after the last one shown (a month: the next month)
        d = mode == ViewMode::Month ? QDate(d.year(), d.month(), 1).addMonths(1) : copy.lastDay().addDays(1);
        // Friday plus one is a Saturday, which belongs to the week just printed: from Monday the
        // 6th the loop would reach the 11th and fall back to the 6th. Seven days from Monday lead
        // to the next week.
        if (mode == ViewMode::WorkWeek)
            d = copy.firstDay().addDays(7);
    }
    // Completes the output, so printScheduleToPdf() can look at the file's size right afterwards.
    p.end();
}

bool printScheduleToPdf(const SchedulerView& view, const SchedulePrintJob& job, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, {}, path);
    renderSchedule(view, job, printer);
    return QFile::exists(path) && QFile(path).size() > 0;
}

bool previewSchedule(const SchedulerView& view, const SchedulePrintJob& job, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, {});
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QString::fromLatin1(kSchedulePreviewName));
    dialog.setWindowTitle(QStringLiteral("Druckvorschau"));
    dialog.setWindowState(Qt::WindowMaximized);
    // The dialog can ask for the pages repeatedly, and each request renders them afresh from the
    // printer's current layout. The references stay valid because the dialog is run and destroyed
    // within this function.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&view, &job](QPrinter* pr) { renderSchedule(view, job, *pr); });
    return execModal(dialog) == QDialog::Accepted;
}

} // namespace ui::schedule
