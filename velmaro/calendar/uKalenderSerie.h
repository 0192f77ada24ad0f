#pragma once
// Series of calendar entries. The pattern row keeps its rule in RECURRENCEINFO as an
// RFC 5545 RRULE text ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6"); the occurrences are computed
// here from the pattern's start. Rows of converted databases that hold the scheduler's
// old binary format are not understood and stay single entries.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace calendar {

struct Recurrence
{
    enum class Frequency { Daily, Weekly, Monthly, Yearly };
    Frequency frequency = Frequency::Daily;
    int interval = 1;
    // weekly: the days of the week (1 Monday .. 7 Sunday); monthly and yearly: the one
    // weekday of "every nth weekday" (with weekdayOrdinal)
    std::vector<int> weekdays;
    int weekdayOrdinal = 0; // 1..5 or -1 (last); 0 = by day of the month
    int monthDay = 0; // 1..31, or -1 (last day); 0 = the start's day
    int month = 0; // yearly: 1..12; 0 = the start's month
    // the end of the series: after a number of occurrences, on a date, or never
    int count = 0;
    QDate until;

    bool operator==(const Recurrence&) const = default;
};

// the RRULE text ("RRULE:" prefix allowed); nothing for a text that is no rule of this
// program (also for the old binary format)
std::optional<Recurrence> parseRecurrence(const QByteArray& info);
QByteArray formatRecurrence(const Recurrence& r);

struct Occurrence
{
    int index = 0; // 0 = the first occurrence of the series
    QDateTime start;
};

// the occurrences whose start lies in [from, to), in order; a series without end is
// cut at `to`
std::vector<Occurrence> expandRecurrence(
    const Recurrence& r, const QDateTime& seriesStart, const QDateTime& from, const QDateTime& to);

} // namespace calendar
