// The database reader on dynamic-disk images written here record by record: a group of two
// disks with a simple, a spanned, a striped and a mirrored volume, and damaged copies of it.
#include "platform/ldm/LdmDatabase.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using namespace ldm;
using testing_support::TempDir;

namespace {

constexpr uint64_t kSector = 512, kDiskSectors = 131072, kConfigSize = 2048;
constexpr uint64_t kConfigStart = kDiskSectors - kConfigSize, kDataStart = 2048;
constexpr uint64_t kRecordsStart = 17, kRecordSize = 128, kSlots = 64;
const std::string kDisk1Guid = "6f6a3a1c-8f0e-11e1-9c3f-005056c00008";
const std::string kDisk2Guid = "6f6a3a1d-8f0e-11e1-9c3f-005056c00008";

// the data of one record, as the reader walks it
struct Data
{
    std::vector<uint8_t> b;
    Data& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Data& Be(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Data& Num(uint64_t v)
    {
        int n = 1;
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        U8(uint8_t(n));
        return Be(v, n);
    }
    Data& Text(const std::string& s)
    {
        U8(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Data& Zero(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

class Image
{
public:
    Image()
        : bytes_(kDiskSectors * kSector, 0)
    {
    }

    void Write(uint64_t sector, const std::vector<uint8_t>& b)
    {
        std::memcpy(&bytes_[sector * kSector], b.data(), b.size());
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // one record in as many slots as it needs; the slots' group number joins the fragments
    void Record(uint8_t type, uint8_t flags, const Data& d)
    {
        std::vector<uint8_t> body { 0, 0, flags, type };
        Data size;
        size.Be(d.b.size(), 4);
        body.insert(body.end(), size.b.begin(), size.b.end());
        body.insert(body.end(), d.b.begin(), d.b.end());
        ++counts_[type];
        const size_t room = kRecordSize - 16;
        const uint16_t count = uint16_t((body.size() + room - 1) / room);
        ++group_;
        for (uint16_t i = 0; i < count; ++i) {
            Data slot;
            slot.b = { 'V', 'B', 'L', 'K' };
            slot.Be(seq_, 4).Be(group_, 4).Be(i, 2).Be(count, 2);
            const size_t from = size_t(i) * room;
            slot.b.insert(
                slot.b.end(), body.begin() + long(from), body.begin() + long(std::min(body.size(), from + room)));
            slot.b.resize(kRecordSize, 0);
            std::memcpy(
                &bytes_[(kConfigStart + kRecordsStart) * kSector + seq_ * kRecordSize], slot.b.data(), kRecordSize);
            ++seq_;
        }
    }

    // the header sectors and the free slots around the records written so far
    void Finish()
    {
        std::vector<uint8_t> mbr(512, 0);
        mbr[446 + 4] = kDynamicPartitionType;
        Data entry;
        entry.Be(__builtin_bswap32(uint32_t(kDataStart)), 4)
            .Be(__builtin_bswap32(uint32_t(kConfigStart - kDataStart)), 4);
        std::memcpy(&mbr[446 + 8], entry.b.data(), 8);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        Write(0, mbr);

        std::vector<uint8_t> ph(512, 0);
        std::memcpy(ph.data(), "PRIVHEAD", 8);
        ph[0x0D] = 2;
        ph[0x0F] = 11;
        std::memcpy(&ph[0x30], kDisk1Guid.data(), kDisk1Guid.size());
        std::memcpy(&ph[0xB0], "6f6a3a1e-8f0e-11e1-9c3f-005056c00008", 36);
        Data numbers;
        numbers.Be(kDataStart, 8).Be(kConfigStart - kDataStart, 8).Be(kConfigStart, 8).Be(kConfigSize, 8);
        std::memcpy(&ph[0x11B], numbers.b.data(), 32);
        for (const uint64_t at : { kPrivateHeaderSector, kConfigStart + 1856, kConfigStart + 2047 })
            Write(at, ph);

        std::vector<uint8_t> toc(512, 0);
        std::memcpy(toc.data(), "TOCBLOCK", 8);
        std::memcpy(&toc[0x24], "config", 6);
        Data config;
        config.Be(kRecordsStart, 8).Be(1471, 8);
        std::memcpy(&toc[0x2E], config.b.data(), 16);
        std::memcpy(&toc[0x46], "log", 3);
        Data log;
        log.Be(1488, 8).Be(224, 8);
        std::memcpy(&toc[0x50], log.b.data(), 16);
        for (const uint64_t at : { 1, 2, 2045, 2046 })
            Write(kConfigStart + uint64_t(at), toc);

        Data vmdb;
        vmdb.b = { 'V', 'M', 'D', 'B' };
        vmdb.Be(kSlots, 4).Be(kRecordSize, 4).Be(512, 4).Be(1, 2).Be(4, 2).Be(10, 2);
        vmdb.b.insert(vmdb.b.end(), { 'W', 'i', 'n', 'D', 'g', '0' });
        vmdb.b.resize(0x35, 0);
        const std::string group = "6f6a3a1e-8f0e-11e1-9c3f-005056c00008";
        vmdb.b.insert(vmdb.b.end(), group.begin(), group.end());
        vmdb.b.resize(0x75, 0);
        vmdb.Be(seq_, 8).Be(0, 8).Be(counts_[0x51], 4).Be(counts_[0x32], 4).Be(counts_[0x33], 4).Be(counts_[0x34], 4);
        vmdb.b.resize(512, 0);
        Write(kConfigStart + kRecordsStart, vmdb.b);
        for (uint64_t s = seq_; s < kSlots; ++s) {
            Data slot;
            slot.b = { 'V', 'B', 'L', 'K' };
            slot.Be(s, 4).Zero(8);
            std::memcpy(
                &bytes_[(kConfigStart + kRecordsStart) * kSector + s * kRecordSize], slot.b.data(), slot.b.size());
        }
    }

    // a sparse file: only the sectors that hold something are written
    void Save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        static const std::vector<uint8_t> empty(kSector, 0);
        for (uint64_t s = 0; s < kDiskSectors; ++s) {
            if (std::memcmp(&bytes_[s * kSector], empty.data(), kSector) == 0)
                continue;
            out.seekp(long(s * kSector));
            out.write(reinterpret_cast<const char*>(&bytes_[s * kSector]), long(kSector));
        }
        out.close();
        std::filesystem::resize_file(path, kDiskSectors * kSector);
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t seq_ = 4; // the header takes the first four slots
    uint32_t group_ = 0;
    std::map<uint8_t, uint32_t> counts_; // records by type, as the header counts them
};

void Disk(Image& img, uint64_t id, const std::string& name, const std::string& guid)
{
    img.Record(0x34, 0, Data().Num(id).Text(name).Text(guid).Text("").Zero(4));
}

void Volume(Image& img, uint64_t id, const std::string& name, uint64_t size, const std::string& drive = {},
    uint64_t components = 1)
{
    Data d;
    d.Num(id).Text(name).Text("gen").Text("");
    d.b.insert(d.b.end(), { 'A', 'C', 'T', 'I', 'V', 'E' });
    d.Zero(8).U8(3).Zero(6).Num(components).Zero(16).Num(size).Zero(4).U8(0x07).Zero(16); // state, type 3 (gen)
    if (!drive.empty())
        d.Text(drive);
    img.Record(0x51, drive.empty() ? 0 : 0x02, d);
}

void Component(Image& img, uint64_t id, uint64_t volume, uint8_t layout, uint64_t children, uint64_t stripe = 0)
{
    Data d;
    d.Num(id).Text("Volume-" + std::to_string(id)).Text("ACTIVE").U8(layout).Zero(4).Num(children).Zero(16).Num(volume);
    if (stripe)
        d.Zero(1).Num(stripe).Num(children);
    img.Record(0x32, stripe ? 0x10 : 0, d);
}

void Partition(Image& img, uint64_t id, const std::string& name, uint64_t start, uint64_t offset, uint64_t size,
    uint64_t component, uint64_t disk)
{
    img.Record(
        0x33, 0, Data().Num(id).Text(name).Zero(12).Be(start, 8).Be(offset, 8).Num(size).Num(component).Num(disk));
}

// the group: Disk1 (this image) and Disk2; a simple, a spanned, a striped, a mirrored volume
Image Group()
{
    Image img;
    img.Record(0x35, 0, Data().Num(1).Text("WinDg0").Text("6f6a3a1e-8f0e-11e1-9c3f-005056c00008"));
    Disk(img, 2, "Disk1", kDisk1Guid);
    Disk(img, 3, "Disk2", kDisk2Guid);
    Volume(img, 10, "Volume1", 32768, "E:");
    Component(img, 11, 10, 2, 1);
    Partition(img, 12, "Disk1-01", 0, 0, 32768, 11, 2);
    Volume(img, 20, "Volume2", 16384 + 8192);
    Component(img, 21, 20, 2, 2);
    Partition(img, 23, "Disk2-01", 0, 16384, 8192, 21, 3);
    Partition(img, 22, "Disk1-02", 32768, 0, 16384, 21, 2);
    Volume(img, 30, "Volume3", 16384);
    Component(img, 31, 30, 1, 2, 128);
    Partition(img, 32, "Disk1-03", 49152, 0, 8192, 31, 2);
    Partition(img, 33, "Disk2-02", 8192, 0, 8192, 31, 3);
    Volume(img, 40, "Volume4", 8192, {}, 2);
    Component(img, 41, 40, 2, 1);
    Component(img, 42, 40, 2, 1);
    Partition(img, 43, "Disk1-04", 57344, 0, 8192, 41, 2);
    Partition(img, 44, "Disk2-03", 16384, 0, 8192, 42, 3);
    img.Finish();
    return img;
}

TEST(LdmDatabase, ReadsTheGroupOfADynamicDisk)
{
    TempDir dir;
    const std::string path = (dir.path() / "dyn.img").string();
    Group().Save(path);
    Database db;
    std::string why;
    ASSERT_TRUE(ReadDatabase(path, db, why)) << why;
    EXPECT_EQ(db.diskGuid, kDisk1Guid);
    EXPECT_EQ(db.groupName, "WinDg0");
    EXPECT_EQ(db.dataStart, kDataStart);
    EXPECT_EQ(db.dataSize, kConfigStart - kDataStart);
    ASSERT_NE(db.ThisDisk(), nullptr);
    EXPECT_EQ(db.ThisDisk()->name, "Disk1");
    ASSERT_EQ(db.disks.size(), 2u);
    EXPECT_EQ(db.disks[1].guid, kDisk2Guid);
    ASSERT_EQ(db.volumes.size(), 4u);
    EXPECT_EQ(db.volumes[0].driveHint, "E:") << "a record of two slots, joined";
    EXPECT_EQ(db.volumes[0].size, 32768u);
    EXPECT_EQ(db.volumes[0].partitionType, 0x07);
    const VolumeLayout layouts[]
        = { VolumeLayout::Simple, VolumeLayout::Spanned, VolumeLayout::Striped, VolumeLayout::Mirrored };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(db.LayoutOf(db.volumes[i]), layouts[i]) << db.volumes[i].name;
    const auto spanned = db.PartitionsOf(db.volumes[1]);
    ASSERT_EQ(spanned.size(), 2u);
    EXPECT_EQ(spanned[0].name, "Disk1-02") << "in the volume's order";
    EXPECT_EQ(spanned[0].start, 32768u);
    EXPECT_EQ(spanned[0].diskId, 2u);
    EXPECT_EQ(spanned[1].volumeOffset, 16384u);
    EXPECT_EQ(spanned[1].diskId, 3u);
    EXPECT_EQ(db.components[2].stripeSize, 128u);
    EXPECT_EQ(db.components[2].columns, 2u);
}

// damaged or foreign disks are refused with a reason, never half read
TEST(LdmDatabase, RefusesWhatItCannotRead)
{
    const uint64_t vmdb = (kConfigStart + kRecordsStart) * kSector;
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* why;
    };
    const Case cases[] = {
        { "basic disk", [](auto& b) { b[446 + 4] = 0x07; }, "not a dynamic disk" },
        { "no private header", [](auto& b) { b[kPrivateHeaderSector * kSector] = 'X'; }, "no private header" },
        { "header version", [](auto& b) { b[kPrivateHeaderSector * kSector + 0x0F] = 9; }, "version 2.9" },
        { "database beyond the disk", [](auto& b) { b[kPrivateHeaderSector * kSector + 0x12B + 5] = 0xFF; }, "bounds" },
        { "no table of contents",
            [](auto& b) {
                b[(kConfigStart + 1) * kSector] = 'X';
                b[(kConfigStart + 2) * kSector] = 'X';
            },
            "table of contents" },
        { "unfinished update", [vmdb](auto& b) { b[vmdb + 0x11] = 2; }, "unfinished update" },
        { "a record missing from the count", [vmdb](auto& b) { b[vmdb + 0x88] = 5; }, "count" },
        { "slot without magic", [vmdb](auto& b) { b[vmdb + 5 * kRecordSize] = 'X'; }, "magic" },
        // a disk record whose name claims more bytes than its slot holds
        { "overrunning record", [vmdb](auto& b) { b[vmdb + 5 * kRecordSize + 0x1A] = 200; }, "overruns" },
    };
    TempDir dir;
    const std::string path = (dir.path() / "dyn.img").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = Group();
        c.damage(img.bytes());
        img.Save(path);
        Database db;
        std::string why;
        EXPECT_FALSE(ReadDatabase(path, db, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(db.volumes.empty() || why.empty() == false);
    }
}

// ldmtool reads the same group from the image: names, layouts, extents and the disk's areas
TEST(LdmDatabase, AnOutsideReaderSeesTheSameGroup)
{
    if (!testing_support::HaveTool("ldmtool"))
        GTEST_SKIP() << "ldmtool is not installed";
    TempDir dir;
    const std::string path = (dir.path() / "dyn.img").string();
    Group().Save(path);
    Database db;
    std::string why;
    ASSERT_TRUE(ReadDatabase(path, db, why)) << why;
    auto show = [&](const std::string& kind, const std::string& name) {
        std::string out = testing_support::RunTool({ "ldmtool", "-d", path, "show", kind, db.groupGuid, name }).output;
        out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '\n'; }), out.end());
        return out;
    };
    const char* names[] = { "simple", "spanned", "mirrored", "striped", "raid5" }; // from layout 2 on
    for (const DbVolume& v : db.volumes) {
        SCOPED_TRACE(v.name);
        const std::string shown = show("volume", v.name);
        EXPECT_NE(
            shown.find("\"type\":\"" + std::string(names[uint32_t(db.LayoutOf(v)) - 2]) + "\""), std::string::npos)
            << shown;
        EXPECT_NE(shown.find("\"size\":" + std::to_string(v.size) + ","), std::string::npos) << shown;
        for (const DbPartition& p : db.PartitionsOf(v))
            EXPECT_NE(shown.find("\"" + p.name + "\""), std::string::npos) << shown;
    }
    const std::string disk = show("disk", "Disk1");
    EXPECT_NE(disk.find("\"guid\":\"" + db.diskGuid + "\""), std::string::npos) << disk;
    EXPECT_NE(disk.find("\"data-start\":" + std::to_string(db.dataStart) + ","), std::string::npos) << disk;
    EXPECT_NE(disk.find("\"data-size\":" + std::to_string(db.dataSize) + ","), std::string::npos) << disk;
    const std::string part = show("partition", "Disk1-02");
    EXPECT_NE(part.find("\"start\":32768,\"size\":16384,\"disk\":\"Disk1\""), std::string::npos) << part;
}

} // namespace
