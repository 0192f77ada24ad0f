/*
 * Gives a restored target disk a partition table that joins the source's identity with the
 * partition places made for the target. KeepMadeTable has to run first, while the target still
 * holds the prepared table, and stores it in restore.made. Once the source's first sectors lie on
 * the target, ApplyDiskIdentity reads them back and merges the two: ApplyMbr within one sector,
 * ApplyGpt by pairing partitions and writing a primary and a backup copy. Both search the other
 * drives for the same identity and set *renewed when they replace it, the case
 * NotifyNewDiskIdentity words for the user.
 */
#include "gui/src/image/DiskIdentity.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CFactory.h"
#include "gui/src/basement/CUString.h"
#include "gui/src/storage/functional/DiskSignature.h"
#include "gui/src/storage/windows_system/CNativeDevice.h"
#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace image {

namespace {

using native::NTSTATUS;

// The signature takes bytes 440 to 443. It lies below kTableOffset, so copying the made table
// leaves it alone.
constexpr size_t kSignatureOffset = 440;
// the four partition entries and the boot-record mark
constexpr size_t kTableOffset = 446;
// Also the smallest sector size SectorOf returns and the least headLength that ApplyDiskIdentity
// accepts.
constexpr size_t kMbrBytes = 512;
// protective MBR, header and 128 entries of 128 bytes on 512-byte sectors
constexpr uint64_t kGptTableSectors = 34;
// Bounds what ParseGpt copies for a damaged count or size. The usual 128 entries of 128 bytes take
// only 16384 bytes.
constexpr uint64_t kMaxEntryBytes = 1 << 20;
// the most of the written head the table is looked for in
constexpr uint64_t kMaxHeadRead = 2 * kMaxEntryBytes;
constexpr uint32_t kLeastHeaderSize = 92;
constexpr uint32_t kLeastEntrySize = 128;
constexpr uint32_t kDriveWriteAccess = 0xC0100000;
constexpr uint32_t kDriveReadAccess = 0x80100000;
constexpr uint32_t kDriveShare = 7;
constexpr uint32_t kDriveOptions = 0x60;

// header fields
constexpr size_t kHeaderCrc = 16, kMyLba = 24, kAlternateLba = 32, kLastUsable = 48, kDiskId = 56, kEntriesLba = 72,
                 kEntryCount = 80, kEntrySize = 84, kEntriesCrc = 88;
// entry fields
constexpr size_t kUniqueId = 16, kFirstLba = 32;

// A drive that reports no sector size, or one below 512, is treated as having 512-byte sectors.
// Callers can therefore divide by the result and index bytes 510 and 511 of one sector.
uint32_t SectorOf(const storage::CDrive& d)
{
    return d.bytesPerSector >= kMbrBytes ? d.bytesPerSector : static_cast<uint32_t>(kMbrBytes);
}

// a drive opened for reading or writing bytes at offsets
class CDriveBytes
{
public:
    NTSTATUS Open(const storage::CDrive& drive, bool write)
    {
        return device.Open(
            drive.GetDeviceName().c_str(), write ? kDriveWriteAccess : kDriveReadAccess, kDriveShare, kDriveOptions);
    }
    // Reads exactly length bytes or fails. A short read becomes STATUS_END_OF_FILE, because the
    // zeros filled in beforehand would otherwise pass for disk contents.
    NTSTATUS Read(uint64_t at, size_t length, std::vector<uint8_t>& out)
    {
        out.assign(length, 0);
        native::IO_STATUS_BLOCK iosb {};
        NTSTATUS s = native::NtReadFile(device.GetHandle(), &iosb, out.data(), static_cast<uint32_t>(length), &at);
        if (s == native::STATUS_SUCCESS && iosb.Information != length)
            s = native::STATUS_END_OF_FILE;
        return s;
    }
    // Writes all the bytes or fails: a short write that the system reports as success is turned
    // into STATUS_DISK_FULL, so callers need to check only the status.
    NTSTATUS Write(uint64_t at, const uint8_t* data, size_t length)
    {
        native::IO_STATUS_BLOCK iosb {};
        NTSTATUS s = native::NtWriteFile(device.GetHandle(), &iosb, data, static_cast<uint32_t>(length), &at);
        if (s == native::STATUS_SUCCESS && iosb.Information != length)
            s = native::STATUS_DISK_FULL;
        return s;
    }
    NTSTATUS Flush()
    {
        native::IO_STATUS_BLOCK iosb {};
        return native::NtFlushBuffersFile(device.GetHandle(), &iosb);
    }

private:
    // Read, Write and Flush use its handle, so Open must have succeeded before them.
    windows_system::CNativeDevice device;
};

// A GUID partition table read from a disk's first bytes: the header sector and the entries.
struct GptTable
{
    std::vector<uint8_t> header; // one sector
    std::vector<uint8_t> entries;
    // Entry and Used multiply the index by entrySize without a check, so an index must stay below
    // count.
    uint32_t count = 0;
    uint32_t entrySize = 0;
    uint64_t entriesLba = 0;

