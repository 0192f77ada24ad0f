#pragma once
// UTF-8 and UTF-16 conversions, strict about malformed input. Plain C++ (library rtl_utf,
// no Qt) so that the native layer, the registry hives and the imaging foundation share it.
//
// Malformed input is either replaced or refused, never passed through:
// - UTF-8: overlong forms, encoded surrogates (ED A0..BF), code points above U+10FFFF,
//   truncated sequences, stray continuation bytes and the bytes C0, C1, F5..FF;
// - UTF-16: a high surrogate without a low one after it and a low surrogate without a high
//   one before it.
// The replacing forms put one U+FFFD for each maximal subpart of a malformed sequence (the
// longest start of a well-formed sequence, at least one byte), the way browsers decode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// one decoding step: the character at the start of the bytes and how many bytes it took
struct Utf8Step
{
    char32_t codePoint; // kReplacementCharacter when !valid
    std::size_t length; // at least 1 for non-empty input
    bool valid;
};
// decodes the first character of bytes (which must not be empty)
Utf8Step decodeUtf8(std::string_view bytes);
// appends the UTF-8 form of a code point (surrogates and values above U+10FFFF as U+FFFD)
void appendUtf8(std::string& out, char32_t codePoint);
// appends the UTF-16 form of a code point (surrogates and values above U+10FFFF as U+FFFD)
void appendUtf16(std::u16string& out, char32_t codePoint);

// UTF-16 text of UTF-8 bytes; malformed sequences become U+FFFD
std::u16string utf16FromUtf8(std::string_view bytes);
// UTF-8 bytes of UTF-16 text; lone surrogates become U+FFFD
std::string utf8FromUtf16(std::u16string_view text);
// the same conversions, refusing (nullopt) input with anything malformed
std::optional<std::u16string> utf16FromUtf8Strict(std::string_view bytes);
std::optional<std::string> utf8FromUtf16Strict(std::u16string_view text);

// true when the bytes are well-formed UTF-8
bool isValidUtf8(std::string_view bytes);
// true when the text has no lone surrogate
bool isValidUtf16(std::u16string_view text);

} // namespace rtl
