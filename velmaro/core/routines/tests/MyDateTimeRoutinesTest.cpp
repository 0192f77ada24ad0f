/*
 * Checks the week routines in three ways: fixed dates with known texts, saving and restoring the
 * week setting, and a mass comparison with the system's date command. DateToWeek follows the
 * process-wide setting while the ISO text must not depend on it, so the order of calls in the
 * setting test matters. The comparison needs GNU date on the search path.
 */
#include "velmaro/core/routines/MyDateTimeRoutines.h"

#include "testing/TempDir.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

// An ISO week belongs to the year that holds its Thursday. 1 January 2010 is a Friday, its week's
// Thursday is 31 December 2009, so the text names 2009; 29 December 2008 is a Monday whose
// Thursday falls in 2009.
TEST(MyDateTimeRoutines, TableOfCases)
{
    const struct
    {
        QDate date;
        bool withDay;
        const char* expected;
    } cases[] = {
        { QDate(2010, 1, 1), false, "2009 - KW 53" },
        { QDate(2010, 1, 4), true, "2010 - KW 01 - 1" },
        { QDate(2010, 1, 3), true, "2009 - KW 53 - 7" },
        { QDate(2008, 12, 29), false, "2009 - KW 01" },
        { QDate(2020, 12, 31), true, "2020 - KW 53 - 4" },
        { QDate(2021, 1, 1), true, "2020 - KW 53 - 5" },
        { QDate(999, 6, 1), false, "0999 - KW 22" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateToISOWeekStr(c.date, c.withDay), QString(c.expected));
    }
    EXPECT_EQ(WeekToISOWeekStr(2010, 1, 0), QString("2010 - KW 01"));
    EXPECT_EQ(WeekToISOWeekStr(2010, 1, -1), QString("2010 - KW 01"));
    EXPECT_EQ(WeekToISOWeekStr(12345, 7, 3), QString("12345 - KW 07 - 3"));
}

TEST(MyDateTimeRoutines, WeekSettingIsSavedAndRestored)
{
    // The setting is shared by the whole process, so the test sets its own starting point.
    SetISOWeekSetting();
    EXPECT_EQ(SaveWeekSetting(), 4 * 16 + 2);
    // first day Sunday, the week holding 1 January is the first: 1 January 2010 (a Friday)
    // and 31 December 2009 both lie in week 1 of 2010
    RestoreWeekSetting(1 * 16 + 1);
    EXPECT_EQ(SaveWeekSetting(), 17);
    int y, w, d;
    DateToWeek(QDate(2010, 1, 1), y, w, d);
    // Days count from the first day of the setting: with Sunday as 1, Friday is 6; under the ISO
    // rule below the same Friday is 5.
    EXPECT_EQ(std::vector<int>({ y, w, d }), std::vector<int>({ 2010, 1, 6 }));
    DateToWeek(QDate(2009, 12, 31), y, w, d);
    EXPECT_EQ(std::vector<int>({ y, w, d }), std::vector<int>({ 2010, 1, 5 }));
    DateToWeek(QDate(2010, 1, 3), y, w, d); // Sunday starts week 2
    EXPECT_EQ(std::vector<int>({ y, w, d }), std::vector<int>({ 2010, 2, 1 }));
    // the ISO text leaves the setting alone
    EXPECT_EQ(DateToISOWeekStr(QDate(2010, 1, 1), false), QString("2009 - KW 53"));
    EXPECT_EQ(SaveWeekSetting(), 17);
    // This also leaves the ISO rule in force for tests that run later in the same process.
    SetISOWeekSetting();
    DateToWeek(QDate(2010, 1, 1), y, w, d);
    EXPECT_EQ(std::vector<int>({ y, w, d }), std::vector<int>({ 2009, 53, 5 }));
    DateToWeek(QDate(), y, w, d);
    EXPECT_EQ(std::vector<int>({ y, w, d }), std::vector<int>({ 0, 0, 0 }));
}

// Several thousand dates against GNU date's ISO year, week and weekday (%G-%V-%u).
TEST(MyDateTimeRoutines, AgreesWithGnuDate)
{
    std::vector<QDate> dates;
    // A step of 11 days moves the weekday on by 4, so the samples pass through all seven weekdays.
    for (QDate d(1970, 1, 1); d < QDate(2100, 1, 1); d = d.addDays(11))
        dates.push_back(d);
    for (int year = 1970; year < 2100; ++year) // every turn of the year
        for (QDate d(year - 1, 12, 25); d <= QDate(year, 1, 8); d = d.addDays(1))
            dates.push_back(d);

    testing_support::TempDir t;
    const auto list = t / "dates.txt";
    {
        // The inner block closes the stream, so the list is completely written before the command
        // reads it.
        std::ofstream out(list);
        for (const QDate& d : dates)
            out << d.toString(Qt::ISODate).toStdString() << " 12:00\n";
    }
    const std::string cmd = "LC_ALL=C TZ=UTC date -f '" + list.string() + "' '+%G %V %u'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t i = 0;
    int g, v, u;
    // The conversion %d reads the zero-padded weeks 08 and 09 as decimal numbers. Output line i
    // belongs to date i of the list.
    while (std::fscanf(p, "%d %d %d", &g, &v, &u) == 3) {
        ASSERT_LT(i, dates.size());
        SCOPED_TRACE(dates[i].toString(Qt::ISODate).toStdString());
        ASSERT_EQ(DateToISOWeekStr(dates[i], true), WeekToISOWeekStr(g, v, u));
        ASSERT_EQ(DateToISOWeekStr(dates[i], false), QString::asprintf("%04d - KW %02d", g, v));
        ++i;
    }
    // The exit status shows whether date accepted the input, and the count below catches output
    // that ended early, which the loop alone would let pass.
    ASSERT_EQ(::pclose(p), 0);
    EXPECT_EQ(i, dates.size());
    EXPECT_GT(i, 5000u);
}
