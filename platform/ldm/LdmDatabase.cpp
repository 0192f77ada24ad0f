#include "platform/ldm/LdmDatabase.h"

#include "platform/native/layout/DriveLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ldm {

namespace {

constexpr uint64_t kSector = 512;
constexpr uint8_t kProtectiveType = 0xEE; // the MBR entry that covers a GUID partition table
constexpr uint32_t kVblkHeader = 16;
constexpr uint8_t kDiskGroup3 = 0x35, kDiskGroup4 = 0x45, kDisk3 = 0x34, kDisk4 = 0x44, kComponent = 0x32,
                  kPartition = 0x33, kVolume = 0x51;
constexpr uint8_t kComponentStriped = 0x10; // component flag: stripe size and columns follow
constexpr uint8_t kVolumeId1 = 0x08, kVolumeId2 = 0x20, kVolumeSize2 = 0x80, kVolumeDrive = 0x02;

uint64_t Be(const uint8_t* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

std::string Fixed(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// the fields of one record, each checked against the record's end
class Cursor
{
public:
    Cursor(const std::vector<uint8_t>& r, size_t at)
        : r_(r)
        , at_(at)
    {
    }
    bool ok() const { return ok_; }
    void Skip(size_t n) { Need(n) ? void(at_ += n) : void(); }
    uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return r_[at_++];
    }
    uint64_t Be64()
    {
        if (!Need(8))
            return 0;
        const uint64_t v = Be(r_.data() + at_, 8);
        at_ += 8;
        return v;
    }
    // a number of its own length: one length byte, then that many big-endian bytes
    uint64_t Number()
    {
        const uint8_t n = U8();
        if (n > 8 || !Need(n)) {
            ok_ = false;
            return 0;
        }
        const uint64_t v = Be(r_.data() + at_, n);
        at_ += n;
        return v;
    }
    std::string Text()
    {
        const uint8_t n = U8();
        if (!Need(n))
            return {};
        std::string s(reinterpret_cast<const char*>(r_.data() + at_), n);
        at_ += n;
        return s;
    }
    std::string Guid()
    {
        if (!Need(16))
            return {};
        char text[37];
        const uint8_t* g = r_.data() + at_;
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", g[0],
            g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        at_ += 16;
        return text;
    }

private:
    bool Need(size_t n)
    {
        if (!ok_ || at_ + n > r_.size())
            ok_ = false;
        return ok_;
    }
    const std::vector<uint8_t>& r_;
    size_t at_;
    bool ok_ = true;
};

bool ReadAt(int fd, uint64_t sector, size_t bytes, std::vector<uint8_t>& out)
{
    out.assign(bytes, 0);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = pread(fd, out.data() + done, bytes - done, off_t(sector * kSector + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

uint64_t SectorsOf(int fd)
{
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0)
        return 0;
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes / kSector : 0;
    }
    return uint64_t(st.st_size) / kSector;
}

// the private header of a GPT disk lies in the last sector of its metadata partition;
// dynamic stays false when the table has none. False (with a reason) when the table
// cannot be read or the partition lies outside the disk.
bool PrivateHeaderOfGpt(const std::string& path, uint64_t sectors, uint64_t& sector, bool& dynamic, std::string& why)
{
    native::layout::DriveLayout layout;
    if (native::layout::ReadDriveLayout(path, layout) != native::STATUS_SUCCESS
        || layout.style != native::layout::Style::Gpt) {
        why = "no readable GUID partition table";
        return false;
    }
    native::layout::Guid metadata {};
    native::layout::GuidFromText(kMetadataPartitionGuid, metadata);
    for (const native::layout::LayoutEntry& e : layout.entries) {
        if (e.typeGuid != metadata)
            continue;
        const uint64_t end = (e.start + e.length) / kSector;
        if (e.length < kSector || end > sectors) {
            why = "metadata partition out of the disk's bounds";
            return false;
        }
        sector = end - 1;
        dynamic = true;
        return true;
    }
    return true;
}

// one whole record (its fragments joined) into the database; false when it overruns
bool ParseRecord(const std::vector<uint8_t>& r, Database& db)
{
    const uint8_t flags = r[0x12], type = r[0x13];
    Cursor c(r, 0x18);
    const uint64_t id = c.Number();
    const std::string name = c.Text();
    switch (type) {
    case kDiskGroup3:
    case kDiskGroup4:
        if (db.groupName.empty())
            db.groupName = name;
        break;
    case kDisk3: {
        DbDisk d { id, name, Lower(c.Text()) };
        c.Text(); // the other name
        if (c.ok())
            db.disks.push_back(d);
        break;
    }
    case kDisk4: {
        DbDisk d { id, name, c.Guid() };
        if (c.ok())
            db.disks.push_back(d);
        break;
    }
    case kComponent: {
        DbComponent m;
        m.id = id;
        m.name = name;
        c.Text(); // state
        m.layout = c.U8();
        c.Skip(4);
        m.children = c.Number();
        c.Skip(16);
        m.volumeId = c.Number();
        if (flags & kComponentStriped) {
            c.Skip(1);
            m.stripeSize = c.Number();
            m.columns = c.Number();
        }
        if (c.ok())
            db.components.push_back(m);
        break;
    }
    case kPartition: {
        DbPartition p;
        p.id = id;
        p.name = name;
        c.Skip(12);
        p.start = c.Be64();
        p.volumeOffset = c.Be64();
        p.size = c.Number();
        p.componentId = c.Number();
        p.diskId = c.Number();
        if (c.ok())
            db.partitions.push_back(p);
        break;
    }
    case kVolume: {
        DbVolume v;
        v.id = id;
        v.name = name;
        v.kind = c.Text();
        c.Text(); // drive-letter switch
        c.Skip(14 + 7); // state, then fixed bytes before the child count
        c.Number(); // components
        c.Skip(16);
        v.size = c.Number();
        c.Skip(4);
        v.partitionType = c.U8();
        c.Skip(16); // the volume's GUID
        if (flags & kVolumeId1)
            c.Text();
        if (flags & kVolumeId2)
            c.Text();
        if (flags & kVolumeSize2)
            c.Number();
        if (flags & kVolumeDrive)
            v.driveHint = c.Text();
        if (c.ok())
            db.volumes.push_back(v);
        break;
    }
    default:
        return true; // kinds this reader does not need
    }
    return c.ok();
}

} // namespace

const DbDisk* Database::ThisDisk() const
{
    for (const DbDisk& d : disks)
        if (d.guid == diskGuid)
            return &d;
    return nullptr;
}

VolumeLayout Database::LayoutOf(const DbVolume& volume) const
{
    std::vector<const DbComponent*> parts;
    for (const DbComponent& m : components)
        if (m.volumeId == volume.id)
            parts.push_back(&m);
    if (parts.empty())
        return VolumeLayout::Unknown;
    if (parts.size() > 1)
        return VolumeLayout::Mirrored;
    switch (parts.front()->layout) {
    case 1:
        return VolumeLayout::Striped;
    case 2:
        return parts.front()->children > 1 ? VolumeLayout::Spanned : VolumeLayout::Simple;
    case 3:
        return VolumeLayout::StripedWithParity;
    default:
        return VolumeLayout::Unknown;
    }
}

std::vector<DbPartition> Database::PartitionsOf(const DbVolume& volume) const
{
    std::vector<DbPartition> out;
    for (const DbComponent& m : components)
        if (m.volumeId == volume.id)
            for (const DbPartition& p : partitions)
                if (p.componentId == m.id)
                    out.push_back(p);
    std::stable_sort(out.begin(), out.end(),
        [](const DbPartition& a, const DbPartition& b) { return a.volumeOffset < b.volumeOffset; });
    return out;
}

bool ReadDatabase(const std::string& path, Database& out, std::string& why)
{
    out = Database {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path;
        return false;
    }
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer { fd };
    const uint64_t sectors = SectorsOf(fd);
    std::vector<uint8_t> s;

    // an MBR disk with a dynamic-disk entry, or a GPT disk with a metadata partition
    if (!ReadAt(fd, 0, kSector, s) || s[510] != 0x55 || s[511] != 0xAA) {
        why = "no partition table";
        return false;
    }
    bool dynamic = false, protective = false;
    for (int i = 0; i < 4; ++i) {
        dynamic = dynamic || s[446 + 16 * i + 4] == kDynamicPartitionType;
        protective = protective || s[446 + 16 * i + 4] == kProtectiveType;
    }
    out.gpt = !dynamic && protective;
    uint64_t headerSector = kPrivateHeaderSector;
    if (out.gpt && !PrivateHeaderOfGpt(path, sectors, headerSector, dynamic, why))
        return false;
    if (!dynamic) {
        why = "not a dynamic disk";
        return false;
    }

    // the private header
    // an MBR disk keeps a copy in its last sector, at the end of the database
    const auto headerAt
        = [&](uint64_t sector) { return ReadAt(fd, sector, kSector, s) && std::memcmp(s.data(), "PRIVHEAD", 8) == 0; };
    if (!headerAt(headerSector) && (out.gpt || sectors == 0 || !headerAt(sectors - 1))) {
        why = "no private header";
        return false;
    }
    const uint64_t major = Be(&s[0x0C], 2), minor = Be(&s[0x0E], 2);
    if (major != 2 || (minor != 11 && minor != 12)) {
        why = "private header version " + std::to_string(major) + "." + std::to_string(minor);
        return false;
    }
    out.diskGuid = Lower(Fixed(&s[0x30], 64));
    out.groupGuid = Lower(Fixed(&s[0xB0], 64));
    out.dataStart = Be(&s[0x11B], 8);
    out.dataSize = Be(&s[0x123], 8);
    out.configStart = Be(&s[0x12B], 8);
    out.configSize = Be(&s[0x133], 8);
    // the data area and the database lie inside the disk, apart (on an MBR disk the
    // database follows the data, on a GPT disk its partition usually comes first)
    const bool apart
        = out.dataStart + out.dataSize <= out.configStart || out.configStart + out.configSize <= out.dataStart;
    if (out.dataSize == 0 || out.configSize < 18 || !apart || out.dataStart + out.dataSize > sectors
        || out.configStart + out.configSize > sectors) {
        why = "private header out of the disk's bounds";
        return false;
    }

    // the table of contents names where the records stand (its first copy, else the next of
    // the two at the start of the database and the two at its end)
    uint64_t recordsStart = 0, recordsSize = 0;
    for (const uint64_t at : { uint64_t(1), uint64_t(2), out.configSize - 3, out.configSize - 2 }) {
        if (ReadAt(fd, out.configStart + at, kSector, s) && std::memcmp(s.data(), "TOCBLOCK", 8) == 0
            && Fixed(&s[0x24], 10) == "config") {
            recordsStart = Be(&s[0x2E], 8);
            recordsSize = Be(&s[0x36], 8);
            break;
        }
    }
    if (recordsSize == 0 || recordsStart + recordsSize > out.configSize) {
        why = "no table of contents";
        return false;
    }

    // the volume-manager header
    const uint64_t vmdb = out.configStart + recordsStart;
    if (!ReadAt(fd, vmdb, kSector, s) || std::memcmp(s.data(), "VMDB", 4) != 0) {
        why = "no volume-manager header";
        return false;
    }
    const uint32_t lastSeq = uint32_t(Be(&s[0x04], 4)), size = uint32_t(Be(&s[0x08], 4)),
                   first = uint32_t(Be(&s[0x0C], 4));
    if (Be(&s[0x10], 2) != 1) {
        why = "the database holds an unfinished update";
        return false;
    }
    if (Be(&s[0x12], 2) != 4 || size < kVblkHeader + 8 || kSector % size != 0 || first % size != 0
        || uint64_t(size) * lastSeq > recordsSize * kSector) {
        why = "volume-manager header out of bounds";
        return false;
    }
    if (out.groupName.empty())
        out.groupName = Fixed(&s[0x16], 31);
    // the committed records by kind: volumes, components, partitions, disks
    const uint32_t counted[4] = { uint32_t(Be(&s[0x85], 4)), uint32_t(Be(&s[0x89], 4)), uint32_t(Be(&s[0x8D], 4)),
        uint32_t(Be(&s[0x91], 4)) };

    // the records, fragments joined by their group number
    std::vector<uint8_t> all;
    if (!ReadAt(fd, vmdb, size_t(size) * lastSeq, all)) {
        why = "records cannot be read";
        return false;
    }
    std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>> fragments;
    std::map<uint32_t, uint32_t> fragmentCount;
    for (size_t at = first; at + size <= all.size(); at += size) {
        const uint8_t* v = all.data() + at;
        if (std::memcmp(v, "VBLK", 4) != 0) {
            why = "a record slot without its magic";
            return false;
        }
        const uint32_t group = uint32_t(Be(v + 0x08, 4)), index = uint32_t(Be(v + 0x0C, 2)),
                       count = uint32_t(Be(v + 0x0E, 2));
        if (count == 0)
            continue; // a free slot
        if (count == 1) {
            if (!ParseRecord(std::vector<uint8_t>(v, v + size), out)) {
                why = "a record overruns its slot";
                return false;
            }
            continue;
        }
        fragmentCount[group] = count;
        fragments[group][index].assign(v + (index == 0 ? 0 : kVblkHeader), v + size);
    }
    for (const auto& [group, parts] : fragments) {
        if (parts.size() != fragmentCount[group]) {
            why = "a record misses fragments";
            return false;
        }
        std::vector<uint8_t> joined;
        for (const auto& [index, bytes] : parts)
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        if (joined.size() < size || !ParseRecord(joined, out)) {
            why = "a record overruns its fragments";
            return false;
        }
    }
    if (out.volumes.size() != counted[0] || out.components.size() != counted[1] || out.partitions.size() != counted[2]
        || out.disks.size() != counted[3]) {
        why = "the records differ from the header's count";
        return false;
    }
    return true;
}

} // namespace ldm
