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

const QLocale& GermanLocale()
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

namespace {

QLocale::FormatType formatOf(NameForm form)
{
    switch (form) {
    case NameForm::Short:
        return QLocale::ShortFormat;
    case NameForm::Narrow:
        return QLocale::NarrowFormat;
    case NameForm::Long:
        break;
    }
    return QLocale::LongFormat;
}

} // namespace

QString MonthName(int month, NameForm form)
{
    return GermanLocale().monthName(month, formatOf(form));
}

QString DayName(int dayOfWeek, NameForm form)
{
    return GermanLocale().dayName(dayOfWeek, formatOf(form));
}

QString FormatDate(const QDate& date, const QString& pattern)
{
    return GermanLocale().toString(date, pattern);
}

QString FormatDateTime(const QDateTime& dateTime, const QString& pattern)
{
    return GermanLocale().toString(dateTime, pattern);
}

QString LongDate(const QDate& date)
{
    return GermanLocale().toString(date, QLocale::LongFormat);
}

QString UpperGerman(const QString& text)
{
    return GermanLocale().toUpper(text);
}

QDate StrToDateOfMachine(const QString& text)
{
    return QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
}

} // namespace rtl
