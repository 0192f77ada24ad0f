#include "platform/rtl/GermanFormat.h"

#include <algorithm>
#include <ctime>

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

QDateTime StrToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    const QDate day = StrToDate(t);
    if (day.isValid())
        return QDateTime(day, QTime(0, 0));
    const QDate iso = QDate::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return QDateTime(iso, QTime(0, 0));
    // a date and a time of day, apart by a blank (German and ISO) or a 'T' (ISO)
    static const char* const forms[] = { "d.M.yyyy H:mm", "d.M.yyyy H:mm:ss", "d.M.yyyy H:mm:ss.zzz", "yyyy-MM-dd H:mm",
        "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm:ss.zzz" };
    for (const char* form : forms) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(form));
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(t, Qt::ISODate);
}

namespace {
// the local clock: localtime_r converts with the zone the C library holds (unlike mktime and
// tzset, it does not look at the zone file again)
struct Uhr
{
    tm lokal {};
    int millisekunden = 0;
};

Uhr uhrJetzt()
{
    timespec jetzt {};
    clock_gettime(CLOCK_REALTIME, &jetzt);
    const time_t sekunden = jetzt.tv_sec;
    Uhr u;
    localtime_r(&sekunden, &u.lokal);
    u.millisekunden = int(jetzt.tv_nsec / 1000000);
    return u;
}

QDate datum(const tm& t)
{
    return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}
} // namespace

QDateTime NowAsStored()
{
    const Uhr u = uhrJetzt();
    // a leap second reads as the last second of its minute
    return QDateTime(
        datum(u.lokal), QTime(u.lokal.tm_hour, u.lokal.tm_min, std::min(u.lokal.tm_sec, 59), u.millisekunden), Qt::UTC);
}

QDate Today()
{
    return datum(uhrJetzt().lokal);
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
