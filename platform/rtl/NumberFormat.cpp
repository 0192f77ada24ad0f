/*
 * Turns doubles into German display text and typed German text back into numbers. For output the
 * format is cut into sections, the chosen section becomes a Pattern, the value becomes two strings
 * of digits, and the pattern pads, groups and frames them; the digits carry no sign, which is
 * decided apart from them. For input one parser splits the text into sign and digit strings, and
 * the reading functions differ in what they try or replace before it. Below six decimals the
 * rounding is left to Money, so that displayed amounts and counts of cents follow one rule.
 */
#include "platform/rtl/NumberFormat.h"

#include "platform/rtl/Money.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace rtl {

namespace {

// a format split into its sections, quotes respected
QStringList splitSections(const QString& format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : format) {
        // Inside quotes a ";" and the other kind of quote are plain characters. The quotes
        // themselves stay in the section, because analyse() needs them to tell literal text from
        // placeholders.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// One section taken apart. fracZeros never exceeds fracMax: "0.0#" has 1 and 2, so 1.5 shows as
// 1,5 and 1.25 as 1,25.
struct Pattern
{
    int intZeros = 0; // "0" before the point
    int fracZeros = 0; // "0" after the point
    int fracMax = 0; // "0" and "#" after the point
    bool grouping = false;
    bool hasDigits = false;
    // literal text before the first and after the last placeholder
    QString prefix, suffix;
};

Pattern analyse(const QString& section)
{
    Pattern p;
    bool afterPoint = false;
    bool seenDigit = false;
    QString literal;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (placeholder) {
            if (!seenDigit) {
                p.prefix = literal;
                literal.clear();
            }
            seenDigit = true;
            // Text between two placeholders is dropped here; what gathers after the last one is
            // still in literal at the end and becomes the suffix.
            literal.clear();
            if (c == u'.')
                afterPoint = true;
            else if (c == u',')
                p.grouping = p.grouping || !afterPoint;
            else {
                p.hasDigits = true;
                if (afterPoint) {
                    ++p.fracMax;
                    if (c == u'0')
                        p.fracZeros = p.fracMax;
                } else if (c == u'0') {
                    ++p.intZeros;
                }
            }
        } else {
            literal += c;
        }
    }
    if (seenDigit)
        p.suffix = literal;
    else
        p.prefix = literal;
    return p;
}

// the decimal digits of |value| rounded half away from zero to `decimals` places:
// integer part and fraction part as digit strings
void roundedDigits(double value, int decimals, QString& intPart, QString& fracPart)
{
    // The sign goes here and the callers put it back. An integer part of zero is returned as an
    // empty string, so that "#.##" can show 0.5 as ",5".
    value = std::fabs(value);
    // fewer decimals than the money type reads: its rule, the decimal the double stands for
    // rounded half away from zero (1.005 gives 1,01, 123456789012.3449 gives ...012,34)
    if (decimals < Money::kDoubleDecimals && value < Money::kDoubleLimit) {
        const QString plain = Money::fromDouble(value).toPlain(decimals);
        const qsizetype point = plain.indexOf(u'.');
        intPart = point < 0 ? plain : plain.left(point);
        fracPart = point < 0 ? QString() : plain.mid(point + 1);
        if (intPart == u'0')
            intPart.clear();
        return;
    }
    // more decimals, or a value beyond any amount: 15 significant digits, as a double holds
    // them, then the decimal rounding
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde+XX
    QString digits = e.left(1) + e.mid(2, 14);
    int exp = e.mid(e.indexOf(u'e') + 1).toInt();
    // digits of the integer part: exp + 1
    int pointPos = exp + 1;
    // The first significant digit can lie further behind the point: 0.00123 has exponent -3 and
    // pointPos -2, so two zeros are put in front and the point moves to the start.
    if (pointPos < 0) {
        digits = QString(-pointPos, u'0') + digits;
        pointPos = 0;
    }
    const int keep = pointPos + decimals;
    if (keep < digits.size()) {
        const bool up = keep >= 0 && digits.at(keep) >= u'5';
        digits.truncate(std::max(keep, 0));
        if (up) {
            int i = digits.size() - 1;
            for (; i >= 0; --i) {
                if (digits[i] == u'9') {
                    digits[i] = u'0';
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            // All kept digits were nines: 9.9999999 at six decimals keeps 9999999, which turns
            // into 0000000, gets a 1 in front and moves the point, giving 10 and 000000.
            if (i < 0) {
                digits.prepend(u'1');
                ++pointPos;
            }
        }
    }
    while (digits.size() < pointPos + decimals)
        digits += u'0';
    intPart = digits.left(pointPos);
    fracPart = digits.mid(pointPos, decimals);
    // leading zeros of the integer part go; the placeholders put back what is wanted
    int lead = 0;
    while (lead < intPart.size() && intPart[lead] == u'0')
        ++lead;
    intPart = intPart.mid(lead);
}

// A point goes before a digit when the count from it to the end is a multiple of three: 1234567
// gets one before the 2 and one before the 5.
QString group(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u'.';
        out += digits[i];
    }
    return out;
}

// The integer part is padded before it is grouped, so that filled-in zeros are grouped too:
// "0,000" shows 5 as 0.005. Trailing zeros of the fraction are cut only down to fracZeros.
QString applyPattern(const Pattern& p, double value)
{
    QString ip, fp;
    roundedDigits(value, p.fracMax, ip, fp);
    while (fp.size() > p.fracZeros && fp.endsWith(u'0'))
        fp.chop(1);
    while (ip.size() < p.intZeros)
        ip.prepend(u'0');
    QString out = p.grouping ? group(ip) : ip;
    if (!fp.isEmpty())
        out += u',' + fp;
    return p.prefix + out + p.suffix;
}

bool roundsToZero(double value, int decimals)
{
    QString ip, fp;
    roundedDigits(value, decimals, ip, fp);
    for (const QChar c : ip + fp)
        if (c != u'0')
            return false;
    return true;
}

} // namespace

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(value, 'g', 15);
    if (s.contains(u'e')) {
        s.replace(u'.', u',');
        return s.toUpper();
    }
    s.replace(u'.', u',');
    return s;
}

