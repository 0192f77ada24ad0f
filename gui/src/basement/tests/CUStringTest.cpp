/*
 * Checks the counted UTF-16 string class: searching, assigning, removing, joining, comparing,
 * copying out and converting from and to UTF-8. Having no text (a null buffer) and having an empty
 * text are separate states, and many cases pin down which one results. After most changes a shared
 * check confirms that the sizes and the terminator agree with the buffer.
 */
#include "gui/src/basement/CUString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using basement::CUString;

namespace {

// No text and an empty text both come back empty here, so a test that cares about the difference
// looks at Buffer itself.
std::u16string Text(const CUString& s)
{
    return s.Buffer ? std::u16string(s.Buffer, s.GetLengthInChars()) : std::u16string();
}

// Sizes are in bytes and the terminator counts only in MaximumLength: "abc" has Length 6 and
// MaximumLength 8. A string without a buffer has both at zero.
void ExpectInvariant(const CUString& s)
{
    if (!s.Buffer) {
        EXPECT_EQ(s.Length, 0);
        EXPECT_EQ(s.MaximumLength, 0);
        return;
    }
    EXPECT_EQ(s.MaximumLength, s.Length + 2);
    EXPECT_EQ(s.Buffer[s.Length / 2], u'\0');
}

struct FindCase
{
    const char16_t* text;
    const char16_t* pattern;
    int find;
    int reverseFind;
};

TEST(CUString, FindAndReverseFind)
{
    // The reverse result is the start of the last match plus one, whatever the pattern's length:
    // the last "bc" in "abcabc" starts at 4 and gives 5.
    const FindCase cases[] = {
        { u"ab\\c\\d", u"\\", 2, 5 }, // separators at 2 and 4: reverse find is one behind
        { nullptr, u"\\", -1, -1 }, // no text
        { u"abc", nullptr, -1, -1 }, // no pattern
        { u"abc", u"x", -1, -1 }, // absent
        { u"abcabc", u"bc", 1, 5 }, { u"abc", u"abcd", -1, -1 }, // pattern longer than text
        { u"a.b.tar", u".", 1, 4 }, { u"abc", u"", -1, -1 }, // an empty pattern matches nothing
    };
    for (const auto& c : cases) {
        CUString s(c.text);
        EXPECT_EQ(s.Find(c.pattern), c.find) << (c.text ? "text" : "null");
        EXPECT_EQ(s.ReverseFind(c.pattern), c.reverseFind);
    }
}

TEST(CUString, AssignNumbersAndCharacters)
{
    struct NumCase
    {
        long long value;
        const char16_t* text;
    };
    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit a long long. It also has no positive counterpart, so a conversion that simply negates
    // its input would overflow.
    const NumCase cases[] = { { -7, u"-7" }, { 0, u"0" }, { 10, u"10" }, { 999, u"999" }, { -1000, u"-1000" },
        { 9223372036854775807LL, u"9223372036854775807" }, { -9223372036854775807LL - 1, u"-9223372036854775808" } };
    for (const auto& c : cases) {
        CUString s;
        s.Assign(c.value);
        EXPECT_EQ(Text(s), std::u16string(c.text));
        ExpectInvariant(s);
    }
    CUString m;
    m.Assign(-7);
    EXPECT_EQ(m.Length, 4);
    EXPECT_EQ(m.MaximumLength, 6);
    CUString u;
    u.Assign(4294967295u);
    EXPECT_EQ(Text(u), u"4294967295");
    CUString c;
    // A char16_t has to pick the character overload; taken as a number, 'x' would become "120".
    c.Assign(u'x');
    EXPECT_EQ(c.Length, 2);
    EXPECT_EQ(c.MaximumLength, 4);
    EXPECT_EQ(Text(c), u"x");
}

TEST(CUString, AssignTextCopiesAndClears)
{
    struct Case
    {
        const char16_t* start;
        const char16_t* assigned;
        const char16_t* result; // null: no text
    };
    // Assigning null drops the old text and its buffer, while assigning an empty text leaves a
    // length of zero.
    const Case cases[] = {
        { u"old", u"new", u"new" },
        { u"old", nullptr, nullptr },
        { nullptr, u"x", u"x" },
        { u"old", u"", u"" },
    };
    for (const auto& c : cases) {
        CUString s(c.start);
        s.Assign(c.assigned);
        ExpectInvariant(s);
        if (!c.result) {
            EXPECT_EQ(s.Buffer, nullptr);
        } else {
            EXPECT_EQ(Text(s), std::u16string(c.result));
        }
    }
    CUString a(u"abc");
    CUString b;
    b.Assign(a);
    EXPECT_NE(a.Buffer, b.Buffer);
    EXPECT_TRUE(a.IsEqual(b));
    CUString empty;
    b.Assign(empty);
    EXPECT_EQ(b.Buffer, nullptr);
    // assigning from the own buffer
    CUString self(u"hello");
    // The source lies inside the buffer being replaced, so the new text must be copied before the
    // old buffer is released.
    self.Assign(self.Buffer + 1);
    EXPECT_EQ(Text(self), u"ello");
}

TEST(CUString, Remove)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* pattern;
        bool all;
        int result;
        const char16_t* after;
    };
    // The result only says whether something was removed: "a.b.c" loses two dots and still gives
    // 1. In "abab" the "ba" at index 1 goes, and the remaining "ab" holds no further match.
    const Case cases[] = {
        { u"a.b.c", u".", false, 1, u"ab.c" },
        { u"a.b.c", u".", true, 1, u"abc" },
        { u"aaaa", u"aa", true, 1, u"" },
        { u"abab", u"ba", true, 1, u"ab" }, // searched again from the start after each removal
        { u"abc", u"x", true, 0, u"abc" },
        { u"abc", nullptr, true, 0, u"abc" },
        { nullptr, u"a", true, 0, nullptr },
        { u"abc", u"", true, 0, u"abc" },
    };
    for (const auto& c : cases) {
        CUString s(c.text);
        EXPECT_EQ(s.Remove(c.pattern, c.all), c.result);
        ExpectInvariant(s);
        if (c.after) {
            EXPECT_EQ(Text(s), std::u16string(c.after));
        } else {
            EXPECT_EQ(s.Buffer, nullptr);
        }
    }
}

