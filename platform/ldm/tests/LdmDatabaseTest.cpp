// The database reader on dynamic-disk images written here record by record: a group of two
// disks with a simple, a spanned, a striped and a mirrored volume, and damaged copies of it.
#include "platform/ldm/LdmDatabase.h"
#include "platform/ldm/testing/LdmImage.h"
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

using namespace ldm::testing_images;

using Damage = std::function<void(DiskBytes&)>;

// The group's first disk with the damage done to its bytes, saved and read back.
bool ReadDamaged(const Damage& damage, Database& db, std::string& why)
{
    TempDir dir;
    const std::string path = (dir.path() / "dyn.img").string();
    Image img = Group();
    damage(img.bytes());
    img.Save(path);
    return ReadDatabase(path, db, why);
}

// the same group on an MBR disk (database at the end) and on a GPT disk (database in the
// metadata partition before the data partition)
TEST(LdmDatabase, ReadsTheGroupOfADynamicDisk)
{
    for (const bool gpt : { false, true }) {
        SCOPED_TRACE(gpt ? "GPT" : "MBR");
        TempDir dir;
        const std::string path = (dir.path() / "dyn.img").string();
        const Image image = Group(kDisk1Guid, gpt);
        image.Save(path);
        Database db;
        std::string why;
        ASSERT_TRUE(ReadDatabase(path, db, why)) << why;
        EXPECT_EQ(db.gpt, gpt);
        EXPECT_EQ(db.diskGuid, kDisk1Guid);
        EXPECT_EQ(db.groupName, "WinDg0");
        EXPECT_EQ(db.dataStart, gpt ? kGptDataStart : kDataStart);
        EXPECT_EQ(db.dataSize, gpt ? kGptDataSize : kConfigStart - kDataStart);
        EXPECT_EQ(db.configStart, image.ConfigStart());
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
}

// a damaged first private header or first tables of contents are read from their copies
// (the private header's in the disk's last sector, the tables at the database's end)
TEST(LdmDatabase, ReadsTheCopiesOfDamagedHeaders)
{
    struct Case
    {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        { "first private header", [](auto& b) { b[kPrivateHeaderSector * kSector] = 'X'; } },
        { "tables of contents at the start",
            [](auto& b) {
                b[(kConfigStart + 1) * kSector] = 'X';
                b[(kConfigStart + 2) * kSector] = 'X';
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        std::string why;
        ASSERT_TRUE(ReadDamaged(c.damage, db, why)) << why;
        EXPECT_EQ(db.volumes.size(), 4u);
        EXPECT_EQ(db.dataStart, kDataStart);
    }
}

// a GPT disk is dynamic by its metadata partition; the private header is read from the
// partition's last sector, and its areas must lie inside the disk without overlapping
TEST(LdmDatabase, RefusesGptDisksItCannotRead)
{
    namespace layout = native::layout;
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> damage;
        const char* why;
    };
    const auto retype = [](const std::string& path, const char* type) {
        layout::DriveLayout table;
        ASSERT_EQ(layout::ReadDriveLayout(path, table), native::STATUS_SUCCESS);
        ASSERT_EQ(table.entries.size(), 2u);
        layout::GuidFromText(type, table.entries[0].typeGuid);
        ASSERT_EQ(layout::SetDriveLayout(path, table), native::STATUS_SUCCESS);
    };
    const auto poke = [](const std::string& path, uint64_t offset, uint8_t value) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(long(offset));
        f.put(char(value));
    };
    const uint64_t header = (kGptConfigStart + kConfigSize - 1) * kSector;
    const Case cases[] = {
        { "no metadata partition", [&](const std::string& p) { retype(p, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"); },
            "not a dynamic disk" },
        { "no header in the partition's last sector", [&](const std::string& p) { poke(p, header, 'X'); },
            "no private header" },
        // the data area moved over the database
        { "areas overlap", [&](const std::string& p) { poke(p, header + 0x11B + 6, 0x08); }, "bounds" },
        // libfdisk falls back to the backup table; with both gone there is none
        { "both table copies damaged",
            [&](const std::string& p) {
                poke(p, kSector, 'X');
                poke(p, (kDiskSectors - 1) * kSector, 'X');
            },
            "GUID partition table" },
    };
    TempDir dir;
    const std::string path = (dir.path() / "dyn.img").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group(kDisk1Guid, true).Save(path);
        c.damage(path);
        Database db;
        std::string why;
        EXPECT_FALSE(ReadDatabase(path, db, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// damaged or foreign disks are refused with a reason, never half read
TEST(LdmDatabase, RefusesWhatItCannotRead)
{
    const uint64_t vmdb = (kConfigStart + kRecordsStart) * kSector;
    struct Case
    {
        const char* name;
        Damage damage;
        const char* why;
    };
    const Case cases[] = {
        { "basic disk", [](auto& b) { b[446 + 4] = 0x07; }, "not a dynamic disk" },
        { "no private header",
            [](auto& b) {
                b[kPrivateHeaderSector * kSector] = 'X';
                b[(kDiskSectors - 1) * kSector] = 'X';
            },
            "no private header" },
        { "header version", [](auto& b) { b[kPrivateHeaderSector * kSector + 0x0F] = 9; }, "version 2.9" },
        { "database beyond the disk", [](auto& b) { b[kPrivateHeaderSector * kSector + 0x12B + 5] = 0xFF; }, "bounds" },
        { "no table of contents",
            [](auto& b) {
                for (const uint64_t at : { 1, 2, 2045, 2046 })
                    b[(kConfigStart + at) * kSector] = 'X';
            },
            "table of contents" },
        { "unfinished update", [vmdb](auto& b) { b[vmdb + 0x11] = 2; }, "unfinished update" },
        { "a record missing from the count", [vmdb](auto& b) { b[vmdb + 0x88] = 5; }, "count" },
        { "slot without magic", [vmdb](auto& b) { b[vmdb + 5 * kRecordSize] = 'X'; }, "magic" },
        // a disk record whose name claims more bytes than its slot holds
        { "overrunning record", [vmdb](auto& b) { b[vmdb + 5 * kRecordSize + 0x1A] = 200; }, "overruns" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        std::string why;
        EXPECT_FALSE(ReadDamaged(c.damage, db, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(db.volumes.empty() || why.empty() == false);
    }
}

// ldmtool reads the same group from the MBR and the GPT image: names, layouts, extents and the disk's areas
TEST(LdmDatabase, AnOutsideReaderSeesTheSameGroup)
{
    if (!testing_support::HaveTool("ldmtool"))
        GTEST_SKIP() << "ldmtool is not installed";
    for (const bool gpt : { false, true }) {
        SCOPED_TRACE(gpt ? "GPT" : "MBR");
        TempDir dir;
        const std::string path = (dir.path() / "dyn.img").string();
        Group(kDisk1Guid, gpt).Save(path);
        Database db;
        std::string why;
        ASSERT_TRUE(ReadDatabase(path, db, why)) << why;
        auto show = [&](const std::string& kind, const std::string& name) {
            std::string out
                = testing_support::RunTool({ "ldmtool", "-d", path, "show", kind, db.groupGuid, name }).output;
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
}

} // namespace
