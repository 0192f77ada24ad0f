/*
 * Translates between the partition table of a master boot record, with its chain of extended boot
 * records, and a flat list of layout entries in groups of four. The first group is sector 0 and
 * each later group is one record of the chain. Disk access goes through the caller's read and
 * write functions, so the same code serves a disk or a buffer in memory. Reading keeps what it
 * reached when the chain breaks; writing checks the whole layout first and puts sector 0 on the
 * disk last.
 */
#include "platform/native/layout/DriveLayout.h"

#include "platform/rtl/Endian.h"

#include <cstring>
#include <set>

namespace native::layout {

namespace {

constexpr size_t kTableOffset = 446;
constexpr size_t kSignatureOffset = 440;
constexpr size_t kEntrySize = 16;
constexpr uint8_t kProtectiveGpt = 0xEE;
constexpr int kMaxExtendedRecords = 128;

// the cylinder-head-sector form of a sector number on the usual 255 x 63 geometry; past
// cylinder 1023 the largest value, as every partitioning tool stores it
void PutChs(uint8_t* p, uint64_t lba)
{
    constexpr uint64_t kHeads = 255, kSectors = 63;
    // Sectors count from 1, heads and cylinders from 0. Sector 2048 gives cylinder 0, head 2048 /
    // 63 = 32 and sector 2048 % 63 + 1 = 33.
    uint64_t c = lba / (kHeads * kSectors), h = lba / kSectors % kHeads, s = lba % kSectors + 1;
    if (c > 1023)
        c = 1023, h = 254, s = 63;
    p[0] = static_cast<uint8_t>(h);
    // The low six bits hold the sector and the two above them bits 8 and 9 of the cylinder; the
    // largest value comes out as FE FF FF.
    p[1] = static_cast<uint8_t>((s & 0x3F) | ((c >> 2) & 0xC0));
    p[2] = static_cast<uint8_t>(c & 0xFF);
}

bool IsEmpty(const LayoutEntry& e)
{
    return e.type == 0 || e.length == 0;
}

// one table entry of a record at base; false when it does not fit the table's fields
bool PutEntry(uint8_t* sector, int index, const LayoutEntry& e, uint64_t base, uint32_t sectorSize)
{
    uint8_t* p = sector + kTableOffset + kEntrySize * size_t(index);
    // Cleared before the test for an empty entry, so an unused slot is written as zeros and does
    // not keep what stood there.
    std::memset(p, 0, kEntrySize);
    if (IsEmpty(e))
        return true;
    // A start below base would make the subtraction wrap round, and both values must be whole
    // sectors, since the table stores counts of them.
    if (e.start < base || e.start % sectorSize || e.length % sectorSize)
        return false;
    const uint64_t first = (e.start - base) / sectorSize, count = e.length / sectorSize;
    // The fields are 32 bits wide, which at 512 bytes a sector ends just below 2 TiB.
    if (first > UINT32_MAX || count > UINT32_MAX)
        return false;
    p[0] = e.boot ? 0x80 : 0x00;
    // The CHS fields hold the absolute position while the 32-bit start is relative to base; the
    // second one names the last sector, hence the minus 1.
    PutChs(p + 1, e.start / sectorSize);
    p[4] = e.type;
    PutChs(p + 5, (e.start + e.length) / sectorSize - 1);
    rtl::PutLe32(p + 8, static_cast<uint32_t>(first));
    rtl::PutLe32(p + 12, static_cast<uint32_t>(count));
    return true;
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
    return { e[0] == 0x80, e[4], rtl::GetLe32(e + 8), rtl::GetLe32(e + 12) };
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
    // The protective type in any of the four entries decides for GPT. Only the style is set then,
    // and the list of entries stays empty.
    for (int i = 0; i < 4; ++i)
        if (EntryOf(sector.data(), i).type == kProtectiveGpt) {
            layout.style = Style::Gpt;
            return STATUS_SUCCESS;
        }
    layout.style = Style::Mbr;
    layout.signature = rtl::GetLe32(sector.data() + kSignatureOffset);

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
        // A record has to lie inside the extended partition and be new each time, as a link back
        // to an earlier one would loop; the limit of 128 bounds a long chain. A broken record ends
        // the walk, and what was found up to then is returned as success.
        if (record < extendedStart || record >= extendedEnd || !seen.insert(record).second)
            break;
        if (!read(record, sector.data(), sectorSize) || sector[510] != 0x55 || sector[511] != 0xAA)
            break;
        // the first two entries as stored: a logical partition (relative to its record) or
        // a link (relative to the extended partition); the link may stand first when the
        // record's own partition was deleted
        LayoutEntry group[2];
        uint64_t next = 0;
        for (int i = 0; i < 2; ++i) {
            const RawEntry raw = EntryOf(sector.data(), i);
            // With the extended partition at sector 10000, a link that stores 5000 means sector
            // 15000, and a link in that second record that stores 9000 means 19000, not 24000.
            if (IsContainerType(raw.type)) {
                group[i] = next ? LayoutEntry {} : Place(raw, extendedStart, diskBytes, sectorSize);
                next = group[i].type ? group[i].start : 0;
            } else {
                group[i] = Place(raw, record, diskBytes, sectorSize);
                if (!group[i].recognised || i != 0)
                    group[i] = LayoutEntry {};
            }
        }
        layout.entries.push_back(group[0]);
        layout.entries.push_back(group[1]);
        // Padding to four keeps each record a whole group, the form Write expects.
        layout.entries.push_back(LayoutEntry {});
        layout.entries.push_back(LayoutEntry {});
        if (!next)
            break;
        record = next;
    }

