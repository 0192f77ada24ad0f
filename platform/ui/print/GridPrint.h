#pragma once
// Printing of grids: the print dialog through the modal seam and a grid snapshot rendered
// landscape (title, captions repeated on every page, group rows, group footers, footer,
// page numbers), printed, previewed or written to PDF.
#include "platform/ui/grid/GridSnapshot.h"

#include <QString>

class QPrinter;
class QWidget;

namespace ui {

class GridView;

inline constexpr const char* kPrintDialogName = "PrintDialog"; // a QPrintDialog
inline constexpr const char* kPrintPreviewName = "PrintPreview"; // a QPrintPreviewDialog

struct PrintRequest
{
    QString caption {};
    QString printerName {}; // empty: the default printer
    QString outputFile {}; // a PDF file instead of a printer
    bool landscape = true;
    int copies = 1;
    QWidget* parent = nullptr;
};

// the print dialog (run through execModal); fills the request from the user's choice;
// false when cancelled
bool printSetup(PrintRequest& request);
// the printer a request describes
void configurePrinter(QPrinter& printer, const PrintRequest& request);

// renders the snapshot onto the printer (landscape)
void renderGrid(const GridSnapshot& s, QPrinter& printer);
// writes the snapshot as a landscape PDF; false when the file cannot be written
bool printGridToPdf(const GridSnapshot& s, const QString& path);
// the list's print command: all rows with groups expanded, print dialog (or preview) through
// the seam; false when cancelled
bool printGrid(GridView& view, const QString& title, bool preview = false);

} // namespace ui
