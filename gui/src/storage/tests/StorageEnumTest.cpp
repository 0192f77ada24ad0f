// The local storage's drives, regions and volumes of fixture disks, checked against the
// tools that made them; region completion, list order, refresh and lookups.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/functional/CVolumeFunctional.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "platform/imgmount/Identify.h"
#include "platform/native/LetterTable.h"
#include "platform/native/MountManager.h"
#include "platform/native/System.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace storage;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

using test_support::Narrow;

// Checks what the local storage reports for small disk images against what sfdisk, blkid and the
// file-system checkers say about the same bytes. A catalog names the images as disks, a
// CStorageLib enumerates them when its lists or lookups are first asked for, and the results are
// compared as region rows, volumes or a text picture. The catalog therefore has to be filled
// before the first request to a storage. Region completion and list order are checked without
// enumeration, on drives built in memory. Error information, volume sources, identify sources and
// the reported system version are process-wide, so tests that depend on them reset them.
class StorageEnumTest : public ::testing::Test
{
protected:
    // The order given to the catalog fixes the disk numbers the tests rely on: the MBR image is
    // disk 0 and the GPT image disk 1. If either image could not be made its path is empty, and
    // the skip leaves before the catalog is filled.
    void SetUp() override
    {
        std::string why;
        mbr = testing_support::MbrFixtureDisk(dir, &why);
        gpt = testing_support::GptFixtureDisk(dir, &why);
        HALVARD_SKIP_UNLESS(!mbr.empty() && !gpt.empty(), why);
        catalog.Use(dir, { mbr, gpt });
    }

    // Declared first and so destroyed last: the images and the catalog live in this directory, and
    // the catalog member is gone before the directory is.
    TempDir dir;
    std::string mbr, gpt;
    test_support::FixtureCatalog catalog;
};

} // namespace

