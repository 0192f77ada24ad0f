// Native partition-table editing: the slot search and the edits of one entry, written
// back with the extended set-layout request. Tables are outside input: every edit checks
// that the new partition lies in free space of the disk, and the layout writer checks the
// chain of boot records again before anything is written.
#include "gui/src/storage/storage/PartitionTable.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"
#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace storage {

namespace {

using namespace native;

// The first try of ReadLayout; the size doubles after each "buffer too small", so 768 becomes
// 1536, 3072 and so on. With the ceiling below, the largest buffer tried is 50331648 bytes,
// because the next doubling would pass 64 MiB.
constexpr size_t kLayoutBufferStart = 768;
constexpr size_t kMaxLayoutBuffer = 64u << 20;
// The highest partition number a new GPT partition may take in FindLayoutSlotEx.
constexpr size_t kGptSlots = 128;
constexpr uint8_t kExtendedChs = 0x05, kExtendedLba = 0x0F;

// Extended partitions and the links between boot records both carry one of these types. Three are
// recognised when a table is read, while the links written here get 0x05.
bool IsContainer(uint8_t type)
{
    return type == kExtendedChs || type == kExtendedLba || type == 0x85;
}

uint64_t StartOf(const PARTITION_INFORMATION_EX& e)
{
    return static_cast<uint64_t>(e.StartingOffset);
}

// The end is exclusive, the first byte behind the partition, and the range checks below rely on
// that.
uint64_t EndOf(const PARTITION_INFORMATION_EX& e)
{
    return static_cast<uint64_t>(e.StartingOffset) + static_cast<uint64_t>(e.PartitionLength);
}

// Both ranges are half-open, so neighbours that touch do not overlap: 100 with length 50 against
// 150 to 200 fails the second test, since 150 < 150 is false. The sum start + length must not
// wrap; FindLayoutSlotEx refuses such input before it gets here.
bool Overlaps(uint64_t start, uint64_t length, uint64_t otherStart, uint64_t otherEnd)
{
    return start < otherEnd && otherStart < start + length;
}

// The caller chooses what hidden is counted from: a primary partition counts from the start of the
// disk, a logical one from its own boot record, a link from the start of the extended partition.
// The boot flag stays 0, so a new partition is not active.
PARTITION_INFORMATION_EX MbrEntry(uint64_t start, uint64_t length, uint8_t type, uint32_t hidden)
{
    PARTITION_INFORMATION_EX e {};
    e.PartitionStyle = PARTITION_STYLE_MBR;
    e.StartingOffset = static_cast<int64_t>(start);
    e.PartitionLength = static_cast<int64_t>(length);
    e.RewritePartition = 1;
    e.Mbr.PartitionType = type;
    e.Mbr.HiddenSectors = hidden;
    e.Mbr.RecognizedPartition = IsContainer(type) ? 0 : 1;
    return e;
}

// The zero length makes IsEmptyEntry true for the result, and the rewrite mark asks the disk
// driver to write the erased entry out instead of leaving the old one on the disk.
PARTITION_INFORMATION_EX Cleared()
{
    PARTITION_INFORMATION_EX e {};
    e.RewritePartition = 1;
    return e;
}

// the type id a GPT partition gets for an MBR type byte
void TypeGuidOf(uint8_t type, GUID_BYTES& out)
{
    // Type bytes without a case of their own keep this Linux data type.
    const layout::Guid* g = &layout::GptType::kLinuxData;
    switch (type) {
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
        g = &layout::GptType::kBasicData;
        break;
    case 0xEF:
        g = &layout::GptType::kEfiSystem;
        break;
    default:
        break;
    }
    std::memcpy(out.bytes, g->data(), g->size());
}

// The random device may throw; that becomes false, and CreatePartitionNative then gives up before
// it writes anything.
bool RandomGuid(GUID_BYTES& out)
{
    try {
        std::random_device device;
        for (size_t i = 0; i < 16; i += 4) {
            const uint32_t v = device();
            std::memcpy(out.bytes + i, &v, 4);
        }
    } catch (...) {
        return false;
    }
    // A GUID's third field is stored little-endian, so its high byte, which holds the version, is
    // byte 7 and not byte 6. A random 0xAB there becomes 0x4B; in byte 8 the top two bits become
    // 10, so 0xFF turns into 0xBF.
    out.bytes[7] = static_cast<uint8_t>((out.bytes[7] & 0x0F) | 0x40); // version 4
    out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3F) | 0x80);
    return true;
}

