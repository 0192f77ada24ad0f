/*
 * Translates between GUID partition tables and DriveLayout records. GptCodec::Read and
 * GptCodec::Write leave the on-disk format to libfdisk, and the GUID text functions bridge its
 * text ids and the byte order of the records. GptCodec::Encode builds the table sectors itself,
 * using Crc32 for the checksums and MbrCodec::Encode for the protective first sector.
 * ReadDriveLayout serves a disk of unknown style: the MBR reader runs first, and the GPT reader
 * follows when that one reports the GPT style.
 */
#include "platform/native/StatusFromErrno.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libfdisk/libfdisk.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace native::layout {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// the table: 128 entries of 128 bytes behind a header of 92
constexpr uint32_t kEntries = 128;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kHeaderSize = 92;
constexpr uint32_t kRevision = 0x00010000;
constexpr size_t kNameChars = 36;
constexpr uint8_t kProtectiveType = 0xEE;

// the context and table of one read, released together
struct Fdisk
{
    fdisk_context* context = fdisk_new_context();
    fdisk_table* table = nullptr;
    fdisk_iter* iter = fdisk_new_iter(FDISK_ITER_FORWARD);
    ~Fdisk()
    {
        fdisk_free_iter(iter);
        fdisk_unref_table(table);
        fdisk_unref_context(context);
    }
};

} // namespace

bool GuidFromText(const std::string& text, Guid& guid)
{
    if (text.size() != 36)
        return false;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-')
                return false;
            continue;
        }
        // The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair never spans a dash and the
        // last one starts at index 34, inside the text.
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[n++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    // the first three groups are stored little-endian
    const int order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    for (int i = 0; i < 16; ++i)
        guid[size_t(i)] = bytes[order[i]];
    return true;
}