// The MBR fixture: kind, regions as sfdisk lists them plus the table tracks, the logical
// partitions and the free space inside the extended partition; labels, types, clusters
// and used bytes as the file-system tools report them; the disk signature.
TEST_F(StorageEnumTest, MbrFixtureAsTheToolsSeeIt)
{
    CStorageLib lib;
    // The error information is one object for the whole process; without the reset an error left
    // by an earlier test would fail the check below.
    basement::CErrorInformation::GetInstance().Reset();
    DriveList& drives = lib.GetDrives(false);
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet()); // nothing failed on the way
    // An assertion that ends the test, because the indexing that follows needs both drives to be
    // there.
    ASSERT_EQ(drives.size(), 2u);
    // Index 0 is the MBR disk: MBR and GPT drives are listed together by disk number, and it has
    // number 0.
    CDrive& d = *drives[0];
    EXPECT_EQ(d.kind, DriveKindMbr);
    EXPECT_EQ(d.diskNumber, 0u);
    EXPECT_EQ(d.size, testing_support::kFixtureDiskBytes);
    EXPECT_EQ(d.bytesPerSector, 512u);
    // One track is 63 sectors of 512 bytes, 32256 bytes, the same length as each table track
    // expected below.
    EXPECT_EQ(d.bytesPerTrack, 63u * 512);
    EXPECT_EQ(d.alignmentUnit, 8u << 20);
    EXPECT_EQ(d.busType, 0x0F);
    EXPECT_EQ(Narrow(d.GetDeviceName()), mbr);
    EXPECT_EQ(d.virtualDisk, 0);
    EXPECT_FALSE(lib.IsLdmAvailable());

    // expected: the partitions sfdisk lists, each with its flags, then what completion adds
    std::vector<test_support::RegionRow> expected;
    // Five entries are four partitions with contents plus the extended one, which is why the
    // volume count further down is one less for this disk.
    const auto listed = test_support::SfdiskPartitions(mbr);
    ASSERT_EQ(listed.size(), 5u);
    // Zero in lastLogicalEnd means that no logical partition has been met yet, which decides where
    // the first table track goes.
    uint64_t extendedStart = 0, extendedEnd = 0, lastLogicalEnd = 0;
    for (const auto& p : listed) {
        uint16_t flags = RegionPartition;
        if (p.type == "5" || p.type == "f") {
            // The extended entry replaces the partition flag instead of adding to it. Its bounds
            // are kept in bytes because the table tracks and the free rest are measured from them,
            // so it must be listed before the logical partitions.
            flags = RegionExtended;
            extendedStart = p.start * 512;
            extendedEnd = (p.start + p.size) * 512;
        } else if (p.number >= 5) {
            // Numbers from 5 on are logical partitions. Each has its own table track of 63 sectors
            // in front: the first lies at the start of the extended partition, the next where the
            // previous logical partition ends.
            flags = RegionInExtended | RegionPartition;
            if (lastLogicalEnd)
                expected.push_back({ lastLogicalEnd, 63 * 512, RegionTableTrack });
            else
                expected.push_back({ extendedStart, 63 * 512, RegionTableTrack });
            lastLogicalEnd = (p.start + p.size) * 512;
        }
        expected.push_back({ p.start * 512, p.size * 512, flags });
    }
    // What is left between the last logical partition and the end of the extended one is free
    // space that still carries the in-extended flag, which sets it apart from free space elsewhere
    // on the disk.
    expected.push_back({ lastLogicalEnd, extendedEnd - lastLogicalEnd, RegionInExtended | RegionFree });
    // Adding 3 MiB to the list as free space would be wrong: a gap has to exceed the 8 MiB
    // alignment unit for that, so the tail counts as unusable.
    const uint64_t tail = d.size - extendedEnd; // 3 MiB: below the alignment unit
    expected.push_back({ extendedEnd, tail, RegionUnusableGap });
    // The rows were collected in table order with tracks put in between; sorting gives both sides
    // one order to compare in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test_support::Rows(d), expected);
    // The logical partitions and the extended one do not count as primary, which leaves two of the
    // five entries.
    EXPECT_EQ(d.CountPrimaryPartitions(), 2u);
    EXPECT_TRUE(d.HasExtendedPartition());

    // volumes: labels and file systems as blkid probes them, sizes as the checkers count
    VolumeList& volumes = lib.GetVolumes(false);
    ASSERT_EQ(volumes.size(), 5u); // four here, one on the GPT disk
    for (const auto& p : testing_support::MbrFixturePartitions()) {
        // The extended partition is only a container for others and has no volume, so a lookup for
        // it would fail.
        if (p.type == 0x05)
            continue;
        SCOPED_TRACE("partition " + std::to_string(p.number));
        CVolume* v = nullptr;
        // A partition of an image file is named by the image's path, a colon and the partition
        // number, so number 5 is the path followed by ":5".
        ASSERT_TRUE(lib.FindVolumeByDeviceName(
            &v, basement::CUString(test_support::Wide(mbr + ":" + std::to_string(p.number)).c_str())));
        ASSERT_EQ(v->GetRegionCount(), 1u);
        EXPECT_EQ(v->GetRegionList().front()->start, p.startSector * 512);
        // The region must point back to the very drive object in the list, not to an equal copy.
        EXPECT_EQ(v->GetRegionList().front()->GetOwner(), &d);
        EXPECT_EQ(v->partitionNumber, p.number);
        EXPECT_EQ(v->partitionType, p.type);
        // blkid is given byte offsets and lengths, hence the factor 512, while the FAT and ext
        // helpers below take sectors.
        const auto probe = test_support::BlkidProbe(mbr, p.startSector * 512, p.sectors * 512);
        EXPECT_EQ(Narrow(v->GetLabel()), probe.label);
        if (probe.type == "vfat") {
            EXPECT_EQ(v->fileSystem, FileSystemFat);
            const auto fat = test_support::FatCheck(dir, mbr, p.startSector, p.sectors);
            EXPECT_EQ(v->clusterSize, fat.clusterSize);
            EXPECT_EQ(v->totalClusters, fat.totalClusters);
            // Used space is counted in whole clusters: 10 used clusters of 2048 bytes would give
            // 20480 bytes, however full the files in them are.
            EXPECT_EQ(v->usedBytes, fat.usedClusters * fat.clusterSize);
            // 0x80 in the boot indicator of an MBR entry marks the active partition, and the
            // volume flag has to agree with it.
            EXPECT_EQ(v->bootIndicator, 0x80);
            EXPECT_TRUE(v->flags & VolumeActive);
        } else if (probe.type == "ext4") {
            EXPECT_EQ(v->fileSystem, FileSystemExt);
            const auto ext = test_support::ExtHeader(dir, mbr, p.startSector, p.sectors);
            EXPECT_EQ(v->clusterSize, ext.blockSize);
            EXPECT_EQ(v->totalClusters, ext.blockCount);
            // The ext header holds free blocks, not used ones, so the used count is the
            // difference, then scaled by the block size.
            EXPECT_EQ(v->usedBytes, (ext.blockCount - ext.freeBlocks) * ext.blockSize);
            EXPECT_NE(v->creationTime, 0u);
        } else {
            // blkid finds no file system here; the partition still gets a volume, reported as raw
            // instead of being left out.
            EXPECT_TRUE(probe.type.empty());
            EXPECT_EQ(v->fileSystem, FileSystemRaw);
        }
        EXPECT_TRUE(v->flags & VolumeBasic);
    }

    SignatureList signatures;
    EXPECT_EQ(lib.GetDiskSignatures(signatures), native::STATUS_SUCCESS);
    EXPECT_EQ(signatures, SignatureList { testing_support::kFixtureLabelId }); // the GPT disk has none
}

