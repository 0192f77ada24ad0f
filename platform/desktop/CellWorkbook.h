#pragma once
// A workbook held as cells: read from an .xlsx file (values, bold, font colour and number
// format of every cell, formulas without a result, column widths) or, values only, from a
// legacy .xls file, changed cell by cell with spreadsheet addresses ("E3", "CD1") and written
// back as .xlsx through the workbook writer.
#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace desktop {

// The letters of a column (1 -> "A", 27 -> "AA", 83 -> "CE"); empty below 1.
QString columnLetters(int column);
// The column of letters ("CE" -> 83); 0 when the text holds no letters only.
int columnNumber(const QString& letters);
// "BC12" -> row 12, column 55 (both from 1); false when the text is no cell address.
bool parseCellAddress(const QString& address, int& row, int& column);

struct SheetCell
{
    QVariant value; // text, number (double) or bool; invalid for an empty cell
    bool bold = false;
    QRgb fontColor = 0; // 0: the automatic colour
    bool error = false; // an error value of the spreadsheet ("#DIV/0!"); value holds its text
    // the number format of the cell ("dd.mm.yyyy", "00000"); empty: the general one
    QString numberFormat;
    // a formula whose result the file does not hold (generators that do not calculate write
    // them so): the cell has no value, though the spreadsheet would show one
    bool formulaWithoutValue = false;
};

// One worksheet; rows and columns count from 1 as the spreadsheet shows them.
class CellSheet
{
public:
    explicit CellSheet(const QString& name = {})
        : name_(name)
    {
    }
    const QString& name() const { return name_; }

    SheetCell cell(int row, int column) const { return cells_.value({ row, column }); }
    QVariant value(int row, int column) const { return cells_.value({ row, column }).value; }
    // the value of "E3"; invalid for an empty cell or a wrong address
    QVariant value(const QString& address) const;
    // the cell's value as the spreadsheet shows it ("" when empty; whole numbers without ".0";
    // a number with a date format as "dd.MM.yyyy", one with a format of zeros as "01067")
    QString text(int row, int column) const;
    QString text(const QString& address) const;
    bool isEmpty(int row, int column) const { return text(row, column).isEmpty(); }
    // True for a cell holding an error value instead of a value. A written workbook keeps an
    // error as its text, so a text that is exactly one of the spreadsheet's error values counts too.
    bool isError(int row, int column) const;
    // true for a cell holding a formula without its result
    bool isFormulaWithoutValue(int row, int column) const { return cells_.value({ row, column }).formulaWithoutValue; }

    void setValue(int row, int column, const QVariant& value);
    void setValue(const QString& address, const QVariant& value);
    void setBold(int row, int column, bool bold = true);
    void setError(int row, int column, bool error = true);
    void setNumberFormat(int row, int column, const QString& format);
    void setFormulaWithoutValue(int row, int column, bool without = true);
    // the font colour of the columns from..to of one row
    void setFontColor(int row, int fromColumn, int toColumn, QRgb color);

    const QMap<QPair<int, int>, SheetCell>& cells() const { return cells_; }
    QMap<int, double>& columnWidths() { return widths_; }
    const QMap<int, double>& columnWidths() const { return widths_; }

private:
    QString name_;
    QMap<QPair<int, int>, SheetCell> cells_; // (row, column)
    QMap<int, double> widths_; // column -> width in characters
};

class CellWorkbook
{
public:
    // reads an .xlsx or .xls file; false (with a reason in errorText) when it is no readable workbook
    bool load(const QString& path, QString* errorText = nullptr);
    // true for a file in the legacy binary format (read only: it is saved as .xlsx)
    static bool isLegacyFile(const QString& path);
    // writes all sheets to path; the target is replaced only by a complete file
    bool save(const QString& path) const;

    QStringList sheetNames() const;
    // the sheet of that name (exact); nullptr when there is none
    CellSheet* sheet(const QString& name);
    const CellSheet* sheet(const QString& name) const;
    CellSheet& addSheet(const QString& name);

private:
    QList<CellSheet> sheets_;
};

} // namespace desktop