// Nothing here waits for a pending request, so the handle must be open for synchronous I/O, as
// OpenReadWrite opens it. The byte count in the status block is dropped and callers see the status
// alone.
NTSTATUS Control(HANDLE device, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength)
{
    IO_STATUS_BLOCK iosb {};
    return NtDeviceIoControlFile(device, &iosb, code, in, inLength, out, outLength);
}

NTSTATUS ReadLayout(HANDLE device, NativeLayout& layout)
{
    std::vector<uint8_t> buffer;
    // Starting from "too small" lets the loop run its first pass; any other status, success
    // included, ends it.
    NTSTATUS s = STATUS_BUFFER_TOO_SMALL;
    for (size_t size = kLayoutBufferStart; s == STATUS_BUFFER_TOO_SMALL && size <= kMaxLayoutBuffer; size *= 2) {
        try {
            buffer.assign(size, 0);
        } catch (...) {
            return Fail(STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        }
        s = Control(device, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), uint32_t(buffer.size()));
    }
    if (s != STATUS_SUCCESS)
        return Fail(s, __LINE__, basement::ErrorSystemCall);
    std::memcpy(&layout.head, buffer.data(), sizeof layout.head);
    // The partition count comes from the answer, so it is held against what the buffer can contain
    // before it sizes the copy below.
    const size_t room = (buffer.size() - sizeof layout.head) / sizeof(PARTITION_INFORMATION_EX);
    if (layout.head.PartitionCount > room)
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    layout.entries.resize(layout.head.PartitionCount);
    if (!layout.entries.empty()) // a new GPT holds none
        std::memcpy(layout.entries.data(), buffer.data() + sizeof layout.head,
            layout.entries.size() * sizeof(PARTITION_INFORMATION_EX));
    // A disk with neither kind of table stops here, so the code after a successful read may take
    // "not GPT" to mean MBR.
    if (!layout.IsMbr() && !layout.IsGpt())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // An MBR layout is the four primary entries followed by one group of four for each extended
    // boot record. The later loops step by four and read g to g + 3 without a bounds check, which
    // holds because of this test.
    if (layout.IsMbr() && (layout.entries.size() < 4 || layout.entries.size() % 4 != 0))
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    return STATUS_SUCCESS;
}

// writes the layout and brings the system's partitions in line (that status ignored)
NTSTATUS WriteLayout(HANDLE device, NativeLayout& layout)
{
    // The count is taken from the vector, so callers insert, erase or resize entries and need not
    // keep the header in step.
    layout.head.PartitionCount = static_cast<uint32_t>(layout.entries.size());
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(sizeof layout.head + layout.entries.size() * sizeof(PARTITION_INFORMATION_EX));
    } catch (...) {
        return Fail(STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    }
    std::memcpy(buffer.data(), &layout.head, sizeof layout.head);
    if (!layout.entries.empty())
        std::memcpy(buffer.data() + sizeof layout.head, layout.entries.data(),
            layout.entries.size() * sizeof(PARTITION_INFORMATION_EX));
    NTSTATUS s = Control(device, IOCTL_DISK_SET_DRIVE_LAYOUT_EX, buffer.data(), uint32_t(buffer.size()), nullptr, 0);
    if (s != STATUS_SUCCESS)
        return Fail(s, __LINE__, basement::ErrorSystemCall);
    Control(device, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0);
    return STATUS_SUCCESS;
}

// the extended partition among the first four entries; -1 when none
int ExtendedIndex(const NativeLayout& layout)
{
    // This reads the MBR view of the entries, so it means something for an MBR layout only;
    // callers rule out GPT first.
    for (int i = 0; i < 4 && i < int(layout.entries.size()); ++i)
        if (IsContainer(layout.entries[size_t(i)].Mbr.PartitionType) && layout.entries[size_t(i)].PartitionLength > 0)
            return i;
    return -1;
}

// where each extended boot record of an MBR layout lies: the first at the start of the
// extended partition, every further one where the link of the one before points
std::vector<uint64_t> RecordPlaces(const NativeLayout& layout, const PARTITION_INFORMATION_EX& extended)
{
    // places[k] belongs to the group at entries[4 + 4 * k]. With the extended partition at 1 MiB
    // and a link in the first group to 100 MiB, two groups give 1 MiB and 100 MiB.
    std::vector<uint64_t> places;
    uint64_t record = StartOf(extended);
    for (size_t g = 4; g < layout.entries.size(); g += 4) {
        places.push_back(record);
        uint64_t next = 0;
        for (size_t i = g; i < g + 4; ++i)
            if (IsContainer(layout.entries[i].Mbr.PartitionType) && layout.entries[i].PartitionLength > 0)
                next = StartOf(layout.entries[i]);
        record = next;
    }
    return places;
}