// The GPT fixture: kind 2, its unlabelled EFI system partition named by the table, the
// reserved areas at the ends.
TEST_F(StorageEnumTest, GptFixtureWithEfiSystemPartition)
{
    CStorageLib lib;
    CDrive* d = nullptr;
    // No list was asked for before, so this lookup makes the storage enumerate. Number 1 is the
    // second image in the catalog.
    ASSERT_TRUE(lib.FindDriveByNumber(&d, 1));
    EXPECT_EQ(d->kind, DriveKindGpt);
    ASSERT_EQ(d->GetVolumeList().size(), 1u);
    CVolume& v = *d->GetVolumeList().front();
    EXPECT_EQ(Narrow(v.GetLabel()), "EFI system");
    EXPECT_TRUE(v.flags & VolumeEfiOrReserved);
    ASSERT_EQ(v.GetRegionCount(), 1u);
    EXPECT_TRUE(v.GetRegionList().front()->flags & RegionGptReserved);
    EXPECT_EQ(v.fileSystem, FileSystemFat);
    const auto& regions = d->GetRegionList();
    ASSERT_FALSE(regions.empty());
    // The last region is the reserved area behind the partitions, and it must reach exactly to the
    // end of the disk.
    EXPECT_EQ(regions.back()->flags, RegionGptReserved);
    EXPECT_EQ(regions.back()->start + regions.back()->length, d->size);
    // The EFI system partition is flagged as reserved and so does not count as a primary
    // partition.
    EXPECT_EQ(d->CountPrimaryPartitions(), 0u);
}

