#pragma once
// Spreadsheet files (.xlsx) written with libxlsxwriter: a small workbook writer and the
// spreadsheet export of the list grids.
#include "platform/ui/grid/GridSnapshot.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <memory>

namespace desktop {

// One workbook with worksheets; cells are written by row and column (both from 0). Numbers
// stay numbers, dates get a date format, everything else is text. The file is written by
// close(); until then nothing exists at the target.
class Workbook
{
public:
    explicit Workbook(const QString& path);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // adds a worksheet and makes it the one written to; false when it cannot be added
    bool addSheet(const QString& name = {});
    void write(int row, int column, const QVariant& value, bool bold = false);
    // a cell with its font: bold and a font colour (fontColor 0: the automatic colour), and a
    // number format of its own (empty: the general one)
    void writeStyled(
        int row, int column, const QVariant& value, bool bold, QRgb fontColor, const QString& numberFormat = {});
    // a number with a display format of its own ("#,##0.00", "0.0%")
    void writeNumber(int row, int column, double value, const QString& numberFormat);
    void setColumnWidth(int column, double characters);
    // the printed page footer of the current sheet, in the spreadsheet's codes ("&CSeite &P von &N")
    void setFooter(const QString& footer);
    // writes the file; false when it cannot be written (the target is then left as it was)
    bool close();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// True for the values a workbook cell keeps as a number (integers and floating point of any width).
bool isNumberValue(const QVariant& value);

// Writes what a grid shows: a bold caption line, group rows as text in the first column,
// data rows with their values, the footer in bold. False when the file cannot be written.
bool exportGridSpreadsheet(const ui::GridSnapshot& s, const QString& path);

// Fills the grid's spreadsheet export hook with exportGridSpreadsheet.
void installSpreadsheetExport();

} // namespace desktop