// the link entry of a group; -1 when it has none
int LinkOf(const NativeLayout& layout, size_t group)
{
    // The result is an index into the whole entry list, not into the group. The usual place is the
    // second entry, but DeletePartitionNative can leave the link of the first record in entry 4,
    // so the whole group is searched.
    for (size_t i = group; i < group + 4; ++i)
        if (IsContainer(layout.entries[i].Mbr.PartitionType) && layout.entries[i].PartitionLength > 0)
            return int(i);
    return -1;
}

// create mode, a primary partition [start, start + length)
NTSTATUS PrimarySlot(const NativeLayout& layout, uint64_t start, uint64_t length, LayoutSlot& slot)
{
    // chosen is the first empty entry that keeps disk order, fallback the first empty entry of any
    // kind. The loop still visits all four entries after a choice, because a later one may overlap
    // and refuse the request.
    int chosen = -1, fallback = -1;
    for (int d = 0; d < 4; ++d) {
        const auto& e = layout.entries[size_t(d)];
        if (!IsEmptyEntry(layout, e)) {
            if (Overlaps(start, length, StartOf(e), EndOf(e)))
                return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
            continue;
        }
        if (fallback < 0)
            fallback = d;
        // an empty entry whose used neighbours bracket the new partition keeps the table
        // in disk order
        bool bracketed = true;
        // With entry 0 at 1 MiB and entry 2 at 500 MiB, a partition at 200 MiB fits entry 1. One
        // at 800 MiB does not, since entry 2 would start before it, and it takes entry 3.
        for (int o = 0; o < 4; ++o) {
            const auto& other = layout.entries[size_t(o)];
            if (o == d || IsEmptyEntry(layout, other))
                continue;
            if ((o < d && StartOf(other) > start) || (o > d && StartOf(other) < start))
                bracketed = false;
        }
        if (bracketed && chosen < 0)
            chosen = d;
    }
    // Disk order is a preference: when entry 0 starts at 500 MiB and the new partition at 100 MiB,
    // no later entry brackets it and the first empty one is used.
    if (chosen < 0)
        chosen = fallback;
    if (chosen < 0)
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter); // four entries in use
    slot.index = size_t(chosen);
    slot.newNumber = uint32_t(chosen) + 1;
    slot.start = start;
    slot.length = length;
    return STATUS_SUCCESS;
}

// create mode, a logical partition in [start, start + length) inside the extended one
NTSTATUS LogicalSlot(const NativeLayout& layout, const PARTITION_INFORMATION_EX& extended, uint64_t start,
    uint64_t length, uint64_t track, LayoutSlot& slot)
{
    const uint64_t end = start + length;
    if (start < StartOf(extended) || end > EndOf(extended))
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    const std::vector<uint64_t> places = RecordPlaces(layout, extended);
    // nothing of the chain may lie in the way: the records and the logical partitions
    for (size_t k = 0; k < places.size(); ++k) {
        // The logical partition of a group is its first entry; the link to the next record stands
        // elsewhere in the group.
        const auto& logical = layout.entries[4 + 4 * k];
        // One byte is enough to stand for a record, because the new range begins and ends on
        // sector boundaries.
        if (Overlaps(start, length, places[k], places[k] + 1)
            || (!IsEmptyEntry(layout, logical) && Overlaps(start, length, StartOf(logical), EndOf(logical))))
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    }
    // the group whose record lies last before the new partition
    size_t k = places.size();
    // The last match wins, which in a chain that runs in disk order is the nearest record in
    // front. k left at places.size() means that no record was found.
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i] < start)
            k = i;
    if (k == places.size()) {
        if (!places.empty())
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
        // an extended partition without records: the first goes to its start
        if (start < StartOf(extended) + track)
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
        slot.index = 4;
        slot.insertGroup = true;
        slot.recordStart = StartOf(extended);
        slot.start = start;
        slot.length = length;
        return STATUS_SUCCESS;
    }
    // The partition has to end before the next record, or before the end of the extended partition
    // when this record is the last.
    const uint64_t limit = k + 1 < places.size() ? places[k + 1] : EndOf(extended);
    if (end > limit)
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    const auto& own = layout.entries[4 + 4 * k];
    slot.length = length;
    slot.start = start;
    if (IsEmptyEntry(layout, own)) {
        // a record whose partition was deleted takes the new one
        slot.index = 4 + 4 * k;
        return STATUS_SUCCESS;
    }
    // a new record behind the group: a track in front of the partition, or, where that
    // track is taken, at the start with the partition a track further in
    const uint64_t after = EndOf(own);
    slot.index = 4 + 4 * (k + 1);
    slot.insertGroup = true;
    // With the group's partition ending at 104857600, a track of 32256 and a start of 105906176,
    // the record goes to 105873920 and the partition keeps its range.
    if (start >= after + track) {
        slot.recordStart = start - track;
    } else {
        // Here the record and its track come out of the requested range, so a length of a track or
        // less would leave no partition. The end stays put: a request for 10485760 bytes yields
        // 10453504, so callers must use the slot's start and length, not their own.
        if (length <= track)
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
        slot.recordStart = start;
        slot.start = start + track;
        slot.length = length - track;
    }
    return STATUS_SUCCESS;
}

} // namespace