// Region completion, one drive per case.
TEST(CompleteRegions, Cases)
{
    // The track is 32256 bytes and the unit 8388608 bytes; the rows below are written in these so
    // that their sums can be checked by eye.
    constexpr uint64_t MiB = 1 << 20, track = 63 * 512, unit = 8 * MiB, size = 100 * MiB;
    using Row = test_support::RegionRow;
    // The given rows are the partitions put on the drive; the expected rows are everything on it
    // after completion, the given ones included.
    struct Case
    {
        const char* what;
        uint8_t kind;
        std::vector<Row> given, expected;
    };
    // The pairs fix the limits. A gap of exactly 8388608 bytes is unusable, one of 8388609 is
    // free. A first partition at 1 MiB gets nothing in front, one at 20 MiB gets a table track and
    // then free space. On GPT the last 512 bytes are reserved, so after a partition ending at 51
    // MiB the free space is 49 MiB less 512 bytes. A partition from 1 MiB with 200 MiB is cut to
    // 99 MiB on the 100 MiB disk.
    const Case cases[] = {
        { "first partition one track in", DriveKindMbr, { { track, 50 * MiB - track, RegionPartition } },
            { { 0, track, RegionTableTrack }, { track, 50 * MiB - track, RegionPartition },
                { 50 * MiB, 50 * MiB, RegionFree } } },
        { "first partition at 1 MiB", DriveKindMbr, { { MiB, 99 * MiB, RegionPartition } },
            { { MiB, 99 * MiB, RegionPartition } } },
        { "empty extended partition", DriveKindMbr,
            { { MiB, 49 * MiB, RegionPartition }, { 50 * MiB, 50 * MiB, RegionExtended } },
            { { MiB, 49 * MiB, RegionPartition }, { 50 * MiB, 50 * MiB, RegionExtended },
                { 50 * MiB, track, RegionTableTrack },
                { 50 * MiB + track, 50 * MiB - track, RegionInExtended | RegionFree } } },
        { "free space in front of the first partition", DriveKindMbr, { { 20 * MiB, 80 * MiB, RegionPartition } },
            { { 0, track, RegionTableTrack }, { track, 20 * MiB - track, RegionFree },
                { 20 * MiB, 80 * MiB, RegionPartition } } },
        { "free space in front of a first extended partition", DriveKindMbr,
            { { 50 * MiB, 50 * MiB, RegionExtended }, { 50 * MiB + track, 10 * MiB, RegionPartition } },
            { { 0, track, RegionTableTrack }, { track, 50 * MiB - track, RegionFree },
                { 50 * MiB, 50 * MiB, RegionExtended }, { 50 * MiB, track, RegionTableTrack },
                { 50 * MiB + track, 10 * MiB, RegionPartition },
                { 60 * MiB + track, 40 * MiB - track, RegionInExtended | RegionFree } } },
        { "free space in front of the extended partition", DriveKindMbr,
            { { MiB, 19 * MiB, RegionPartition }, { 50 * MiB, 50 * MiB, RegionExtended },
                { 50 * MiB + track, 10 * MiB, RegionPartition } },
            { { MiB, 19 * MiB, RegionPartition }, { 20 * MiB, 30 * MiB, RegionFree },
                { 50 * MiB, 50 * MiB, RegionExtended }, { 50 * MiB, track, RegionTableTrack },
                { 50 * MiB + track, 10 * MiB, RegionPartition },
                { 60 * MiB + track, 40 * MiB - track, RegionInExtended | RegionFree } } },
        { "a primary partition behind the extended one", DriveKindMbr,
            { { MiB, 19 * MiB, RegionPartition }, { 20 * MiB, 40 * MiB, RegionExtended },
                { 20 * MiB + track, 10 * MiB, RegionPartition }, { 80 * MiB, 20 * MiB, RegionPartition } },
            { { MiB, 19 * MiB, RegionPartition }, { 20 * MiB, 40 * MiB, RegionExtended },
                { 20 * MiB, track, RegionTableTrack }, { 20 * MiB + track, 10 * MiB, RegionPartition },
                { 30 * MiB + track, 30 * MiB - track, RegionInExtended | RegionFree },
                { 60 * MiB, 20 * MiB, RegionFree }, { 80 * MiB, 20 * MiB, RegionPartition } } },
        { "gap of the alignment unit", DriveKindMbr,
            { { MiB, 10 * MiB, RegionPartition }, { 11 * MiB + unit, 100 * MiB - 11 * MiB - unit, RegionPartition } },
            { { MiB, 10 * MiB, RegionPartition }, { 11 * MiB, unit, RegionUnusableGap },
                { 11 * MiB + unit, 100 * MiB - 11 * MiB - unit, RegionPartition } } },
        { "gap one byte larger", DriveKindMbr,
            { { MiB, 10 * MiB, RegionPartition }, { 11 * MiB + unit + 1, 10 * MiB, RegionPartition } },
            { { MiB, 10 * MiB, RegionPartition }, { 11 * MiB, unit + 1, RegionFree },
                { 11 * MiB + unit + 1, 10 * MiB, RegionPartition },
                { 21 * MiB + unit + 1, 100 * MiB - 21 * MiB - unit - 1, RegionFree } } },
        { "GPT tail", DriveKindGpt, { { MiB, 50 * MiB, RegionPartition } },
            { { MiB, 50 * MiB, RegionPartition }, { 51 * MiB, size - 512 - 51 * MiB, RegionFree },
                { size - 512, 512, RegionGptReserved } } },
        { "GPT free space in front of the first partition", DriveKindGpt, { { 20 * MiB, 50 * MiB, RegionPartition } },
            { { 0, MiB, RegionGptReserved }, { MiB, 19 * MiB, RegionFree }, { 20 * MiB, 50 * MiB, RegionPartition },
                { 70 * MiB, size - 512 - 70 * MiB, RegionFree }, { size - 512, 512, RegionGptReserved } } },
        { "partition past the disk end is cut", DriveKindMbr, { { MiB, 200 * MiB, RegionPartition } },
            { { MiB, 99 * MiB, RegionPartition } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriveList drives { test_support::MakeDrive(c.kind, size, c.given) };
        VolumeList volumes;
        // Completion is called on the bare list, with no storage object and an empty volume list,
        // so the result depends on the given rows alone.
        CStorageLib::CompleteRegions(drives, volumes);
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test_support::Rows(*drives[0]), expected);
        // The list holds plain pointers and no storage owns this drive, so it is deleted here; the
        // check above does not leave the loop when it fails.
        delete drives[0];
    }
}

// Unknown drives come first, then MBR, dynamic and GPT drives together by disk number, then CD/DVD
// drives by number, then floppies.
TEST(ListOrder, DriveLess)
{
    struct D
    {
        uint8_t kind;
        uint32_t number;
    };
    // The hard-disk kinds are mixed on purpose of the check: MBR 0, dynamic 1, GPT 2 and MBR 3
    // must come out in that order, which sorting by kind would break up.
    const std::vector<D> given
        = { { DriveKindFloppy, 0 }, { DriveKindCdDvd, 1 }, { DriveKindGpt, 2 }, { DriveKindMbr, 3 },
              { DriveKindCdDvd, 0 }, { DriveKindMbr, 0 }, { DriveKindUnknown, 9 }, { DriveKindDynamic, 1 } };
    DriveList drives;
    for (const auto& g : given)
        drives.push_back(test_support::MakeDrive(g.kind, 1 << 20, {}, g.number));
    std::stable_sort(drives.begin(), drives.end(), DriveLess);
    std::vector<std::pair<int, uint32_t>> order;
    for (CDrive* d : drives) {
        // Kind and number are copied out before the drive is deleted, so the comparison below
        // touches no freed object.
        order.emplace_back(d->kind, d->diskNumber);
        delete d;
    }
    const std::vector<std::pair<int, uint32_t>> expected
        = { { DriveKindUnknown, 9 }, { DriveKindMbr, 0 }, { DriveKindDynamic, 1 }, { DriveKindGpt, 2 },
              { DriveKindMbr, 3 }, { DriveKindCdDvd, 0 }, { DriveKindCdDvd, 1 }, { DriveKindFloppy, 0 } };
    EXPECT_EQ(order, expected);
}

// A hostile extended-partition chain (a loop, 200 links, an entry past the disk end)
// enumerates in bounded time and gives only partitions inside the disk.
TEST(StorageHostileTables, ChainsEnumerateWithoutHang)
{
    TempDir dir;
    struct Case
    {
        const char* what;
        test_support::Chain chain;
        // An upper bound, not an exact count: a link back to itself may give one logical
        // partition, 200 links at most 128, and an entry past the disk end none.
        size_t maxLogicals;
    };
    const Case cases[] = {
        { "a link back to itself", test_support::Chain::Loop, 1 },
        { "200 links", test_support::Chain::Long, 128 },
        { "an entry past the disk end", test_support::Chain::PastEnd, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string disk = test_support::HostileDisk(dir, c.chain);
        // Catalog and storage are made anew for each case, so no drive of the previous chain is
        // left in the lists.
        test_support::FixtureCatalog catalog;
        catalog.Use(dir, { disk });
        CStorageLib lib;
        DriveList& drives = lib.GetDrives(false);
        ASSERT_EQ(drives.size(), 1u);
        size_t logicals = 0;
        for (const CRegion* r : drives[0]->GetRegionList()) {
            // Checked for every region, those added by completion included, not just for the
            // partitions read from the chain.
            EXPECT_LE(r->start + r->length, drives[0]->size);
            // The flags are compared whole: free space in the extended partition shares the
            // in-extended bit and must not be counted.
            logicals += r->flags == (RegionInExtended | RegionPartition);
        }
        EXPECT_LE(logicals, c.maxLogicals);
    }
}

// A refresh keeps unchanged objects; a relabelled volume keeps its identity with the new
// label; a partition added by sfdisk appears and is answered as the new volume.
TEST_F(StorageEnumTest, RefreshKeepsObjectsAndFindsNewVolumes)
{
    CStorageLib lib;
    // Copies, not references as elsewhere: a reference would show the list after the refresh and
    // the comparison would prove nothing.
    DriveList drives = lib.GetDrives(false);
    VolumeList volumes = lib.GetVolumes(false);
    std::vector<RegionList> regions;
    for (CDrive* d : drives)
        regions.push_back(d->GetRegionList());
    const auto& ext = testing_support::MbrFixturePartitions()[1];
    ASSERT_TRUE(test_support::RelabelExt(dir, mbr, ext.startSector, ext.sectors, "RENAMED"));

    // The argument true makes the storage read the disks again; the calls with false after it
    // return the lists as they stand.
    lib.GetDrives(true);
    EXPECT_EQ(lib.GetDrives(false), drives);
    EXPECT_EQ(lib.GetVolumes(false), volumes);
    // The lists hold pointers, so equality means the same region objects, which callers may have
    // kept across the refresh.
    for (size_t i = 0; i < drives.size(); ++i)
        EXPECT_EQ(drives[i]->GetRegionList(), regions[i]);
    CVolume* renamed = nullptr;
    ASSERT_TRUE(lib.FindVolumeByDeviceName(&renamed, basement::CUString(test_support::Wide(mbr + ":2").c_str())));
    EXPECT_EQ(Narrow(renamed->GetLabel()), "RENAMED");

    // partition 4 in the free space after the extended partition
    ASSERT_EQ(RunTool({ "sfdisk", "-q", "-N", "4", mbr }, "124928,4096,83\n").exitCode, 0);
    CVolume* appeared = nullptr;
    // The size is that of the partition just written, 4096 sectors or 2097152 bytes. It starts at
    // sector 124928, which is 61 MiB. With the drive and this size the refresh hands back the
    // volume that appeared.
    ASSERT_EQ(lib.Refresh(&appeared, drives[0], 4096 * 512), native::STATUS_SUCCESS);
    ASSERT_NE(appeared, nullptr);
    EXPECT_EQ(Narrow(appeared->GetDeviceName()), mbr + ":4");
    EXPECT_EQ(appeared->GetRegionList().front()->GetOwner(), drives[0]);
    VolumeList now = lib.GetVolumes(false);
    EXPECT_EQ(now.size(), volumes.size() + 1);
    // The earlier volume pointers must all still be in the list; the new volume joins them and
    // replaces none.
    for (CVolume* v : volumes)
        EXPECT_NE(std::find(now.begin(), now.end(), v), now.end());
    EXPECT_EQ(lib.GetDrives(false), drives);
}

TEST_F(StorageEnumTest, Lookups)
{
    CStorageLib lib;
    // a lookup on a fresh storage enumerates; the pointers stay until a refresh
    CDrive* d = nullptr;
    ASSERT_TRUE(lib.FindDriveByName(&d, basement::CUString(test_support::Wide(gpt).c_str())));
    EXPECT_EQ(d->diskNumber, 1u);
    CVolume* fat = d->GetVolumeList().front();
    // The letter is set directly on the object, so the lookups below depend on no mount and no
    // letter table.
    fat->driveLetter = u'C';
    CVolume* v = nullptr;
    // The letter asked for is matched without regard to its case: u'c' finds the volume stored
    // with u'C'.
    EXPECT_TRUE(lib.FindVolumeByDriveLetter(&v, u'c'));
    EXPECT_EQ(v, fat);
    // The stored letter is taken as it is: with u'c' in the volume, asking for u'C' finds nothing.
    // Letters therefore have to be stored in upper case.
    fat->driveLetter = u'c';
    v = nullptr;
    EXPECT_FALSE(lib.FindVolumeByDriveLetter(&v, u'C'));
    EXPECT_EQ(v, nullptr);
    const uint64_t start = fat->GetRegionList().front()->start;
    CRegion* r = nullptr;
    EXPECT_TRUE(lib.FindRegionOnDrive(&r, 1, start));
    EXPECT_EQ(r, fat->GetRegionList().front());
    r = nullptr;
    // A region is found by its exact start; an offset one byte further lies inside the same region
    // and still finds none.
    EXPECT_FALSE(lib.FindRegionOnDrive(&r, 1, start + 1));
    EXPECT_FALSE(lib.FindRegionOnDriveByName(&r, basement::CUString(u"/nowhere"), start));
    EXPECT_FALSE(lib.FindDriveByNumber(&d, 7));

    // no file system of kind 0; compression is never available
    EXPECT_EQ(lib.FormatVolume(fat, true, false, false, 0, 0, nullptr), native::STATUS_INVALID_PARAMETER);
    // Cleared so that the code and module read below come from the next call and not from the
    // refusal before it.
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(
        lib.FormatVolume(fat, true, true, false, storage::FileSystemFat, 0, nullptr), native::STATUS_NOT_SUPPORTED);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 149);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetModule(), basement::ModuleStorage);
}

