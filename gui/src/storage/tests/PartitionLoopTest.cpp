// Partition operations on a loop device: the kernel's partitions follow the table, and a
// mounted volume keeps every operation that would touch it away. Needs root and loops.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/mount.h>

using namespace storage;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

// The 64-bit type carries over into every product with it, so byte offsets such as 33 * kMiB are
// computed without wrapping at 32 bits.
constexpr uint64_t kMiB = 1 << 20;

// undoes the mount, the kernel's partitions and the loop, also when the test dies
struct LoopGuard
{
    // mountPoint stays empty until a mount has succeeded, and device is set by Attach.
    std::string device, mountPoint;
    testing_support::LoopDisk loop;
    // The destructor body runs before the members are destroyed, so loop hears of the mount while
    // it is still whole and its own destructor comes afterwards.
    ~LoopGuard()
    {
        if (!mountPoint.empty())
            loop.Mounted(mountPoint);
    }
    // Returns the reason of a failure, or an empty string on success, which is why callers compare
    // it with "" and a failed assertion prints the reason. device is filled in either case and
    // means something only after success.
    std::string Attach(const std::string& disk, const std::string& last)
    {
        const std::string why = loop.Attach(disk, true, last);
        device = loop.Device();
        return why;
    }
};

// A file that cannot be opened gives an empty line, so a partition absent from sysfs shows up as a
// failed comparison with its number.
std::string ReadLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// every data partition sfdisk lists in the backing file stands in sysfs with its start and
// size, and sysfs holds no other data partition
void ExpectKernelFollowsTable(const std::string& device, const std::string& file)
{
    // Cuts "/dev/loop3" down to "loop3", the name sysfs uses for both the disk and the front part
    // of its partitions.
    const std::string name = device.substr(device.rfind('/') + 1);
    size_t data = 0;
    for (const auto& p : test_support::SfdiskPartitions(file)) {
        // The extended partition is a container: the kernel shows it with a token size instead of
        // its real one, so comparing its size would fail.
        if (p.type == "5" || p.type == "f")
            continue;
        ++data;
        const std::string sys = "/sys/block/" + name + "/" + name + "p" + std::to_string(p.number) + "/";
        // Both sides count in units of 512 bytes, so they are compared as text without conversion.
        EXPECT_EQ(ReadLine(sys + "start"), std::to_string(p.start)) << sys;
        EXPECT_EQ(ReadLine(sys + "size"), std::to_string(p.size)) << sys;
    }
    size_t kernel = 0;
    // The other direction: a partition the kernel kept after its table entry went would pass the
    // loop above. Only partition directories hold a "partition" file, and the size test leaves out
    // the extended partition's stub of at most two sectors.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block/" + name))
        if (std::filesystem::exists(entry.path() / "partition")
            && std::stoull(ReadLine((entry.path() / "size").string())) > 2)
            ++kernel;
    EXPECT_EQ(kernel, data);
}

} // namespace