    uint8_t* Entry(size_t i) { return entries.data() + i * entrySize; }
    // An entry is in use when its first 16 bytes, the partition type id, are not all zero.
    bool Used(size_t i) const
    {
        const uint8_t* e = entries.data() + i * entrySize;
        return std::any_of(e, e + 16, [](uint8_t b) { return b != 0; });
    }
};

// Takes the header by value because the checksum is defined with its own field set to zero, and
// the caller's copy has to keep that field. The length comes from the header itself, so it must
// have been checked against the sector first, as ParseGpt does.
uint32_t HeaderCrc(std::vector<uint8_t> header)
{
    const uint32_t size = rtl::GetLe32(&header[12]);
    rtl::PutLe32(&header[kHeaderCrc], 0);
    return native::layout::GptCodec::Crc32(header.data(), size);
}

// The table whose header lies in the second sector of bytes, its entries inside bytes,
// both checksums right; false for anything else.
bool ParseGpt(const std::vector<uint8_t>& bytes, uint32_t sector, GptTable& out)
{
    if (bytes.size() < 2 * size_t(sector) || std::memcmp(&bytes[sector], "EFI PART", 8) != 0)
        return false;
    out.header.assign(bytes.begin() + sector, bytes.begin() + 2 * sector);
    const uint32_t headerSize = rtl::GetLe32(&out.header[12]);
    // The size is checked before HeaderCrc uses it as a length; the order of these conditions
    // matters.
    if (headerSize < kLeastHeaderSize || headerSize > sector
        || HeaderCrc(out.header) != rtl::GetLe32(&out.header[kHeaderCrc]))
        return false;
    out.count = rtl::GetLe32(&out.header[kEntryCount]);
    out.entrySize = rtl::GetLe32(&out.header[kEntrySize]);
    out.entriesLba = rtl::GetLe64(&out.header[kEntriesLba]);
    const uint64_t entryBytes = uint64_t(out.count) * out.entrySize;
    // The product of two 32-bit values fits the 64-bit entryBytes, and entriesLba is held to the
    // sectors present before it is multiplied, so huge values cannot wrap around. With 128 entries
    // of 128 bytes at sector 2 and 512-byte sectors, 1024 + 16384 = 17408 bytes are needed,
    // exactly the 34 sectors KeepMadeTable reads.
    if (out.entrySize < kLeastEntrySize || out.entrySize % 8 || entryBytes == 0 || entryBytes > kMaxEntryBytes
        || out.entriesLba < 2 || out.entriesLba > bytes.size() / sector
        || out.entriesLba * sector + entryBytes > bytes.size())
        return false;
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(out.entriesLba * sector);
    out.entries.assign(from, from + static_cast<std::ptrdiff_t>(entryBytes));
    return native::layout::GptCodec::Crc32(out.entries.data(), out.entries.size())
        == rtl::GetLe32(&out.header[kEntriesCrc]);
}

// the used entries by their first sector
std::vector<size_t> UsedByStart(const GptTable& t)
{
    std::vector<size_t> used;
    for (size_t i = 0; i < t.count; ++i)
        if (t.Used(i))
            used.push_back(i);
    // Sorts slot numbers, not the entries, so every entry keeps its slot in the table.
    std::stable_sort(used.begin(), used.end(), [&t](size_t a, size_t b) {
        return rtl::GetLe64(t.entries.data() + a * t.entrySize + kFirstLba)
            < rtl::GetLe64(t.entries.data() + b * t.entrySize + kFirstLba);
    });
    return used;
}

// whether one of the drives starts with the MBR signature, or the GPT disk id, given
bool Carries(const std::vector<storage::CDrive*>& drives, const uint8_t* id, size_t idSize, bool gpt)
{
    for (const storage::CDrive* d : drives) {
        const uint32_t sector = SectorOf(*d);
        CDriveBytes bytes;
        std::vector<uint8_t> start;
        // A drive that cannot be opened or read counts as not carrying the id, and the search goes
        // on with the next one.
        if (bytes.Open(*d, false) != native::STATUS_SUCCESS || bytes.Read(0, 2 * size_t(sector), start))
            continue;
        // The ids are compared as raw bytes in their on-disk form. The GPT branch looks only at
        // the header's mark and disk id, without the checksum tests of ParseGpt.
        if (gpt) {
            if (std::memcmp(&start[sector], "EFI PART", 8) == 0
                && std::memcmp(&start[sector + kDiskId], id, idSize) == 0)
                return true;
        } else if (start[510] == 0x55 && start[511] == 0xAA && std::memcmp(&start[kSignatureOffset], id, idSize) == 0) {
            return true;
        }
    }
    return false;
}

// Stores the first three parts little-endian and the last eight bytes as they are, the mixed order
// in which GPT keeps its ids.
void PutNewGuid(uint8_t* at)
{
    native::GUID g;
    if (basement::CreateGuid(&g) != 0)
        return;
    rtl::PutLe32(at, g.Data1);
    rtl::PutLe16(at + 4, g.Data2);
    rtl::PutLe16(at + 6, g.Data3);
    std::memcpy(at + 8, g.Data4, 8);
}

// Works on the target's first sector, which by now holds the source's. Bytes 446 to 511 come from
// r.made, whose length ApplyDiskIdentity has checked.
NTSTATUS ApplyMbr(CDriveBytes& disk, const DiskIdentityRestore& r, const std::vector<storage::CDrive*>& others,
    uint32_t sector, bool* renewed)
{
    std::vector<uint8_t> first;
    if (NTSTATUS s = disk.Read(0, sector, first))
        return s;
    // the table the preparation made; boot code and signature stay the source's
    std::copy(r.made.begin() + kTableOffset, r.made.begin() + kMbrBytes, first.begin() + kTableOffset);
    const uint32_t signature = rtl::GetLe32(&first[kSignatureOffset]);
    // A signature of zero means that none is set, so it is neither searched for nor replaced.
    if (signature != 0 && Carries(others, &first[kSignatureOffset], 4, false)) {
        rtl::PutLe32(&first[kSignatureOffset], storage::NewDiskSignature());
        *renewed = true;
    }
    return disk.Write(0, first.data(), first.size());
}

NTSTATUS ApplyGpt(CDriveBytes& disk, const DiskIdentityRestore& r, const std::vector<storage::CDrive*>& others,
    uint32_t sector, bool* renewed)
{
    std::vector<uint8_t> head;
    if (NTSTATUS s = disk.Read(0, static_cast<size_t>(std::min(r.headLength, kMaxHeadRead)), head))
        return s;
    GptTable source, made;
    std::vector<size_t> sourceUsed, madeUsed;
    // Partitions are paired only if both tables parse and have equally many used entries. The k-th
    // by start in one then belongs to the k-th in the other: with source starts 2048 and 206848
    // and made starts 2048 and 409600, the second source partition moves to 409600.
    const bool paired = ParseGpt(head, sector, source) && ParseGpt(r.made, sector, made)
        && (sourceUsed = UsedByStart(source)).size() == (madeUsed = UsedByStart(made)).size();
    const uint64_t lastLba = r.target->size / sector - 1;
    const uint64_t entrySectors = (source.entries.size() + sector - 1) / sector;
    // Both copies need room: with 32 sectors of entries the last sector must be at least 2 * 32 +
    // 3 = 67. If nothing was paired, the made sectors go back over the source's.
    if (!paired || lastLba < 2 * entrySectors + 3)
        return disk.Write(0, r.made.data(), r.made.size()); // the made table stays whole
    // the partitions at the places the preparation gave them
    for (size_t k = 0; k < sourceUsed.size(); ++k) {
        // Only the 16 bytes of first and last sector change; type, id, attributes and name stay
        // the source's.
        uint8_t* e = source.Entry(sourceUsed[k]);
        const uint8_t* m = made.Entry(madeUsed[k]);
        std::memcpy(e + kFirstLba, m + kFirstLba, 16); // first and last sector
    }
    if (Carries(others, &source.header[kDiskId], 16, true)) {
        PutNewGuid(&source.header[kDiskId]);
        for (size_t i : sourceUsed)
            PutNewGuid(source.Entry(i) + kUniqueId);
        *renewed = true;
    }
    // The backup entries end right before the last sector, which holds the backup header. With
    // 2097152 sectors and 32 for the entries, lastLba is 2097151, the backup entries start at
    // 2097119 and the last usable sector is 2097118.
    const uint64_t backupEntries = lastLba - entrySectors;
    std::vector<uint8_t> primary = source.header, backup = source.header;
    // Taken after places and ids were changed, and over the entries alone without the padding
    // added below, because ParseGpt checks the same range.
    rtl::PutLe32(&primary[kEntriesCrc], native::layout::GptCodec::Crc32(source.entries.data(), source.entries.size()));
    rtl::PutLe64(&primary[kMyLba], 1);
    rtl::PutLe64(&primary[kAlternateLba], lastLba);
    rtl::PutLe64(&primary[kLastUsable], backupEntries - 1);
    // The backup shares the fields set so far and differs only in its own place, the other
    // header's place, the start of its entries and its checksum.
    backup = primary;
    rtl::PutLe64(&backup[kMyLba], lastLba);
    rtl::PutLe64(&backup[kAlternateLba], 1);
    rtl::PutLe64(&backup[kEntriesLba], backupEntries);
    // The header checksums come last, since they cover every field set above.
    rtl::PutLe32(&primary[kHeaderCrc], HeaderCrc(primary));
    rtl::PutLe32(&backup[kHeaderCrc], HeaderCrc(backup));
    std::vector<uint8_t> entries = source.entries;
    // Pads the entries with zeros to whole sectors, the unit in which entrySectors and both places
    // are counted.
    entries.resize(entrySectors * sector, 0);

    // the protective MBR's entry as made for this disk, the rest as the source has it
    std::copy(r.made.begin() + kTableOffset, r.made.begin() + kMbrBytes, head.begin() + kTableOffset);
    // The first failed write ends the chain and its status is returned; the backup header goes
    // last, after the entries it points to.
    NTSTATUS s = disk.Write(0, head.data(), sector);
    if (!s)
        s = disk.Write(sector, primary.data(), primary.size());
    if (!s)
        s = disk.Write(source.entriesLba * sector, entries.data(), entries.size());
    if (!s)
        s = disk.Write(backupEntries * sector, entries.data(), entries.size());
    if (!s)
        s = disk.Write(lastLba * sector, backup.data(), backup.size());
    return s;
}

} // namespace

