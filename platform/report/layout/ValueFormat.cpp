/*
 * Turns field values into the text a report prints, in German notation: decimal comma, points
 * between thousands, "Ja" and "Nein". formatValue chooses by the type stored in the variant and
 * passes numbers to formatNumber and dates and times to formatDateTime. A number format has up to
 * three sections, for positive, negative and zero values. applyNumberSection reads the chosen one
 * twice, first to build the digits and then to place them among the literal text.
 */
#include "platform/report/layout/ValueFormat.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace report {

namespace {

const char* const kMonths[] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };
const char* const kDays[] = { "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag" };

// splits on ';' outside quotes
QStringList sections(const QString& format)
{
    // The list starts with one empty section, so even an empty format has a first section to fall
    // back on. Quotes stay in the section text, because applyNumberSection has to see them again.
    QStringList out { QString() };
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out.append(QString());
            continue;
        }
        out.last() += c;
    }
    return out;
}

// Formats the magnitude only; the sign is left to formatNumber. With "#,##0.00", 1234.5 becomes
// the digits "1234.50", then "1.234" and "50", and finally "1.234,50".
QString applyNumberSection(double value, const QString& fmt)
{
    // pass 1: read the picture
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool thousands = false, decimalSeen = false, percent = false;
    QChar quote;
    for (const QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
            (decimalSeen ? decZeros : intZeros)++;
            break;
        case '#':
            // Before the point '#' needs no count, since the integer digits are printed in full
            // anyway.
            if (decimalSeen)
                decHashes++;
            break;
        case ',':
            if (!decimalSeen)
                thousands = true;
            break;
        case '.':
            decimalSeen = true;
            break;
        case '%':
            percent = true;
            break;
        default:
            break;
        }
    }
    // Scaled before rounding, so 0.075 with "0.0%" gives "7,5%"; the sign itself is copied as a
    // literal in pass 2.
    if (percent)
        value *= 100.0;
    const int decimals = decZeros + decHashes;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString decPart = digits.section(QLatin1Char('.'), 1, 1);
    // Decimals asked for by '#' vanish when they are trailing zeros, those asked for by '0' stay:
    // 1.5 with "0.0##" goes from "1.500" to "1,5".
    while (decPart.size() > decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // Without a '0' before the point a lone zero is dropped: 0.5 with "#.00" prints ",50".
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    // Points are inserted from the right, so the positions still to come do not shift: 1234567
    // becomes "1234.567", then "1.234.567". Zeros added as padding are already there and are
    // grouped too.
    if (thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    QString number = intPart;
    if (!decPart.isEmpty())
        number += QLatin1Char(',') + decPart;
    // Reached by zero with a picture such as "#", which would otherwise show nothing.
    if (number.isEmpty())
        number = QStringLiteral("0");

    // pass 2: the literals around the number
    QString out;
    bool numberWritten = false;
    quote = QChar();
    for (const QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            // The whole number is written at the first placeholder and the remaining placeholders
            // are swallowed, so a literal between them follows the number.
            if (!numberWritten) {
                out += number;
                numberWritten = true;
            }
        } else {
            out += c;
        }
    }
    return out; // a section without digits ("-" for zero) shows only its text
}

} // namespace

QString formatNumber(double value, const QString& format)
{
    if (format.isEmpty())
        return rtl::FloatToStr(value);
    const QStringList sec = sections(format);
    // A negative section carries its own sign, so no minus is added: -5 with "0.00;(0.00)" prints
    // "(5,00)". An empty section falls through to the first one.
    if (value < 0 && sec.size() > 1 && !sec[1].isEmpty())
        return applyNumberSection(-value, sec[1]);
    // This tests the exact value, not the rounded one: 0.001 with "0.00" still uses the first
    // section.
    if (value == 0 && sec.size() > 2 && !sec[2].isEmpty())
        return applyNumberSection(0, sec[2]);
    // With "0.00", -0.004 prints "0,00" without a sign, while -0.006 prints "-0,01".
    const QString s = applyNumberSection(value, sec[0]);
    // a minus only when something other than zero is shown
    if (value < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        return QLatin1Char('-') + s;
    return s;
}

QString formatDateTime(const QDateTime& value, const QString& format)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        if (format[i] == QLatin1Char('"') || format[i] == QLatin1Char('\'')) {
            // Quoted text is copied verbatim; without a closing quote it runs to the end of the
            // format.
            const qsizetype end = format.indexOf(format[i], i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        // The length of a run of equal letters, in either case, selects the form: for a Monday the
        // 3rd, "d" gives 3, "dd" 03, "ddd" Mo and "dddd" Montag.
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        switch (c.unicode()) {
        case 'd':
            out += n == 1 ? QString::number(d.day())
                : n == 2  ? two(d.day())
                : n == 3  ? QString::fromUtf8(kDays[d.dayOfWeek() - 1]).left(2)
                          : QString::fromUtf8(kDays[d.dayOfWeek() - 1]);
            break;
        case 'm':
            // 'm' means month, except that the first run of one or two after an hour means
            // minutes. On 3 April at 14:05, "hh:mm dd.mm" prints "14:05 03.04", because the
            // minutes clear the flag.
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : two(t.minute());
                afterHour = false;
            } else {
                out += n == 1 ? QString::number(d.month())
                    : n == 2  ? two(d.month())
                    : n == 3  ? QString::fromUtf8(kMonths[d.month() - 1]).left(3)
                              : QString::fromUtf8(kMonths[d.month() - 1]);
            }
            break;
        case 'y':
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
            break;
        case 'h':
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
            afterHour = true;
            break;
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : two(t.second());
            break;
        default:
            // Other characters are copied from the format itself, not from the lower-cased c, so
            // their case is kept.
            out += format.mid(i, n);
        }
        i += n;
    }
    return out;
}

QString formatValue(const QVariant& value, const QString& format)
{
    // Checked before any conversion, so a null number prints as empty text and not as 0.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integers without a format skip the conversion to double, which is exact only up to 2^53.
        if (format.isEmpty() && value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            return QString::number(value.toLongLong());
        return formatNumber(value.toDouble(), format);
    case QMetaType::QDate:
        // An invalid QTime beside a valid date makes QDateTime use midnight, so time letters in
        // the format print zeros.
        return format.isEmpty() ? rtl::DateToStr(value.toDate())
                                : formatDateTime(QDateTime(value.toDate(), QTime()), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? rtl::DateTimeToStr(value.toDateTime()) : formatDateTime(value.toDateTime(), format);
    case QMetaType::QTime:
        // formatDateTime works on a full date and time, so a fixed date fills the gap; it shows
        // only if the format contains date letters.
        return format.isEmpty() ? rtl::TimeToStr(value.toTime())
                                : formatDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()), format);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default:
        return value.toString();
    }
}

} // namespace report
