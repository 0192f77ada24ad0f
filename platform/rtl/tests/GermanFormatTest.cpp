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
