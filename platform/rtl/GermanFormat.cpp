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

namespace {

// a run of ASCII digits at pos, between min and max of them; pos moves past it
bool readDigits(QStringView t, qsizetype& pos, int min, int max, int& value)
{
    int n = 0;
    value = 0;
    while (pos < t.size() && n < max && t[pos] >= u'0' && t[pos] <= u'9') {
        value = value * 10 + (t[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    return n >= min;
}

bool readChar(QStringView t, qsizetype& pos, char16_t c)
{
    if (pos >= t.size() || t[pos] != c)
        return false;
    ++pos;
    return true;
}

// the date at the start of the text, German (d.M.yyyy or d.M.yy) or ISO (yyyy-MM-dd)
QDate readDay(QStringView t, qsizetype& pos, bool& iso)
{
    // the two-digit years are those of this century
    constexpr int kCentury = 2000;
    const qsizetype start = pos;
    int day = 0, month = 0, year = 0;
    if (readDigits(t, pos, 4, 4, year) && readChar(t, pos, u'-')) {
        iso = true;
        if (readDigits(t, pos, 2, 2, month) && readChar(t, pos, u'-') && readDigits(t, pos, 2, 2, day))
            return QDate(year, month, day);
        return {};
    }
    pos = start;
    iso = false;
    if (!readDigits(t, pos, 1, 2, day) || !readChar(t, pos, u'.') || !readDigits(t, pos, 1, 2, month)
        || !readChar(t, pos, u'.'))
        return {};
    const qsizetype yearStart = pos;
    if (!readDigits(t, pos, 2, 4, year))
        return {};
    switch (pos - yearStart) {
    case 2:
        year += kCentury;
        break;
    case 4:
        break;
    default:
        return {};
    }
    return QDate(year, month, day);
}

// a time of day "H:mm", "H:mm:ss" or "H:mm:ss.zzz" (one to three digits of the second's
// fraction) that ends the text
QTime readTimeOfDay(QStringView t, qsizetype pos)
{
    int hour = 0, minute = 0, second = 0, fraction = 0;
    if (!readDigits(t, pos, 1, 2, hour) || !readChar(t, pos, u':') || !readDigits(t, pos, 2, 2, minute))
        return {};
    if (readChar(t, pos, u':')) {
        if (!readDigits(t, pos, 2, 2, second))
            return {};
        if (readChar(t, pos, u'.')) {
            const qsizetype from = pos;
            if (!readDigits(t, pos, 1, 3, fraction))
                return {};
            for (qsizetype n = pos - from; n < 3; ++n)
                fraction *= 10;
        }
    }
    if (pos != t.size() || !QTime::isValid(hour, minute, second, fraction))
        return {};
    return QTime(hour, minute, second, fraction);
}

// the moment a text names; timeAllowed: a time of day may follow the date
QDateTime readMoment(const QString& text, bool timeAllowed)
{
    const QString trimmed = text.trimmed();
    const QStringView t(trimmed);
    qsizetype pos = 0;
    bool iso = false;
    const QDate day = readDay(t, pos, iso);
    if (!day.isValid())
        return {};
    if (pos == t.size())
        return QDateTime(day, QTime(0, 0));
    if (!timeAllowed)
        return {};
    if (t[pos].isSpace()) {
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        const QTime time = readTimeOfDay(t, pos);
        return time.isValid() ? QDateTime(day, time) : QDateTime();
    }
    // the ISO form with a 'T', which may also name its zone ("Z", "+01:00")
    if (iso && t[pos] == u'T')
        return QDateTime::fromString(trimmed, Qt::ISODate);
    return {};
}

} // namespace

QDate StrToDate(const QString& text)
{
    return readMoment(text, false).date();
}

QDateTime StrToDateTime(const QString& text)
{
    return readMoment(text, true);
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