std::string GuidText(const Guid& guid)
{
    // The table is its own inverse, so the order GuidFromText uses serves here too: stored 28 73
    // 2A C1 prints as C12A7328.
    const int order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        const uint8_t b = guid[size_t(order[i])];
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

namespace GptCodec {

// 0xEDB88320 is the polynomial with its bits reversed. 0u - 1 is an all-ones mask that applies it
// when the lowest bit is set, and 0u - 0 leaves it out. The ASCII text 123456789 gives 0xCBF43926,
// and empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

NTSTATUS Read(const std::string& path, DriveLayout& layout)
{
    layout = DriveLayout {};
    Fdisk f;
    if (!f.context || !f.iter)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (int err = fdisk_assign_device(f.context, path.c_str(), 1); err != 0)
        return StatusFromErrno(-err);
    if (!fdisk_is_labeltype(f.context, FDISK_DISKLABEL_GPT))
        return STATUS_UNRECOGNIZED_VOLUME;
    layout.style = Style::Gpt;
    char* id = nullptr;
    // The id string is allocated by libfdisk and has to be freed here. When it is missing or can't
    // be parsed, diskGuid stays zero.
    if (fdisk_get_disklabel_id(f.context, &id) == 0 && id)
        GuidFromText(id, layout.diskGuid);
    free(id);
    if (fdisk_get_partitions(f.context, &f.table) != 0)
        return STATUS_UNSUCCESSFUL;
    const uint64_t sector = fdisk_get_sector_size(f.context);
    fdisk_partition* pa = nullptr;
    uint32_t number = 0;
    while (fdisk_table_next_partition(f.table, f.iter, &pa) == 0) {
        if (!fdisk_partition_has_start(pa))
            continue;
        LayoutEntry e;
        e.start = fdisk_partition_get_start(pa) * sector;
        e.length = fdisk_partition_get_size(pa) * sector;
        e.recognised = true;
        // libfdisk counts partitions from 0, the layout from 1. A partition without a number
        // continues from the one before it: after partno 4, read as number 5, it becomes 6.
        e.number = fdisk_partition_has_partno(pa) ? uint32_t(fdisk_partition_get_partno(pa)) + 1 : ++number;
        number = e.number;
        if (fdisk_parttype* type = fdisk_partition_get_type(pa))
            if (const char* text = fdisk_parttype_get_string(type))
                GuidFromText(text, e.typeGuid);
        if (const char* uuid = fdisk_partition_get_uuid(pa))
            GuidFromText(uuid, e.uniqueGuid);
        if (const char* name = fdisk_partition_get_name(pa))
            e.name = rtl::utf16FromUtf8(name);
        layout.entries.push_back(std::move(e));
    }
    return STATUS_SUCCESS;
}

NTSTATUS Write(const std::string& path, const DriveLayout& layout)
{
    if (layout.style != Style::Gpt)
        return STATUS_INVALID_PARAMETER;
    Fdisk f;
    if (!f.context)
        return STATUS_INSUFFICIENT_RESOURCES;
    fdisk_disable_dialogs(f.context, 1);
    if (int err = fdisk_assign_device(f.context, path.c_str(), 0); err != 0)
        return StatusFromErrno(-err);
    // The label and the partitions added below exist in memory until fdisk_write_disklabel, so an
    // entry refused in the loop leaves the disk as it was.
    if (fdisk_create_disklabel(f.context, "gpt") != 0)
        return STATUS_UNSUCCESSFUL;
    if (fdisk_set_disklabel_id_from_string(f.context, GuidText(layout.diskGuid).c_str()) != 0)
        return STATUS_INVALID_PARAMETER;
    fdisk_label* label = fdisk_get_label(f.context, "gpt");
    const uint64_t sector = fdisk_get_sector_size(f.context);
    static const Guid kZero {};
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry& e = layout.entries[i];
        if (e.length == 0)
            continue;
        if (e.start % sector || e.length % sector)
            return STATUS_INVALID_PARAMETER;
        fdisk_partition* pa = fdisk_new_partition();
        if (!pa)
            return STATUS_INSUFFICIENT_RESOURCES;
        // The library takes slots from 0: number 4 goes to slot 3, and an entry without a number
        // at index 2 goes to slot 2.
        fdisk_partition_set_partno(pa, e.number ? e.number - 1 : i);
        fdisk_partition_set_start(pa, e.start / sector);
        fdisk_partition_set_size(pa, e.length / sector);
        // Without this, libfdisk may align the size and the partition would differ from the
        // layout.
        fdisk_partition_size_explicit(pa, 1);
        const std::string typeText = GuidText(e.typeGuid == kZero ? GptType::kLinuxData : e.typeGuid);
        // A type id libfdisk doesn't know gives null, so a type is made from the text to keep the
        // id. The partition takes its own reference, which is why this one is released below.
        fdisk_parttype* type = fdisk_label_get_parttype_from_string(label, typeText.c_str());
        if (!type)
            type = fdisk_new_unknown_parttype(0, typeText.c_str());
        fdisk_partition_set_type(pa, type);
        fdisk_unref_parttype(type);
        if (e.uniqueGuid != kZero)
            fdisk_partition_set_uuid(pa, GuidText(e.uniqueGuid).c_str());
        const std::string name = rtl::utf8FromUtf16(e.name);
        if (!name.empty())
            fdisk_partition_set_name(pa, name.c_str());
        const int err = fdisk_add_partition(f.context, pa, nullptr);
        fdisk_unref_partition(pa);
        if (err != 0)
            return STATUS_INVALID_PARAMETER; // outside the usable area or over another one
    }
    if (int err = fdisk_write_disklabel(f.context); err != 0)
        return StatusFromErrno(-err);
    // Closing here rather than in the destructor of Fdisk lets a failed sync or close reach the
    // caller.
    if (int err = fdisk_deassign_device(f.context, 0); err != 0)
        return StatusFromErrno(-err);
    return STATUS_SUCCESS;
}

NTSTATUS Encode(const DriveLayout& layout, uint64_t diskBytes, uint32_t sectorSize, std::vector<uint8_t>& head,
    std::vector<uint8_t>& tail)
{
    head.clear();
    tail.clear();
    constexpr uint32_t kTableBytes = kEntries * kEntrySize;
    // The sector size must be a power of two from 512 up that divides the 16384-byte entry array:
    // 512 gives 32 entry sectors, 4096 gives 4.
    if (layout.style != Style::Gpt || sectorSize < 512 || (sectorSize & (sectorSize - 1)) != 0
        || kTableBytes % sectorSize != 0)
        return STATUS_INVALID_PARAMETER;
    const uint64_t sectors = diskBytes / sectorSize;
    const uint64_t entrySectors = kTableBytes / sectorSize;
    // With 512-byte sectors, both tables and the protective MBR take 67 sectors, so 68 is the
    // smallest disk and leaves one usable sector.
    if (sectors < 2 * (1 + entrySectors) + 2)
        return STATUS_INVALID_PARAMETER;
    const uint64_t last = sectors - 1;
    // On a disk of 2048 sectors of 512 bytes, last is 2047 and the usable range is 34 to 2014,
    // both ends included.
    const uint64_t firstUsable = 2 + entrySectors, lastUsable = last - 1 - entrySectors;

    static const Guid kZero {};
    std::vector<uint8_t> entries(kTableBytes, 0);
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry& e = layout.entries[i];
        if (e.length == 0)
            continue;
        const size_t slot = e.number ? e.number - 1 : i;
        if (slot >= kEntries || e.start % sectorSize || e.length % sectorSize || e.start / sectorSize < firstUsable
            || (e.start + e.length) / sectorSize - 1 > lastUsable)
            return STATUS_INVALID_PARAMETER;
        uint8_t* p = &entries[slot * kEntrySize];
        const Guid& type = e.typeGuid == kZero ? GptType::kLinuxData : e.typeGuid;
        std::memcpy(p, type.data(), type.size());
        std::memcpy(p + 16, e.uniqueGuid.data(), e.uniqueGuid.size());
        rtl::PutLe64(p + 32, e.start / sectorSize);
        // The end is stored as the last sector, not one past it: 10 sectors from 34 end at 43.
        rtl::PutLe64(p + 40, (e.start + e.length) / sectorSize - 1);
        for (size_t k = 0; k < e.name.size() && k < kNameChars; ++k)
            rtl::PutLe16(p + 56 + 2 * k, e.name[k]);
    }
    // The checksum covers all 128 slots, empty ones too, and is taken after the last entry is in
    // place because both headers carry it.
    const uint32_t entriesCrc = Crc32(entries.data(), entries.size());
    auto header = [&](uint64_t self, uint64_t other, uint64_t entriesAt) {
        std::vector<uint8_t> h(sectorSize, 0);
        std::memcpy(h.data(), "EFI PART", 8);
        rtl::PutLe32(&h[8], kRevision);
        rtl::PutLe32(&h[12], kHeaderSize);
        rtl::PutLe64(&h[24], self);
        rtl::PutLe64(&h[32], other);
        rtl::PutLe64(&h[40], firstUsable);
        rtl::PutLe64(&h[48], lastUsable);
        std::memcpy(&h[56], layout.diskGuid.data(), layout.diskGuid.size());
        rtl::PutLe64(&h[72], entriesAt);
        rtl::PutLe32(&h[80], kEntries);
        rtl::PutLe32(&h[84], kEntrySize);
        rtl::PutLe32(&h[88], entriesCrc);
        // The header checksum is computed while its own field is still zero, so this has to stay
        // the last write into the 92 bytes.
        rtl::PutLe32(&h[16], Crc32(h.data(), kHeaderSize));
        return h;
    };

    // the protective MBR: one entry of its type over the disk, as far as 32 bits reach
    DriveLayout protective;
    protective.style = Style::Mbr;
    protective.entries.resize(4);
    protective.entries[0].type = kProtectiveType;
    protective.entries[0].start = sectorSize;
    protective.entries[0].length = std::min<uint64_t>(last, UINT32_MAX) * sectorSize;
    std::vector<uint8_t> mbr;
    if (const NTSTATUS s = MbrCodec::Encode(protective, diskBytes, sectorSize, mbr); s != STATUS_SUCCESS)
        return s;

    head = std::move(mbr);
    const std::vector<uint8_t> primary = header(1, last, 2);
    head.insert(head.end(), primary.begin(), primary.end());
    head.insert(head.end(), entries.begin(), entries.end());
    // The end of the disk mirrors its start, with the header in the very last sector. For 2048
    // sectors of 512 bytes the entries take 2015 to 2046 and the header 2047. Its own position
    // fields differ, so it needs a separate checksum.
    tail = entries;
    const std::vector<uint8_t> backup = header(last, 1, last - entrySectors);
    tail.insert(tail.end(), backup.begin(), backup.end());
    return STATUS_SUCCESS;
}

} // namespace GptCodec

NTSTATUS ReadDriveLayout(const std::string& path, DriveLayout& layout)
{
    layout = DriveLayout {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return StatusFromErrno(errno);
    struct stat st
    {
    };
    uint64_t bytes = 0;
    int sectorSize = 512;
    // A block device reports no size in st_size, so the kernel is asked; a regular file counts as
    // having 512-byte sectors.
    if (fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        if (ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            bytes = 0;
        if (ioctl(fd, BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0)
            sectorSize = 512;
    } else {
        bytes = static_cast<uint64_t>(st.st_size);
    }
    ReadAt read = [fd](uint64_t offset, void* buffer, size_t length) {
        return pread(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
    };
    NTSTATUS s = MbrCodec::Read(read, bytes, static_cast<uint32_t>(sectorSize), layout);
    close(fd);
    // The entries of a GPT disk are read by libfdisk, which opens the disk again by its path,
    // after the descriptor used for the MBR is closed.
    if (s == STATUS_SUCCESS && layout.style == Style::Gpt)
        s = GptCodec::Read(path, layout);
    return s;
}

} // namespace native::layout