bool IsEmptyEntry(const NativeLayout& layout, const PARTITION_INFORMATION_EX& e)
{
    // For GPT a positive length alone marks an entry as used unless both its type id and its start
    // are zero; for MBR the type byte decides. Links and extended partitions therefore count as
    // used.
    if (e.PartitionLength <= 0)
        return true;
    if (layout.IsGpt()) {
        static const GUID_BYTES zero {};
        return std::memcmp(e.Gpt.PartitionType.bytes, zero.bytes, 16) == 0 && e.StartingOffset == 0;
    }
    return e.Mbr.PartitionType == 0;
}

// With unit 100, start 30 and length 150 the end 180 moves to 200 and the length becomes 170. An
// end already on a boundary moves on by a whole unit: start 50 and length 150 give length 250. A
// caller bound to a region has to clip the result, as CreatePartition does on its native path. A
// unit of 0 leaves the length alone.
void CStorageLib::AlignPartitionEnd(uint32_t unit, uint64_t start, uint64_t& length)
{
    if (unit == 0)
        return;
    length = length - ((start + length) % unit) + unit;
}

// On failure the geometry keeps what the caller had in it, and several callers go on with that and
// ignore the status.
NTSTATUS CStorageLib::ReadTableGeometry(HANDLE device, TableGeometry& geometry)
{
    DISK_GEOMETRY_EX_HEAD g {};
    NTSTATUS s = Control(device, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &g, sizeof g);
    if (s != STATUS_SUCCESS)
        return s;
    // A zero from the device does not replace the value already there, since the sector size is a
    // divisor later on.
    if (g.BytesPerSector)
        geometry.bytesPerSector = g.BytesPerSector;
    if (g.SectorsPerTrack)
        geometry.sectorsPerTrack = g.SectorsPerTrack;
    if (g.TracksPerCylinder)
        geometry.tracksPerCylinder = g.TracksPerCylinder;
    geometry.diskSize = g.DiskSize > 0 ? uint64_t(g.DiskSize) : 0;
    return STATUS_SUCCESS;
}

// The length changes only when the geometry could be read.
NTSTATUS CStorageLib::AlignToDeviceCylinder(HANDLE device, uint64_t start, uint64_t* length)
{
    if (!length || !device)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    TableGeometry g;
    NTSTATUS s = ReadTableGeometry(device, g);
    if (s == STATUS_SUCCESS)
        AlignPartitionEnd(static_cast<uint32_t>(g.Cylinder()), start, *length);
    return s;
}

