#pragma once
// Printing of the scheduler: the days of the view rendered page by page (a day, a week or
// a month per page, as the view shows them) onto an A4 landscape page with margins of
// 12.7 mm, a title and the page's period; printed, previewed or written to PDF.
#include "platform/ui/schedule/SchedulerView.h"

#include <QString>

class QPrinter;

namespace ui::schedule {

inline constexpr const char* kSchedulePreviewName = "Druckvorschau"; // a QPrintPreviewDialog

struct SchedulePrintJob
{
    QString title;
    QDate from, to; // the days printed; each page shows one period of the view's mode
    bool printWeekends = true; // the weekly style without Saturday and Sunday
};

// A4 landscape, margins 12.7 mm; a printer name (a CUPS queue) or an output PDF
void setUpPrinter(QPrinter& printer, const QString& printerName, const QString& pdfFile = {});
// renders the view's events, resources and grouping for the job onto the printer
void renderSchedule(const SchedulerView& view, const SchedulePrintJob& job, QPrinter& printer);
// writes the job as a PDF; false when the file cannot be written
bool printScheduleToPdf(const SchedulerView& view, const SchedulePrintJob& job, const QString& path);
// the preview ("Druckvorschau", maximised) through the modal seam; true when printed
bool previewSchedule(const SchedulerView& view, const SchedulePrintJob& job, QWidget* parent = nullptr);

} // namespace ui::schedule
