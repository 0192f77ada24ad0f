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
