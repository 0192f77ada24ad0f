/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, in a lenient form that puts
 * U+FFFD in place of bad input and a strict form that gives no value. Each table holds input and
 * expected lenient output; whether the strict form and the validity check should accept the input
 * is derived from that output. The last test feeds single code points to the append functions.
 */
#include "platform/rtl/Utf.h"

#include <gtest/gtest.h>

namespace {

const std::u16string kFffd = u"\uFFFD";

// The expected text for input that yields n replacement characters.
std::u16string repl(int n)
{
    std::u16string s;
    for (int i = 0; i < n; ++i)
        s += kFffd;
    return s;
}

TEST(Utf, Utf8ToUtf16ReplacesEachMaximalSubpart)
{
    // One U+FFFD stands for the longest start of a sequence that could still have become valid. F0
    // 9F 98 is such a start and gives one. In E0 80 AF the 80 may not follow E0, so E0, 80 and AF
    // are replaced one by one, giving three.
    const struct
    {
        const char* name;
        // A view built from a literal ends at the first NUL, so the case with an embedded NUL
        // states its length.
        std::string_view bytes;
        std::u16string text;
    } cases[] = {
        { "empty", "", u"" },
        { "ascii", "Halvard 1", u"Halvard 1" },
        { "two bytes", "M\xC3\xBCller", u"M\u00FCller" },
        { "three bytes", "\xE2\x82\xAC", u"\u20AC" },
        { "four bytes", "\xF0\x9F\x98\x80", u"\U0001F600" },
        { "last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF" },
        { "embedded NUL", std::string_view("a\0b", 3), std::u16string(u"a\0b", 3) },
        { "overlong NUL", "\xC0\x80", repl(2) },
        { "overlong two bytes", "\xC1\xBF", repl(2) },
        { "overlong slash in three", "\xE0\x80\xAF", repl(3) },
        { "overlong in four", "\xF0\x80\x80\xAF", repl(4) },
        { "overlong in four, high", "\xF0\x8F\xBF\xBF", repl(4) },
        { "encoded high surrogate", "\xED\xA0\x80", repl(3) },
        { "encoded low surrogate", "\xED\xBF\xBF", repl(3) },
        { "encoded pair", "\xED\xA0\xBD\xED\xB8\x80", repl(6) },
        { "above U+10FFFF", "\xF4\x90\x80\x80", repl(4) },
        { "lead F5", "\xF5\x80\x80\x80", repl(4) },
        { "bytes FE FF", "\xFE\xFF", repl(2) },
        { "stray continuation", "a\x80z", u"a\uFFFDz" },
        { "two stray continuations", "\xBF\x80", repl(2) },
        { "truncated two", "\xC3", repl(1) },
        { "truncated three", "x\xE2\x82", u"x\uFFFD" },
        { "truncated four", "\xF0\x9F\x98", repl(1) },
        { "truncated in the middle", "\xE2\x82z\xC3\xBC", u"\uFFFDz\u00FC" },
        { "interrupted by a lead byte", "\xE2\xC3\xBC", u"\uFFFD\u00FC" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Input counts as invalid when a replacement is expected, so a genuine U+FFFD cannot be
        // used as a valid case in this table.
        const bool valid = c.text.find(kFffd) == std::u16string::npos;
        EXPECT_EQ(rtl::utf16FromUtf8(c.bytes), c.text);
        EXPECT_EQ(rtl::isValidUtf8(c.bytes), valid);
        const auto strict = rtl::utf16FromUtf8Strict(c.bytes);
        EXPECT_EQ(strict.has_value(), valid);
        if (valid) {
            EXPECT_EQ(*strict, c.text);
            // The way back is checked for valid input only, as a replacement no longer tells which
            // bytes it stood for.
            EXPECT_EQ(rtl::utf8FromUtf16(c.text), c.bytes);
        }
    }
}

TEST(Utf, Utf16ToUtf8ReplacesLoneSurrogates)
{
    // Some literals are split because a hex escape takes all hex digits that follow: an "e", "b"
    // or "A" directly behind it would become part of the number.
    const struct
    {
        const char* name;
        std::u16string text;
        std::string_view bytes;
    } cases[] = {
        { "empty", u"", "" },
        { "latin", u"Gr\u00F6\u00DFe",
            "Gr\xC3\xB6\xC3\x9F"
            "e" },
        { "pair", u"\U0001F600", "\xF0\x9F\x98\x80" },
        { "first pair", u"\U00010000", "\xF0\x90\x80\x80" },
        { "high at the end", u"a\xD800", "a\xEF\xBF\xBD" },
        { "low alone",
            u"\xDC00"
            u"b",
            "\xEF\xBF\xBD"
            "b" },
        { "pair reversed", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "high before a letter",
            u"\xD83D"
            u"A",
            "\xEF\xBF\xBD"
            "A" },
        { "two highs, one low", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EF BF BD is U+FFFD in UTF-8, so the same rule applies here: no valid case may contain
        // it.
        const bool valid = std::string_view(c.bytes).find("\xEF\xBF\xBD") == std::string_view::npos;
        EXPECT_EQ(rtl::utf8FromUtf16(c.text), c.bytes);
        EXPECT_EQ(rtl::isValidUtf16(c.text), valid);
        const auto strict = rtl::utf8FromUtf16Strict(c.text);
        EXPECT_EQ(strict.has_value(), valid);
        if (valid) {
            EXPECT_EQ(*strict, c.bytes);
        }
    }
}

TEST(Utf, CodePointsOutsideUnicodeAreReplaced)
{
    std::string bytes;
    // 0x110000 is the first value past the last code point; 0xD800 and 0xDFFF are the two ends of
    // the surrogate range.
    rtl::appendUtf8(bytes, 0x110000);
    rtl::appendUtf8(bytes, 0xD800);
    EXPECT_EQ(bytes, "\xEF\xBF\xBD\xEF\xBF\xBD");
    std::u16string text;
    rtl::appendUtf16(text, 0x110000);
    rtl::appendUtf16(text, 0xDFFF);
    EXPECT_EQ(text, repl(2));
}

} // namespace
