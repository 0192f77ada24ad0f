// The client on the service that reads dynamic disks' databases: two image files of one
// group give the client's picture of disks, extents, free space, volumes and letters.
#include "gui/src/storage/volumeclient/LdmDatabaseService.h"
#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "platform/ldm/testing/LdmImage.h"
#include "platform/native/Objects.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace volumeclient;
using namespace ldm::testing_images;

namespace {

class LdmDatabaseServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk1 = (dir.path() / "disk1.img").string();
        disk2 = (dir.path() / "disk2.img").string();
        Group(kDisk1Guid).Save(disk1);
        Group(kDisk2Guid).Save(disk2);
        ASSERT_EQ(native::NtCreateEvent(&event, false), native::STATUS_SUCCESS);
    }
    void TearDown() override { native::NtClose(event); }

    testing_support::TempDir dir;
    std::string disk1, disk2;
    native::HANDLE event = nullptr;
};

TEST_F(LdmDatabaseServiceTest, TheClientSeesTheGroup)
{
    const std::string basic = (dir.path() / "basic.img").string();
    Image plain = Group();
    plain.bytes()[446 + 4] = 0x07;
    plain.Save(basic);
    LdmDatabaseService service({ disk1, basic, disk2 });
    CVolumeClient client(service);
    ASSERT_EQ(client.Start(event), ERROR_SUCCESS);
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
    ASSERT_EQ(service.Skipped().size(), 1u);
    EXPECT_NE(service.Skipped()[0].find("not a dynamic disk"), std::string::npos);

    const auto disks = client.GetDisks();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].name, std::u16string(disk1.begin(), disk1.end()));
    EXPECT_EQ(disks[0].kind, DiskDynamic);
    // Disk1 holds 32768 + 16384 + 8192 + 8192 sectors of extents
    const uint64_t data = (kConfigStart - kDataStart) * kSector;
    EXPECT_EQ(disks[0].freeSpace, data - 65536 * kSector);
    EXPECT_EQ(client.GetUsableFreeSpace(disks[0]), (data - 65536 * kSector) & ~uint64_t(0xFFFFF));

    // Disk1's regions: its four extents in disk order, then the free rest of the data area
    const auto regions = client.GetDiskRegions(disks[0]);
    ASSERT_EQ(regions.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(regions[i].regionType, RegionDynamicExtent);
        EXPECT_NE(regions[i].volumeId, 0u);
    }
    EXPECT_EQ(regions[0].start, kDataStart * kSector);
    EXPECT_EQ(regions[0].length, 32768 * kSector);
    EXPECT_EQ(regions[1].text, u"Disk1-02");
    EXPECT_EQ(regions[4].regionType, RegionFreeSpace);
    EXPECT_EQ(regions[4].start, (kDataStart + 65536) * kSector);
    EXPECT_EQ(regions[4].start + regions[4].length, kConfigStart * kSector);

    // the volumes: layouts, sizes, the disks they span, the letter one asks for
    struct Want
    {
        uint32_t layout;
        uint64_t sectors;
        size_t disks;
        uint16_t letter;
    };
    const Want want[] = { { 2, 32768, 1, u'E' }, { 3, 24576, 2, 0 }, { 5, 16384, 2, 0 }, { 4, 8192, 2, 0 } };
    const auto volumes = client.GetVolumes();
    ASSERT_EQ(volumes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(volumes[i].kind, 4u);
        EXPECT_EQ(volumes[i].layout, want[i].layout);
        EXPECT_EQ(volumes[i].size, want[i].sectors * kSector);
        EXPECT_EQ(volumes[i].diskIds.size(), want[i].disks);
        EXPECT_EQ(volumes[i].GetDriveLetter(), want[i].letter);
        CFileSystem fs;
        EXPECT_TRUE(client.GetFileSystem(volumes[i].GetFileSystemId(), fs));
    }
    EXPECT_EQ(volumes[0].deviceName, u"/dev/mapper/ldm_vol_WinDg0_Volume1");

    // it reads only: a change is not supported and changes nothing
    EXPECT_EQ(client.CreateSimpleVolume(disks[0], 1 << 20), ERROR_NOT_SUPPORTED);
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
    EXPECT_EQ(client.GetVolumes().size(), 4u);
}

// A disk of the group attached after the client was made is seen at the next refresh; a
// volume's file system is named by what its first extent holds (a FAT file system on the
// simple volume, nothing on the others).
TEST_F(LdmDatabaseServiceTest, LaterDisksAndFileSystems)
{
    if (!testing_support::HaveTool("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat is not installed";
    ASSERT_EQ(testing_support::RunTool(
                  { "mkfs.fat", "-F", "16", "-n", "DYN", "--offset", std::to_string(kDataStart), disk1, "16384" })
                  .exitCode,
        0);
    std::vector<std::string> attached { disk1 };
    LdmDatabaseService service([&attached] { return attached; });
    CVolumeClient client(service);
    ASSERT_EQ(client.Start(event), ERROR_SUCCESS);
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
    EXPECT_EQ(client.GetDisks().size(), 1u);
    attached.push_back(disk2);
    ASSERT_EQ(client.Refresh(), ERROR_SUCCESS);
    ASSERT_EQ(client.GetDisks().size(), 2u);

    const auto volumes = client.GetVolumes();
    ASSERT_EQ(volumes.size(), 4u);
    const std::u16string names[] = { u"FAT", u"", u"", u"" };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CFileSystem fs;
        ASSERT_TRUE(client.GetFileSystem(volumes[i].GetFileSystemId(), fs));
        EXPECT_EQ(fs.text, names[i]);
    }
}

// without a readable dynamic disk the connection is refused, so the storage stays native
TEST_F(LdmDatabaseServiceTest, NoDynamicDiskNoConnection)
{
    const std::string basic = (dir.path() / "basic.img").string();
    Image plain = Group();
    plain.bytes()[446 + 4] = 0x07;
    plain.Save(basic);
    LdmDatabaseService service({ basic, (dir.path() / "missing.img").string() });
    CVolumeClient client(service);
    EXPECT_EQ(client.Start(event), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(service.Skipped().size(), 2u);
}

} // namespace
