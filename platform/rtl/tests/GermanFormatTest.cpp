#include "platform/rtl/GermanFormat.h"
#include "testing/LocalZone.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// the machine's locale does not matter: an English one is set for the test
class GermanDates : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(GermanDates, ReadAndWrittenWhateverTheLocale)
{
    const struct
    {
        const char* text;
        QDate date; // invalid: no date
    } cases[] = {
        { "14.12.2026", QDate(2026, 12, 14) },
        { "07.01.2026", QDate(2026, 1, 7) },
        { " 7.1.2026 ", QDate(2026, 1, 7) },
        { "29.02.2024", QDate(2024, 2, 29) },
        { "29.02.2026", QDate() },
        { "12/7/26", QDate() },
        { "7 Dec 2026", QDate() },
        { "", QDate() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rtl::StrToDate(QString::fromUtf8(c.text)), c.date);
        if (c.date.isValid()) {
            EXPECT_EQ(rtl::StrToDate(rtl::DateToStr(c.date)), c.date);
        }
    }
}

// One reader for every date and moment a text names, typed or stored: German with one- or
// two-digit day and month and a two- or four-digit year, ISO, each with or without a time of
// day. A text that names no day or no time of day is no moment.
TEST_F(GermanDates, OneReaderForDatesAndMoments)
{
    const QDate feb1(2026, 2, 1);
    const struct
    {
        const char* text;
        QDateTime moment; // invalid: none
    } cases[] = {
        { "1.2.2026", QDateTime(feb1, QTime(0, 0)) },
        { "01.02.2026", QDateTime(feb1, QTime(0, 0)) },
        { "01.02.26", QDateTime(feb1, QTime(0, 0)) },
        { " 1.2.26 ", QDateTime(feb1, QTime(0, 0)) },
        { "31.12.99", QDateTime(QDate(2099, 12, 31), QTime(0, 0)) },
        { "29.02.24", QDateTime(QDate(2024, 2, 29), QTime(0, 0)) },
        { "1.2.2026 14:30", QDateTime(feb1, QTime(14, 30)) },
        { "01.02.26 9:05:15", QDateTime(feb1, QTime(9, 5, 15)) },
        { "01.02.2026 09:05:15.250", QDateTime(feb1, QTime(9, 5, 15, 250)) },
        { "1.2.2026 9:05:15.5", QDateTime(feb1, QTime(9, 5, 15, 500)) },
        { "1.2.2026  23:59:59", QDateTime(feb1, QTime(23, 59, 59)) },
        { "2026-02-01", QDateTime(feb1, QTime(0, 0)) },
        { "2026-02-01 14:30:15", QDateTime(feb1, QTime(14, 30, 15)) },
        { "2026-02-01T14:30:15", QDateTime(feb1, QTime(14, 30, 15)) },
        { "2026-02-01T14:30:15Z", QDateTime(feb1, QTime(14, 30, 15), Qt::UTC) },
        // no such day, no such time, or no date at all
        { "31.02.2026", QDateTime() },
        { "29.02.26", QDateTime() },
        { "1.13.2026", QDateTime() },
        { "0.1.2026", QDateTime() },
        { "1.2.2026 24:00", QDateTime() },
        { "1.2.2026 14:60", QDateTime() },
        { "1.2.2026 14", QDateTime() },
        { "1.2.2026 14:30 Uhr", QDateTime() },
        { "1.2.2026T14:30", QDateTime() },
        { "1.2.026", QDateTime() },
        { "1.2.20261", QDateTime() },
        { "001.2.2026", QDateTime() },
        { "1.2.", QDateTime() },
        { "2026-2-1", QDateTime() },
        { "2026-02-30", QDateTime() },
        { "12.5", QDateTime() },
        { "1,2,2026", QDateTime() },
        { "", QDateTime() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QDateTime read = rtl::StrToDateTime(text);
        EXPECT_EQ(read.isValid(), c.moment.isValid());
        if (c.moment.isValid()) {
            EXPECT_EQ(read, c.moment);
            EXPECT_EQ(read.timeSpec(), c.moment.timeSpec());
            // a date alone reads as the same day
            const bool withTime = text.contains(u':');
            EXPECT_EQ(rtl::StrToDate(text), withTime ? QDate() : c.moment.date());
            // what the program writes, it reads back (to the second)
            if (c.moment.timeSpec() == Qt::LocalTime) {
                EXPECT_EQ(rtl::StrToDateTime(rtl::DateTimeToStr(read)), read.addMSecs(-read.time().msec()));
            }
        } else {
            EXPECT_FALSE(rtl::StrToDate(text).isValid());
        }
    }
}

// names and dates with names are German under the English machine locale
TEST_F(GermanDates, NamesAreGermanWhateverTheLocale)
{
    const QDate d(2026, 12, 15); // a Tuesday
    EXPECT_EQ(rtl::MonthName(3), QStringLiteral("März"));
    EXPECT_EQ(rtl::MonthName(12, rtl::NameForm::Short).remove(u'.'), QStringLiteral("Dez"));
    EXPECT_EQ(rtl::DayName(d.dayOfWeek()), QStringLiteral("Dienstag"));
    EXPECT_EQ(rtl::DayName(1, rtl::NameForm::Short), QStringLiteral("Mo."));
    EXPECT_EQ(rtl::DayName(7, rtl::NameForm::Narrow), QStringLiteral("S"));
    EXPECT_EQ(rtl::FormatDate(d, QStringLiteral("MMMM yyyy")), QStringLiteral("Dezember 2026"));
    EXPECT_EQ(rtl::FormatDateTime(QDateTime(d, QTime(9, 5)), QStringLiteral("dddd, d. MMMM yyyy HH:mm")),
        QStringLiteral("Dienstag, 15. Dezember 2026 09:05"));
    EXPECT_EQ(rtl::LongDate(d), QStringLiteral("Dienstag, 15. Dezember 2026"));
    EXPECT_EQ(rtl::UpperGerman(QStringLiteral("Straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(rtl::GermanLocale().toString(1234.5, 'f', 2), QStringLiteral("1.234,50"));
    // the machine's own short format, here the English one
    const QDate machine = rtl::StrToDateOfMachine(QStringLiteral("12/15/26"));
    EXPECT_EQ(machine.month(), 12);
    EXPECT_EQ(machine.day(), 15);
    EXPECT_FALSE(rtl::StrToDateOfMachine(QStringLiteral("15.12.2026")).isValid());
}

} // namespace

// The clock for stamps reads the local date and time as Qt's local clock does, in zones east
// and west of UTC, with and without summer time and at a quarter hour.
TEST(LocalClock, ReadsTheLocalDateAndTimeOfTheZone)
{
    testing_support::LocalZone lokaleZone;
    auto wieGespeichert = [](const QDateTime& lokal) { return QDateTime(lokal.date(), lokal.time(), Qt::UTC); };
    for (const char* zone : { "UTC", "Europe/Berlin", "America/Sao_Paulo", "Asia/Kolkata", "Pacific/Chatham" }) {
        SCOPED_TRACE(zone);
        lokaleZone.set(zone);
        const QDateTime vorher = QDateTime::currentDateTime();
        const QDateTime jetzt = rtl::NowAsStored();
        const QDate heute = rtl::Today();
        const QDateTime nachher = QDateTime::currentDateTime();
        EXPECT_EQ(jetzt.timeSpec(), Qt::UTC);
        EXPECT_LE(wieGespeichert(vorher), jetzt);
        EXPECT_LE(jetzt, wieGespeichert(nachher));
        EXPECT_TRUE(heute == vorher.date() || heute == nachher.date());
    }
}
