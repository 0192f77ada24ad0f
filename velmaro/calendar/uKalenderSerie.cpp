/*
 * Turns the text of a recurrence rule into a Recurrence and back, and expands it into numbered,
 * dated occurrences. periode gives the candidate dates of one day, week, month or year counted
 * from the series start; expandRecurrence walks these periods, drops what lies outside the limits
 * and numbers the rest. Weekdays are 1 for Monday to 7 for Sunday throughout, as in QDate. Nothing
 * is kept between calls.
 */
#include "velmaro/calendar/uKalenderSerie.h"

#include <QStringList>

#include <algorithm>

namespace calendar {

namespace {

// Position plus 1 is the number QDate::dayOfWeek gives, so the order must stay Monday first.
const char* const kTage[] = { "MO", "TU", "WE", "TH", "FR", "SA", "SU" };

int tagAusKuerzel(const QString& s)
{
    for (int i = 0; i < 7; ++i)
        if (s == QLatin1String(kTage[i]))
            return i + 1;
    return 0;
}

// Both bounds are inclusive, and `out` keeps its value on failure.
bool zahl(const QString& s, int& out, int min, int max)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

// the nth (or with -1 the last) weekday of a month; invalid when the month has none
QDate nterWochentag(int jahr, int monat, int wochentag, int ordinal)
{
    const QDate erster(jahr, monat, 1);
    if (ordinal > 0) {
        // Steps to the first such weekday, then whole weeks on. If the 1st is a Friday (5), the
        // second Tuesday (2) is (2 - 5 + 7) % 7 = 4 days on, the 5th, plus 7, the 12th. A fifth
        // one that falls into the next month is invalid.
        const QDate d = erster.addDays((wochentag - erster.dayOfWeek() + 7) % 7 + 7 * (ordinal - 1));
        return d.month() == monat ? d : QDate();
    }
    const QDate letzter(jahr, monat, erster.daysInMonth());
    // Counts back from the last day: if that is a Wednesday (3), the last Monday (1) is (3 - 1 +
    // 7) % 7 = 2 days earlier.
    return letzter.addDays(-((letzter.dayOfWeek() - wochentag + 7) % 7));
}

QDate tagImMonat(int jahr, int monat, int tag)
{
    const int tage = QDate(jahr, monat, 1).daysInMonth();
    if (tag == -1)
        return QDate(jahr, monat, tage);
    return tag >= 1 && tag <= tage ? QDate(jahr, monat, tag) : QDate();
}

// the dates of period k of the series, in order
std::vector<QDate> periode(const Recurrence& r, const QDate& start, long long k)
{
    std::vector<QDate> tage;
    const long long schritt = k * r.interval;
    switch (r.frequency) {
    case Recurrence::Frequency::Daily:
        tage.push_back(start.addDays(schritt));
        break;
    case Recurrence::Frequency::Weekly: {
        // Weeks are counted from the Monday of the start's week, so with INTERVAL=2 period 1 is
        // the week 14 days after that Monday, whatever weekday the series starts on.
        const QDate montag = start.addDays(1 - start.dayOfWeek()).addDays(7 * schritt);
        std::vector<int> wt = r.weekdays.empty() ? std::vector<int> { start.dayOfWeek() } : r.weekdays;
        // expandRecurrence stops at the first date past a limit, so the dates must ascend even if
        // the rule names FR before MO.
        std::sort(wt.begin(), wt.end());
        for (int w : wt)
            tage.push_back(montag.addDays(w - 1));
        break;
    }
    case Recurrence::Frequency::Monthly:
    case Recurrence::Frequency::Yearly: {
        int jahr = start.year();
        int monat = start.month();
        if (r.frequency == Recurrence::Frequency::Monthly) {
            // Counts months through the years: November 2023 plus 3 is 2023 * 12 + 10 + 3 = 24289,
            // which gives year 2024, remainder 1, so February.
            const long long m = (jahr * 12LL + monat - 1) + schritt;
            jahr = int(m / 12);
            monat = int(m % 12) + 1;
        } else {
            jahr += int(schritt);
            if (r.month)
                monat = r.month;
        }
        QDate d;
        if (r.weekdayOrdinal != 0 && !r.weekdays.empty())
            d = nterWochentag(jahr, monat, r.weekdays.front(), r.weekdayOrdinal);
        else
            d = tagImMonat(jahr, monat, r.monthDay ? r.monthDay : start.day());
        // A month without the day adds no date: a monthly series from 31 January skips February
        // and goes on at 31 March.
        if (d.isValid())
            tage.push_back(d);
        break;
    }
    }
    return tage;
}

} // namespace

std::optional<Recurrence> parseRecurrence(const QByteArray& info)
{
    QString text = QString::fromLatin1(info).trimmed();
    if (text.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive))
        text = text.mid(6);
    if (text.isEmpty())
        return std::nullopt;
    Recurrence r;
    bool frequenz = false;
    for (const QString& teil : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int gleich = teil.indexOf(QLatin1Char('='));
        if (gleich <= 0)
            return std::nullopt;
        const QString name = teil.left(gleich).toUpper();
        const QString wert = teil.mid(gleich + 1).toUpper();
        if (name == QLatin1String("FREQ")) {
            if (wert == QLatin1String("DAILY"))
                r.frequency = Recurrence::Frequency::Daily;
            else if (wert == QLatin1String("WEEKLY"))
                r.frequency = Recurrence::Frequency::Weekly;
            else if (wert == QLatin1String("MONTHLY"))
                r.frequency = Recurrence::Frequency::Monthly;
            else if (wert == QLatin1String("YEARLY"))
                r.frequency = Recurrence::Frequency::Yearly;
            else
                return std::nullopt;
            frequenz = true;
        } else if (name == QLatin1String("INTERVAL")) {
            if (!zahl(wert, r.interval, 1, 999))
                return std::nullopt;
        } else if (name == QLatin1String("COUNT")) {
            if (!zahl(wert, r.count, 1, 99999))
                return std::nullopt;
        } else if (name == QLatin1String("UNTIL")) {
            // Only the date is read; a time after it is ignored, as the whole end day belongs to
            // the series.
            r.until = QDate::fromString(wert.left(8), QStringLiteral("yyyyMMdd"));
            if (!r.until.isValid())
                return std::nullopt;
        } else if (name == QLatin1String("BYMONTHDAY")) {
            if (!zahl(wert, r.monthDay, -1, 31) || r.monthDay == 0)
                return std::nullopt;
        } else if (name == QLatin1String("BYMONTH")) {
            if (!zahl(wert, r.month, 1, 12))
                return std::nullopt;
        } else if (name == QLatin1String("BYDAY")) {
            for (const QString& tag : wert.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // The last two letters are the weekday and what precedes them the ordinal: "2TU"
                // gives 2 and Tuesday, "-1FR" the last Friday.
                const int w = tagAusKuerzel(tag.right(2));
                if (!w)
                    return std::nullopt;
                if (tag.size() > 2) {
                    int ordinal = 0;
                    if (!zahl(tag.left(tag.size() - 2), ordinal, -1, 5) || ordinal == 0)
                        return std::nullopt;
                    r.weekdayOrdinal = ordinal;
                }
                r.weekdays.push_back(w);
            }
        } else if (name != QLatin1String("WKST")) {
            // An unknown part rejects the whole rule, since a series without it could fall on
            // other dates.
            return std::nullopt;
        }
    }
    if (!frequenz || (r.count && r.until.isValid()))
        return std::nullopt;
    // an ordinal weekday names one day of a month
    if (r.weekdayOrdinal != 0 && (r.weekdays.size() != 1 || r.frequency == Recurrence::Frequency::Weekly))
        return std::nullopt;
    return r;
}

