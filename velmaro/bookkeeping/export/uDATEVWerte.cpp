/*
 * Converts query values into the text fields of a record. ExtractDatevString picks the format from
 * the value's type first and looks at the column name only for whole numbers and texts, passing
 * texts through one of two character filters. The functions keep no state between calls apart from
 * constant character sets.
 */
#include "velmaro/bookkeeping/export/uDATEVWerte.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"

#include <QDateTime>

#include <cmath>

namespace bookkeeping {

QString DatevZeichenFilter(QStringView text)
{
    static const QString allowed
        = QStringLiteral("0123456789 abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZÄäÜüÖö-!#$%&()*./:;?@+<=>§€");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (allowed.contains(c))
            out += c;
    }
    return out;
}

namespace {

QString documentNumber(const QString& text)
{
    static const QString extra = QStringLiteral("$%&*+-/");
    QString out;
    // The cut comes before the filter, so dropped characters still use up the 12: "RE
    // 2024/00123456" becomes "RE2024/0012".
    for (QChar c : QStringView(text).left(12)) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || extra.contains(c))
            out += c;
    }
    return out;
}

QString dmm(QDate d)
{
    // Only the month is padded: 5 March gives "503", 15 December "1512".
    return QString::number(d.day()) + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QString> ExtractDatevString(const QString& column, const QVariant& value)
{
    // Only null or invalid values give nullopt; a text whose characters are all dropped gives an
    // empty string.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return dmm(value.toDate());
    case QMetaType::QDateTime:
        return dmm(value.toDateTime().date());
    case QMetaType::Double:
    case QMetaType::Float:
        // cents, rounded half away from zero as the "0" pattern does
        return QString::number(rtl::Money::fromAmount(value.toDouble()).toCents());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong n = value.toLongLong();
        // A key of 9 gives "09"; zero and negative keys share "00".
        if (column.compare(QLatin1String("DATEVVATKEY"), Qt::CaseInsensitive) == 0)
            return n < 1 ? QStringLiteral("00") : QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        return QString::number(n);
    }
    default:
        break;
    }
    const QString text = value.toString();
    // Must precede the general filter, whose set differs: it keeps blanks and umlauts, which
    // document numbers drop.
    if (column.compare(QLatin1String("REFERENCENO"), Qt::CaseInsensitive) == 0)
        return documentNumber(text);
    QString filtered = DatevZeichenFilter(text);
    // Here the filter runs before the cut, so dropped characters do not count towards the 30.
    if (column.compare(QLatin1String("ACCOUNTING_TEXT"), Qt::CaseInsensitive) == 0)
        return filtered.left(30);
    // Blanks pass the filter, so they are removed here before the cut: "DE 123 456 789" becomes
    // "DE123456789".
    if (column.compare(QLatin1String("VATID"), Qt::CaseInsensitive) == 0)
        return filtered.remove(QLatin1Char(' ')).left(15);
    return filtered;
}

QString DatevVersionskennzeichen(int accountLength)
{
    // One arg call fills both places: length 4 gives "1,4,4,SELF".
    return QStringLiteral("1,%1,%1,SELF").arg(accountLength);
}

QString DatevAbrechnungsnummer(const QString& prefix, QDate from)
{
    // Padding keeps the year at two digits: "0001" with 2005 gives "000105".
    return prefix + QStringLiteral("%1").arg(from.year() % 100, 2, 10, QLatin1Char('0'));
}

} // namespace bookkeeping