int FormatDecimals(const QString& format)
{
    return analyse(splitSections(format).value(0)).fracMax;
}

// Picks the section by the value as rounded to the first section's decimals, not by the raw value:
// with "0.00;(0.00);-" the value -0.004 gives "-" and -1.5 gives "(1,50)".
QString FormatFloat(const QString& format, double value)
{
    if (format.isEmpty() || std::isnan(value) || std::isinf(value))
        return FloatToStr(value);
    const QStringList sections = splitSections(format);
    const Pattern pos = analyse(sections.value(0));
    if (!pos.hasDigits)
        return pos.prefix;
    if (sections.size() >= 3 && !sections[2].isEmpty() && roundsToZero(value, pos.fracMax))
        return applyPattern(analyse(sections[2]), 0.0);
    if (value < 0 && !roundsToZero(value, pos.fracMax)) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return applyPattern(analyse(sections[1]), value);
        return u'-' + applyPattern(pos, value);
    }
    return applyPattern(pos, value);
}

QString FormatFixed(double value, int decimals, bool grouping)
{
    QString format = grouping ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        format += u'.' + QString(decimals, u'0');
    return FormatFloat(format, value);
}

QString FormatFloatForEdit(const QString& format, double value)
{
    if (format.isEmpty())
        return FloatToStr(value);
    Pattern p = analyse(splitSections(format).value(0));
    if (!p.hasDigits)
        return FloatToStr(value);
    p.prefix.clear();
    p.suffix.clear();
    p.grouping = false;
    // At least one digit stands before the comma, so "#.##" offers 0,5 for editing and not ",5".
    p.intZeros = std::max(p.intZeros, 1);
    const bool negative = value < 0 && !roundsToZero(value, p.fracMax);
    return (negative ? QStringLiteral("-") : QString()) + applyPattern(p, value);
}

