/*
 * Recognises a file system from the first bytes of a volume and loads its allocation bitmap.
 * ProbeFs tries NTFS, FAT and ext in turn and fills an FsFacts, which LoadBitmap then uses to
 * choose a loader and to size the bitmap. The facts must therefore come from a probe of the same
 * volume. FAT is decoded here from its first allocation table, while ext and NTFS go to loaders
 * defined in other sources. Nothing is kept between calls.
 */
#include "platform/native/fs/FsReader.h"

#include "platform/native/StatusFromErrno.h"
#include "platform/rtl/Endian.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace native::fs {

namespace {

// Repeats pread until n bytes have arrived, because one call may return fewer. End of file before
// that counts as failure, and the buffer may then be partly filled. The file position of fd is not
// moved.
bool ReadAll(int fd, void* buf, size_t n, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

// Each byte becomes one UTF-16 unit, up to the first NUL or n bytes. The padding of fixed-width
// label fields is then cut, so "DATA" followed by seven spaces gives "DATA".
std::u16string Latin1(const uint8_t* p, size_t n)
{
    std::u16string s;
    for (size_t i = 0; i < n && p[i]; ++i)
        s.push_back(p[i]);
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

bool ProbeFat(const uint8_t* b, size_t n, FsFacts& f)
{
    if (n < 512 || !IsFatBootSector(b, n))
        return false;
    // IsFatBootSector has already refused a zero sector or cluster size, which the divisions below
    // depend on.
    uint32_t bps = rtl::GetLe16(b + 11);
    uint32_t spc = b[13];
    uint32_t reserved = rtl::GetLe16(b + 14);
    uint32_t fats = b[16];
    uint32_t rootEntries = rtl::GetLe16(b + 17);
    // The 16-bit field counts when it isn't zero; otherwise the value is in the 32-bit field. The
    // FAT size below works the same way.
    uint32_t total = rtl::GetLe16(b + 19) ? rtl::GetLe16(b + 19) : rtl::GetLe32(b + 32);
    uint32_t fatSize = rtl::GetLe16(b + 22) ? rtl::GetLe16(b + 22) : rtl::GetLe32(b + 36);
    // The root directory is rounded up to whole sectors. With 512-byte sectors, 512 entries take
    // 32 sectors; 1 reserved sector and 2 FATs of 200 sectors then make the first data sector 1 +
    // 400 + 32 = 433.
    uint32_t rootSectors = (rootEntries * 32 + bps - 1) / bps;
    uint32_t first = reserved + fats * fatSize + rootSectors;
    // Keeps the unsigned subtraction below from wrapping and ensures that there is a data area.
    if (total <= first || fatSize == 0)
        return false;
    uint64_t clusters = (total - first) / spc;
    // the type follows from the cluster count alone
    if (clusters < 4085)
        f.type = FsType::Fat12;
    else if (clusters < 65525)
        f.type = FsType::Fat16;
    else
        f.type = FsType::Fat32;
    f.name = f.type == FsType::Fat32 ? "FAT32" : "FAT";
    f.totalUnits = clusters;
    f.sectorsPerUnit = spc;
    f.bytesPerSector = bps;
    f.firstDataSector = first;
    // The block with serial and label sits further back on FAT32. Both are read only when its
    // marker byte is present; otherwise they keep their defaults.
    size_t ext = f.type == FsType::Fat32 ? 64 : 36;
    if (b[ext + 2] == 0x29) {
        f.serial = rtl::GetLe32(b + ext + 3);
        f.label = Latin1(b + ext + 7, 11);
        if (f.label == u"NO NAME")
            f.label.clear();
    }
    return true;
}

bool ProbeNtfs(const uint8_t* b, size_t n, FsFacts& f)
{
    if (n < 512 || std::memcmp(b + 3, "NTFS    ", 8) != 0)
        return false;
    uint32_t bps = rtl::GetLe16(b + 11);
    uint32_t spc = b[13];
    // Values above 0x80 encode a power of two as a negative exponent: 0xF4 is 244, and 1 << (256 -
    // 244) gives 4096 sectors per cluster.
    if (spc > 0x80)
        spc = 1u << (256 - spc);
    uint64_t sectors = rtl::GetLe64(b + 0x28);
    if (bps == 0 || spc == 0)
        return false;
    f.type = FsType::Ntfs;
    f.name = "NTFS";
    f.bytesPerSector = bps;
    f.sectorsPerUnit = spc;
    f.totalUnits = sectors / spc;
    f.serial = rtl::GetLe32(b + 0x48);
    return true;
}

bool ProbeExt(const uint8_t* b, size_t n, FsFacts& f)
{
    if (n < 2048)
        return false;
    // The superblock starts 1024 bytes into the volume, whatever the block size, hence the minimum
    // of 2048 bytes above.
    const uint8_t* sb = b + 1024;
    if (rtl::GetLe16(sb + 56) != 0xEF53)
        return false;
    uint32_t logBlock = rtl::GetLe32(sb + 24);
    // Limits the block size to 1024 << 6 = 65536 bytes and keeps the shift below in range.
    if (logBlock > 6)
        return false;
    uint32_t blockSize = 1024u << logBlock;
    uint32_t compat = rtl::GetLe32(sb + 92), incompat = rtl::GetLe32(sb + 96);
    uint64_t blocks = rtl::GetLe32(sb + 4);
    uint64_t freeBlocks = rtl::GetLe32(sb + 12);
    // The upper halves of the counts are valid only with this feature bit, so they are not read
    // without it.
    if (incompat & 0x80) { // 64bit
        blocks |= uint64_t(rtl::GetLe32(sb + 0x150)) << 32;
        freeBlocks |= uint64_t(rtl::GetLe32(sb + 0x158)) << 32;
    }
    // The incompatible features are tested first: a volume that has one of them and also the 0x4
    // bit is ext4, not ext3.
    if (incompat & (0x40 | 0x200 | 0x80))
        f.type = FsType::Ext4, f.name = "ext4";
    else if (compat & 0x4)
        f.type = FsType::Ext3, f.name = "ext3";
    else
        f.type = FsType::Ext2, f.name = "ext2";
    // Blocks are expressed in 512-byte sectors whatever the device uses: a 4096-byte block gives 8
    // sectors per unit.
    f.bytesPerSector = 512;
    f.sectorsPerUnit = blockSize / 512;
    f.totalUnits = blocks;
    f.freeUnitsHint = freeBlocks;
    f.serial = rtl::GetLe32(sb + 104);
    f.label = Latin1(sb + 120, 16);
    // Moves Unix seconds to the 1601 epoch and scales them to 100 ns units: 1 becomes
    // 116444736010000000. A zero field leaves creationTime at 0, meaning unknown.
    if (const uint32_t made = rtl::GetLe32(sb + 0x108))
        f.creationTime = (int64_t(made) + 11644473600LL) * 10000000LL;
    return true;
}

// The entry width follows f.type and the number of entries f.totalUnits, while the place and size
// of the table are read again from the boot sector at base.
NTSTATUS LoadFatBitmap(int fd, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base)
{
    // the first FAT: its offset and size from the boot sector
    uint8_t boot[512];
    if (!ReadAll(fd, boot, sizeof boot, base))
        return STATUS_IO_DEVICE_ERROR;
    uint32_t bps = rtl::GetLe16(boot + 11);
    uint32_t reserved = rtl::GetLe16(boot + 14);
    uint64_t fatSize = rtl::GetLe16(boot + 22) ? rtl::GetLe16(boot + 22) : rtl::GetLe32(boot + 36);
    std::vector<uint8_t> fat;
    try {
        fat.resize(fatSize * bps);
        bits.assign((f.totalUnits + 7) / 8, 0);
    } catch (...) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (!ReadAll(fd, fat.data(), fat.size(), base + uint64_t(reserved) * bps))
        return STATUS_IO_DEVICE_ERROR;
    for (uint64_t c = 0; c < f.totalUnits; ++c) {
        // Data clusters are numbered from 2, so bit 0 stands for cluster 2 and the first two table
        // entries are skipped.
        uint64_t cluster = c + 2;
        uint32_t entry;
        if (f.type == FsType::Fat12) {
            // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low
            // 12 bits; cluster 5 starts at byte 7 and takes the high 12.
            uint64_t o = cluster * 3 / 2;
            if (o + 1 >= fat.size())
                break;
            uint16_t v = rtl::GetLe16(&fat[o]);
            entry = (cluster & 1) ? (v >> 4) : (v & 0x0FFF);
        } else if (f.type == FsType::Fat16) {
            if (cluster * 2 + 1 >= fat.size())
                break;
            entry = rtl::GetLe16(&fat[cluster * 2]);
        } else {
            if (cluster * 4 + 3 >= fat.size())
                break;
            // The top four bits of a FAT32 entry are reserved and must not make a free cluster
            // look used.
            entry = rtl::GetLe32(&fat[cluster * 4]) & 0x0FFFFFFF;
        }
        // Only 0 means free. Chain links, end marks and bad-cluster marks all count as allocated.
        if (entry != 0)
            bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    }
    return STATUS_SUCCESS;
}

} // namespace

// These two are not declared in FsReader.h, so a change to their parameters at the definition
// shows up only when linking.
NTSTATUS LoadExtBitmap(const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base);
NTSTATUS LoadNtfsBitmap(int fd, const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base);

bool IsFatBootSector(const uint8_t* s, size_t n)
{
    // 40 bytes cover the last field that FatFirstDataSector reads after this test, four bytes at
    // offset 36.
    if (!s || n < 40)
        return false;
    if (s[0] != 0xEB && s[0] != 0xE9 && s[0] != 0x49)
        return false;
    uint16_t bps = rtl::GetLe16(s + 11);
    if (bps != 128 && bps != 256 && bps != 512 && bps != 1024 && bps != 2048 && bps != 4096)
        return false;
    uint8_t spc = s[13];
    // True only for powers of two: 8 & 7 is 0, but 6 & 5 is 4.
    if (spc == 0 || (spc & (spc - 1)) != 0)
        return false;
    if (rtl::GetLe16(s + 14) == 0 || s[16] == 0)
        return false;
    if (rtl::GetLe16(s + 19) == 0 && rtl::GetLe32(s + 32) == 0)
        return false;
    uint8_t media = s[21];
    if (!(media == 0x00 || media == 0x01 || media == 0xF0 || media >= 0xF8))
        return false;
    // A 16-bit FAT size goes with a fixed root directory, which must have entries. FAT32 leaves
    // that size at zero and keeps its root in clusters.
    if (!(rtl::GetLe16(s + 22) == 0 || rtl::GetLe16(s + 17) != 0))
        return false;
    return true;
}

// Adds up the same areas as ProbeFat, but rounds the root directory with the caller's sector size
// instead of the one in the boot sector.
uint32_t FatFirstDataSector(const uint8_t* s, size_t n, uint32_t bytesPerSector)
{
    if (bytesPerSector < 48 || !IsFatBootSector(s, n))
        return 0;
    uint32_t fatSize = rtl::GetLe16(s + 22) ? rtl::GetLe16(s + 22) : rtl::GetLe32(s + 36);
    uint32_t rootBytes = uint32_t(rtl::GetLe16(s + 17)) * 32;
    return s[16] * fatSize + (rootBytes + bytesPerSector - 1) / bytesPerSector + rtl::GetLe16(s + 14);
}

bool ProbeFs(const uint8_t* head, size_t headSize, uint64_t, FsFacts& facts)
{
    // Each probe starts from default facts, so after a false return the type is None and no field
    // holds a leftover.
    facts = FsFacts {};
    if (ProbeNtfs(head, headSize, facts))
        return true;
    facts = FsFacts {};
    if (ProbeFat(head, headSize, facts))
        return true;
    facts = FsFacts {};
    if (ProbeExt(head, headSize, facts))
        return true;
    facts = FsFacts {};
    return false;
}

// FAT is read through fd alone, ext through path alone, and NTFS gets both, so the two must name
// the same object. For FsType::None the bitmap is left untouched.
NTSTATUS LoadBitmap(int fd, const std::string& path, const FsFacts& facts, std::vector<uint8_t>& bits, uint64_t base)
{
    switch (facts.type) {
    case FsType::Fat12:
    case FsType::Fat16:
    case FsType::Fat32:
        return LoadFatBitmap(fd, facts, bits, base);
    case FsType::Ext2:
    case FsType::Ext3:
    case FsType::Ext4:
        return LoadExtBitmap(path, facts, bits, base);
    case FsType::Ntfs:
        return LoadNtfsBitmap(fd, path, facts, bits, base);
    case FsType::None:
        break;
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}

// Counts whole bytes first, then the remaining bits one by one: for 20 units, two bytes and bits
// 16 to 19. Bits past units are ignored, and units beyond the end of the vector count as clear.
uint64_t CountSetBits(const std::vector<uint8_t>& bits, uint64_t units)
{
    uint64_t n = 0;
    uint64_t whole = units / 8;
    for (uint64_t i = 0; i < whole && i < bits.size(); ++i)
        n += static_cast<uint64_t>(std::popcount(bits[i]));
    for (uint64_t c = whole * 8; c < units && c / 8 < bits.size(); ++c)
        n += (bits[c / 8] >> (c % 8)) & 1;
    return n;
}

} // namespace native::fs
