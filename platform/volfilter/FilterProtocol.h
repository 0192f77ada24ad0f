#pragma once
// The records a volume filter understands: five control codes sent to an open volume
// handle, the range record and the file list. The engine's client encodes them, the
// router decodes them again and hands them to a backend.

#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace volfilter {

using native::NTSTATUS;

// device type 0xC0DF, method buffered, any access
constexpr uint32_t kCodeDeviceMask = 0xFFFF0000;
constexpr uint32_t kCodeDevice = 0xC0DF0000;
constexpr uint32_t kCodePresence = 0xC0DF0000;
constexpr uint32_t kCodeStart = 0xC0DF0190;
constexpr uint32_t kCodeStartWithList = 0xC0DF0198;
constexpr uint32_t kCodeStop = 0xC0DF01B8;
constexpr uint32_t kCodeRange = 0xC0DF01C0;

constexpr size_t kRangeRecordSize = 24;
constexpr size_t kFileListHeaderSize = 8;
constexpr size_t kFileListEntrySize = 16;
// a name's byte length is a 16-bit field
constexpr size_t kMaxNameUnits = 32767;

struct RangeRecord
{
    uint64_t first = 0; // start in bytes, 0 for "everything before second"
    uint64_t second = 0; // length in bytes, or the position reached when first is 0
};

struct FileListEntry
{
    std::u16string name;
    uint64_t value = 0;
};

struct FileList
{
    uint8_t option = 0;
    std::vector<FileListEntry> entries;
};

// 24 bytes: u32 1, four zero bytes, u64 first, u64 second (little-endian)
std::vector<uint8_t> EncodeRange(const RangeRecord& range);
// false unless the buffer is exactly one record whose first word is 1
bool DecodeRange(const void* data, size_t length, RangeRecord& range);

// One contiguous buffer: count, option, then one 16-byte entry per name (value, offset,
// byte length) and the names in list order, UTF-16LE without terminator.
// STATUS_INVALID_PARAMETER for an empty list or a name longer than kMaxNameUnits.
NTSTATUS EncodeFileList(const FileList& list, std::vector<uint8_t>& buffer);
// Checks count, entry table and every name's place inside the buffer.
NTSTATUS DecodeFileList(const void* data, size_t length, FileList& list);

} // namespace volfilter