TEST(PartitionLoop, KernelFollowsAndMountedVolumesAreKeptAway)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs root and loop devices");
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("partx"), "partx missing");
    TempDir dir;
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    // The file must have its final size before it is attached, since a loop device takes its size
    // from the file at that moment.
    ASSERT_EQ(RunTool({ "truncate", "-s", "256M", disk }).exitCode, 0); // room behind the extended partition

    LoopGuard guard;
    ASSERT_EQ(guard.Attach(disk, "p6"), "");
    HALVARD_SKIP_UNLESS(testing_support::HaveKernelFs("ext4"), "the kernel cannot mount ext4");
    const std::string mountPoint = (dir.path() / "mnt").string();
    std::filesystem::create_directories(mountPoint);
    ASSERT_EQ(mount((guard.device + "p2").c_str(), mountPoint.c_str(), "ext4", MS_RDONLY, nullptr), 0);
    // Set only after the mount succeeded, so the guard never reports a mount that did not happen.
    guard.mountPoint = mountPoint;

    test_support::FixtureCatalog catalog;
    catalog.Use(dir, { guard.device });
    CStorageLib lib;
    // Drive 0 is the loop device, the one device given to the catalog. The lookup is repeated for
    // each use, as creating and deleting change the regions.
    auto regionAt = [&lib](uint64_t start) {
        CRegion* r = nullptr;
        return lib.FindRegionOnDrive(&r, 0, start) ? r : nullptr;
    };

    // created beside the mounted volume; grown; the kernel follows each time
    const auto& extended = testing_support::MbrFixturePartitions()[2];
    // The first byte behind the extended partition, so what is created there is a primary
    // partition and not a logical one.
    const uint64_t tailStart = (extended.startSector + extended.sectors) * 512;
    CRegion* tail = regionAt(tailStart);
    ASSERT_NE(tail, nullptr);
    CVolume* created = nullptr;
    ASSERT_EQ(lib.CreatePartition(tail, 16 * kMiB, 0x83, 0, &created), native::STATUS_SUCCESS);
    // sfdisk reads the backing file while the partitions come from the loop device, so this also
    // shows that the new table went through the device into the file.
    ExpectKernelFollowsTable(guard.device, disk);
    ASSERT_NE(created, nullptr);
    // The second argument is the amount added, not the new length.
    ASSERT_EQ(lib.GrowPartition(created, 8 * kMiB), native::STATUS_SUCCESS);
    ExpectKernelFollowsTable(guard.device, disk);

    // nothing touches a disk whose volume is mounted
    // the disk's bytes with its holes told apart: the disk of 256 MiB is mostly holes
    const std::string before = testing_support::FileDataPicture(disk);
    // Entry 1 of the fixture is the partition mounted above as p2.
    const uint64_t extStart = testing_support::MbrFixturePartitions()[1].startSector * 512;
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(lib.DeletePartition(regionAt(extStart), nullptr), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(lib.ClearDrive(lib.GetDrives(false).front()), native::STATUS_SHARING_VIOLATION);
    // Wiping is tried twice, here through the whole drive and below through the region of the
    // mounted volume, as either way would overwrite it.
    EXPECT_EQ(lib.WipeArea(lib.GetDrives(false).front(), nullptr, nullptr, 0), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(lib.WipeArea(nullptr, nullptr, regionAt(extStart), 0), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(lib.InitializeDiskMbr(lib.GetDrives(false).front()), native::STATUS_SHARING_VIOLATION);
    // Comparing to a bool keeps a mismatch from printing both pictures in full.
    EXPECT_TRUE(testing_support::FileDataPicture(disk) == before) << "the disk changed";

    // the unmounted one goes, and the kernel lets it go
    ASSERT_EQ(lib.DeletePartition(regionAt(tailStart), nullptr), native::STATUS_SUCCESS);
    ExpectKernelFollowsTable(guard.device, disk);
    // Logical partitions are numbered from 5, so p4 can only have been the primary created in the
    // tail.
    EXPECT_FALSE(std::filesystem::exists(guard.device + "p4"));
}

TEST(PartitionLoop, GptPartitionsKeepTheirNumbersInTheKernel)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs root and loop devices");
    HALVARD_SKIP_UNLESS(
        testing_support::HaveTool("partx") && testing_support::HaveTool("sgdisk"), "partx or sgdisk missing");
    TempDir dir;
    const std::string disk = (dir.path() / "g.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "128M", disk }).exitCode, 0);
    // Partition 1 runs from sector 2048, 1 MiB, to 17 MiB. The start 0 lets sgdisk choose, which
    // puts partition 2 right behind it, from 17 to 33 MiB.
    ASSERT_EQ(RunTool({ "sgdisk", "-n", "1:2048:+16M", "-n", "2:0:+16M", disk }).exitCode, 0);
    LoopGuard guard;
    ASSERT_EQ(guard.Attach(disk, "p2"), "");

    test_support::FixtureCatalog catalog;
    catalog.Use(dir, { guard.device });
    CStorageLib lib;
    CRegion* first = nullptr;
    ASSERT_TRUE(lib.FindRegionOnDrive(&first, 0, kMiB));
    ASSERT_EQ(lib.DeletePartition(first, nullptr), native::STATUS_SUCCESS);
    ExpectKernelFollowsTable(guard.device, disk);
    EXPECT_FALSE(std::filesystem::exists(guard.device + "p1"));
    EXPECT_TRUE(std::filesystem::exists(guard.device + "p2"));
    CRegion* free = nullptr;
    // 1 + 16 + 16 = 33 MiB, the first byte behind partition 2. The new partition lies behind p2
    // and still becomes p1, so numbers do not follow the order on the disk.
    ASSERT_TRUE(lib.FindRegionOnDrive(&free, 0, 33 * kMiB));
    ASSERT_EQ(lib.CreatePartition(free, 16 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS);
    ExpectKernelFollowsTable(guard.device, disk);
    EXPECT_TRUE(std::filesystem::exists(guard.device + "p1")); // the lowest free number
}

// one process clearing a loop disk and building a table with an extended partition on it
// again and again: every clearing leaves no extended partition for the next creation
TEST(PartitionLoop, RepeatedClearAndCreateInOneProcess)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs root and loop devices");
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("partx"), "partx missing");
    TempDir dir;
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    ASSERT_EQ(RunTool({ "truncate", "-s", "256M", disk }).exitCode, 0);
    LoopGuard guard;
    ASSERT_EQ(guard.Attach(disk, "p6"), "");

    test_support::FixtureCatalog catalog;
    catalog.Use(dir, { guard.device });
    CStorageLib lib;
    // The flags must match exactly: RegionFree alone does not find free space inside an extended
    // partition, which also carries RegionInExtended.
    auto freeRegion = [&lib](uint32_t flags, uint64_t after) {
        for (CRegion* r : lib.GetDrives(false).front()->GetRegionList())
            if (r->flags == flags && r->start >= after)
                return r;
        return static_cast<CRegion*>(nullptr);
    };
    // The first round clears the fixture's table, the later ones the table with an extended
    // partition that the round before left behind.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(lib.ClearDrive(lib.GetDrives(false).front()), native::STATUS_SUCCESS);
        EXPECT_TRUE(test_support::SfdiskPartitions(disk).empty());
        CRegion* free = freeRegion(RegionFree, 0);
        ASSERT_NE(free, nullptr);
        ASSERT_EQ(lib.CreatePartition(free, 16 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS)
            << basement::CErrorInformation::GetInstance().GetCode();
        // The first partition is at least 16 MiB long, so free space behind it starts at 16 MiB or
        // later, and a small gap in front of it is passed over.
        CRegion* rest = freeRegion(RegionFree, 16 * kMiB);
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(lib.CreatePartition(rest, 64 * kMiB, 0x05, 0, nullptr), native::STATUS_SUCCESS);
        CRegion* inside = freeRegion(RegionFree | RegionInExtended, 0);
        ASSERT_NE(inside, nullptr);
        ASSERT_EQ(lib.CreatePartition(inside, 16 * kMiB, 0x83, 0, nullptr), native::STATUS_SUCCESS);
        // The primary, the extended and the logical partition; the kernel check after it counts
        // two, without the extended one.
        EXPECT_EQ(test_support::SfdiskPartitions(disk).size(), 3u);
        ExpectKernelFollowsTable(guard.device, disk);
    }
}