// Letters held by present volumes are not free.
TEST(StorageLetters, FreeLettersSkipHeldOnes)
{
    TempDir dir;
    native::LetterTable table(dir.path().string());
    test_support::FakeVolumes volumes({ "PARTUUID=a", "PARTUUID=c", "PARTUUID=d" });
    ASSERT_EQ(table.Assign(u'A', "PARTUUID=a", volumes.Present()), native::STATUS_SUCCESS);
    ASSERT_EQ(table.Assign(u'C', "PARTUUID=c", volumes.Present()), native::STATUS_SUCCESS);
    ASSERT_EQ(table.Assign(u'D', "PARTUUID=d", volumes.Present()), native::STATUS_SUCCESS);
    // The storage reaches the table and the volumes through these process-wide pointers, and both
    // objects are locals of this test.
    native::SetVolumeSources(&table, &volumes);
    CStorageLib lib;
    LetterList letters;
    lib.GetFreeDriveLetters(letters);
    // Taken back before the locals go out of scope, and ahead of the comparison, so later tests
    // find no dangling pointers.
    native::SetVolumeSources(nullptr, nullptr);
    // A, C and D are held, so B and the 22 letters from E to Z remain, 23 in ascending order.
    LetterList expected { u'B' };
    for (char16_t c = u'E'; c <= u'Z'; ++c)
        expected.push_back(c);
    EXPECT_EQ(letters, expected);
}

