/*
 * Converts between the client's objects and the byte records exchanged with the disk-management
 * service. The Parse functions check a record's length before reading it, and the builders in
 * records write the same offsets, so a field moved on one side must move on the other. Disks and
 * regions have an old and a new form with different sizes and stamp positions, chosen by newForm.
 * PartitionRequest and FileSystemRequest build the blocks that the client's change requests carry.
 * Numbers are little-endian, and fields not set by a builder stay zero.
 */
#include "gui/src/storage/volumeclient/VolumeRecords.h"

#include "platform/ldm/LdmService.h"

namespace volumeclient {

namespace wire {

namespace {

// The frame of every object record: at least `fixed` bytes, the id first and the change
// stamp at `stampAt`; the record is kept as delivered.
bool ParseObject(const uint8_t* d, size_t n, size_t fixed, size_t stampAt, CLDMObject& object)
{
    // This one test covers the fixed fields that the calling parser reads afterwards, so `fixed`
    // must reach past the last of them.
    if (n < fixed)
        return false;
    object.id = rtl::GetLe64(d);
    object.stamp = rtl::GetLe64(d + stampAt);
    // Copies all n bytes, including the texts behind the fixed fields.
    object.record.assign(d, d + n);
    return true;
}

// The UTF-16 text of `chars` units from `at` (within the record's fixed fields); false when
// it runs past the record's n bytes.
bool ParseText(const uint8_t* d, size_t n, size_t at, size_t chars, std::u16string& out)
{
    // Compares with the bytes that are left: with n = 140 and at = 132, four units (8 bytes) fit
    // and five are refused.
    if (chars * 2 > n - at)
        return false;
    out = Text(d + at, chars);
    return true;
}

// The frame of a new object record: `fixed` bytes, the id first, the change stamp at `stampAt`.
std::vector<uint8_t> ObjectRecord(size_t fixed, size_t stampAt, const CLDMObject& object)
{
    std::vector<uint8_t> r(fixed, 0);
    rtl::PutLe64(r.data(), object.id);
    rtl::PutLe64(r.data() + stampAt, object.stamp);
    return r;
}

// Puts the text's unit count at `countAt` and the text from `at` on; the record keeps at
// least `fixed` bytes.
void PutText(std::vector<uint8_t>& r, size_t countAt, size_t at, const std::u16string& text, size_t fixed)
{
    // Written before the record is cut, so countAt must lie below `at`.
    rtl::PutLe32(r.data() + countAt, uint32_t(text.size()));
    // Cutting to `at` first makes the next resize fill everything behind it with zeros. Fields
    // from `at` on would be lost, so only those in front of it may be set before this call.
    r.resize(at);
    r.resize(std::max(at + text.size() * 2, fixed));
    for (size_t i = 0; i < text.size(); ++i)
        rtl::PutLe16(r.data() + at + 2 * i, text[i]);
}

} // namespace

std::u16string Text(const uint8_t* p, size_t chars)
{
    // Units are assembled one by one from little-endian bytes, so the result does not depend on
    // the host's byte order.
    std::u16string s(chars, u'\0');
    for (size_t i = 0; i < chars; ++i)
        s[i] = char16_t(rtl::GetLe16(p + 2 * i));
    return s;
}

// the record of a partition request, built from a region
std::vector<uint8_t> PartitionRequest(const CRegion& region, uint32_t type, uint64_t length)
{
    std::vector<uint8_t> r(kPartitionRequest, 0);
    rtl::PutLe64(r.data(), region.id);
    // Type and length are taken from the arguments, not from the region, because a creation
    // request describes a new partition in part of a free region. A deletion passes the region's
    // own values.
    rtl::PutLe32(r.data() + 8, type);
    rtl::PutLe64(r.data() + 16, region.diskId);
    rtl::PutLe64(r.data() + 24, region.start);
    rtl::PutLe64(r.data() + 32, length);
    rtl::PutLe64(r.data() + 40, region.stamp);
    return r;
}

// the file-system request record; the label follows it in the argument list
std::vector<uint8_t> FileSystemRequest(uint32_t type, uint32_t allocationUnit, bool compress, size_t labelChars)
{
    std::vector<uint8_t> r(kFileSystemRequest, 0);
    rtl::PutLe32(r.data() + 32, allocationUnit);
    rtl::PutLe32(r.data() + 36, compress ? 1 : 0);
    rtl::PutLe32(r.data() + 56, type);
    // One more than the label's length is stored: a label of 4 characters gives 5, an empty one
    // gives 1.
    rtl::PutLe32(r.data() + 60, uint32_t(labelChars + 1));
    return r;
}

// Fields are filled before the texts are checked, so after a false result the disk may be partly
// set and should not be used.
bool ParseDisk(const uint8_t* d, size_t n, bool newForm, CDisk& disk)
{
    const size_t fixed = newForm ? kDiskNew : kDiskOld;
    if (!ParseObject(d, n, fixed, DiskStampAt(newForm), disk))
        return false;
    disk.newForm = newForm;
    disk.freeSpace = rtl::GetLe64(d + 16);
    disk.bytesPerTrack = rtl::GetLe32(d + 24);
    disk.bytesPerCylinder = rtl::GetLe32(d + 28);
    disk.bytesPerSector = rtl::GetLe32(d + 32);
    disk.kind = rtl::GetLe32(d + 44);
    // The old record has neither field, so an old disk counts as style 1 with four slots.
    // CreatePartition tests its partitions against that limit.
    disk.slots = newForm ? rtl::GetLe32(d + 60) : 4;
    disk.style = newForm ? rtl::GetLe32(d + 68) : 1;
    disk.number = rtl::GetLe32(d + (newForm ? 88 : 64));
    // All ones marks the absence of a second number in the old form.
    disk.secondNumber = newForm ? rtl::GetLe32(d + 100) : 0xFFFFFFFF;
    // five counted texts follow the fixed fields (the third counted in bytes); the client keeps the first
    const size_t lengths = newForm ? 120 : 96;
    // Walks the texts, which lie back to back. With counts 3, 0 and 8 they take 6, 0 and 8 bytes,
    // so the fourth begins at fixed + 14.
    size_t at = fixed;
    for (int i = 0; i < 5; ++i) {
        const size_t bytes = size_t(rtl::GetLe32(d + lengths + 4 * i)) * (i == 2 ? 1 : 2);
        // `at` never passes n, because each step is checked before it is taken, so the subtraction
        // cannot wrap.
        if (bytes > n - at)
            return false;
        if (i == 0)
            disk.name = Text(d + at, bytes / 2);
        // Texts that are not kept must still be stepped over and checked, since a record cut short
        // in any of them is refused.
        at += bytes;
    }
    return true;
}

bool ParseRegion(const uint8_t* d, size_t n, bool newForm, CRegion& region)
{
    if (!ParseObject(d, n, newForm ? kRegionNew : kRegionOld, RegionStampAt(newForm), region))
        return false;
    region.newForm = newForm;
    region.diskId = rtl::GetLe64(d + 8);
    region.volumeId = rtl::GetLe64(d + 16);
    region.fileSystemId = rtl::GetLe64(d + 24);
    region.start = rtl::GetLe64(d + 32);
    region.length = rtl::GetLe64(d + 40);
    region.regionType = rtl::GetLe32(d + 48);
    // Only the new form has a text, with its count at 128 and its units from 132. For an old
    // record region.text is left as it was.
    return !newForm || ParseText(d, n, 132, rtl::GetLe32(d + 128), region.text);
}

bool ParseVolume(const uint8_t* d, size_t n, CVolume& volume)
{
    if (!ParseObject(d, n, kVolume, kVolumeStampAt, volume))
        return false;
    volume.kind = rtl::GetLe32(d + 8);
    volume.layout = rtl::GetLe32(d + 12);
    volume.size = rtl::GetLe64(d + 16);
    volume.fileSystemId = rtl::GetLe64(d + 24);
    return true;
}

bool ParseFileSystem(const uint8_t* d, size_t n, CFileSystem& fs)
{
    if (!ParseObject(d, n, kFileSystem, kFileSystemStampAt, fs))
        return false;
    fs.holderId = rtl::GetLe64(d + 8);
    // The count sits at 60, directly in front of the text, as the FileSystem builder writes it.
    return ParseText(d, n, 64, rtl::GetLe32(d + 60), fs.text);
}

bool ParseLetter(const uint8_t* d, size_t n, CDriveLetter& letter)
{
    // Does not go through ParseObject because this record begins with the letter instead of an id.
    if (n < kLetter)
        return false;
    letter.letter = rtl::GetLe16(d);
    letter.holderId = rtl::GetLe64(d + 8);
    letter.inUse = rtl::GetLe32(d + 16);
    letter.stamp = rtl::GetLe64(d + 24);
    return true;
}

bool ParsePath(const uint8_t* d, size_t n, CAccessPath& path)
{
    if (n < kPath)
        return false;
    path.folderFileSystem = rtl::GetLe64(d);
    path.targetFileSystem = rtl::GetLe64(d + 8);
    // The count is only 16 bits wide here, while the other texts have 32-bit counts.
    return ParseText(d, n, 20, rtl::GetLe16(d + 16), path.path);
}

} // namespace wire

using namespace wire;

namespace records {

std::vector<uint8_t> Disk(const CDisk& disk)
{
    const bool n = disk.newForm;
    const size_t fixed = n ? kDiskNew : kDiskOld;
    std::vector<uint8_t> r = ObjectRecord(fixed, DiskStampAt(n), disk);
    rtl::PutLe64(r.data() + 16, disk.freeSpace);
    rtl::PutLe32(r.data() + 24, disk.bytesPerTrack);
    rtl::PutLe32(r.data() + 28, disk.bytesPerCylinder);
    rtl::PutLe32(r.data() + 32, disk.bytesPerSector);
    rtl::PutLe32(r.data() + 44, disk.kind);
    // The old form has no room for these three fields, so their values are dropped and ParseDisk
    // puts its defaults in their place.
    if (n) {
        rtl::PutLe32(r.data() + 60, disk.slots);
        rtl::PutLe32(r.data() + 68, disk.style);
        rtl::PutLe32(r.data() + 100, disk.secondNumber);
    }
    rtl::PutLe32(r.data() + (n ? 88 : 64), disk.number);
    // Only the first of the five text counts is written. The other four stay zero, so ParseDisk
    // reads them as empty texts.
    PutText(r, n ? 120 : 96, fixed, disk.name, fixed);
    return r;
}

std::vector<uint8_t> Region(const CRegion& region)
{
    const bool n = region.newForm;
    std::vector<uint8_t> r = ObjectRecord(n ? kRegionNew : kRegionOld, RegionStampAt(n), region);
    rtl::PutLe64(r.data() + 8, region.diskId);
    rtl::PutLe64(r.data() + 16, region.volumeId);
    rtl::PutLe64(r.data() + 24, region.fileSystemId);
    rtl::PutLe64(r.data() + 32, region.start);
    rtl::PutLe64(r.data() + 40, region.length);
    rtl::PutLe32(r.data() + 48, region.regionType);
    // An old record carries no text, so region.text is lost in that form.
    if (n)
        PutText(r, 128, 132, region.text, kRegionNew);
    return r;
}

std::vector<uint8_t> Volume(const CVolume& volume)
{
    std::vector<uint8_t> r = ObjectRecord(kVolume, kVolumeStampAt, volume);
    rtl::PutLe32(r.data() + 8, volume.kind);
    rtl::PutLe32(r.data() + 12, volume.layout);
    rtl::PutLe64(r.data() + 16, volume.size);
    rtl::PutLe64(r.data() + 24, volume.fileSystemId);
    return r;
}

std::vector<uint8_t> FileSystem(const CFileSystem& fs)
{
    std::vector<uint8_t> r = ObjectRecord(kFileSystem, kFileSystemStampAt, fs);
    rtl::PutLe64(r.data() + 8, fs.holderId);
    PutText(r, 60, 64, fs.text, kFileSystem);
    return r;
}

// Always kLetter bytes long. Besides serving as a list entry, it is sent as an argument by
// CreatePartition and CreateVolume.
std::vector<uint8_t> DriveLetter(const CDriveLetter& letter)
{
    std::vector<uint8_t> r(kLetter, 0);
    rtl::PutLe16(r.data(), letter.letter);
    rtl::PutLe64(r.data() + 8, letter.holderId);
    rtl::PutLe32(r.data() + 16, letter.inUse);
    rtl::PutLe64(r.data() + 24, letter.stamp);
    return r;
}

std::vector<uint8_t> Change(uint32_t type, uint32_t action, const std::vector<uint8_t>& data)
{
    Args a;
    // The leading size counts the whole entry, its own four bytes included: 20 bytes of data give
    // 32.
    a.U32(uint32_t(12 + data.size())).U32(type).U32(action).Raw(data.data(), data.size());
    return a.bytes;
}

// Frames each item with ldm::AppendRecord, as LdmDatabaseService does for its lists; no items give
// an empty answer.
std::vector<uint8_t> List(const std::vector<std::vector<uint8_t>>& items)
{
    std::vector<uint8_t> answer;
    for (const auto& i : items)
        ldm::AppendRecord(answer, i);
    return answer;
}

} // namespace records

} // namespace volumeclient
