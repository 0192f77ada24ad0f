#include "velmaro/core/routines/MyDateTimeRoutines.h"

#include <atomic>

namespace {
constexpr int IsoFirstDay = 2; // Monday, in the numbering 1 Sunday .. 7 Saturday
constexpr int IsoMinimalDays = 4;

std::atomic<int> firstDayOfWeek { IsoFirstDay };
std::atomic<int> minimalDaysInFirstWeek { IsoMinimalDays };

void weekOf(const QDate& date, int firstDay, int minimalDays, int& year, int& week, int& dayOfWeek)
{
    year = week = dayOfWeek = 0;
    if (!date.isValid())
        return;
    const int platformDay = date.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
    dayOfWeek = (platformDay - firstDay + 7) % 7 + 1;
    // the day of this week that decides the year (under ISO its Thursday)
    const QDate reference = date.addDays(-dayOfWeek + 8 - minimalDays);
    year = reference.year();
    week = int(QDate(year, 1, 1).daysTo(reference) / 7 + 1);
}
} // namespace

void SetISOWeekSetting()
{
    firstDayOfWeek = IsoFirstDay;
    minimalDaysInFirstWeek = IsoMinimalDays;
}

int SaveWeekSetting()
{
    return minimalDaysInFirstWeek * 16 + firstDayOfWeek;
}

void RestoreWeekSetting(int saved)
{
    firstDayOfWeek = saved % 16;
    minimalDaysInFirstWeek = (saved / 16) % 16;
}

void DateToWeek(const QDate& date, int& year, int& week, int& dayOfWeek)
{
    weekOf(date, firstDayOfWeek, minimalDaysInFirstWeek, year, week, dayOfWeek);
}

QString WeekToISOWeekStr(int year, int week, int day)
{
    if (day <= 0)
        return QString::asprintf("%.4d - KW %.2d", year, week);
    return QString::asprintf("%.4d - KW %.2d - %d", year, week, day);
}

QString DateToISOWeekStr(const QDate& date, bool withDay)
{
    // the ISO rule applied directly: the shared setting is neither read nor changed,
    // so a conversion on another thread cannot disturb it
    int year, week, day;
    weekOf(date, IsoFirstDay, IsoMinimalDays, year, week, day);
    if (!withDay)
        day = 0;
    return WeekToISOWeekStr(year, week, day);
}