// A loop device backed by disk3 on the mount service's FUSE mount is virtual disk 3;
// another loop is none.
TEST(StorageVirtualDisks, QueryDeviceMarksServiceDisks)
{
    TempDir dir;
    const imgmount::IdentifySources sources = test_support::FakeServiceSysfs(dir);
    // Installed for the whole process and needed before the drives are made, since they look up
    // their backing disk when constructed.
    imgmount::InstallIdentify(sources);
    const std::string loop7 = dir.writeFile("dev/loop7", std::string(1 << 20, '\0')).string();
    const std::string loop2 = dir.writeFile("dev/loop2", std::string(1 << 20, '\0')).string();
    // Number 0 means that the device is no virtual disk, so one value gives both the expected flag
    // and the expected number.
    const std::pair<std::string, uint32_t> cases[] = { { loop7, 3 }, { loop2, 0 } };
    for (const auto& [path, number] : cases) {
        SCOPED_TRACE(path);
        CDriveFunctional drive(basement::CUString(test_support::Wide(path).c_str()));
        EXPECT_EQ(drive.virtualDisk, number != 0);
        EXPECT_EQ(drive.virtualDiskNumber, number);
    }
    // Called without sources to drop the ones that refer to this test's temporary directory.
    imgmount::InstallIdentify();
}

