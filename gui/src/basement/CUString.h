#pragma once
// Counted UTF-16 string with a replaceable allocator pair. The first three fields are
// laid out as the native UNICODE_STRING, so the string can be handed to native calls.
// Every change builds its result in a new buffer of exactly the needed size.
#include "platform/native/NtTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace basement {

using native::NTSTATUS;
using native::UNICODE_STRING;
using WCHAR = native::WCHAR;

using AllocateFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);

// The plain record: the native counted string and the allocator pair.
struct UString
{
    uint16_t Length; // bytes of text without the terminator
    uint16_t MaximumLength; // bytes of the buffer (Length + 2)
    WCHAR* Buffer; // zero-terminated text, null when there is none
    AllocateFunction allocate;
    FreeFunction free;
};

// length in characters of a zero-terminated UTF-16 text
size_t StrLen(const WCHAR* text);

class CUString : public UString
{
public:
    CUString();
    CUString(const CUString& other);
    CUString(const WCHAR* text);
    CUString(const WCHAR* text, size_t count);
    // a string with its own allocator pair, without text
    CUString(AllocateFunction allocateFn, FreeFunction freeFn);
    virtual ~CUString();
    CUString& operator=(const CUString& other);

    // native view (shares the buffer)
    UNICODE_STRING AsUnicodeString() const;
    const WCHAR* c_str() const { return Buffer; }

    void Release();
    void Free();
    bool IsEmpty() const;
    uint32_t GetLengthInChars() const { return Length / 2u; }

    bool IsEqual(const CUString& other) const;
    bool IsNotEqual(const CUString& other) const { return !IsEqual(other); }
    bool EqualNoCase(const CUString& other) const;
    bool IsLess(const CUString& other) const;

    // copies the text into a receiver-owned buffer (task allocator or malloc)
    virtual NTSTATUS CopyTo(UNICODE_STRING* out, bool taskMemory) const;

    int Find(const WCHAR* pattern) const;
    int ReverseFind(const WCHAR* pattern) const;
    int SetAt(WCHAR character, uint32_t index);

    void Assign(const CUString& other);
    void Assign(const WCHAR* text);
    void Assign(WCHAR character);
    void Assign(int value);
    void Assign(long value);
    void Assign(unsigned value);
    void Assign(long long value);

    void Prepend(const CUString& other);
    void Prepend(const WCHAR* text);
    void Append(const CUString& other);
    void Append(const WCHAR* text);
    void Append(const char* text); // 8-bit text, Latin-1 as the ANSI code page
    void Append(const WCHAR* text, size_t count);
    void AppendNumber(int value);
    void AppendNumber(long value);
    void AppendNumber(unsigned value);
    void AssignAppend(const WCHAR* first, const WCHAR* second);
    void AssignAppend(const WCHAR* first, const WCHAR* second, size_t count);
    CUString& AppendRef(const CUString& other);
    CUString& AppendRef(const WCHAR* text);
    CUString& AppendRef(const char* text);
    CUString& operator+=(const CUString& other) { return AppendRef(other); }
    CUString& operator+=(const WCHAR* text) { return AppendRef(text); }
    CUString& operator+=(const char* text) { return AppendRef(text); }

    int Remove(const WCHAR* pattern, bool all);

private:
    void InitDefault();
    // new text from up to three pieces (character counts), optionally zero-filled
    void Build(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, const WCHAR* c, size_t nc, bool zeroFill);
    void AssignSigned(long long value);
    void AssignUnsigned(unsigned long long value);
};

// UTF-8 conversions for callers on the Linux side (paths, messages)
CUString FromUtf8(const char* text);
// UTF-8 text of a counted string (empty when it has none)
std::string ToUtf8(const CUString& s);
std::string ToUtf8(const WCHAR* text);

} // namespace basement
