#include "platform/rtl/GermanFormat.h"

namespace rtl {

QString DateToStr(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString TimeToStr(const QTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString DateTimeToStr(const QDateTime& dateTime)
{
    return DateToStr(dateTime.date()) + QLatin1Char(' ') + TimeToStr(dateTime.time());
}

QDate StrToDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
}

} // namespace rtl
