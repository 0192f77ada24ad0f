// The image object model of a selection of live drives, volumes and regions: each live
// object copied once, system areas along with their drive, links both ways.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

// The program's allocations go to malloc and free, so that a test can make one of the
// allocations that the model builder checks (new (std::nothrow)) fail on purpose.
namespace {
// how many checked allocations still succeed; negative: all of them
std::atomic<long> gCheckedAllocationsLeft { -1 };
} // namespace

// Leaves the budget alone, so standard containers never meet the planned failure. A request for 0
// bytes becomes 1, since malloc(0) may return null, which would be taken here for exhausted
// memory.
void* operator new(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
// The one form that counts. fetch_sub returns the value before the subtraction: with a budget of 2
// the calls see 2, 1 and 0, so two succeed and the third returns null. The counter then stands at
// -1, which turns counting off, so one allocation fails per budget and the clean-up after it can
// allocate again.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (gCheckedAllocationsLeft.load() >= 0 && gCheckedAllocationsLeft.fetch_sub(1) == 0)
        return nullptr;
    return std::malloc(n ? n : 1);
}
// Array requests stay outside the budget, so they do not shift which single object fails.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}
// Memory from operator new comes from malloc, so each form of delete below is replaced too and
// ends in free; a form left to the library could hand the block to another allocator.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

using namespace image;

namespace {

constexpr uint64_t MiB = 1 << 20;

// Disk 1: a table track, partitions of volumes A and B, free space. Disk 2: a table track
// and the second piece of the spanned volume C, whose first piece lies on disk 1.
class LiveModel : public ::testing::Test
{
protected:
    // In MiB, disk 1 holds the table track at 0-1, A at 1-9, B at 9-17, the first piece of C at
    // 17-21 and free space at 21-24; disk 2 holds a table track at 0-1 and the second piece of C
    // at 1-5. The tests pick regions by index in this order, [1] for A's partition and [2] for
    // B's, so a region added in between would shift them.
    void SetUp() override
    {
        basement::CErrorInformation::GetInstance().Reset();
        Add(disk1, 0, MiB, storage::RegionTableTrack, nullptr);
        Add(disk1, MiB, 8 * MiB, storage::RegionPartition, &a);
        Add(disk1, 9 * MiB, 8 * MiB, storage::RegionPartition, &b);
        Add(disk1, 17 * MiB, 4 * MiB, storage::RegionDynamicExtent, &c);
        Add(disk1, 21 * MiB, 3 * MiB, storage::RegionFree, nullptr);
        Add(disk2, 0, MiB, storage::RegionTableTrack, nullptr);
        Add(disk2, MiB, 4 * MiB, storage::RegionDynamicExtent, &c);
    }
    // DeleteImageObjects also empties both lists, so a test that has already freed its objects
    // passes two empty lists here.
    void TearDown() override { CSectorImage::DeleteImageObjects(&drives, &volumes); }

    void Add(storage::CDrive& d, uint64_t start, uint64_t length, uint16_t flags, storage::CVolume* v)
    {
        auto* r = new storage::CRegion(start, length, flags, 0);
        d.AddRegion(r);
        if (v) {
            r->SetVolume(v);
            v->GetRegionList().push_back(r);
            // The drive lists a volume once, even if several of its regions lie on it.
            auto& list = d.GetVolumeList();
            if (std::find(list.begin(), list.end(), v) == list.end())
                list.push_back(v);
        }
        a.size = b.size = 8 * MiB;
        c.size = 8 * MiB;
    }

    // The selection comes by value so that callers can write brace lists while the builder gets
    // pointers to real vectors. The result lands in the fixture's drives and volumes, so a test
    // that builds again frees them first.
    native::NTSTATUS Build(uint16_t kind, std::vector<storage::CDrive*> d, std::vector<storage::CVolume*> v,
        std::vector<storage::CRegion*> r = {})
    {
        CSectorImage writer(kind);
        return writer.BuildImageObjects(&d, &v, &r, false, nullptr, drives, volumes);
    }

