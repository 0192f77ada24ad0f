/*
 * Checks the drive, region and volume model on objects built in memory: sorting, partition counts,
 * comparison, file system names, and export to plain structures. Drives own the regions added to
 * them, while volumes and copied drives merely point at them, so the tests take care which object
 * lets go of a region. Each export is paired with FreeExport under the same task flag, and both
 * values of that flag are run. The volume test also asks the real file system for an id.
 */
#include "gui/src/storage/model/CDrive.h"
#include "gui/src/storage/model/CVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/statfs.h>

using namespace storage;
using basement::CUString;

namespace {

std::u16string Text(const UNICODE_STRING& u)
{
    // Length counts bytes, so half of it is the number of UTF-16 units. A null buffer reads as
    // empty text, which is why tests that care about null look at Buffer itself.
    return u.Buffer ? std::u16string(u.Buffer, u.Length / 2) : std::u16string();
}

TEST(StorageModel, SortRegionsAndVolumes)
{
    CDrive drive;
    drive.kind = DriveKindMbr;
    auto* r1m = new CRegion(0x100000, 0x100000, RegionPartition, 0);
    auto* r0 = new CRegion(0, 0x8000, RegionTableTrack, 0);
    auto* r32k = new CRegion(0x8000, 0xF8000, RegionPartition, 0);
    drive.AddRegion(r1m);
    drive.AddRegion(r0);
    drive.AddRegion(r32k);
    CVolume a, b, none;
    a.GetRegionList() = { r1m };
    b.GetRegionList() = { r32k };
    // Volumes sort by where their regions start: b at 0x8000 comes before a at 0x100000, and the
    // one without regions goes last.
    drive.GetVolumeList() = { &none, &a, &b };
    drive.SortRegions();
    std::vector<uint64_t> starts;
    for (auto* r : drive.GetRegionList())
        starts.push_back(r->start);
    EXPECT_EQ(starts, (std::vector<uint64_t> { 0, 0x8000, 0x100000 }));
    EXPECT_EQ(drive.GetVolumeList(), (VolumeList { &b, &a, &none }));
    EXPECT_EQ(r0->GetOwner(), &drive);
    // equal starts keep their order
    auto* same1 = new CRegion(0x200000, 1, RegionFree, 0);
    auto* same2 = new CRegion(0x200000, 2, RegionFree, 0);
    drive.AddRegion(same1);
    drive.AddRegion(same2);
    drive.SortRegions();
    EXPECT_EQ(drive.GetRegionList()[3], same1);
    EXPECT_EQ(drive.GetRegionList()[4], same2);
    // The regions belong to the drive, so the volumes drop their pointers before the locals are
    // destroyed.
    a.GetRegionList().clear();
    b.GetRegionList().clear();
}

TEST(StorageModel, PartitionCountsByKind)
{
    struct Case
    {
        uint8_t kind;
        uint32_t primaries;
        bool extended;
        bool trackAfter;
    };
    const Case cases[] = {
        { DriveKindMbr, 1, true, true },
        { DriveKindGpt, 0, false, false },
        { DriveKindDynamic, 0, false, false },
    };
    // The same seven regions are used for each kind, so only the kind can change the answers. On
    // MBR just the partition at 0x8000 counts as primary; the one at 0x110000 carries
    // RegionInExtended and is left out.
    for (const auto& c : cases) {
        CDrive d;
        d.kind = c.kind;
        d.AddRegion(new CRegion(0, 0x8000, RegionTableTrack, 0));
        d.AddRegion(new CRegion(0x8000, 0x100000, RegionPartition, 0));
        d.AddRegion(new CRegion(0x108000, 0x400000, RegionExtended, 0));
        d.AddRegion(new CRegion(0x108000, 0x8000, RegionTableTrack, 0));
        d.AddRegion(new CRegion(0x110000, 0x100000, RegionPartition | RegionInExtended, 0));
        d.AddRegion(new CRegion(0x210000, 0x100000, RegionFree | RegionInExtended, 0));
        d.AddRegion(new CRegion(0x508000, 0x100000, RegionFree, 0));
        EXPECT_EQ(d.CountPrimaryPartitions(), c.primaries) << int(c.kind);
        EXPECT_EQ(d.HasExtendedPartition(), c.extended) << int(c.kind);
        // A separate object with flags 0 still finds the track, so the lookup goes by extent and
        // not by pointer or flags. The track found shares its start, 0x108000, with the extended
        // region.
        CRegion extended(0x108000, 0x400000, 0, 0);
        CRegion* track = d.GetTableTrackAfter(extended);
        EXPECT_EQ(track != nullptr, c.trackAfter);
        if (track) {
            EXPECT_EQ(track->start, 0x108000u);
        }
        // The first matches the final region, which has nothing behind it; the second matches no
        // region at all. Both must give null.
        CRegion last(0x508000, 0x100000, 0, 0), elsewhere(1, 2, 0, 0);
        EXPECT_EQ(d.GetTableTrackAfter(last), nullptr);
        EXPECT_EQ(d.GetTableTrackAfter(elsewhere), nullptr);
    }
}

TEST(StorageModel, RegionComparisonAndKinds)
{
    // b differs from a in flags only, c in drive number only. The extent therefore includes the
    // drive number, while flags count only for full equality.
    CRegion a(1, 2, RegionPartition, 3), b(1, 2, RegionFree, 3), c(1, 2, RegionPartition, 4);
    EXPECT_TRUE(a.IsSameExtent(b));
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_FALSE(a.IsSameExtent(c));
    CRegion a2(1, 2, RegionPartition, 3);
    EXPECT_TRUE(a.IsEqual(a2));
    CVolume v;
    // Belonging to a volume is part of equality too, even with the same extent and flags.
    a2.SetVolume(&v);
    EXPECT_TRUE(a.IsNotEqual(a2));
    struct KindCase
    {
        const char16_t* name;
        FileSystemKind kind;
    };
    // The mixed spellings show that case is ignored. An unlisted name such as ext4 maps to
    // unknown, not to the nearest ext kind.
    const KindCase kinds[] = { { u"ntfs", FileSystemNtfs }, { u"FAT", FileSystemFat }, { u"Fat32", FileSystemFat32 },
        { u"RAW", FileSystemRaw }, { u"cdfs", FileSystemCdfs }, { u"UDF", FileSystemUdf }, { u"ext", FileSystemExt },
        { u"EXT2", FileSystemExt2 }, { u"ext4", FileSystemUnknown } };
    for (const auto& k : kinds)
        EXPECT_EQ(FileSystemKindFromName(k.name, basement::StrLen(k.name)), k.kind);
    // 16065 * 512 is 8225280, and the expected unit is the next power of two, 8388608. 0x100000 is
    // a power of two already and stays as it is.
    EXPECT_EQ(AlignmentUnitOf(16065ull * 512), 8388608u);
    EXPECT_EQ(AlignmentUnitOf(0x100000), 0x100000u);
}

TEST(StorageModel, DriveExportIsComplete)
{
    for (bool task : { false, true }) {
        CDrive d;
        d.size = 64 << 20;
        d.bytesPerSector = 512;
        d.kind = DriveKindGpt;
        d.GetDeviceName().Assign(u"/dev/sdz");
        d.GetDisplayName().Assign(u"Testplatte");
        d.AddRegion(new CRegion(0, 0x100000, RegionGptReserved, 7));
        d.AddRegion(new CRegion(0x100000, 0x200000, RegionPartition, 7));
        // 0xC000000D is STATUS_INVALID_PARAMETER, the answer to a null target.
        EXPECT_EQ(d.Export(nullptr, task), 0xC000000Du);
        DriveData r;
        ASSERT_EQ(d.Export(&r, task), 0u);
        EXPECT_EQ(r.size, 64u << 20);
        EXPECT_EQ(Text(r.deviceName), u"/dev/sdz");
        EXPECT_EQ(Text(r.displayName), u"Testplatte");
        EXPECT_EQ(r.thirdName.Buffer, nullptr);
        ASSERT_EQ(r.regionCount, 2u);
        EXPECT_EQ(r.regions[1].start, 0x100000u);
        EXPECT_EQ(r.regions[1].driveNumber, 7u);
        // The export must have an array of its own, since FreeExport releases it while the drive
        // goes on using its regions.
        EXPECT_NE(r.regions, d.regions);
        FreeExport(r, task);

        CDrive empty;
        ASSERT_EQ(empty.Export(&r, task), 0u);
        EXPECT_EQ(r.regionCount, 0u);
        EXPECT_EQ(r.regions, nullptr);
        FreeExport(r, task);

        // Copying a drive takes over the region pointers and does not clone the regions, so both
        // lists compare equal.
        CDrive copy(d);
        EXPECT_TRUE(copy.IsEqual(d));
        EXPECT_TRUE(copy.IsSameDevice(d));
        EXPECT_EQ(copy.GetRegionList(), d.GetRegionList());
        copy.GetRegionList().clear(); // the regions belong to d
    }
}

TEST(StorageModel, VolumeExportAndEquality)
{
    testing_support::TempDir dir("h4model");
    for (bool task : { false, true }) {
        CDrive d;
        d.AddRegion(new CRegion(0x100000, 0x200000, RegionPartition, 1));
        CVolume v;
        v.totalClusters = 100;
        v.freeClusters = 40;
        v.clusterSize = 4096;
        v.fileSystem = FileSystemNtfs;
        v.driveLetter = u'E';
        v.GetLabel().Assign(u"DATEN");
        v.GetDeviceName().Assign(u"/dev/sdz1");
        v.GetMountPoints().emplace_back(dir.path().u16string().c_str(), u"E:\\");
        v.GetMountPoints().emplace_back(7, u"F:\\xyz", 6);
        v.GetSecondMountPoints().emplace_back(9, u"G:\\", 6);
        v.GetRegionList().push_back(d.GetRegionList()[0]);
        VolumeData r;
        ASSERT_EQ(v.Export(&r, task), 0u);
        EXPECT_EQ(Text(r.label), u"DATEN");
        ASSERT_EQ(r.mountPointCount, 2u);
        struct statfs sf
        {
        };
        statfs(dir.str().c_str(), &sf);
        // The expected serial is the first four bytes of the file system id that statfs reports
        // for the same directory.
        uint32_t fsid;
        std::memcpy(&fsid, &sf.f_fsid, 4);
        EXPECT_EQ(r.mountPoints[0].value, fsid); // serial of the volume holding the path
        EXPECT_EQ(Text(r.mountPoints[0].path), dir.path().u16string());
        EXPECT_EQ(Text(r.mountPoints[1].name), u"F:\\");
        EXPECT_EQ(r.mountPoints[1].value, 7u);
        EXPECT_EQ(r.secondMountPointCount, 1u);
        ASSERT_EQ(r.extentCount, 1u);
        EXPECT_EQ(r.extents[0].start, 0x100000u);
        FreeExport(r, task);

        CVolume bare;
        ASSERT_EQ(bare.Export(&r, task), 0u);
        EXPECT_EQ(r.mountPointCount, 0u);
        EXPECT_EQ(r.extentCount, 0u);
        FreeExport(r, task);

        // A copied volume starts without regions but does take the second mount points. Since it
        // still equals v afterwards, neither list takes part in IsEqual.
        CVolume copy(v);
        EXPECT_TRUE(copy.GetRegionList().empty());
        EXPECT_EQ(copy.GetSecondMountPoints().size(), 1u);
        copy.GetSecondMountPoints().clear(); // differs only there
        EXPECT_TRUE(copy.IsEqual(v));
        CVolume values;
        // CopyValues leaves the second mount points behind, unlike the copy constructor, yet the
        // result still counts as equal.
        values.CopyValues(v);
        EXPECT_TRUE(values.IsEqual(v));
        EXPECT_TRUE(values.GetSecondMountPoints().empty());
        values.serialNumber = 1;
        EXPECT_FALSE(values.IsEqual(v));
        // A path that does not exist gives serial 0 instead of an error.
        CMountPoint missing(u"/no/such/h4/path", u"X:\\");
        EXPECT_EQ(missing.value, 0u);
    }
}

} // namespace