QByteArray formatRecurrence(const Recurrence& r)
{
    // Indexed by the enum's number, so both must keep the same order.
    static const char* const frequenzen[] = { "DAILY", "WEEKLY", "MONTHLY", "YEARLY" };
    QStringList teile { QStringLiteral("FREQ=") + QLatin1String(frequenzen[int(r.frequency)]) };
    if (r.interval > 1)
        teile << QStringLiteral("INTERVAL=%1").arg(r.interval);
    if (r.month)
        teile << QStringLiteral("BYMONTH=%1").arg(r.month);
    if (r.monthDay)
        teile << QStringLiteral("BYMONTHDAY=%1").arg(r.monthDay);
    if (!r.weekdays.empty()) {
        QStringList tage;
        for (int w : r.weekdays) {
            QString t = QLatin1String(kTage[(w - 1) % 7]);
            if (r.weekdayOrdinal)
                t.prepend(QString::number(r.weekdayOrdinal));
            tage << t;
        }
        teile << QStringLiteral("BYDAY=") + tage.join(QLatin1Char(','));
    }
    // COUNT goes before UNTIL and only one is written, because parseRecurrence refuses a rule with
    // both.
    if (r.count)
        teile << QStringLiteral("COUNT=%1").arg(r.count);
    else if (r.until.isValid())
        // the whole end day belongs to the series
        teile << QStringLiteral("UNTIL=") + r.until.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T235959");
    return teile.join(QLatin1Char(';')).toLatin1();
}

// `from` is inclusive and may be invalid for no lower limit; `to` is exclusive. The walk begins at
// the series start even for a late range, because the index has to be counted from there.
std::vector<Occurrence> expandRecurrence(
    const Recurrence& r, const QDateTime& seriesStart, const QDateTime& from, const QDateTime& to)
{
    std::vector<Occurrence> out;
    if (!seriesStart.isValid() || !to.isValid() || r.interval < 1)
        return out;
    const QDate start = seriesStart.date();
    int index = 0;
    for (long long k = 0;; ++k) {
        const std::vector<QDate> tage = periode(r, start, k);
        bool weiter = true;
        for (const QDate& d : tage) {
            // Dates before the start take no index: with a start on Wednesday and BYDAY=MO,WE, the
            // Monday of that week is passed over and Wednesday becomes index 0.
            if (d < start)
                continue;
            if (r.until.isValid() && d > r.until)
                return out;
            if (r.count && index >= r.count)
                return out;
            const QDateTime zeit(d, seriesStart.time());
            if (zeit >= to)
                return out;
            if (!from.isValid() || zeit >= from)
                out.push_back({ index, zeit });
            // Also counts dates before `from`, so an occurrence has the same index in every range,
            // which the stored RECURRENCEINDEX relies on.
            ++index;
        }
        // a period wholly after the range ends the search even where rules skip months
        if (!tage.empty() && QDateTime(tage.front(), QTime(0, 0)) >= to)
            weiter = false;
        // The cap ends rules that never yield a date, such as a yearly 30 February, where no date
        // is there to reach a limit.
        if (!weiter || k > 400000)
            return out;
    }
}

} // namespace calendar
