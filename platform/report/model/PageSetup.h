#pragma once
// The page set-up stored with a template (millimetres).
#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace report {

struct PageSetup
{
    QString paper = QStringLiteral("A4");
    double width = 210.0; // of the portrait sheet
    double height = 297.0;
    bool landscape = false;
    QMarginsF margins { 10, 10, 10, 10 }; // left, top, right, bottom
    QString printer; // empty: the default printer
    QString bin;
    QString duplex; // "", "long", "short"
    int copies = 1;

    // the sheet as printed (landscape swaps the sides)
    QSizeF pageSize() const { return landscape ? QSizeF(height, width) : QSizeF(width, height); }
    // the printable area in page coordinates
    double printableWidth() const { return pageSize().width() - margins.left() - margins.right(); }
    double printableHeight() const { return pageSize().height() - margins.top() - margins.bottom(); }
};

// the sheet size of a paper name ("A4", "A5", "Letter", ...); invalid when unknown
QSizeF paperSize(const QString& paper);

} // namespace report
