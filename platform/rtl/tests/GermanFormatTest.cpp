#include "platform/rtl/GermanFormat.h"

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

} // namespace
