/*
 * Builds, compares, searches and converts counted UTF-16 strings. Changes that produce new text
 * end in Build, which copies up to three pieces into a new buffer before it frees the old one, so
 * a piece may point into the string's own text. Release drops the text but keeps the allocator
 * pair, so the string can be filled again. The 16-bit length fields count bytes, while Build and
 * the searches count characters. A null Buffer means no text, which IsEqual and IsLess tell apart
 * from a present but empty text, while IsEmpty does not.
 */
#include "gui/src/basement/CUString.h"

#include "platform/native/TaskMemory.h"
#include "platform/rtl/Utf.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace basement {

// A null text counts as length 0, so callers can pass optional text without a check.
size_t StrLen(const WCHAR* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// the largest text a counted string can hold: Length + 2 must fit 16 bits
static constexpr size_t kMaxChars = (0xFFFFu - 2u) / 2u;

void CUString::InitDefault()
{
    Length = 0;
    MaximumLength = 0;
    Buffer = nullptr;
    allocate = &std::malloc;
    free = &std::free;
}

CUString::CUString()
{
    InitDefault();
}

// Only the text is taken over: the copy uses malloc and free even when the other string has its
// own allocator pair.
CUString::CUString(const CUString& other)
{
    InitDefault();
    Assign(other);
}

CUString::CUString(const WCHAR* text)
{
    InitDefault();
    Assign(text);
}

CUString::CUString(const WCHAR* text, size_t count)
{
    InitDefault();
    Append(text, count);
}

CUString::CUString(AllocateFunction allocateFn, FreeFunction freeFn)
{
    InitDefault();
    // Both functions are needed; if one is missing the default pair stays, so a buffer is not
    // allocated by one family and freed by another.
    if (allocateFn && freeFn) {
        allocate = allocateFn;
        free = freeFn;
    }
}

CUString::~CUString()
{
    Release();
}

CUString& CUString::operator=(const CUString& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

// The view holds only until the text is next rebuilt or released, because both free the buffer it
// points to.
UNICODE_STRING CUString::AsUnicodeString() const
{
    UNICODE_STRING u;
    u.Length = Length;
    u.MaximumLength = MaximumLength;
    u.Buffer = Buffer;
    return u;
}

void CUString::Release()
{
    // Inside the class this name is the string's own function pointer, not the C library function,
    // so it forms a pair with allocate.
    if (Buffer)
        free(Buffer);
    Buffer = nullptr;
    Length = 0;
    MaximumLength = 0;
}

void CUString::Free()
{
    Release();
}

bool CUString::IsEmpty() const
{
    return Buffer == nullptr || Length == 0;
}

bool CUString::IsEqual(const CUString& other) const
{
    if (this == &other)
        return true;
    if (!Buffer && !other.Buffer)
        return true;
    if (!Buffer || !other.Buffer)
        return false;
    // MaximumLength includes the terminator, so one memcmp covers text and terminator. The sizes
    // are compared first, which keeps the read inside both buffers.
    return MaximumLength == other.MaximumLength && std::memcmp(Buffer, other.Buffer, MaximumLength) == 0;
}

static WCHAR LowerChar(WCHAR c)
{
    // Folding follows the current C locale and sees one UTF-16 unit at a time.
    return static_cast<WCHAR>(std::towlower(static_cast<wint_t>(c)));
}

bool CUString::EqualNoCase(const CUString& other) const
{
    if (!Buffer && !other.Buffer)
        return true;
    if (!Buffer || !other.Buffer)
        return false;
    if (Length != other.Length || MaximumLength != other.MaximumLength)
        return false;
    for (uint32_t i = 0; i < GetLengthInChars(); ++i)
        if (LowerChar(Buffer[i]) != LowerChar(other.Buffer[i]))
            return false;
    return true;
}

// Orders by unsigned code unit, without regard to case folding or locale. No text sorts before any
// text, and a prefix before the longer string: "ab" comes before "abc", and "Z" (0x5A) before "a"
// (0x61).
bool CUString::IsLess(const CUString& other) const
{
    if (!Buffer)
        return other.Buffer != nullptr;
    if (!other.Buffer)
        return false;
    uint32_t n = GetLengthInChars(), m = other.GetLengthInChars();
    for (uint32_t i = 0; i < n && i < m; ++i) {
        if (Buffer[i] != other.Buffer[i])
            return static_cast<uint16_t>(Buffer[i]) < static_cast<uint16_t>(other.Buffer[i]);
    }
    return n < m;
}

// The record is cleared before the allocation, so after a failure it holds no pointer. The copy
// does not use the string's own allocator pair: the receiver frees it with the task allocator or
// with free, depending on taskMemory.
NTSTATUS CUString::CopyTo(UNICODE_STRING* out, bool taskMemory) const
{
    if (!out)
        return native::STATUS_INVALID_PARAMETER;
    *out = UNICODE_STRING {};
    if (!Buffer)
        return native::STATUS_SUCCESS;
    void* mem = taskMemory ? native::CoTaskMemAlloc(MaximumLength) : std::malloc(MaximumLength);
    if (!mem)
        return native::STATUS_INVALID_PARAMETER;
    std::memcpy(mem, Buffer, MaximumLength);
    out->Buffer = static_cast<WCHAR*>(mem);
    out->Length = Length;
    out->MaximumLength = MaximumLength;
    return native::STATUS_SUCCESS;
}

// Returns a zero-based character index, or -1 for a missing, empty or too long pattern. With last
// set the scan goes on and later matches overwrite found, overlapping ones included: "aa" in "aaa"
// gives 0 for the first match and 1 for the last.
static int FindIn(const WCHAR* text, size_t n, const WCHAR* pattern, bool last)
{
    if (!text || !pattern)
        return -1;
    size_t m = StrLen(pattern);
    if (m == 0 || m > n)
        return -1;
    int found = -1;
    for (size_t i = 0; i + m <= n; ++i) {
        if (std::memcmp(text + i, pattern, m * sizeof(WCHAR)) == 0) {
            found = static_cast<int>(i);
            if (!last)
                break;
        }
    }
    return found;
}

int CUString::Find(const WCHAR* pattern) const
{
    if (!Buffer)
        return -1;
    return FindIn(Buffer, GetLengthInChars(), pattern, false);
}

int CUString::ReverseFind(const WCHAR* pattern) const
{
    if (!Buffer)
        return -1;
    int i = FindIn(Buffer, GetLengthInChars(), pattern, true);
    // Unlike Find, the result is one past the start of the match. For a one-character pattern that
    // is where the rest begins: "/" in "a/b/c" is last found at 3, so 4 is returned, the index of
    // "c".
    return i < 0 ? -1 : i + 1;
}

int CUString::SetAt(WCHAR character, uint32_t index)
{
    // The index must lie within the text, so the terminator cannot be overwritten.
    if (!Buffer || index >= GetLengthInChars())
        return 0;
    Buffer[index] = character;
    return 1;
}

void CUString::Build(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, const WCHAR* c, size_t nc, bool zeroFill)
{
    size_t chars = na + nb + nc;
    // The limit is 32766 characters, which gives a Length of 65532 and a MaximumLength of 65534;
    // the check has to come before the casts to 16 bits, which would silently cut a larger value.
    if (chars > kMaxChars) {
        // cannot be counted in 16 bits: the string is left without text
        Release();
        return;
    }
    uint16_t newLength = static_cast<uint16_t>(chars * 2);
    uint16_t newMax = static_cast<uint16_t>(newLength + 2);
    auto* mem = static_cast<WCHAR*>(allocate(newMax));
    if (!mem) {
        if (Buffer)
            free(Buffer);
        Buffer = nullptr;
        Length = newLength;
        MaximumLength = newMax;
        return;
    }
    if (zeroFill)
        std::memset(mem, 0, newMax);
    size_t pos = 0;
    // A piece with count 0 may come with a null pointer, which must not reach memcpy.
    if (na)
        std::memcpy(mem + pos, a, na * sizeof(WCHAR)), pos += na;
    if (nb)
        std::memcpy(mem + pos, b, nb * sizeof(WCHAR)), pos += nb;
    if (nc)
        std::memcpy(mem + pos, c, nc * sizeof(WCHAR)), pos += nc;
    mem[pos] = 0;
    if (Buffer)
        free(Buffer);
    Buffer = mem;
    Length = newLength;
    MaximumLength = newMax;
}

void CUString::Assign(const CUString& other)
{
    if (this == &other)
        return;
    // Having no text is carried over as such, not turned into an empty buffer.
    if (!other.Buffer) {
        Release();
        return;
    }
    Build(other.Buffer, other.GetLengthInChars(), nullptr, 0, nullptr, 0, false);
}

void CUString::Assign(const WCHAR* text)
{
    if (!text) {
        Release();
        return;
    }
    // the text may point into the own buffer: Build copies before freeing
    Build(text, StrLen(text), nullptr, 0, nullptr, 0, false);
}

void CUString::Assign(WCHAR character)
{
    Build(&character, 1, nullptr, 0, nullptr, 0, true);
}

static size_t DecimalDigits(unsigned long long v)
{
    // Starts at 1 because zero is also written with one digit.
    size_t d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// Writes the digits from the back and returns the count, without a terminator. For -42 the
// magnitude is 42, n is 3, "2" goes to index 2, "4" to index 1 and the sign to index 0.
static size_t FormatDecimal(long long value, bool isUnsigned, unsigned long long uvalue, WCHAR* out)
{
    bool negative = !isUnsigned && value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
    // not fit the signed type.
    unsigned long long mag = isUnsigned
        ? uvalue
        : (negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
    size_t digits = DecimalDigits(mag);
    size_t n = digits + (negative ? 1 : 0);
    size_t i = n;
    do {
        out[--i] = static_cast<WCHAR>(u'0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (negative)
        out[0] = u'-';
    return n;
}

void CUString::AssignSigned(long long value)
{
    // A 64-bit value needs at most 20 characters, either 19 digits and a sign or 20 unsigned
    // digits.
    WCHAR tmp[24];
    size_t n = FormatDecimal(value, false, 0, tmp);
    Build(tmp, n, nullptr, 0, nullptr, 0, false);
}

void CUString::AssignUnsigned(unsigned long long value)
{
    WCHAR tmp[24];
    size_t n = FormatDecimal(0, true, value, tmp);
    Build(tmp, n, nullptr, 0, nullptr, 0, false);
}

void CUString::Assign(int value)
{
    AssignSigned(value);
}
void CUString::Assign(long value)
{
    AssignSigned(value);
}
void CUString::Assign(unsigned value)
{
    AssignUnsigned(value);
}
void CUString::Assign(long long value)
{
    AssignSigned(value);
}

void CUString::Prepend(const CUString& other)
{
    if (other.IsEmpty())
        return;
    if (&other == this) {
        CUString copy(other);
        Prepend(copy);
        return;
    }
    Build(other.Buffer, other.GetLengthInChars(), Buffer, Buffer ? GetLengthInChars() : 0, nullptr, 0, false);
}

void CUString::Prepend(const WCHAR* text)
{
    size_t n = StrLen(text);
    if (n == 0)
        return;
    Build(text, n, Buffer, Buffer ? GetLengthInChars() : 0, nullptr, 0, false);
}

void CUString::Append(const CUString& other)
{
    if (other.IsEmpty())
        return;
    if (&other == this) {
        CUString copy(other);
        Append(copy);
        return;
    }
    Build(Buffer, Buffer ? GetLengthInChars() : 0, other.Buffer, other.GetLengthInChars(), nullptr, 0, true);
}

void CUString::Append(const WCHAR* text)
{
    size_t n = StrLen(text);
    if (n == 0)
        return;
    Build(Buffer, Buffer ? GetLengthInChars() : 0, text, n, nullptr, 0, true);
}

void CUString::Append(const WCHAR* text, size_t count)
{
    if (!text || count == 0)
        return;
    size_t n = 0;
    // Stops at count or at a zero, whichever comes first, so text needs no terminator if count
    // characters are readable.
    while (n < count && text[n])
        ++n;
    if (n == 0)
        return;
    Build(Buffer, Buffer ? GetLengthInChars() : 0, text, n, nullptr, 0, true);
}

void CUString::Append(const char* text)
{
    if (!text || !*text)
        return;
    size_t n = std::strlen(text);
    if (n > kMaxChars) {
        Release();
        return;
    }
    // the ANSI code page here is Latin-1: each byte is one character
    auto* conv = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    if (!conv) {
        Release();
        return;
    }
    for (size_t i = 0; i < n; ++i)
        conv[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    conv[n] = 0;
    Build(Buffer, Buffer ? GetLengthInChars() : 0, conv, n, nullptr, 0, true);
    std::free(conv);
}

void CUString::AppendNumber(int value)
{
    CUString n;
    n.Assign(value);
    Append(n);
}

void CUString::AppendNumber(long value)
{
    CUString n;
    n.Assign(value);
    Append(n);
}

void CUString::AppendNumber(unsigned value)
{
    CUString n;
    n.Assign(value);
    Append(n);
}

void CUString::AssignAppend(const WCHAR* first, const WCHAR* second)
{
    // The result is completed in a temporary, so first and second may both point into this
    // string's text.
    CUString tmp(first);
    tmp.Append(second);
    Assign(tmp);
}

void CUString::AssignAppend(const WCHAR* first, const WCHAR* second, size_t count)
{
    CUString tmp(first);
    tmp.Append(second, count);
    Assign(tmp);
}

CUString& CUString::AppendRef(const CUString& other)
{
    Append(other);
    return *this;
}

CUString& CUString::AppendRef(const WCHAR* text)
{
    Append(text);
    return *this;
}

CUString& CUString::AppendRef(const char* text)
{
    Append(text);
    return *this;
}

int CUString::Remove(const WCHAR* pattern, bool all)
{
    if (!Buffer || !pattern)
        return 0;
    size_t m = StrLen(pattern);
    int removed = 0;
    // Each round searches from the start again, so text joined by a removal can match too:
    // removing "ab" from "aabb" leaves "ab", then nothing. Every match shortens the text, which
    // ends the loop, and an empty pattern is never found. The result is 1 however many matches
    // were removed.
    for (;;) {
        int at = Find(pattern);
        if (at < 0)
            break;
        size_t n = GetLengthInChars();
        Build(Buffer, static_cast<size_t>(at), Buffer + at + m, n - at - m, nullptr, 0, true);
        removed = 1;
        if (!all || !Buffer)
            break;
    }
    return removed;
}

CUString FromUtf8(const char* text)
{
    CUString out;
    if (!text)
        return out;
    // The converted temporary lives until the end of this statement, long enough for Assign to
    // copy from it.
    out.Assign(rtl::utf16FromUtf8(text).c_str());
    return out;
}

std::string ToUtf8(const WCHAR* text)
{
    if (!text)
        return std::string();
    return rtl::utf8FromUtf16(text);
}

std::string ToUtf8(const CUString& s)
{
    // A string without text passes null here and yields an empty result.
    return ToUtf8(s.Buffer);
}

} // namespace basement