namespace {

// the parts of a typed German number: its sign, the digits before and after the decimal mark
// and whether a decimal mark stood there
struct GermanNumber
{
    bool negative = false;
    QString intPart, fracPart;
    bool decimalMark = false;
};

// Peels off sign and marks first and checks the digits last. That last check also refuses a second
// comma or a point after the comma: "1,234.56" leaves 234.56 as the fraction and fails.
std::optional<GermanNumber> readGerman(const QString& text)
{
    QString s;
    for (const QChar c : text)
        if (!c.isSpace() && c != u'€' && c != u'%')
            s += c;
    if (s.isEmpty())
        return std::nullopt;
    GermanNumber n;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        n.negative = true;
        s = s.mid(1, s.size() - 2);
    }
    if (s.startsWith(u'-')) {
        n.negative = !n.negative;
        s.remove(0, 1);
    } else if (s.startsWith(u'+')) {
        s.remove(0, 1);
    }
    if (s.isEmpty())
        return std::nullopt;
    const int comma = s.indexOf(u',');
    n.decimalMark = comma >= 0;
    n.intPart = comma >= 0 ? s.left(comma) : s;
    n.fracPart = comma >= 0 ? s.mid(comma + 1) : QString();
    // Points group when the first group has one to three digits and each later one exactly three:
    // "1.234" is 1234, while "1.23" and "1234.567" hold a decimal point and "1.23,5" is refused.
    if (n.intPart.contains(u'.')) {
        const QStringList groups = n.intPart.split(u'.');
        bool grouping = !groups.first().isEmpty() && groups.first().size() <= 3;
        for (int i = 1; i < groups.size() && grouping; ++i)
            grouping = groups[i].size() == 3;
        if (grouping) {
            n.intPart = groups.join(QString());
        } else if (comma < 0 && groups.size() == 2) {
            // a lone point that groups nothing is the decimal point
            n.intPart = groups[0];
            n.fracPart = groups[1];
            n.decimalMark = true;
        } else {
            return std::nullopt;
        }
    }
    if (n.intPart.isEmpty() && n.fracPart.isEmpty())
        return std::nullopt;
    // isDigit() also accepts the digits of other scripts; the ASCII limit keeps them out of the
    // results.
    for (const QChar c : n.intPart + n.fracPart)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    return n;
}

} // namespace

std::optional<double> StrToFloatGerman(const QString& text)
{
    const auto n = readGerman(text);
    if (!n)
        return std::nullopt;
    bool ok = false;
    const double v = QString(n->intPart.isEmpty() ? QStringLiteral("0") : n->intPart)
                         .append(u'.')
                         .append(n->fracPart.isEmpty() ? QStringLiteral("0") : n->fracPart)
                         .toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return n->negative ? -v : v;
}

std::optional<QString> GermanNumberAsPlain(const QString& text)
{
    const auto n = readGerman(text);
    if (!n)
        return std::nullopt;
    QString plain = n->negative ? QStringLiteral("-") : QString();
    plain += n->intPart;
    if (n->decimalMark)
        plain += u'.' + n->fracPart;
    return plain;
}

// The order decides what a lone point means: "1.234" is read as plain text and gives 1.234, where
// StrToFloatGerman gives 1234. "1.234.567" fails the plain reading and is then read as German.
std::optional<double> StrToFloatPlainOrGerman(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.contains(u',')) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok)
            return v;
    }
    return StrToFloatGerman(t);
}

std::optional<double> StrToFloatStored(const QString& text)
{
    QString t = text;
    // With each mark turned into a comma the parser cannot take a point for grouping: "16.000"
    // becomes "16,000" and gives 16, not 16000.
    t.replace(u'#', u',').replace(u'.', u',');
    if (t.count(u',') > 1)
        return std::nullopt;
    return StrToFloatGerman(t);
}

qint64 AmountToCents(double amount)
{
    if (std::isnan(amount))
        return 0;
    // beyond 64-bit cents (and far beyond any amount) the count saturates
    constexpr double kLimit = 9.2e16;
    // The limit lies below the 1e17 at which Money::fromDouble throws and below the largest 64-bit
    // count of cents (about 9.22e16 as an amount), so the conversion below stays in range.
    // Infinities end here too.
    if (std::fabs(amount) >= kLimit)
        return amount > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return Money::fromDouble(amount).toCents();
}

double CentsToAmount(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

} // namespace rtl