// The local storage is made through its factory; storages share their static data, which
// the last one releases.
TEST(StorageRegistration, FactoryMakesLocalStorage)
{
    // Either this call registers the storage or it is registered already, so the order in which
    // tests run does not matter.
    ASSERT_TRUE(RegisterLocalStorage() || CStorage::CStaticMember::GetInstance().GetParameterFactory().IsRegistered(1));
    auto& factory = CStorage::CStaticMember::GetInstance().GetStorageFactory();
    CStorage* first = factory.Create(basement::InterfaceTypeLocal);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<CStorageLib*>(first), nullptr);
    EXPECT_EQ(first->GetInterfaceType(), basement::InterfaceTypeLocal);
    // The factory creates the object but does not initialize it; that is a separate call the user
    // of the storage has to make.
    EXPECT_EQ(first->IsInitialized(), 0u);
    EXPECT_EQ(first->Initialize(nullptr), native::STATUS_SUCCESS);
    // The counts below are exact, so no other CStorageLib may be alive in the process at this
    // point.
    auto& shared = CStorageLib::CSMember::GetInstance();
    EXPECT_EQ(shared.instanceCount, 1u);
    {
        // A second storage raises the count to 2, and its end brings it back to 1 without
        // releasing the shared system object, which the first one still uses.
        CStorageLib second;
        EXPECT_EQ(shared.instanceCount, 2u);
    }
    EXPECT_EQ(shared.instanceCount, 1u);
    EXPECT_NE(shared.systemObject, nullptr); // still there for the first one
    // Handed back to the factory that made it. The count falls to 0, and with the last storage the
    // system object is released and its pointer cleared.
    factory.Destroy(first);
    EXPECT_EQ(shared.instanceCount, 0u);
    EXPECT_EQ(shared.systemObject, nullptr);
    basement::CInterfaceParameter* parameter
        = CStorage::CStaticMember::GetInstance().GetParameterFactory().Create(basement::InterfaceTypeLocal);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetInterfaceType(), basement::InterfaceTypeLocal);
    CStorage::CStaticMember::GetInstance().GetParameterFactory().Destroy(parameter);
}