NTSTATUS KeepMadeTable(DiskIdentityRestore& restore)
{
    const uint32_t sector = SectorOf(*restore.target);
    CDriveBytes disk;
    if (NTSTATUS s = disk.Open(*restore.target, false))
        return s;
    // Counts in the target's own sectors: 17408 bytes at 512 bytes per sector, 139264 at 4096.
    // ApplyDiskIdentity demands the same amount.
    return disk.Read(0, kGptTableSectors * sector, restore.made);
}

NTSTATUS ApplyDiskIdentity(
    const DiskIdentityRestore& restore, const std::vector<storage::CDrive*>& others, bool* renewed)
{
    *renewed = false;
    const uint32_t sector = SectorOf(*restore.target);
    // Turns away a restore for which KeepMadeTable did not fill made, before the disk is opened
    // for writing.
    if (restore.made.size() < kGptTableSectors * sector || restore.headLength < kMbrBytes)
        return native::STATUS_INVALID_PARAMETER;
    CDriveBytes disk;
    if (NTSTATUS s = disk.Open(*restore.target, true))
        return s;
    NTSTATUS s = native::STATUS_SUCCESS;
    // A kind that is neither GPT nor MBR changes no sector; the disk is only flushed.
    if (restore.kind == storage::DriveKindGpt)
        s = ApplyGpt(disk, restore, others, sector, renewed);
    else if (restore.kind == storage::DriveKindMbr)
        s = ApplyMbr(disk, restore, others, sector, renewed);
    // Flushes only after success, so that an earlier error stays the result.
    if (s == native::STATUS_SUCCESS)
        s = disk.Flush();
    return s;
}

void NotifyNewDiskIdentity(const storage::CDrive& target)
{
    // Falls back to the device name when the drive has no display name, so the sentence still
    // names it.
    const basement::CUString& shown
        = target.GetDisplayName().IsEmpty() ? target.GetDeviceName() : target.GetDisplayName();
    const std::string text = "Der Datenträger " + basement::ToUtf8(shown)
        + " hat eine neue Kennung erhalten, weil die Kennung aus dem Image zu einem angeschlossenen Datenträger "
          "gehört.";
    // Kept in a variable so that the buffer behind c_str() lives through the call to Notify.
    const basement::CUString wide = basement::FromUtf8(text.c_str());
    basement::CCommuncation::GetInstance().Notify(kMessageNewDiskIdentity, -1, -1, -1, wide.c_str());
}

} // namespace image