    // Numbers run without gaps over the entries that hold a partition: two primary ones, a
    // container and two logical ones give 1, 2, 3 and 4, with none assigned to the container or
    // the links.
    uint32_t number = 0;
    for (auto& e : layout.entries)
        if (e.recognised)
            e.number = ++number;
    return STATUS_SUCCESS;
}

NTSTATUS Write(
    const ReadAt& read, const WriteAt& write, uint64_t diskBytes, uint32_t sectorSize, const DriveLayout& layout)
{
    if (sectorSize < 512 || sectorSize > 65536 || (sectorSize & (sectorSize - 1)) != 0)
        return STATUS_INVALID_PARAMETER;
    const auto& entries = layout.entries;
    if (layout.style != Style::Mbr || entries.size() < 4 || entries.size() % 4 != 0
        || entries.size() > 4 + 4 * size_t(kMaxExtendedRecords) || diskBytes < sectorSize)
        return STATUS_INVALID_PARAMETER;
    for (const auto& e : entries) {
        uint64_t end = 0;
        // The overflow test here is what lets the sums of start and length further down go
        // unchecked. A start of 0 is refused because the boot record itself lies there, and a next
        // of 0 can therefore mean that no link was found.
        if (!IsEmpty(e) && (__builtin_add_overflow(e.start, e.length, &end) || end > diskBytes || e.start == 0))
            return STATUS_INVALID_PARAMETER;
    }
    // the extended partition among the first four entries
    uint64_t extendedStart = 0, extendedEnd = 0;
    for (int i = 0; i < 4; ++i)
        if (!IsEmpty(entries[size_t(i)]) && IsContainerType(entries[size_t(i)].type) && extendedEnd == 0) {
            extendedStart = entries[size_t(i)].start;
            extendedEnd = extendedStart + entries[size_t(i)].length;
        }

    // every group of four beyond the first is the record the chain reaches next
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint64_t> places;
    std::set<uint64_t> seen;
    uint64_t record = extendedStart;
    bool chainEnded = extendedEnd == 0;
    for (size_t g = 4; g < entries.size(); g += 4) {
        if (chainEnded) {
            for (size_t i = g; i < g + 4; ++i)
                if (!IsEmpty(entries[i]))
                    return STATUS_INVALID_PARAMETER; // a record nothing links to
            continue;
        }
        if (record < extendedStart || record + sectorSize > extendedEnd || record % sectorSize
            || !seen.insert(record).second)
            return STATUS_INVALID_PARAMETER;
        std::vector<uint8_t> sector(sectorSize, 0);
        uint64_t next = 0;
        for (int i = 0; i < 4; ++i) {
            const LayoutEntry& e = entries[g + size_t(i)];
            if (IsEmpty(e))
                continue;
            const bool link = IsContainerType(e.type);
            if (link && next)
                return STATUS_INVALID_PARAMETER; // one link per record
            // a logical partition lies behind its record, inside the extended partition
            if (!link && (e.start <= record || e.start + e.length > extendedEnd))
                return STATUS_INVALID_PARAMETER;
            if (link && (e.start <= record || e.start + e.length > extendedEnd))
                return STATUS_INVALID_PARAMETER;
            if (!PutEntry(sector.data(), i, e, link ? extendedStart : record, sectorSize))
                return STATUS_INVALID_PARAMETER;
            if (link)
                next = e.start;
        }
        sector[510] = 0x55;
        sector[511] = 0xAA;
        records.push_back(std::move(sector));
        places.push_back(record);
        chainEnded = next == 0;
        record = next;
    }

    std::vector<uint8_t> mbr(sectorSize, 0);
    if (!read(0, mbr.data(), sectorSize))
        return STATUS_IO_DEVICE_ERROR;
    // The sector was read first so that the boot code below offset 440 survives. From 440 + 6 =
    // 446, where the table begins, everything is cleared and built anew.
    std::memset(mbr.data() + kSignatureOffset + 6, 0, mbr.size() - kSignatureOffset - 6);
    rtl::PutLe32(mbr.data() + kSignatureOffset, layout.signature);
    for (int i = 0; i < 4; ++i)
        if (!PutEntry(mbr.data(), i, entries[size_t(i)], 0, sectorSize))
            return STATUS_INVALID_PARAMETER;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;

    // The checks are done by now. The chain is written before sector 0, so a failed write among
    // the records leaves the old sector 0 in place, and the new table appears only once its chain
    // exists.
    for (size_t i = 0; i < records.size(); ++i)
        if (!write(places[i], records[i].data(), sectorSize))
            return STATUS_IO_DEVICE_ERROR;
    return write(0, mbr.data(), sectorSize) ? STATUS_SUCCESS : STATUS_IO_DEVICE_ERROR;
}

// Runs Write over a zeroed buffer, so the result has no boot code. Four entries mean no chain, and
// only offset 0 is touched; diskBytes just serves to check the entries. The output is emptied at
// the start and filled on success alone.
NTSTATUS Encode(const DriveLayout& layout, uint64_t diskBytes, uint32_t sectorSize, std::vector<uint8_t>& sector)
{
    sector.clear();
    if (layout.entries.size() != 4 || sectorSize < 512 || sectorSize > 65536)
        return STATUS_INVALID_PARAMETER;
    std::vector<uint8_t> made(sectorSize, 0);
    const ReadAt read = [&made](uint64_t offset, void* buffer, size_t length) {
        if (offset + length > made.size())
            return false;
        std::memcpy(buffer, made.data() + offset, length);
        return true;
    };
    const WriteAt write = [&made](uint64_t offset, const void* buffer, size_t length) {
        if (offset + length > made.size())
            return false;
        std::memcpy(made.data() + offset, buffer, length);
        return true;
    };
    const NTSTATUS s = Write(read, write, diskBytes, sectorSize, layout);
    if (s == STATUS_SUCCESS)
        sector = std::move(made);
    return s;
}

} // namespace MbrCodec

} // namespace native::layout