// Every native edit begins here. The slot's index refers to the layout filled in by the same call,
// so the two must be used together and before entries are inserted or erased. Without create the
// length is ignored; with create on GPT the layout comes back one entry longer. Nothing is written
// to the disk.
NTSTATUS CStorageLib::FindLayoutSlotEx(
    HANDLE device, uint64_t offset, uint64_t length, bool create, NativeLayout& layout, LayoutSlot& slot)
{
    slot = LayoutSlot {};
    if (!device)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    NTSTATUS s = ReadLayout(device, layout);
    if (s != STATUS_SUCCESS)
        return s;
    if (!create) {
        // the entry of the partition at the offset
        for (size_t i = 0; i < layout.entries.size(); ++i) {
            const auto& e = layout.entries[i];
            // The offset must be the exact start of an entry; one in the middle of a partition
            // finds nothing.
            if (!IsEmptyEntry(layout, e) && StartOf(e) == offset) {
                slot.index = i;
                slot.start = offset;
                slot.length = uint64_t(e.PartitionLength);
                return STATUS_SUCCESS;
            }
        }
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    }
    TableGeometry g;
    ReadTableGeometry(device, g);
    // The wrap test keeps the later sums of start and length meaningful. A disk size of 0 means
    // unknown and drops the test against the end of the disk.
    if (length == 0 || offset % g.bytesPerSector || length % g.bytesPerSector || offset + length < offset
        || (g.diskSize && offset + length > g.diskSize))
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    if (layout.IsGpt()) {
        std::set<uint32_t> numbers;
        for (const auto& e : layout.entries) {
            if (IsEmptyEntry(layout, e))
                continue;
            if (Overlaps(offset, length, StartOf(e), EndOf(e)))
                return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
            numbers.insert(e.PartitionNumber);
        }
        // The lowest free number is taken, so gaps are filled first: with 1, 2 and 4 in use the
        // new partition gets 3.
        uint32_t number = 1;
        while (numbers.count(number))
            ++number;
        if (number > kGptSlots)
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
        // a spare entry behind the used ones
        layout.entries.push_back(PARTITION_INFORMATION_EX {});
        slot.index = layout.entries.size() - 1;
        slot.newNumber = number;
        slot.start = offset;
        slot.length = length;
        return STATUS_SUCCESS;
    }
    const int x = ExtendedIndex(layout);
    // The start alone decides between logical and primary. A range that begins in front of the
    // extended partition and runs into it goes to PrimarySlot, where the overlap refuses it.
    if (x >= 0 && StartOf(layout.entries[size_t(x)]) <= offset && offset < EndOf(layout.entries[size_t(x)]))
        return LogicalSlot(layout, layout.entries[size_t(x)], offset, length, g.Track(), slot);
    return PrimarySlot(layout, offset, length, slot);
}

// Changes are made in the layout held in memory and reach the disk through a single WriteLayout at
// the end of each branch, so a failure before that leaves the table as it was.
NTSTATUS CStorageLib::CreatePartitionNative(HANDLE device, uint64_t start, uint64_t length, uint8_t type)
{
    NativeLayout layout;
    LayoutSlot slot;
    NTSTATUS s = FindLayoutSlotEx(device, start, length, true, layout, slot);
    if (s != STATUS_SUCCESS)
        return s;
    TableGeometry g;
    ReadTableGeometry(device, g);
    const uint32_t sector = g.bytesPerSector;
    if (layout.IsGpt()) {
        PARTITION_INFORMATION_EX& e = layout.entries[slot.index];
        e = PARTITION_INFORMATION_EX {};
        e.PartitionStyle = PARTITION_STYLE_GPT;
        e.StartingOffset = static_cast<int64_t>(slot.start);
        e.PartitionLength = static_cast<int64_t>(slot.length);
        e.PartitionNumber = slot.newNumber;
        e.RewritePartition = 1;
        const std::u16string name = u"Unknown Volume";
        // The 14 characters are copied without a terminator; the entry was zeroed above, so the
        // rest of the name is zero.
        std::copy(name.begin(), name.end(), e.Gpt.Name);
        TypeGuidOf(type, e.Gpt.PartitionType);
        if (!RandomGuid(e.Gpt.PartitionId))
            return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorSystemCall);
        return WriteLayout(device, layout);
    }
    if (slot.index < 4) {
        // The offset counts from the start of the disk: a partition at 1048576 with 512-byte
        // sectors has 2048 hidden sectors.
        layout.entries[slot.index] = MbrEntry(slot.start, slot.length, type, uint32_t(slot.start / sector));
        layout.entries[slot.index].PartitionNumber = slot.newNumber;
        return WriteLayout(device, layout);
    }
    // a logical partition
    if (IsContainer(type))
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const int x = ExtendedIndex(layout);
    if (x < 0)
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    const uint64_t extendedStart = StartOf(layout.entries[size_t(x)]);
    if (slot.insertGroup) {
        const size_t group = slot.index;
        std::vector<PARTITION_INFORMATION_EX> fresh(4, Cleared());
        // Counted from the partition's own record: a track of 32256 bytes between them gives 63
        // sectors of 512.
        fresh[0] = MbrEntry(slot.start, slot.length, type, uint32_t((slot.start - slot.recordStart) / sector));
        // Group 4 is the first record, which is found at the start of the extended partition and
        // needs no link to it.
        if (group > 4) {
            // the record before links to the new one, which takes over its old link
            const int link = LinkOf(layout, group - 4);
            // The old link can be copied unchanged because links count from the start of the
            // extended partition, not from the record that holds them.
            if (link >= 0)
                fresh[1] = layout.entries[size_t(link)];
            fresh[1].RewritePartition = 1;
            // Without an old link the second entry of the previous group is used: for group 8 that
            // is entry 5.
            const size_t to = link >= 0 ? size_t(link) : group - 3;
            // The link spans the record as well as the partition: record 105873920, start
            // 105906176 and length 10485760 give a link of 10518016 bytes.
            layout.entries[to] = MbrEntry(slot.recordStart, slot.start + slot.length - slot.recordStart, kExtendedChs,
                uint32_t((slot.recordStart - extendedStart) / sector));
        }
        // This comes after the link edits, since it shifts the later groups by four; the indexes
        // used above lie in front of the insertion point.
        layout.entries.insert(layout.entries.begin() + std::ptrdiff_t(group), fresh.begin(), fresh.end());
        return WriteLayout(device, layout);
    }
    // the empty first entry of a record: a link standing there moves to the second
    PARTITION_INFORMATION_EX& d = layout.entries[slot.index];
    if (IsContainer(d.Mbr.PartitionType) && d.PartitionLength > 0) {
        layout.entries[slot.index + 1] = d;
        layout.entries[slot.index + 1].RewritePartition = 1;
    }
    const std::vector<uint64_t> places = RecordPlaces(layout, layout.entries[size_t(x)]);
    // Turns the entry index into the number of its record: entry 8 gives places[1].
    const uint64_t record = places[(slot.index - 4) / 4];
    d = MbrEntry(slot.start, slot.length, type, uint32_t((slot.start - record) / sector));
    return WriteLayout(device, layout);
}

