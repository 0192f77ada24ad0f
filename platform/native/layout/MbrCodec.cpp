#include "platform/native/layout/DriveLayout.h"

#include <cstring>
#include <set>

namespace native::layout {

namespace {

constexpr size_t kTableOffset = 446;
constexpr size_t kSignatureOffset = 440;
constexpr size_t kEntrySize = 16;
constexpr uint8_t kProtectiveGpt = 0xEE;
constexpr int kMaxExtendedRecords = 128;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct RawEntry
{
    bool boot;
    uint8_t type;
    uint32_t firstSector; // relative to the record's base
    uint32_t sectors;
};

RawEntry EntryOf(const uint8_t* sector, int index)
{
    const uint8_t* e = sector + kTableOffset + kEntrySize * size_t(index);
    return { e[0] == 0x80, e[4], U32(e + 8), U32(e + 12) };
}

// the entry at base + its start, when it lies inside the disk; an empty entry otherwise
LayoutEntry Place(const RawEntry& raw, uint64_t base, uint64_t diskBytes, uint32_t sectorSize)
{
    LayoutEntry e;
    if (raw.type == 0 || raw.sectors == 0)
        return e;
    const uint64_t start = base + uint64_t(raw.firstSector) * sectorSize; // cannot overflow: base < diskBytes
    const uint64_t length = uint64_t(raw.sectors) * sectorSize;
    uint64_t end = 0;
    if (start < base || __builtin_add_overflow(start, length, &end) || end > diskBytes)
        return e;
    e.start = start;
    e.length = length;
    e.type = raw.type;
    e.boot = raw.boot;
    e.hiddenSectors = raw.firstSector;
    e.recognised = !IsContainerType(raw.type);
    return e;
}

} // namespace

bool IsContainerType(uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

namespace MbrCodec {

NTSTATUS Read(const ReadAt& read, uint64_t diskBytes, uint32_t sectorSize, DriveLayout& layout)
{
    layout = DriveLayout {};
    if (sectorSize < 512 || sectorSize > 65536 || (sectorSize & (sectorSize - 1)) != 0)
        return STATUS_INVALID_PARAMETER;
    std::vector<uint8_t> sector(sectorSize);
    if (diskBytes < sectorSize || !read(0, sector.data(), sectorSize))
        return STATUS_IO_DEVICE_ERROR;
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return STATUS_SUCCESS; // no partition table: a raw disk
    for (int i = 0; i < 4; ++i)
        if (EntryOf(sector.data(), i).type == kProtectiveGpt) {
            layout.style = Style::Gpt;
            return STATUS_SUCCESS;
        }
    layout.style = Style::Mbr;
    layout.signature = U32(sector.data() + kSignatureOffset);

    // the master boot record's four entries; the first container holds the chain
    uint64_t extendedStart = 0, extendedEnd = 0;
    for (int i = 0; i < 4; ++i) {
        LayoutEntry e = Place(EntryOf(sector.data(), i), 0, diskBytes, sectorSize);
        if (e.type && !e.recognised && extendedEnd == 0) {
            extendedStart = e.start;
            extendedEnd = e.start + e.length;
        }
        layout.entries.push_back(e);
    }

    // the chain of extended boot records: a logical partition relative to its record, a
    // link relative to the start of the extended partition
    std::set<uint64_t> seen;
    uint64_t record = extendedStart;
    for (int n = 0; extendedEnd != 0 && n < kMaxExtendedRecords; ++n) {
        if (record < extendedStart || record >= extendedEnd || !seen.insert(record).second)
            break;
        if (!read(record, sector.data(), sectorSize) || sector[510] != 0x55 || sector[511] != 0xAA)
            break;
        LayoutEntry logical = Place(EntryOf(sector.data(), 0), record, diskBytes, sectorSize);
        if (!logical.recognised)
            logical = LayoutEntry {};
        const RawEntry linkRaw = EntryOf(sector.data(), 1);
        LayoutEntry link
            = IsContainerType(linkRaw.type) ? Place(linkRaw, extendedStart, diskBytes, sectorSize) : LayoutEntry {};
        layout.entries.push_back(logical);
        layout.entries.push_back(link);
        layout.entries.push_back(LayoutEntry {});
        layout.entries.push_back(LayoutEntry {});
        if (!link.type)
            break;
        record = link.start;
    }

    uint32_t number = 0;
    for (auto& e : layout.entries)
        if (e.recognised)
            e.number = ++number;
    return STATUS_SUCCESS;
}

} // namespace MbrCodec

} // namespace native::layout