TEST(CUString, AppendPrependAndCompare)
{
    CUString s(u"b");
    s.Prepend(u"a");
    s.Append(u"c");
    s.Append("dé");
    s.Append(u"efgh", 2);
    s.AppendNumber(-12);
    s.AppendRef(u"!") += "?";
    EXPECT_EQ(Text(s), u"abcd\u00c3\u00a9ef-12!?"); // 8-bit text: one character per byte
    ExpectInvariant(s);
    CUString n;
    // Adding an empty or null text to a string without text must not create a buffer.
    n.Append(u"");
    n.Prepend(nullptr);
    EXPECT_EQ(n.Buffer, nullptr);
    // The count limits only the second text, so "x" is taken whole and "yz" gives just its first
    // character.
    n.AssignAppend(u"x", u"yz", 1);
    EXPECT_EQ(Text(n), u"xy");

    CUString none1, none2, a(u"a"), A(u"A"), ab(u"ab");
    // No text equals no text and sorts before any text, but not before itself, which keeps the
    // ordering strict.
    EXPECT_TRUE(none1.IsEqual(none2));
    EXPECT_FALSE(a.IsEqual(A));
    EXPECT_TRUE(a.EqualNoCase(A));
    EXPECT_FALSE(a.IsEqual(none1));
    EXPECT_FALSE(none1.EqualNoCase(a));
    EXPECT_TRUE(a.IsLess(ab));
    EXPECT_TRUE(A.IsLess(a));
    EXPECT_TRUE(none1.IsLess(a));
    EXPECT_FALSE(none1.IsLess(none2));
    // Compared as signed 16-bit values, 0xFFFF would be -1 and wrongly sort before "b".
    CUString high(u"\xffff"), low(u"b");
    EXPECT_TRUE(low.IsLess(high)); // unsigned code units
    EXPECT_EQ(a.SetAt(u'z', 0), 1);
    // Index 1 is the place of the terminator in a one-character string, so the write is refused.
    EXPECT_EQ(a.SetAt(u'z', 1), 0);
    EXPECT_EQ(Text(a), u"z");
}

TEST(CUString, CopyToAndAllocators)
{
    CUString s(u"abc");
    basement::UNICODE_STRING out;
    EXPECT_EQ(s.CopyTo(nullptr, false), 0xC000000Du);
    ASSERT_EQ(s.CopyTo(&out, true), 0u);
    EXPECT_EQ(out.Length, 6);
    EXPECT_EQ(out.MaximumLength, 8);
    EXPECT_EQ(std::u16string(out.Buffer), u"abc");
    EXPECT_NE(out.Buffer, s.Buffer);
    // The copy belongs to the caller, who has to free it.
    std::free(out.Buffer);
    CUString empty;
    ASSERT_EQ(empty.CopyTo(&out, false), 0u);
    EXPECT_EQ(out.Buffer, nullptr);

    // a failing allocator leaves no text but the sizes of the result
    static int calls;
    calls = 0;
    auto failing = [](size_t) -> void* {
        ++calls;
        return nullptr;
    };
    CUString f(+failing, &std::free);
    f.Assign(u"abcd");
    // Length 8 next to a null buffer breaks the usual size rule, so the shared check is not used
    // here. Callers must test IsEmpty or Buffer, not Length, after a failed allocation.
    EXPECT_EQ(f.Buffer, nullptr);
    EXPECT_EQ(f.Length, 8);
    EXPECT_EQ(f.MaximumLength, 10);
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_EQ(calls, 1);
}

// Linux names that are not clean UTF-8 never turn into other characters (an overlong
// slash is not a slash), and lone surrogates never reach a Linux name as invalid UTF-8
TEST(CUStringUtf8, MalformedInputBecomesReplacementCharacters)
{
    // Each byte of the overlong pair C0 AF and of the encoded surrogate ED A0 80 gives its own
    // U+FFFD, while the cut-off sequence E2 82 gives a single one. The literals are split because
    // a hex escape would swallow a following "b" or "e" as another digit.
    const struct
    {
        const char* utf8;
        std::u16string text;
    } fromCases[] = {
        { "Gr\xC3\xB6\xC3\x9F"
          "e \xE2\x82\xAC",
            u"Gr\u00F6\u00DFe \u20AC" },
        { "a\xC0\xAF"
          "b",
            u"a\uFFFD\uFFFDb" },
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" },
        { "x\xE2\x82", u"x\uFFFD" },
    };
    for (const auto& c : fromCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Text(basement::FromUtf8(c.utf8)), c.text);
    }
    EXPECT_EQ(basement::ToUtf8(u"a\xD800"
                               u"b"),
        "a\xEF\xBF\xBD"
        "b");
    // A proper surrogate pair is joined into one code point and written as four bytes.
    EXPECT_EQ(basement::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(basement::ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

} // namespace