NTSTATUS CStorageLib::DeletePartitionNative(HANDLE device, uint64_t start)
{
    NativeLayout layout;
    LayoutSlot slot;
    NTSTATUS s = FindLayoutSlotEx(device, start, 0, false, layout, slot);
    if (s != STATUS_SUCCESS)
        return s;
    const size_t d = slot.index;
    if (layout.IsGpt()) {
        // The entry is blanked where it stands, so the other entries keep their positions.
        layout.entries[d] = Cleared();
        return WriteLayout(device, layout);
    }
    if (d < 4) {
        if (IsContainer(layout.entries[d].Mbr.PartitionType)) {
            // an extended partition goes only once its logical partitions are gone
            for (size_t g = 4; g < layout.entries.size(); g += 4)
                if (!IsEmptyEntry(layout, layout.entries[g]) && !IsContainer(layout.entries[g].Mbr.PartitionType))
                    return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
            // The remaining records lie inside the extended partition and go with it, which leaves
            // just the primary entries.
            layout.entries.resize(4);
        }
        layout.entries[d] = Cleared();
        return WriteLayout(device, layout);
    }
    // A logical partition is the first entry of its group. A match elsewhere in the group is not
    // one and is refused.
    if (ExtendedIndex(layout) < 0 || d % 4 != 0)
        return Fail(STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorInvalidParameter);
    const int link = LinkOf(layout, d);
    if (d == 4) {
        // the first record stays at the start of the extended partition and keeps its link
        layout.entries[4] = link >= 0 ? layout.entries[size_t(link)] : Cleared();
        layout.entries[4].RewritePartition = 1;
        for (size_t i = 5; i < 8; ++i)
            layout.entries[i] = Cleared();
        return WriteLayout(device, layout);
    }
    // a later record leaves the chain: the record before links where it linked
    const int previousLink = LinkOf(layout, d - 4);
    const size_t to = previousLink >= 0 ? size_t(previousLink) : d - 3;
    // For records A, B and C, deleting B gives A the link to C; deleting C clears the link in B
    // and ends the chain there. The copy has to come before the erase, which removes the group the
    // link is read from.
    layout.entries[to] = link >= 0 ? layout.entries[size_t(link)] : Cleared();
    layout.entries[to].RewritePartition = 1;
    layout.entries.erase(layout.entries.begin() + std::ptrdiff_t(d), layout.entries.begin() + std::ptrdiff_t(d + 4));
    return WriteLayout(device, layout);
}

