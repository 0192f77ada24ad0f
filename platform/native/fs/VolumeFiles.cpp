/*
 * Reads folder listings and file cluster runs straight from a volume's on-disk structures.
 * VolumeFiles::Open picks a reader by file system type, and the FAT reader is implemented here.
 * Its Load step keeps the boot-sector geometry and one copy of the allocation table in memory, and
 * has to succeed before the reader is used. A query then walks the path from the root, reading
 * folder clusters through the reader's descriptor, while file runs come from following the table
 * in memory.
 */
#include "platform/native/fs/VolumeFiles.h"

#include "platform/rtl/Endian.h"
#include "platform/rtl/Utf.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <unistd.h>

namespace native::fs {

// Calls are expected in ascending vcn order, since a new run is compared with just the last one.
// With {0, 10, 4} at the end, (4, 14, 2) grows it to {0, 10, 6}, while (4, 20, 2) starts a new
// run.
void AddExtent(std::vector<InnerExtent>& extents, uint64_t vcn, int64_t lcn, uint64_t count)
{
    if (count == 0)
        return;
    if (!extents.empty()) {
        InnerExtent& last = extents.back();
        bool follows = last.vcn + last.count == vcn;
        bool bothHoles = last.lcn < 0 && lcn < 0;
        // Both sides are checked for holes before the cast, as a negative lcn would become a huge
        // unsigned number.
        bool joined
            = last.lcn >= 0 && lcn >= 0 && static_cast<uint64_t>(last.lcn) + last.count == static_cast<uint64_t>(lcn);
        if (follows && (bothHoles || joined)) {
            last.count += count;
            return;
        }
    }
    extents.push_back({ vcn, lcn, count });
}

std::shared_ptr<VolumeFiles> VolumeFiles::Open(int fd, const std::string& volumePath, const FsFacts& facts)
{
    switch (facts.type) {
    case FsType::Fat12:
    case FsType::Fat16:
    case FsType::Fat32:
        return OpenFatFiles(fd, facts);
    case FsType::Ext2:
    case FsType::Ext3:
    case FsType::Ext4:
        return OpenExtFiles(volumePath);
    case FsType::Ntfs:
        return OpenNtfsFiles(fd, volumePath, facts);
    case FsType::None:
        break;
    }
    return nullptr;
}

namespace {

bool SameNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

std::vector<std::string> Components(const std::string& inner)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : inner) {
        if (c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// ---- FAT, read here ----

class FatFiles : public VolumeFiles
{
public:
    ~FatFiles() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Load(int fd, const FsFacts& facts)
    {
        fd_ = fd;
        facts_ = facts;
        uint8_t boot[512];
        if (pread(fd, boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot))
            return false;
        bps_ = rtl::GetLe16(boot + 11);
        spc_ = boot[13];
        uint32_t reserved = rtl::GetLe16(boot + 14);
        uint32_t fats = boot[16];
        uint32_t rootEntries = rtl::GetLe16(boot + 17);
        // The 16-bit table size is zero on FAT32, where the 32-bit field at offset 36 holds it.
        uint32_t fatSize = rtl::GetLe16(boot + 22) ? rtl::GetLe16(boot + 22) : rtl::GetLe32(boot + 36);
        // The fixed root folder follows the table copies: with 1 reserved sector and 2 tables of 9
        // sectors of 512 bytes, it starts at sector 19, byte 9728.
        rootStart_ = uint64_t(reserved + fats * fatSize) * bps_;
        rootBytes_ = uint64_t(rootEntries) * 32;
        rootCluster_ = facts.type == FsType::Fat32 ? rtl::GetLe32(boot + 44) : 0;
        dataStart_ = uint64_t(facts.firstDataSector) * bps_;
        try {
            fat_.resize(uint64_t(fatSize) * bps_);
        } catch (...) {
            return false;
        }
        return pread(fd, fat_.data(), fat_.size(), static_cast<off_t>(uint64_t(reserved) * bps_))
            == static_cast<ssize_t>(fat_.size());
    }

    NTSTATUS Stat(const std::string& inner, InnerEntry& entry) override
    {
        Item item;
        if (!Resolve(inner, item))
            return STATUS_OBJECT_NAME_NOT_FOUND;
        entry = item.entry;
        return STATUS_SUCCESS;
    }

    NTSTATUS List(const std::string& inner, std::vector<InnerEntry>& entries) override
    {
        Item item;
        if (!Resolve(inner, item) || !item.entry.directory)
            return STATUS_OBJECT_PATH_NOT_FOUND;
        std::vector<Item> items;
        if (!ReadDir(item, items))
            return STATUS_IO_DEVICE_ERROR;
        for (auto& i : items)
            entries.push_back(i.entry);
        return STATUS_SUCCESS;
    }

    NTSTATUS Extents(const std::string& inner, std::vector<InnerExtent>& extents) override
    {
        Item item;
        if (!Resolve(inner, item) || item.entry.directory)
            return STATUS_OBJECT_NAME_NOT_FOUND;
        uint64_t vcn = 0;
        // Clusters 5, 6, 9 give the runs {0, 3, 2} and {2, 7, 1} after the 2 is subtracted. An
        // empty file with first cluster 0 has an empty chain and so no runs.
        for (uint32_t c : Chain(item.firstCluster))
            AddExtent(extents, vcn++, static_cast<int64_t>(c) - 2, 1);
        return STATUS_SUCCESS;
    }

private:
    struct Item
    {
        InnerEntry entry;
        uint32_t firstCluster = 0;
        bool root = false;
    };

    // End marks of all three table widths become 0xFFFFFFFF, as does a cluster whose entry lies
    // past the loaded table, so Chain can stop on its range test alone.
    uint32_t Next(uint32_t c) const
    {
        // FAT12 packs two 12-bit entries into three bytes. Cluster 2 reads bytes 3 and 4 and keeps
        // the low 12 bits; cluster 3 reads bytes 4 and 5 and keeps the high 12.
        if (facts_.type == FsType::Fat12) {
            uint64_t o = uint64_t(c) * 3 / 2;
            if (o + 1 >= fat_.size())
                return 0xFFFFFFFF;
            uint16_t v = rtl::GetLe16(&fat_[o]);
            uint32_t e = (c & 1) ? (v >> 4) : (v & 0xFFF);
            return e >= 0xFF8 ? 0xFFFFFFFF : e;
        }
        if (facts_.type == FsType::Fat16) {
            if (uint64_t(c) * 2 + 1 >= fat_.size())
                return 0xFFFFFFFF;
            uint32_t e = rtl::GetLe16(&fat_[c * 2]);
            return e >= 0xFFF8 ? 0xFFFFFFFF : e;
        }
        if (uint64_t(c) * 4 + 3 >= fat_.size())
            return 0xFFFFFFFF;
        uint32_t e = rtl::GetLe32(&fat_[uint64_t(c) * 4]) & 0x0FFFFFFF;
        return e >= 0x0FFFFFF8 ? 0xFFFFFFFF : e;
    }

    std::vector<uint32_t> Chain(uint32_t first) const
    {
        // Accepted clusters run from 2 to totalUnits + 1, so a free entry (0) ends the walk too,
        // and the clusters collected up to there are returned.
        std::vector<uint32_t> chain;
        uint32_t c = first;
        // a damaged chain must not loop for ever
        while (c >= 2 && c < facts_.totalUnits + 2 && chain.size() <= facts_.totalUnits) {
            chain.push_back(c);
            c = Next(c);
        }
        return chain;
    }

    bool ReadDirBytes(const Item& dir, std::vector<uint8_t>& bytes) const
    {
        // On FAT12 and FAT16 the root is a fixed area outside the cluster space, so no chain leads
        // to it; on FAT32 it is an ordinary chain from rootCluster_.
        if (dir.root && rootCluster_ == 0) {
            bytes.resize(rootBytes_);
            return pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(rootStart_))
                == static_cast<ssize_t>(bytes.size());
        }
        uint64_t clusterBytes = uint64_t(spc_) * bps_;
        for (uint32_t c : Chain(dir.root ? rootCluster_ : dir.firstCluster)) {
            size_t at = bytes.size();
            bytes.resize(at + clusterBytes);
            uint64_t offset = dataStart_ + uint64_t(c - 2) * clusterBytes;
            if (pread(fd_, bytes.data() + at, clusterBytes, static_cast<off_t>(offset))
                != static_cast<ssize_t>(clusterBytes))
                return false;
        }
        return true;
    }

    bool ReadDir(const Item& dir, std::vector<Item>& items) const
    {
        std::vector<uint8_t> bytes;
        if (!ReadDirBytes(dir, bytes))
            return false;
        std::u16string longName;
        uint8_t longSum = 0;
        for (size_t o = 0; o + 32 <= bytes.size(); o += 32) {
            const uint8_t* e = &bytes[o];
            // A zero first byte means that no entry from here on is in use, so the scan ends; 0xE5
            // marks a single deleted entry, and scanning goes on behind it.
            if (e[0] == 0x00)
                break;
            if (e[0] == 0xE5) {
                longName.clear();
                continue;
            }
            uint8_t attr = e[11];
            // This test has to come before the one for 0x08, because the long-name attribute 0x0F
            // contains the volume label bit.
            if (attr == 0x0F) {
                // long-name pieces come last piece first
                static const int pos[13] = { 1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30 };
                std::u16string piece;
                for (int p : pos) {
                    char16_t ch = static_cast<char16_t>(rtl::GetLe16(e + p));
                    if (ch == 0 || ch == 0xFFFF)
                        break;
                    piece.push_back(ch);
                }
                // Bit 0x40 marks the last piece, which is stored first, so a new name starts here
                // and the following pieces are put in front of it.
                if (e[0] & 0x40)
                    longName.clear();
                longName = piece + longName;
                longSum = e[13];
                continue;
            }
            if (attr & 0x08) {
                longName.clear();
                continue;
            }
            // Long-name pieces carry a checksum of the 11 short-name bytes, rotated right by one
            // bit before each byte is added. If it doesn't match, the pieces don't belong to this
            // entry and the short name is used.
            uint8_t sum = 0;
            for (int i = 0; i < 11; ++i)
                sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + e[i]);
            Item item;
            if (!longName.empty() && sum == longSum) {
                item.entry.name = longName;
            } else {
                std::u16string base, ext;
                // Byte 12 holds lower-case flags, 0x08 for the base and 0x10 for the extension, so
                // README.TXT with both set reads as readme.txt.
                for (int i = 0; i < 8 && e[i] != ' '; ++i)
                    base.push_back(static_cast<char16_t>((e[12] & 0x08) ? std::tolower(e[i]) : e[i]));
                for (int i = 8; i < 11 && e[i] != ' '; ++i)
                    ext.push_back(static_cast<char16_t>((e[12] & 0x10) ? std::tolower(e[i]) : e[i]));
                // A first character of 0xE5 is stored as 0x05, since 0xE5 itself would mean a
                // deleted entry.
                if (!base.empty() && base[0] == 0x05)
                    base[0] = 0xE5;
                item.entry.name = ext.empty() ? base : base + u"." + ext;
            }
            longName.clear();
            item.entry.directory = (attr & 0x10) != 0;
            item.entry.size = rtl::GetLe32(e + 28);
            item.firstCluster = (uint32_t(rtl::GetLe16(e + 20)) << 16 | rtl::GetLe16(e + 26));
            if (facts_.type != FsType::Fat32)
                item.firstCluster &= 0xFFFF;
            items.push_back(item);
        }
        return true;
    }

    // Starts from a made-up root item and reads one folder per path part, so an empty path gives
    // the root. A file in the middle of the path fails at the next part, and out is set on success
    // only.
    bool Resolve(const std::string& inner, Item& out) const
    {
        Item cur;
        cur.root = true;
        cur.entry.directory = true;
        for (const std::string& part : Components(inner)) {
            if (!cur.entry.directory)
                return false;
            std::vector<Item> items;
            if (!ReadDir(cur, items))
                return false;
            std::u16string want = rtl::utf16FromUtf8(part);
            bool found = false;
            for (auto& i : items)
                if (SameNoCase(i.entry.name, want)) {
                    cur = i;
                    found = true;
                    break;
                }
            if (!found)
                return false;
            if (cur.entry.directory && cur.firstCluster == 0) // ".." of a first-level folder
                cur.root = true;
        }
        out = cur;
        return true;
    }

    int fd_ = -1;
    FsFacts facts_;
    uint32_t bps_ = 512, spc_ = 1;
    uint64_t rootStart_ = 0, rootBytes_ = 0, dataStart_ = 0;
    uint32_t rootCluster_ = 0;
    std::vector<uint8_t> fat_;
};

} // namespace

std::shared_ptr<VolumeFiles> OpenFatFiles(int fd, const FsFacts& facts)
{
    // the reader keeps a descriptor of its own: it may outlive the handle that made it
    int own = dup(fd);
    if (own < 0)
        return nullptr;
    auto f = std::make_shared<FatFiles>();
    // Load takes over the descriptor as its first step, so when it fails, the destructor of f
    // closes it.
    if (!f->Load(own, facts))
        return nullptr;
    return f;
}

} // namespace native::fs