// Version 6.0 of the system takes the older layout, partition and geometry requests: the
// same volumes, and a size of whole cylinders.
TEST_F(StorageEnumTest, OlderRequestsOnVersionSixZero)
{
    // Keeps the lines that begin with "volume". The drive lines cannot be compared, as the older
    // geometry request gives a different disk size.
    auto volumeLines = [](const std::string& picture) {
        std::string lines;
        std::istringstream in(picture);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("volume", 0) == 0)
                lines += line + "\n";
        return lines;
    };
    catalog.Use(dir, { mbr }); // the older layout request does not know GPT disks
    std::string current;
    {
        // This storage enumerates and is gone before the version changes, so its picture comes
        // wholly from the current requests.
        CStorageLib lib;
        current = test_support::Picture(lib);
    }
    native::SetReportedVersion(6, 0);
    CStorageLib lib;
    const std::string older = test_support::Picture(lib);
    // Set back as soon as the picture is taken and before any check; the drive read below comes
    // from the lists already enumerated under 6.0.
    native::SetReportedVersion(6, 1);
    EXPECT_EQ(volumeLines(older), volumeLines(current));
    EXPECT_NE(volumeLines(older).find("number 6 type 7"), std::string::npos) << older;
    CDrive* d = lib.GetDrives(false).front();
    EXPECT_EQ(d->kind, DriveKindMbr);
    // The integer division drops the part of a cylinder at the end: a disk of 10.5 cylinders is
    // reported with 10.
    EXPECT_EQ(d->size, testing_support::kFixtureDiskBytes / d->bytesPerCylinder * d->bytesPerCylinder);
}

// A CD/DVD drive is a drive without volumes; a floppy's size comes from its file system
// (713 clusters of 2 sectors: 1426 sectors, 730112 bytes) and its medium is one region.
TEST(StorageRemovable, FloppyAndCdDrives)
{
    TempDir dir;
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("mkfs.fat"), "mkfs.fat missing");
    const std::string floppy = (dir.path() / "floppy.img").string();
    // mkfs.fat takes the size in blocks of 1024 bytes, so the file has 737280 bytes or 1440
    // sectors, 14 more than the 1426 in the clusters. That difference shows whether the size came
    // from the file or from the file system.
    ASSERT_EQ(RunTool({ "mkfs.fat", "-C", floppy, "720" }).exitCode, 0);
    const std::string cd = dir.writeFile("cd.iso", std::string(1 << 20, '\0')).string();
    test_support::FixtureCatalog catalog;
    // The floppy is disk0 here and the CD disk1, the reverse of the order expected in the list.
    catalog.UseText(dir, "[disk0]\npath=" + floppy + "\nkind=floppy\n[disk1]\npath=" + cd + "\nkind=cdrom\n");
    CStorageLib lib;
    DriveList& drives = lib.GetDrives(false);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0]->kind, DriveKindCdDvd); // CD/DVD drives before floppies
    EXPECT_TRUE(drives[0]->GetVolumeList().empty());
    EXPECT_TRUE(drives[0]->removable);
    CDrive& f = *drives[1];
    EXPECT_EQ(f.kind, DriveKindFloppy);
    EXPECT_EQ(f.sectorCount, 1426u);
    EXPECT_EQ(f.size, 730112u);
    // The whole medium is one partition region from offset 0, with no table track in front and no
    // gap behind.
    EXPECT_EQ(test_support::Rows(f), (std::vector<test_support::RegionRow> { { 0, 730112, RegionPartition } }));
    ASSERT_EQ(f.GetVolumeList().size(), 1u);
    CVolume* v = f.GetVolumeList().front();
    EXPECT_EQ(v->fileSystem, FileSystemFat);
    EXPECT_EQ(v->totalClusters, 713u);
    EXPECT_TRUE(v->flags & VolumeBasic);
    EXPECT_EQ(f.GetRegionList().front()->GetVolume(), v);
    // The storage's own list holds the floppy's volume alone, the same object as in the drive's
    // list; the CD drive adds none.
    EXPECT_EQ(lib.GetVolumes(false), VolumeList { v });
}