NTSTATUS CStorageLib::SetActivePartitionNative(HANDLE device, uint64_t start)
{
    NativeLayout layout;
    LayoutSlot slot;
    NTSTATUS s = FindLayoutSlotEx(device, start, 0, false, layout, slot);
    if (s != STATUS_SUCCESS)
        return s;
    if (!layout.IsMbr())
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // only a primary partition with a volume boots; it becomes the one active entry
    if (slot.index >= 4 || IsContainer(layout.entries[slot.index].Mbr.PartitionType))
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        auto& e = layout.entries[i];
        const uint8_t boot = i == slot.index ? 1 : 0;
        // Just the entries whose flag changes are marked for rewriting, normally the old active
        // partition and the new one.
        if (e.Mbr.BootIndicator != boot)
            e.RewritePartition = 1;
        e.Mbr.BootIndicator = boot;
    }
    return WriteLayout(device, layout);
}

NTSTATUS CStorageLib::GrowPartitionNative(HANDLE device, uint64_t start, uint64_t bytes)
{
    NativeLayout layout;
    LayoutSlot slot;
    NTSTATUS s = FindLayoutSlotEx(device, start, 0, false, layout, slot);
    if (s != STATUS_SUCCESS)
        return s;
    TableGeometry g;
    ReadTableGeometry(device, g);
    // The reference stays valid because this method changes entries in place and does not insert
    // or erase any.
    auto& e = layout.entries[slot.index];
    uint64_t end = 0;
    // The addition is checked for overflow and leaves the new end in end. An extended partition
    // cannot be grown through this method.
    if (bytes == 0 || bytes % g.bytesPerSector || __builtin_add_overflow(EndOf(e), bytes, &end)
        || (g.diskSize && end > g.diskSize) || (layout.IsMbr() && IsContainer(e.Mbr.PartitionType)))
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // the new end must stay clear of every other partition, record and table
    uint64_t limit = g.diskSize;
    // The 33 sectors are the backup header and 32 sectors of 512 bytes for 128 entries of 128
    // bytes. On a disk of 1073741824 bytes the limit becomes 1073724928. With an unknown size the
    // limit stays 0, and the final test refuses to grow a primary or GPT partition.
    if (layout.IsGpt() && g.diskSize > 33 * uint64_t(g.bytesPerSector))
        limit = g.diskSize - 33 * uint64_t(g.bytesPerSector); // the backup table
    const int x = layout.IsMbr() ? ExtendedIndex(layout) : -1;
    // A logical partition is bounded by the extended partition and by the nearest record behind
    // it, not by the end of the disk.
    if (x >= 0 && slot.index >= 4) {
        limit = EndOf(layout.entries[size_t(x)]);
        for (uint64_t place : RecordPlaces(layout, layout.entries[size_t(x)]))
            if (place >= EndOf(e))
                limit = std::min(limit, place);
    }
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const auto& other = layout.entries[i];
        if (i == slot.index || IsEmptyEntry(layout, other) || StartOf(other) < EndOf(e))
            continue;
        if (slot.index < 4 && i >= 4)
            continue; // the logical partitions lie inside the extended one, which counts
        // The primary entries are skipped for a logical partition, whose limit already starts at
        // the end of the extended one.
        if (slot.index >= 4 && i < 4)
            continue;
        limit = std::min(limit, StartOf(other));
    }
    if (end > limit)
        return Fail(STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    e.PartitionLength = static_cast<int64_t>(e.PartitionLength + int64_t(bytes));
    e.RewritePartition = 1;
    // Entry 4 belongs to the first record, which no link points to, so there is nothing to adjust
    // for it.
    if (x >= 0 && slot.index > 4) {
        // the link to this record covers the record and its partition
        const size_t group = slot.index;
        // Growing the partition from an end of 116391936 by 1048576 moves the end to 117440512;
        // with its record at 105873920 the link becomes 11566592 bytes long.
        const int link = LinkOf(layout, group - 4);
        if (link >= 0)
            layout.entries[size_t(link)].PartitionLength
                = static_cast<int64_t>(end - StartOf(layout.entries[size_t(link)]));
    }
    return WriteLayout(device, layout);
}

} // namespace storage