    // the starts of each image drive's regions, drives ordered by their first start
    std::vector<std::vector<uint64_t>> Layout() const
    {
        std::vector<std::vector<uint64_t>> out;
        for (const CImageDrive* d : drives) {
            std::vector<uint64_t> starts;
            for (const CImageRegion* r : d->GetImageRegions()) {
                starts.push_back(r->start);
                EXPECT_EQ(r->GetImageOwner(), d);
                // Table tracks and free space have no volume. For the others the volume must list
                // the region in turn, which checks the link from both ends.
                if (r->GetImageVolume()) {
                    const auto& own = r->GetImageVolume()->GetImageRegions();
                    EXPECT_NE(std::find(own.begin(), own.end(), r), own.end());
                }
            }
            std::sort(starts.begin(), starts.end());
            out.push_back(starts);
        }
        // Vectors compare element by element, so disk 2's { 0, MiB } comes before disk 1's { 0, 17
        // * MiB }. The expected layouts are written in this order and do not depend on the one the
        // builder chose.
        std::sort(out.begin(), out.end());
        return out;
    }

    storage::CDrive disk1, disk2;
    storage::CVolume a, b, c;
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
};

TEST_F(LiveModel, EachSelectionGivesEachObjectOnce)
{
    struct Case
    {
        const char* what;
        uint16_t kind;
        std::vector<storage::CDrive*> drives;
        std::vector<storage::CVolume*> volumes;
        size_t volumeCount;
        std::vector<std::vector<uint64_t>> layout;
    };
    // In this table c is the fixture's volume; in the loop below the same name is the row.
    // Selecting C itself brings the table tracks of both disks, whereas C reached through the
    // whole of disk 1 brings disk 2 with just the piece at 1 MiB. With kind 3 disk 2 does not
    // appear at all, yet C still counts among the three volumes.
    const std::vector<Case> cases = {
        { "one volume: its partition and the table track", 1, {}, { &a }, 1, { { 0, MiB } } },
        { "two volumes of one disk share its image drive", 1, {}, { &a, &b }, 2, { { 0, MiB, 9 * MiB } } },
        { "a spanned volume brings both disks' table tracks", 2, {}, { &c }, 1, { { 0, MiB }, { 0, 17 * MiB } } },
        { "a whole disk: every region once", 2, { &disk1 }, {}, 3,
            { { 0, MiB, 9 * MiB, 17 * MiB, 21 * MiB }, { MiB } } },
        { "a volume and its disk", 2, { &disk1 }, { &a }, 3, { { 0, MiB, 9 * MiB, 17 * MiB, 21 * MiB }, { MiB } } },
        { "a drive image keeps the spanned volume's piece on that drive", 3, { &disk1 }, {}, 3,
            { { 0, MiB, 9 * MiB, 17 * MiB, 21 * MiB } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Build(c.kind, c.drives, c.volumes), 0u);
        EXPECT_EQ(volumes.size(), c.volumeCount);
        EXPECT_EQ(Layout(), c.layout);
        // Each row builds into empty lists; if an ASSERT above ends the test, TearDown frees them
        // instead.
        CSectorImage::DeleteImageObjects(&drives, &volumes);
        EXPECT_TRUE(drives.empty() && volumes.empty());
    }
}

TEST_F(LiveModel, ARegionSelectionAndTheVolumesLinks)
{
    // the region of volume B, then volume B itself: one copy of each
    ASSERT_EQ(Build(1, {}, { &b }, { disk1.GetRegionList()[2] }), 0u);
    ASSERT_EQ(drives.size(), 1u);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(Layout(), (std::vector<std::vector<uint64_t>> { { 0, 9 * MiB } }));
    // The partition was selected directly and again through its volume, and must still be linked
    // once.
    EXPECT_EQ(volumes[0]->GetImageRegions().size(), 1u);
    EXPECT_EQ(drives[0]->GetImageVolumes(), (std::vector<CImageVolume*> { volumes[0] }));

    std::vector<storage::CDrive*> noDrives;
    std::vector<storage::CVolume*> noVolumes;
    std::vector<storage::CRegion*> noRegions;
    std::vector<CImageDrive*> d;
    std::vector<CImageVolume*> v;
    CSectorImage writer(1);
    EXPECT_EQ(writer.BuildImageObjects(&noDrives, &noVolumes, &noRegions, false, nullptr, d, v),
        native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
}

// Whichever object of a whole-disk model cannot be had, the build fails with nothing
// built (the sanitizer's leak check sees that nothing is lost); with every object had it
// succeeds.
TEST_F(LiveModel, AnObjectThatCannotBeHadFailsTheBuild)
{
    // The budget grows by one each round, so round 0 fails the first checked allocation, round 1
    // the second, and so on. The loop has no condition of its own: it ends with the first build
    // that gets through, or with a failed ASSERT.
    for (long succeeding = 0;; ++succeeding) {
        SCOPED_TRACE(succeeding);
        basement::CErrorInformation::GetInstance().Reset();
        std::vector<storage::CDrive*> d { &disk1, &disk2 };
        std::vector<storage::CVolume*> v { &a };
        std::vector<storage::CRegion*> r { disk1.GetRegionList()[2] };
        // Made before the budget is set, so that nothing its constructor allocates is counted.
        CSectorImage writer(2);
        gCheckedAllocationsLeft = succeeding;
        const native::NTSTATUS status = writer.BuildImageObjects(&d, &v, &r, false, nullptr, drives, volumes);
        // A failed allocation leaves the counter at -1, so 0 or more means that none failed. A
        // budget used up exactly stands at 0 and rightly counts as success. The value must be read
        // before the next line overwrites it.
        const bool exhausted = gCheckedAllocationsLeft.load() >= 0;
        // Counting is off again before the checks, so that neither googletest nor Layout can run
        // into the planned failure.
        gCheckedAllocationsLeft = -1;
        if (exhausted) {
            // every object was had before the budget ran out
            ASSERT_EQ(status, 0u);
            EXPECT_EQ(volumes.size(), 3u);
            // Disk 2 shows its table track here, since it was selected as a whole and not just
            // reached through C.
            EXPECT_EQ(
                Layout(), (std::vector<std::vector<uint64_t>> { { 0, MiB }, { 0, MiB, 9 * MiB, 17 * MiB, 21 * MiB } }));
            // The round number now equals the number of checked allocations in a full build. If
            // the replaced operator new were not in use, round 0 would already get through, and
            // this check would catch it.
            EXPECT_GT(succeeding, 5);
            break;
        }
        EXPECT_EQ(status, native::STATUS_INSUFFICIENT_RESOURCES);
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorNoMemory);
        // Empty lists after a failure are also what lets the next round start without freeing
        // anything.
        EXPECT_TRUE(drives.empty() && volumes.empty());
    }
}

TEST_F(LiveModel, ACloneKeepsOnlyTheSystemAreas)
{
    // a system area that also holds a volume (an EFI partition, say)
    disk1.GetRegionList()[1]->flags |= storage::RegionSystemArea;
    ASSERT_EQ(Build(2, { &disk1 }, {}), 0u);
    // C brings in disk 2 as well, but with one region, so a count of five finds the copy of disk 1
    // wherever it stands in the list.
    const auto original = std::find_if(
        drives.begin(), drives.end(), [](const CImageDrive* d) { return d->GetImageRegions().size() == 5; });
    ASSERT_NE(original, drives.end());
    CSectorImage writer(2);
    CImageDrive* clone = nullptr;
    ASSERT_EQ(writer.CloneImageDrive(*original, &clone), 0u);
    ASSERT_NE(clone, nullptr);
    std::vector<uint64_t> starts;
    CImageRegion* efi = nullptr;
    for (CImageRegion* r : clone->GetImageRegions()) {
        starts.push_back(r->start);
        EXPECT_EQ(r->GetImageOwner(), clone);
        if (r->start == MiB)
            efi = r;
    }
    std::sort(starts.begin(), starts.end());
    // The table track and the marked partition stay; the regions at 9, 17 and 21 MiB are dropped,
    // and volumes B and C with them.
    EXPECT_EQ(starts, (std::vector<uint64_t> { 0, MiB }));
    ASSERT_EQ(clone->GetImageVolumes().size(), 1u);
    ASSERT_NE(efi, nullptr);
    CImageVolume* volume = clone->GetImageVolumes()[0];
    EXPECT_EQ(efi->GetImageVolume(), volume);
    // The volume must point to the clone's region: a pointer to the original's would dangle once
    // that drive is freed.
    EXPECT_EQ(volume->GetImageRegions(), (std::vector<CImageRegion*> { efi }));
    // not one of the original's volumes
    EXPECT_EQ(std::find(volumes.begin(), volumes.end(), volume), volumes.end());
    // The clone and its volume are in neither of the fixture's lists, so TearDown would not free
    // them.
    std::vector<CImageDrive*> cloned { clone };
    std::vector<CImageVolume*> clonedVolumes { volume };
    CSectorImage::DeleteImageObjects(&cloned, &clonedVolumes);
    EXPECT_EQ(writer.CloneImageDrive(nullptr, &clone), native::STATUS_INVALID_PARAMETER);
}

// The model lists drives by disk number and volumes by disk and place, whatever the
// selection's order and wherever the live objects lie in memory: the image numbers its
// objects in that order, so the same disk gives the same numbers in every run. The live
// objects here lie in memory in the reverse of that order.
TEST(ModelOrder, DisksAndPlacesDecideNotAddresses)
{
    storage::CDrive disks[2];
    storage::CVolume live[3];
    disks[0].diskNumber = 1;
    disks[1].diskNumber = 0;
    auto place = [](storage::CDrive& d, storage::CVolume& v, uint64_t start) {
        auto* r = new storage::CRegion(start, 8 * MiB, storage::RegionPartition, d.diskNumber);
        d.AddRegion(r);
        r->SetVolume(&v);
        v.GetRegionList().push_back(r);
        v.size = 8 * MiB;
        d.GetVolumeList().push_back(&v);
    };
    // Sorted by disk number and start, the volumes come out as live[2], live[1], live[0]. Array
    // elements lie at rising addresses, so sorting by address would give the exact opposite.
    place(disks[0], live[0], MiB);
    place(disks[1], live[1], 20 * MiB);
    place(disks[1], live[2], MiB);
    using Place = std::pair<uint32_t, uint64_t>; // disk number, start
    const std::vector<Place> expected { { 0, MiB }, { 0, 20 * MiB }, { 1, MiB } };
    struct Case
    {
        const char* what;
        std::vector<storage::CDrive*> drives;
        std::vector<storage::CVolume*> volumes;
    };
    const Case cases[] = {
        { "volumes in memory order", {}, { &live[0], &live[1], &live[2] } },
        { "volumes in reverse", {}, { &live[2], &live[1], &live[0] } },
        { "both drives", { &disks[0], &disks[1] }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CImageDrive*> drives;
        std::vector<CImageVolume*> volumes;
        // The rows are const and the builder takes pointers to non-const vectors, so it gets
        // copies.
        auto d = c.drives;
        auto v = c.volumes;
        std::vector<storage::CRegion*> r;
        CSectorImage writer(2);
        ASSERT_EQ(writer.BuildImageObjects(&d, &v, &r, false, nullptr, drives, volumes), 0u);
        std::vector<uint32_t> diskNumbers;
        for (const CImageDrive* drive : drives)
            diskNumbers.push_back(drive->diskNumber);
        EXPECT_EQ(diskNumbers, (std::vector<uint32_t> { 0, 1 }));
        std::vector<Place> places;
        // front() needs a non-empty list. A volume without regions is skipped, which leaves places
        // shorter than expected, so the comparison still fails.
        for (CImageVolume* volume : volumes)
            if (!volume->GetImageRegions().empty())
                places.emplace_back(volume->GetImageRegions().front()->GetImageOwner()->diskNumber,
                    volume->GetImageRegions().front()->start);
        EXPECT_EQ(places, expected);
        CSectorImage::DeleteImageObjects(&drives, &volumes);
    }
}

// A storage whose drives and volumes are the test's own.
class ListedStorage : public storage::CStorageLib
{
public:
    // The flag is ignored and nothing is scanned: the caller gets the list that the test has
    // filled.
    storage::DriveList& GetDrives(bool) override { return drives; }
    storage::VolumeList& GetVolumes(bool) override { return volumes; }
    storage::DriveList drives;
    storage::VolumeList volumes;
};

// Each row after the first changes one property of the live side, while the image side keeps the
// unchanged values. Binding must either copy the names and used bytes over, or fail with code 150.
TEST(BindImageObjects, NamesComeFromTheMatchingLiveObjects)
{
    struct Case
    {
        const char* what;
        std::function<void(storage::CDrive&, storage::CVolume&)> change;
        bool bound;
    };
    // 64 MiB are 67108864 bytes. Times 102 / 100 gives 68451041, which is too far off to match;
    // the product is formed first, in 64 bits, so the division loses less than one byte. Taking
    // off 600000 bytes is a change of about 0.9 %, which still matches.
    const std::vector<Case> cases = {
        { "alike", [](storage::CDrive&, storage::CVolume&) {}, true },
        { "another volume serial", [](storage::CDrive&, storage::CVolume& v) { v.serialNumber = 7; }, false },
        { "a virtual disk", [](storage::CDrive& d, storage::CVolume&) { d.virtualDisk = 1; }, false },
        { "drive 2 % larger", [](storage::CDrive& d, storage::CVolume&) { d.size = 64 * MiB * 102 / 100; }, false },
        { "drive under 1 % smaller", [](storage::CDrive& d, storage::CVolume&) { d.size = 64 * MiB - 600000; }, true },
        { "another disk number", [](storage::CDrive& d, storage::CVolume&) { d.diskNumber = 3; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation::GetInstance().Reset();
        // the live disk and its volume
        storage::CDrive disk;
        disk.size = 64 * MiB;
        disk.kind = 1;
        disk.busType = 7;
        disk.GetDisplayName() = basement::CUString(u"Disk A");
        disk.GetDeviceName() = basement::CUString(u"/dev/sdz");
        storage::CVolume live;
        live.serialNumber = 0x1234;
        live.creationTime = 5;
        live.size = 8 * MiB;
        live.fileSystem = storage::FileSystemExt;
        // The image's record below sets no used bytes, so finding 3 MiB after binding shows that
        // they came from here.
        live.usedBytes = 3 * MiB;
        live.GetDeviceName() = basement::CUString(u"/dev/sdz1");
        auto* region = new storage::CRegion(MiB, 8 * MiB, storage::RegionPartition, 0);
        disk.AddRegion(region);
        region->SetVolume(&live);
        live.GetRegionList().push_back(region);
        c.change(disk, live);
        // the image's objects, as its object table gives them: no device names
        auto* drive = new CImageDrive(disk);
        // Cleared so that a name found after binding cannot be a leftover of the copy.
        drive->GetDeviceName() = basement::CUString();
        // The copy took over the row's change as well. Size, virtual flag and disk number go back
        // to the unchanged values; otherwise both sides would agree and a row such as the larger
        // drive would test nothing.
        drive->size = 64 * MiB;
        drive->virtualDisk = 0;
        drive->diskNumber = 0;
        auto* imageRegion = new CImageRegion(RegionRecord { 2, MiB, 8 * MiB, storage::RegionPartition }, 0);
        drive->AddImageRegion(imageRegion);
        VolumeRecord record;
        record.objectNumber = 3;
        record.size = 8 * MiB;
        record.serial = 0x1234;
        record.creationTime = 5;
        record.fileSystem = storage::FileSystemExt;
        auto* volume = new CImageVolume(record);
        volume->AddImageRegion(imageRegion);
        imageRegion->SetImageVolume(volume);
        std::vector<CImageDrive*> drives { drive };
        std::vector<CImageVolume*> volumes { volume };

        ListedStorage storage;
        storage.drives = { &disk };
        storage.volumes = { &live };
        CSectorImage writer(2);
        const native::NTSTATUS s = writer.BindImageObjectsToStorage(&drives, &volumes, &storage);
        if (c.bound) {
            EXPECT_EQ(s, 0u);
            EXPECT_TRUE(volume->GetDeviceName().IsEqual(basement::CUString(u"/dev/sdz1")));
            EXPECT_EQ(volume->usedBytes, 3 * MiB);
            EXPECT_TRUE(drive->GetDeviceName().IsEqual(basement::CUString(u"/dev/sdz")));
        } else {
            EXPECT_EQ(s, native::STATUS_INVALID_PARAMETER);
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 150);
        }
        CSectorImage::DeleteImageObjects(&drives, &volumes);
    }
}

TEST(ChangeDataFiles, OnlyRoomyVolumesThatAreNotImagedGetOne)
{
    constexpr uint64_t GB = 1000000000;
    struct Case
    {
        const char* what;
        uint64_t size, used;
        uint16_t fileSystem, letter;
        bool imaged, virtualDisk;
        uint64_t planned; // 0: none
    };
    // With 95 of 100 GB used, 5 GB are free, far above 500 MiB, so that row is refused for how
    // full it is. The FAT32 row is the reverse: 600 of 1024 MiB is about 59 % full, but just 424
    // MiB are free.
    const Case cases[] = {
        { "100 GB, 60 GB used", 100 * GB, 60 * GB, storage::FileSystemNtfs, 'E', false, false, 800000000 },
        { "95 % full", 100 * GB, 95 * GB, storage::FileSystemNtfs, 'E', false, false, 0 },
        { "under 500 MiB free", 1024 * MiB, 600 * MiB, storage::FileSystemFat32, 'F', false, false, 0 },
        { "UDF", 100 * GB, 60 * GB, storage::FileSystemUdf, 'E', false, false, 0 },
        { "no drive letter", 100 * GB, 60 * GB, storage::FileSystemFat, 0, false, false, 0 },
        { "being imaged", 100 * GB, 60 * GB, storage::FileSystemNtfs, 'E', true, false, 0 },
        { "on a virtual disk", 100 * GB, 60 * GB, storage::FileSystemNtfs, 'E', false, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storage::CDrive disk;
        disk.virtualDisk = c.virtualDisk ? 1 : 0;
        storage::CVolume live;
        live.size = c.size;
        live.usedBytes = c.used;
        live.fileSystem = c.fileSystem;
        live.driveLetter = c.letter;
        live.serialNumber = 0x77;
        auto* region = new storage::CRegion(0, c.size, storage::RegionPartition, 0);
        disk.AddRegion(region);
        live.GetRegionList().push_back(region);
        VolumeRecord record;
        record.size = c.size;
        record.fileSystem = static_cast<uint8_t>(c.fileSystem);
        // An imaged volume is recognised by its data, not by a pointer: 0x77 is the live volume's
        // serial number, while 0x78 makes the same record describe another volume.
        record.serial = c.imaged ? 0x77 : 0x78;
        CImageVolume imaged(record);
        ListedStorage storage;
        // storage.drives stays empty, so the disk's virtual flag can be reached only by way of the
        // volume's region.
        storage.volumes = { &live };
        CSectorImage writer(1);
        // A leftover entry, to show that the call replaces the list: refused rows must end with no
        // entry and the accepted row with one, not two.
        std::vector<CFileInImageInfo> changeData { CFileInImageInfo(u"old", 0u, 1) };
        writer.PrepareChangeDataFiles(changeData, { &imaged }, &storage, nullptr);
        if (c.planned == 0) {
            EXPECT_TRUE(changeData.empty());
            continue;
        }
        ASSERT_EQ(changeData.size(), 1u);
        EXPECT_EQ(changeData[0].size, c.planned);
        const std::u16string& name = changeData[0].name;
        const size_t at = name.find(u"E:\\Temp");
        ASSERT_NE(at, std::u16string::npos);
        // "E:\Temp" has 7 characters and at covers anything before it, so what remains is the
        // stamp.
        EXPECT_EQ(name.size() - at - 7, 18u); // a time stamp of 18 digits
        EXPECT_TRUE(writer.GetFileList2().empty());
    }
}

TEST(ChangeDataFiles, TheImageFileOnAnImagedVolumeIsNamed)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "x.kzi").string();
    windows_system::CNativeFileSystem file;
    ASSERT_EQ(file.Create(std::u16string(path.begin(), path.end()).c_str(), kImageWriteAccess, kImageFileAttributes,
                  kImageWriteShare, kCreateNew, kImageWriteOptions, nullptr),
        0u);
    VolumeRecord record;
    record.size = 100 * MiB;
    record.serial = 0x99;
    // Both match the holder in size and serial number, which puts the choice between them to the
    // test.
    CImageVolume first(record), second(record);
    storage::CVolume holder;
    holder.size = 100 * MiB;
    holder.serialNumber = 0x99;
    storage::CVolume other;
    other.size = 100 * MiB;
    other.serialNumber = 0x98;

    CSectorImage writer(1);
    writer.SetImageDevice(&file);
    std::vector<CFileInImageInfo> changeData;
    // Without a storage there are no candidates for change data, so this call deals with the image
    // file alone.
    writer.PrepareChangeDataFiles(changeData, { &first, &second }, nullptr, &holder);
    ASSERT_EQ(writer.GetFileList2().size(), 1u); // only the first match
    const CFileInImageInfo& entry = writer.GetFileList2()[0];
    EXPECT_EQ(entry.volume, &first);
    EXPECT_EQ(entry.size, 0u);
    // The front of the path that is cut off depends on the machine, so the name is compared with
    // the path's tail. This check comes first because path.end() minus a longer name would point
    // before the beginning.
    ASSERT_GE(path.size(), entry.name.size());
    EXPECT_EQ(std::u16string(path.end() - static_cast<ptrdiff_t>(entry.name.size()), path.end()), entry.name);
    EXPECT_EQ(entry.name.substr(entry.name.size() - 6), u"/x.kzi");
    EXPECT_TRUE(changeData.empty());

    // Equal size with another serial number is no match, and the entry from the first call must be
    // gone too.
    writer.PrepareChangeDataFiles(changeData, { &first, &second }, nullptr, &other);
    EXPECT_TRUE(writer.GetFileList2().empty());
    file.Close();
}

} // namespace
