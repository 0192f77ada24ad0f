// Series rules: reading and writing the RRULE text, and the occurrences compared with an
// outside expander (python3-dateutil) over the same rule.
#include "velmaro/calendar/uKalenderSerie.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using calendar::Recurrence;

QDateTime zeit(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// the starts dateutil gives for the rule, cut at `bis`; nothing when it is not installed
std::optional<QStringList> dateutil(const QByteArray& rule, const QDateTime& start, const QDateTime& bis)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without Python there is nothing to compare with; the empty optional tells the caller to
    // skip, whereas an empty list would mean a rule without dates.
    if (python.isEmpty())
        return std::nullopt;
    // Takes the rule, the start and the limit as arguments. The loop breaks at the first date not
    // before the limit, which also ends rules that have neither COUNT nor UNTIL.
    static const char* const skript = "import sys\n"
                                      "from datetime import datetime\n"
                                      "from dateutil.rrule import rrulestr\n"
                                      "f = '%Y-%m-%dT%H:%M:%S'\n"
                                      "start = datetime.strptime(sys.argv[2], f)\n"
                                      "bis = datetime.strptime(sys.argv[3], f)\n"
                                      "for d in rrulestr(sys.argv[1], dtstart=start):\n"
                                      "    if d >= bis:\n"
                                      "        break\n"
                                      "    print(d.strftime(f))\n";
    QProcess p;
    p.start(python,
        { QStringLiteral("-c"), QString::fromLatin1(skript), QString::fromLatin1(rule), start.toString(Qt::ISODate),
            bis.toString(Qt::ISODate) });
    // A missing dateutil module makes the import fail and the script exit with a nonzero code, so
    // it is reported like a missing Python.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    // The script prints dates in the form Qt::ISODate produces, so both sides can be compared as
    // plain strings. The last newline would otherwise add an empty entry.
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Fall
{
    const char* name;
    Recurrence regel;
    const char* start;
};

// Zero, an empty list or an invalid date leaves a part of the rule unset. Weekdays run from 1 for
// Monday to 7 for Sunday, and an ordinal of -1 means the last such weekday of the month.
Recurrence regel(Recurrence::Frequency f, std::vector<int> tage = {}, int ordinal = 0, int anzahl = 0, QDate bis = {},
    int intervall = 1, int monatstag = 0, int monat = 0)
{
    Recurrence r;
    r.frequency = f;
    r.weekdays = std::move(tage);
    r.weekdayOrdinal = ordinal;
    r.count = anzahl;
    r.until = bis;
    r.interval = intervall;
    r.monthDay = monatstag;
    r.month = monat;
    return r;
}

using F = Recurrence::Frequency;
// Chosen for their edges: a start that is no occurrence itself (Tuesday 15 December for Mon/Wed,
// so the first is the 16th), months without a 31st, a day taken from the start when none is given,
// and leap years.
const Fall kFaelle[] = {
    { "weekly Mon/Wed ending after 6", regel(F::Weekly, { 1, 3 }, 0, 6), "2026-12-14T10:00:00" },
    { "weekly Mon/Wed started on a Tuesday", regel(F::Weekly, { 1, 3 }, 0, 6), "2026-12-15T10:00:00" },
    { "monthly every 2nd Tuesday ending on a date", regel(F::Monthly, { 2 }, 2, 0, QDate(2027, 6, 30)),
        "2026-12-08T09:30:00" },
    { "monthly last Friday, no end", regel(F::Monthly, { 5 }, -1), "2026-12-25T14:00:00" },
    { "every 2nd day ending after 10", regel(F::Daily, {}, 0, 10, {}, 2), "2026-12-30T08:00:00" },
    { "monthly on the 31st skips short months", regel(F::Monthly, {}, 0, 8, {}, 1, 31), "2027-01-31T12:00:00" },
    { "every 3 months on the start's day", regel(F::Monthly, {}, 0, 0, QDate(2028, 12, 31), 3), "2027-01-15T07:00:00" },
    { "yearly on 29 February", regel(F::Yearly, {}, 0, 3, {}, 1, 29, 2), "2028-02-29T10:00:00" },
    { "yearly 2nd Sunday of May", regel(F::Yearly, { 7 }, 2, 4, {}, 1, 0, 5), "2027-05-09T11:00:00" },
    { "weekly every 2nd week Fri ending on a date", regel(F::Weekly, { 5 }, 0, 0, QDate(2027, 3, 5), 2),
        "2026-12-18T16:00:00" },
};

class SerieTest : public ::testing::TestWithParam<Fall>
{
};

TEST_P(SerieTest, TextRoundTripAndSameDatesAsDateutil)
{
    const Fall& f = GetParam();
    const QByteArray text = calendar::formatRecurrence(f.regel);
    const auto gelesen = calendar::parseRecurrence(text);
    // Ends the test on failure because the next line dereferences the result.
    ASSERT_TRUE(gelesen) << text.constData();
    EXPECT_EQ(*gelesen, f.regel) << text.constData();

    const QDateTime start = zeit(f.start);
    // The limit is exclusive on both sides. The 29 February case shows it: from 2028 the third
    // date would be 29 February 2036 at 10:00, exactly the limit, so only 2028 and 2032 are
    // listed.
    const QDateTime bis = start.addYears(8);
    QStringList eigene;
    int erwarteterIndex = 0;
    // An invalid QDateTime as the lower bound means from the start of the series, so the indexes
    // must run 0, 1, 2 without a gap.
    for (const auto& o : calendar::expandRecurrence(f.regel, start, QDateTime(), bis)) {
        EXPECT_EQ(o.index, erwarteterIndex++);
        eigene << o.start.toString(Qt::ISODate);
    }
    // An empty list would compare equal to an empty answer from dateutil and prove nothing.
    ASSERT_FALSE(eigene.isEmpty());
    const auto aussen = dateutil(text, start, bis);
    // Skips only the comparison; the round trip and the indexes have been checked by now.
    if (!aussen)
        GTEST_SKIP() << "python3-dateutil is not installed";
    EXPECT_EQ(eigene, *aussen) << text.constData();
}

// Test names in GoogleTest may not contain spaces, so the position in the table is used instead of
// Fall::name.
INSTANTIATE_TEST_SUITE_P(Regeln, SerieTest, ::testing::ValuesIn(kFaelle),
    [](const ::testing::TestParamInfo<Fall>& i) { return "Fall" + std::to_string(i.index); });

TEST(Serie, WeeklyMonWedEndingAfterSix)
{
    // The "RRULE:" prefix is accepted here; the texts in the other tests go without it.
    const auto r = calendar::parseRecurrence("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6");
    ASSERT_TRUE(r);
    QStringList tage;
    for (const auto& o :
        calendar::expandRecurrence(*r, zeit("2026-12-14T10:00:00"), QDateTime(), zeit("2030-01-01T00:00:00")))
        tage << o.start.toString(QStringLiteral("dd.MM. HH:mm"));
    EXPECT_EQ(tage,
        QStringList(
            { "14.12. 10:00", "16.12. 10:00", "21.12. 10:00", "23.12. 10:00", "28.12. 10:00", "30.12. 10:00" }));
    // a window in the middle keeps the occurrences' indexes
    const auto mitte = calendar::expandRecurrence(
        *r, zeit("2026-12-14T10:00:00"), zeit("2026-12-20T00:00:00"), zeit("2026-12-27T00:00:00"));
    ASSERT_EQ(mitte.size(), 2u);
    // Indexes count from the start of the series and not from the window: 14 and 16 December are 0
    // and 1, so the 21st is 2 and the 23rd is 3.
    EXPECT_EQ(mitte[0].index, 2);
    EXPECT_EQ(mitte[1].index, 3);
}

TEST(Serie, TextsThatAreNoRuleOfOurs)
{
    // Beyond the first two, each text breaks a single point: unsupported frequency, no FREQ,
    // unknown weekday, interval of zero, COUNT together with UNTIL, two weekdays with different
    // ordinals, unsupported part.
    const QByteArray falsch[] = {
        "", // no series
        QByteArray("\x01\x00\x00\x00\xff\x10", 6), // the old binary format of converted databases
        "FREQ=HOURLY",
        "BYDAY=MO",
        "FREQ=WEEKLY;BYDAY=XX",
        "FREQ=DAILY;INTERVAL=0",
        "FREQ=DAILY;COUNT=3;UNTIL=20270101",
        "FREQ=MONTHLY;BYDAY=2TU,3WE",
        "FREQ=DAILY;BYHOUR=3",
    };
    // Printed as hex because the binary text would be unreadable in the message.
    for (const QByteArray& t : falsch)
        EXPECT_FALSE(calendar::parseRecurrence(t)) << t.toHex().constData();
}

} // namespace
