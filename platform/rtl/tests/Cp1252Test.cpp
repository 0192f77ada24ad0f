#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = rtl::fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(rtl::toCp1252(text), all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xFC], QChar(0xFC));
}

TEST(Cp1252, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(rtl::toCp1252(QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC \xC5\x82 \xF0\x9F\x98\x80")),
        QByteArray("M\xFCller \x80 ? ?"));
    EXPECT_TRUE(rtl::fitsCp1252(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xE2\x80\x9E"
                                                  "x\xE2\x80\x9C")));
    EXPECT_FALSE(rtl::fitsCp1252(QString::fromUtf8("\xC5\x82")));
}

TEST(Cp1252, Utf8Check)
{
    const struct
    {
        const char* bytes;
        bool valid;
    } cases[] = { { "plain", true }, { "\xC3\xBC", true }, { "\xFC", false }, { "\xC3", false }, { "\xC0\x80", false },
        { "\xED\xA0\x80", false }, { "\xF0\x9F\x98\x80", true }, { "\xF4\x90\x80\x80", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(rtl::isValidUtf8(QByteArray(c.bytes)), c.valid);
    }
}
