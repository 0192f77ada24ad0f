/*
 * Converts between UTF-8 and UTF-16 and checks either for well-formed text. Each loop decodes one
 * code point, moves on by the length the step reports and, when converting, appends the code point
 * in the other encoding. An invalid step still has a replacement character and a length of at
 * least one, so the lenient conversions carry on past bad input, while the strict ones return
 * nullopt and the checks false. Nothing is kept between calls, so a character split over two calls
 * counts as broken in both.
 */
#include "platform/rtl/Utf.h"

namespace rtl {

namespace {

constexpr char16_t kHighFirst = 0xD800;
constexpr char16_t kLowFirst = 0xDC00;
constexpr char16_t kLowLast = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

bool isHigh(char16_t c)
{
    return c >= kHighFirst && c < kLowFirst;
}
bool isLow(char16_t c)
{
    return c >= kLowFirst && c <= kLowLast;
}
bool isSurrogate(char32_t c)
{
    return c >= kHighFirst && c <= kLowLast;
}

// the code point at text[i] and how many units it took; lone surrogates are invalid
struct Utf16Step
{
    char32_t codePoint;
    std::size_t length;
    bool valid;
};
// i must be below text.size().
Utf16Step decodeUtf16(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (!isSurrogate(c))
        return { c, 1, true };
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1]))
        return { kFirstSupplementary + ((char32_t(c) - kHighFirst) << 10) + (char32_t(text[i + 1]) - kLowFirst), 2,
            true };
    // Only one unit is taken, so the unit after a lone high surrogate is decoded on its own.
    return { kReplacementCharacter, 1, false };
}

} // namespace

// bytes must not be empty, as the first byte is read unchecked; the loops below test this before
// each call.
Utf8Step decodeUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return { lead, 1, true };
    // the well-formed sequences: the range of the second byte depends on the lead byte
    // (no overlong forms, no surrogates, nothing above U+10FFFF)
    std::size_t trail;
    char32_t cp;
    // These bounds are narrowed for the second byte only; the loop resets them for the later ones.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0F;
        // E0 with a second byte below A0 would encode a value under U+0800, which fits in two
        // bytes; ED with A0 or more would give surrogates from U+D800 on.
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07;
        // F0 with a second byte below 90 would stay under U+10000; F4 90 would already be
        // U+110000.
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        // Stray trail bytes, C0 and C1 (overlong ASCII) and leads above F4 end here.
        return { kReplacementCharacter, 1, false };
    }
    for (std::size_t i = 1; i <= trail; ++i) {
        // The length covers the bytes accepted so far, not the offending one: E2 82 41 fails at i
        // = 2, and 41 is then decoded as a letter of its own.
        if (i >= bytes.size() || p[i] < lo || p[i] > hi)
            return { kReplacementCharacter, i, false };
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return { cp, trail + 1, true };
}

void appendUtf8(std::string& out, char32_t cp)
{
    // Replacing these values keeps the output well-formed whatever the caller passes.
    if (isSurrogate(cp) || cp > kLastCodePoint)
        cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < kFirstSupplementary) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // U+1F600 becomes F0 9F 98 80.
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (isSurrogate(cp) || cp > kLastCodePoint)
        cp = kReplacementCharacter;
    if (cp < kFirstSupplementary) {
        out += char16_t(cp);
    } else {
        // The rest fits in 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, giving D83D and
        // DE00.
        cp -= kFirstSupplementary;
        out += char16_t(kHighFirst + (cp >> 10));
        out += char16_t(kLowFirst + (cp & 0x3FF));
    }
}

std::u16string utf16FromUtf8(std::string_view bytes)
{
    std::u16string out;
    // Well-formed UTF-8 never yields more units than it has bytes: four bytes make two units,
    // shorter sequences one.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        // ASCII skips the decoder. The cast matters where char is signed, as bytes from 0x80 up
        // would be negative and pass the test.
        if (static_cast<unsigned char>(bytes.front()) < 0x80) {
            out += char16_t(bytes.front());
            bytes.remove_prefix(1);
            continue;
        }
        const Utf8Step s = decodeUtf8(bytes);
        appendUtf16(out, s.codePoint);
        bytes.remove_prefix(s.length);
    }
    return out;
}

std::optional<std::u16string> utf16FromUtf8Strict(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Step s = decodeUtf8(bytes);
        // What was converted so far is dropped; the caller gets a whole text or none.
        if (!s.valid)
            return std::nullopt;
        appendUtf16(out, s.codePoint);
        bytes.remove_prefix(s.length);
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    // Only a starting size, since one unit can need three bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf16Step s = decodeUtf16(text, i);
        appendUtf8(out, s.codePoint);
        i += s.length;
    }
    return out;
}

std::optional<std::string> utf8FromUtf16Strict(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf16Step s = decodeUtf16(text, i);
        if (!s.valid)
            return std::nullopt;
        appendUtf8(out, s.codePoint);
        i += s.length;
    }
    return out;
}

// True exactly when utf16FromUtf8Strict would return a text, without building it; empty input is
// valid.
bool isValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (static_cast<unsigned char>(bytes.front()) < 0x80) {
            bytes.remove_prefix(1);
            continue;
        }
        const Utf8Step s = decodeUtf8(bytes);
        if (!s.valid)
            return false;
        bytes.remove_prefix(s.length);
    }
    return true;
}

bool isValidUtf16(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Utf16Step s = decodeUtf16(text, i);
        if (!s.valid)
            return false;
        i += s.length;
    }
    return true;
}

} // namespace rtl
