/*
 * Tests an offered password and the succession of two segments against header records that are
 * already parsed. Both checks return a status and put the reason for a refusal into the shared
 * error record under one unit number. Neither changes the headers.
 */
#include "gui/src/image/format/HeaderChecks.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"

#include <cstring>

namespace image {

namespace {

constexpr int32_t kFileId = 31;

native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

// compares every character of the longer text, whatever differs first
bool EqualInConstantTime(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength)
{
    const size_t n = aLength > bLength ? aLength : bLength;
    // A length difference is noted at once, because a missing character counts as 0 below and
    // would equal a real 0 in the longer text.
    unsigned difference = aLength == bLength ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = i < aLength ? a[i] : 0;
        const char16_t y = i < bLength ? b[i] : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

} // namespace

native::NTSTATUS CheckPasswordAgainstHeader(const basement::CUString& password, const HeaderRecord* header)
{
    if (header == nullptr || password.IsEmpty() || password.Buffer == nullptr)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    basement::CUString text;
    checksum::MakePasswordCheckText(text, password.c_str());
    // A header without a password check never matches, so an image that has none is refused here
    // too.
    const bool equal = !header->passwordCheck.empty() && text.Buffer != nullptr
        && EqualInConstantTime(
            text.Buffer, text.GetLengthInChars(), header->passwordCheck.data(), header->passwordCheck.size());
    // Wiping comes before the result is looked at, so neither return leaves the text behind.
    if (text.Buffer != nullptr)
        explicit_bzero(text.Buffer, text.Length);
    if (!equal)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongPassword);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CheckNextPart(const HeaderRecord& previous, const HeaderRecord& next)
{
    // The test for the highest number keeps previous + 1 from wrapping to 0 and accepting a
    // segment numbered 0.
    if (next.guid != previous.guid || next.kind != previous.kind || next.format != previous.format
        || previous.partNumber == UINT64_MAX || next.partNumber != previous.partNumber + 1)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeForeignPart);
    return native::STATUS_SUCCESS;
}

} // namespace image
