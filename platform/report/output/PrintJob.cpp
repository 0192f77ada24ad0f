#include "platform/report/Error.h"
#include "platform/report/layout/PagePainter.h"
#include "platform/report/output/Print.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <memory>

namespace report {

namespace {

// the progress window of a print job with its cancel button
class PrintProgress
{
public:
    explicit PrintProgress(int pages)
        : window_(false)
    {
        window_.setObjectName(QStringLiteral("DruckFortschritt"));
        window_.captionLabel()->setText(QStringLiteral("Drucken..."));
        window_.restart(pages);
        auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &window_);
        cancel->setObjectName(QStringLiteral("ButtonAbbrechen"));
        cancel->setGeometry(300, 52, 87, 22);
        QObject::connect(cancel, &QPushButton::clicked, [this] { cancelled_ = true; });
        window_.showAndPaint();
    }
    // one page more; false when the user cancelled
    bool step(int page, int total)
    {
        window_.setDetail(QStringLiteral("Seite %1 von %2").arg(page).arg(total));
        window_.step();
        QApplication::processEvents();
        return !cancelled_;
    }

private:
    ui::ProgressWindow window_;
    bool cancelled_ = false;
};

const QString kKeinDrucker = QStringLiteral(
    "Es ist kein Drucker eingerichtet. Richten Sie einen Drucker ein oder geben Sie das Dokument als PDF-Datei aus.");

} // namespace

PrintResult printDocument(const RenderedDocument& doc, const PrintOptions& options)
{
    PrintResult result;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    const PageSetup& ps = doc.page;
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(ps.width, ps.height), QPageSize::Millimeter),
        ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    if (ps.duplex == QLatin1String("long"))
        printer.setDuplex(QPrinter::DuplexLongSide);
    else if (ps.duplex == QLatin1String("short"))
        printer.setDuplex(QPrinter::DuplexShortSide);
    printer.setDocName(options.jobName.isEmpty() ? doc.name : options.jobName);

    const QString wanted = !options.printerName.isEmpty() ? options.printerName : ps.printer;
    const QString name = wanted.isEmpty() ? PrinterCatalog::defaultPrinter() : wanted;
    const auto choose = [&printer](const QString& printerName) {
        const std::optional<PrinterEntry> entry = PrinterCatalog::find(printerName);
        if (entry && !entry->pdfFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(entry->pdfFile);
        } else if (!printerName.isEmpty()) {
            printer.setPrinterName(printerName); // names the catalogue does not know: the system decides
        }
    };
    choose(name);
    const int copies = std::max(1, options.copies > 0 ? options.copies : ps.copies);
    printer.setCopyCount(copies);

    int from = 1, to = doc.pageCount();
    if (options.dialog) {
        QPrintDialog dialog(&printer);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        dialog.setOption(QAbstractPrintDialog::PrintToFile, options.printToFile);
        dialog.setMinMax(1, std::max(1, doc.pageCount()));
        if (ui::execModal(dialog) != QDialog::Accepted)
            return result; // nothing printed
        result.dialogAccepted = true;
        // a catalogue printer that writes files is no system printer: the dialog keeps the
        // format but drops its file, or falls back to the system's default printer, which a
        // replaced catalogue does not know
        const std::optional<PrinterEntry> gewaehlt = PrinterCatalog::find(name);
        if ((printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
            || (gewaehlt && !gewaehlt->pdfFile.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat
                && !PrinterCatalog::find(printer.printerName())))
            choose(name);
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            from = std::max(1, printer.fromPage());
            to = std::min(doc.pageCount(), std::max(from, printer.toPage()));
        }
    }

    // no printer named, none chosen or known and no file to print into: the machine has no
    // printer set up (the template is not at fault, so the message names none)
    if (name.isEmpty() && printer.outputFileName().isEmpty()
        && (printer.printerName().isEmpty() || (!options.dialog && PrinterCatalog::installed().isEmpty())))
        throw Error(kKeinDrucker);

    // copies the driver cannot make are printed page by page, collated; so are the copies
    // of a document with runtime components, which are drawn anew for every copy
    const auto live = doc.liveComponents();
    int ownCopies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    if (!live.empty()) {
        ownCopies = std::max(1, printer.copyCount());
        printer.setCopyCount(1);
    }
    const int total = (to - from + 1) * ownCopies;
    std::unique_ptr<PrintProgress> progress;
    if (options.progress)
        progress = std::make_unique<PrintProgress>(total);

    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Der Drucker \"%1\" kann nicht angesprochen werden.").arg(printer.printerName()));
    const double dpi = printer.resolution();
    int done = 0;
    for (int copy = 1; copy <= ownCopies; ++copy) {
        for (const auto& c : live)
            c->beforeOutput(Target::Printer, copy);
        for (int page = from; page <= to; ++page) {
            if (done > 0)
                printer.newPage();
            PagePainter::paint(doc, page - 1, painter, dpi, Target::Printer);
            ++done;
            if (progress && !progress->step(done, total)) {
                printer.abort();
                painter.end();
                for (const auto& c : live)
                    c->afterOutput(Target::Printer, copy);
                return result;
            }
        }
        for (const auto& c : live)
            c->afterOutput(Target::Printer, copy);
    }
    result.printed = painter.end();
    return result;
}

} // namespace report
