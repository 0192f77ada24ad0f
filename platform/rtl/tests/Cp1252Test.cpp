/*
 * Converts between Windows-1252 bytes and QString and compares the results with a table kept here,
 * independent of the converter. Single bytes go both ways first, then all 256 as one text; after
 * that come encoding into a buffer of limited room, replacement by question marks and the UTF-8
 * check.
 */
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// the characters of 0x80 .. 0x9F; the five undefined bytes keep their C1 code point
constexpr char16_t kWindowsCharacters[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// Outside 0x80 .. 0x9F a byte equals its code point: 0xFC gives U+00FC, while 0x80 takes entry 0
// of the table, U+20AC.
char16_t characterOf(int byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kWindowsCharacters[byte - 0x80] : char16_t(byte);
}

} // namespace

TEST(Cp1252, EveryByteBothWays)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char byte = static_cast<char>(b);
        const QString text = rtl::fromCp1252(&byte, 1);
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), characterOf(b));
        // Built from a QChar, so that byte 0 also gives a text of length one and not an empty one.
        const QString character(QChar(characterOf(b)));
        EXPECT_EQ(rtl::toCp1252(character), QByteArray(1, byte));
        char out = 0;
        qsizetype written = -1;
        EXPECT_TRUE(rtl::encodeCp1252(character, &out, 1, &written));
        EXPECT_EQ(written, 1);
        EXPECT_EQ(out, byte);
        EXPECT_TRUE(rtl::fitsCp1252(character));
        all.append(byte);
    }
    const QString text = rtl::fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(rtl::toCp1252(text), all);
}

TEST(Cp1252, EncodingIntoABuffer)
{
    // One character but two UTF-16 units. It must become a single '?', so "ab" with it has four
    // units and still fits a room of 3.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        QString text;
        qsizetype room;
        bool fits;
        QByteArray bytes;
    } cases[] = {
        { QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC"), 8, true, QByteArray("M\xFCller \x80") },
        { QStringLiteral("abc"), 2, false, QByteArray() },
        { QString(), 0, true, QByteArray() },
        { QStringLiteral("ab") + smiley, 3, true, QByteArray("ab?") },
        { QStringLiteral("ab") + smiley, 2, false, QByteArray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Larger than any room passed below, so that a write past the room lands on a filler 'x'
        // inside the array.
        char buf[16];
        std::fill(std::begin(buf), std::end(buf), 'x');
        qsizetype written = -1;
        EXPECT_EQ(rtl::encodeCp1252(c.text, buf, c.room, &written), c.fits);
        EXPECT_EQ(QByteArray(buf, written), c.bytes);
        // After a success this is the byte behind the output, buf[8] for the first case; after a
        // refusal it is buf[0], which must be untouched.
        EXPECT_EQ(buf[c.fits ? written : 0], 'x'); // nothing beyond what it reports
    }
}

TEST(Cp1252, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(rtl::toCp1252(QString::fromUtf8("\xE6\x97\xA5 \xE2\x80\x93")), QByteArray("? \x96"));
    EXPECT_EQ(rtl::toCp1252(QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC \xC5\x82 \xF0\x9F\x98\x80")),
        QByteArray("M\xFCller \x80 ? ?"));
    // The literal is split before "e" because a hex escape takes in every hex digit that follows:
    // "\x9Fe" would be read as one escape.
    EXPECT_TRUE(rtl::fitsCp1252(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xE2\x80\x9E"
                                                  "x\xE2\x80\x9C")));
    EXPECT_FALSE(rtl::fitsCp1252(QString::fromUtf8("\xC5\x82")));
}

TEST(Cp1252, Utf8Check)
{
    // Refused are a byte that starts no sequence, a truncated one, an overlong zero, the surrogate
    // U+D800 and U+110000, just above the Unicode range.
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
