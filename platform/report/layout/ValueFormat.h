#pragma once
// Field values as printed: display formats as the program uses them everywhere
// ("#,##0.00", "0.0%", "00", "dd.mm.yyyy", "MMMM"), German separators and month names.
#include <QString>
#include <QVariant>

namespace report {

// a number by a display format: '0' digit, '#' optional digit, ',' thousands, '.' decimals,
// '%' percent, quoted literals, sections "positive;negative;zero"
QString formatNumber(double value, const QString& format);
// a date and time by a format of d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn,
// s, ss (case does not matter; m after h is minutes), quoted literals
QString formatDateTime(const QDateTime& value, const QString& format);
// any value: numbers and dates by the format, else the plain German text of the value
QString formatValue(const QVariant& value, const QString& format);

} // namespace report
