#pragma once
// Basic types of the native system interface: status values, counted UTF-16 strings,
// GUIDs, handles and the I/O status block. Text is UTF-16 (char16_t) as the native
// interface speaks it; lengths of counted strings are in bytes.
#include <cstddef>
#include <cstdint>

namespace native {

using NTSTATUS = uint32_t;
using WCHAR = char16_t;

// status values in use by the disk-imaging layers
constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
constexpr NTSTATUS STATUS_WAIT_0 = 0x00000000;
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
constexpr NTSTATUS STATUS_BUFFER_ALL_ZEROS = 0x00000117;
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = 0x80000005;
constexpr NTSTATUS STATUS_NO_MORE_FILES = 0x80000006;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = 0xC0000001;
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = 0xC0000002;
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = 0xC0000004;
constexpr NTSTATUS STATUS_INVALID_HANDLE = 0xC0000008;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = 0xC000000D;
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = 0xC000000E;
constexpr NTSTATUS STATUS_NO_SUCH_FILE = 0xC000000F;
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = 0xC0000010;
constexpr NTSTATUS STATUS_END_OF_FILE = 0xC0000011;
constexpr NTSTATUS STATUS_NONEXISTENT_SECTOR = 0xC0000015;
constexpr NTSTATUS STATUS_ACCESS_DENIED = 0xC0000022;
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = 0xC0000023;
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = 0xC0000033;
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034;
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = 0xC0000035;
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = 0xC000003A;
constexpr NTSTATUS STATUS_SHARING_VIOLATION = 0xC0000043;
constexpr NTSTATUS STATUS_DISK_FULL = 0xC000007F;
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = 0xC000009A;
constexpr NTSTATUS STATUS_MEDIA_WRITE_PROTECTED = 0xC00000A2;
constexpr NTSTATUS STATUS_NOT_SUPPORTED = 0xC00000BB;
constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = 0xC0000185;
constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = 0xC0000103;
constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = 0xC00000BA;
constexpr NTSTATUS STATUS_NOT_LOCKED = 0xC000002A;
constexpr NTSTATUS STATUS_UNRECOGNIZED_VOLUME = 0xC000014F;
constexpr NTSTATUS STATUS_CANCELLED = 0xC0000120;
constexpr NTSTATUS STATUS_BAD_COMPRESSION_BUFFER = 0xC0000242;
constexpr NTSTATUS STATUS_UNSUPPORTED_COMPRESSION = 0xC000025F;

constexpr bool NT_SUCCESS(NTSTATUS s)
{
    return static_cast<int32_t>(s) >= 0;
}

// The native counted string: lengths in bytes, Buffer need not be terminated.
struct UNICODE_STRING
{
    uint16_t Length = 0;
    uint16_t MaximumLength = 0;
    WCHAR* Buffer = nullptr;
};

struct GUID
{
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};

// A handle names an object of the native layer (file, event, thread); 0 is none.
class KernelObject;
using HANDLE = KernelObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
inline bool IsValidHandle(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

struct IO_STATUS_BLOCK
{
    NTSTATUS Status = 0;
    uint64_t Information = 0; // bytes transferred
};

// Current process pseudo handle, as the thread creation takes it.
inline HANDLE const NtCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

} // namespace native
