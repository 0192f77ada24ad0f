// The preparation of restore targets against a storage that records the partitioning
// calls it gets and changes its drive the way a partition table would.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageObject.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace image;
using native::NTSTATUS;

namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kTrack = 63 * 512;

// Calls that would change a disk end in Call, which appends a line of text; the tests compare
// these lines exactly, so wording, numbers and order are part of what is checked. The creating
// calls also update the region and volume lists of the one drive, because the code under test goes
// on working with the result of its earlier calls. Most others only record and leave the drive as
// it was.
class RecordingStorage : public storage::CStorage
{
public:
    RecordingStorage()
        : storage::CStorage(basement::InterfaceTypeLocal)
    {
        drive.kind = storage::DriveKindMbr;
        drive.size = 64 * kMiB;
        drive.bytesPerTrack = kTrack;
        drive.GetDeviceName() = basement::CUString(u"\\Device\\Harddisk1\\Partition0");
    }

    storage::CRegion* AddRegion(uint64_t start, uint64_t length, uint16_t flags)
    {
        auto* r = new storage::CRegion(start, length, flags, 1);
        drive.AddRegion(r);
        return r;
    }
    // The volume is owned by the volumes member; the drive and the region get plain pointers,
    // which stay valid when the vector grows. The name ends in the count after insertion, so the
    // first volume is HarddiskVolume1 and the fourth HarddiskVolume4. That suffix is a single
    // digit, which limits a storage to nine volumes.
    storage::CVolume* AddVolume(storage::CRegion* region, uint64_t size)
    {
        volumes.push_back(std::make_unique<storage::CVolume>());
        storage::CVolume* v = volumes.back().get();
        v->size = size;
        v->flags = storage::VolumeBasic;
        v->GetDeviceName() = basement::CUString(
            (u"\\Device\\HarddiskVolume" + std::u16string(1, char16_t(u'0' + volumes.size()))).c_str());
        v->GetRegionList().push_back(region);
        region->SetVolume(v);
        drive.GetVolumeList().push_back(v);
        return v;
    }

    NTSTATUS Initialize(basement::CInterfaceParameter*) override { return 0; }
    // The lookups find nothing and the lists returned below stay empty, so the code under test can
    // reach the drive only through the linkage and the regions and volumes in it.
    bool FindVolumeByDeviceName(storage::CVolume**, basement::CUString) override { return false; }
    bool FindVolumeByDriveLetter(storage::CVolume**, uint16_t) override { return false; }
    bool FindDriveByNumber(storage::CDrive**, uint32_t) override { return false; }
    bool FindDriveByName(storage::CDrive**, basement::CUString) override { return false; }
    bool FindRegionOnDrive(storage::CRegion**, uint32_t, uint64_t) override { return false; }
    bool FindRegionOnDriveByName(storage::CRegion**, basement::CUString, uint64_t) override { return false; }
    void GetFreeDriveLetters(storage::LetterList& out) override { out = freeLetters; }
    storage::DriveList& GetDrives(bool) override { return drives; }
    storage::VolumeList& GetVolumes(bool) override { return volumeList; }
    NTSTATUS SetVolumeLabel(storage::CVolume*, basement::CUString) override { return Call("SetVolumeLabel"); }
    NTSTATUS WipeArea(storage::CDrive*, storage::CVolume*, storage::CRegion*, uint8_t) override
    {
        return Call("WipeArea");
    }
    NTSTATUS ClearDrive(storage::CDrive*) override { return Call("ClearDrive"); }
    NTSTATUS InitializeDiskMbr(storage::CDrive*) override { return Call("InitializeDiskMbr"); }
    NTSTATUS InitializeDiskGpt(storage::CDrive*) override { return Call("InitializeDiskGpt"); }
    NTSTATUS RevertDiskToBasic(storage::CDrive*) override { return Call("RevertDiskToBasic"); }
    NTSTATUS SetDriveLetter(storage::CVolume* volume, uint16_t letter) override
    {
        // The letter is stored in the volume but stays in freeLetters. The record narrows it to
        // one char, which is enough for the ASCII letters used here.
        volume->driveLetter = letter;
        return Call("SetDriveLetter " + std::string(1, char(letter)));
    }
    // The partition takes the start of the free region; an extended one turns the whole
    // region into the container with free space from one track in.
    NTSTATUS CreatePartition(
        storage::CRegion* free, uint64_t length, uint8_t type, uint16_t, storage::CVolume** created) override
    {
        Call("CreatePartition " + std::to_string(free->start) + " " + std::to_string(length) + " type "
            + std::to_string(type));
        // For an extended partition the length is recorded but not used for the layout: the given
        // region itself becomes the container, and a new free region inside it begins 32256 bytes
        // later. No volume comes out of this, so volume numbers do not advance.
        if (type == 5) {
            free->flags = storage::RegionExtended;
            AddRegion(free->start + kTrack, free->length - kTrack, storage::RegionFree | storage::RegionInExtended);
            *created = nullptr;
            return 0;
        }
        // A partition made inside the extended one keeps that flag, which makes it a logical one.
        const uint16_t inside = free->flags & storage::RegionInExtended;
        // The new region must be added before the free one is moved, since it takes over the old
        // start. With 8 MiB free at 1 MiB and a length of 4 MiB, the partition covers 1 to 5 MiB
        // and the free region 5 to 9 MiB. The length must not exceed the free region, or the
        // unsigned subtraction wraps.
        storage::CRegion* made = AddRegion(free->start, length, storage::RegionPartition | inside);
        free->start += length;
        free->length -= length;
        *created = AddVolume(made, length);
        return 0;
    }
    NTSTATUS DeletePartition(storage::CRegion*, storage::CRegion**) override { return Call("DeletePartition"); }
    NTSTATUS GrowPartition(storage::CVolume*, uint64_t) override { return Call("GrowPartition"); }
    NTSTATUS FormatVolume(storage::CVolume*, bool, bool, bool, uint16_t, uint32_t, const basement::WCHAR*) override
    {
        return Call("FormatVolume");
    }
    NTSTATUS CheckVolume(storage::CVolume*, bool, bool, bool, bool) override { return Call("CheckVolume"); }
    NTSTATUS SetActivePartition(storage::CRegion*) override
    {
        // The attempt is recorded even when it is set to fail, so a test can see both the call and
        // the reaction to its status.
        Call("SetActivePartition");
        return activeFails ? native::STATUS_UNSUCCESSFUL : 0;
    }
    // the dynamic disk calls: a new volume of one extent at the drive's first free region
    NTSTATUS ConvertDiskToDynamic(storage::CDrive* d) override
    {
        d->kind = storage::DriveKindDynamic;
        return Call("ConvertDiskToDynamic");
    }
    NTSTATUS CreateVolumeOnDisk(storage::CDrive*, uint64_t size, uint16_t, storage::CVolume** made) override
    {
        return Made("CreateVolumeOnDisk " + std::to_string(size), size, made);
    }
    NTSTATUS CreateStripedVolume(
        storage::CDrive*, storage::CDrive*, uint64_t size, uint16_t, storage::CVolume** made) override
    {
        return Made("CreateStripedVolume " + std::to_string(size), size, made);
    }
    NTSTATUS CreateMirroredVolume(
        storage::CDrive*, storage::CDrive*, uint64_t size, uint16_t, storage::CVolume** made) override
    {
        return Made("CreateMirroredVolume " + std::to_string(size), size, made);
    }
    NTSTATUS CreateSpannedVolume(const std::vector<std::pair<storage::CDrive*, uint64_t>>& parts, uint64_t size,
        uint16_t, storage::CVolume** made) override
    {
        return Made("CreateSpannedVolume " + std::to_string(parts.size()) + " " + std::to_string(size), size, made);
    }
    NTSTATUS DeleteVolume(storage::CVolume*) override { return Call("DeleteVolume"); }
    bool IsLdmAvailable() override { return false; }
    bool CanUseDynamicDisks() override { return false; }
    NTSTATUS GetDiskSignatures(storage::SignatureList&) override { return 0; }
    void ClearLists() override { }
    void RefreshVolumeFileSystem(storage::CVolume*) override { }

    std::vector<std::string> calls;
    storage::LetterList freeLetters;
    storage::CDrive drive;
    bool activeFails = false;

private:
    // Shared by the four dynamic creation calls. Whatever the layout, the result is one extent of
    // the full size at the first free region in list order, or at 0 if there is none. The free
    // region is not shortened, so a second call would start at the same place.
    NTSTATUS Made(const std::string& what, uint64_t size, storage::CVolume** made)
    {
        storage::CRegion* free = nullptr;
        for (storage::CRegion* r : drive.GetRegionList())
            if (!free && (r->flags & storage::RegionFree))
                free = r;
        *made = AddVolume(AddRegion(free ? free->start : 0, size, storage::RegionDynamicExtent), size);
        return Call(what);
    }
    NTSTATUS Call(const std::string& what)
    {
        calls.push_back(what);
        return 0;
    }
    storage::DriveList drives;
    storage::VolumeList volumeList;
    std::vector<std::unique_ptr<storage::CVolume>> volumes;
};

// an image holding one basic volume (object 7) of one partition of the given length
struct OneVolumeImage
{
    // The length is divided among the regions, while their starts are a full length apart. With 4
    // MiB and two regions they lie at 1 and 5 MiB and have 2 MiB each, which leaves a gap between
    // them. The volume's size stays the full length in either case.
    explicit OneVolumeImage(uint64_t length, uint32_t regionCount = 1)
    {
        storage::CVolume live;
        live.size = length;
        // 0x83 is 131 in decimal, the type expected in the recorded CreatePartition lines.
        live.partitionType = 0x83;
        volume = std::make_unique<CImageVolume>(live);
        for (uint32_t i = 0; i < regionCount; ++i) {
            regions.push_back(std::make_unique<CImageRegion>(
                storage::CRegion(kMiB + i * length, length / regionCount, storage::RegionPartition, 0)));
            volume->AddImageRegion(regions.back().get());
        }
        std::vector<uint8_t> record;
        // The serialized bytes are not used afterwards. The number 7 passed here must agree with
        // the entry's number and its key in the map, because the linkages name the volume by it.
        volume->Serialize(&record, 7);
        auto entry = std::make_unique<CObjectInImage>();
        entry->number = 7;
        entry->volume = volume.get();
        contents.objects.emplace(7, std::move(entry));
    }
    std::unique_ptr<CImageVolume> volume;
    std::vector<std::unique_ptr<CImageRegion>> regions;
    // Declared last and so destroyed first, while the volume its entry points to still exists.
    CSectorImageObject contents;
};

// Connects the scripted client, which stands for the user's answers, with a writer and a storage.
// The client and the error code are held by process-wide instances, so they have to be set up anew
// for each test.
class RestoreTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        basement::CErrorInformation::GetInstance().Reset();
    }
    // The client is a member of the fixture and dies with it, so the shared instance must not keep
    // its address.
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    // Although the image is passed as const, the preparation writes the chosen device name into
    // its volume, which is reached through a pointer; the tests read the result there.
    native::NTSTATUS Prepare(CTargetSourceLinkage& l, const OneVolumeImage& image)
    {
        return writer.PrepareRestoreTarget(l, &image.contents, &storage, numbers);
    }

    image_test::ScriptedClient client;
    RecordingStorage storage;
    CUsedSectorImage writer;
    std::vector<uint32_t> numbers;
};

// Three primaries and free space behind them: an extended partition over the free region,
// the logical one a track in.
TEST_F(RestoreTargetTest, FourthPartitionGoesIntoANewExtendedPartition)
{
    // The primaries lie at 1, 9 and 17 MiB with 8 MiB each, so the free space begins right behind
    // them at 25 MiB. A partition table of this kind has four primary entries, and the last one
    // goes to the extended partition.
    for (uint64_t i = 0; i < 3; ++i)
        storage.AddVolume(storage.AddRegion(kMiB + i * 8 * kMiB, 8 * kMiB, storage::RegionPartition), 8 * kMiB);
    storage::CRegion* free = storage.AddRegion(25 * kMiB, 39 * kMiB, storage::RegionFree);
    OneVolumeImage image(4 * kMiB);
    CTargetSourceLinkage l;
    l.targetRegion = free;
    l.sourceVolumes = { 7 };
    ASSERT_EQ(Prepare(l, image), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    // The second start shows that the preparation went on with the free region created inside the
    // container and not with the region named in the linkage, which by then is the container
    // itself.
    EXPECT_EQ(storage.calls,
        (std::vector<std::string> {
            "CreatePartition " + std::to_string(25 * kMiB) + " " + std::to_string(39 * kMiB) + " type 5",
            "CreatePartition " + std::to_string(25 * kMiB + kTrack) + " " + std::to_string(4 * kMiB) + " type 131" }));
    EXPECT_EQ(numbers, std::vector<uint32_t> { 7 });
    // Three volumes existed and the extended partition added none, so the logical one is the
    // fourth.
    EXPECT_EQ(std::u16string(image.volume->GetDeviceName().c_str()), u"\\Device\\HarddiskVolume4");
}

// A target volume of the image volume's size is taken as it is: no call reaches the
// storage and the image volume is written to the target's device.
TEST_F(RestoreTargetTest, SameSizeVolumeIsReused)
{
    // Size and region count both match the image volume: 4 MiB in one region. The last refusal
    // below shows that the size alone is not enough.
    storage::CVolume* target = storage.AddVolume(storage.AddRegion(kMiB, 4 * kMiB, storage::RegionPartition), 4 * kMiB);
    OneVolumeImage image(4 * kMiB);
    CTargetSourceLinkage l;
    l.targetVolume = target;
    l.sourceVolumes = { 7 };
    ASSERT_EQ(Prepare(l, image), 0u);
    EXPECT_TRUE(storage.calls.empty());
    EXPECT_EQ(numbers, std::vector<uint32_t> { 7 });
    EXPECT_EQ(std::u16string(image.volume->GetDeviceName().c_str()), std::u16string(target->GetDeviceName().c_str()));
}

// Refusals end the preparation with their codes before the storage changes anything.
TEST_F(RestoreTargetTest, RefusalsChangeNothing)
{
    // Each case fills in the linkage and the storage through its function; the regions member is
    // the number of regions of the image volume, and the last two members are the expected status
    // and error code.
    struct Refusal
    {
        const char* what;
        std::function<void(CTargetSourceLinkage&, RecordingStorage&)> set;
        uint32_t regions;
        native::NTSTATUS status;
        int32_t code;
    };
    const Refusal refusals[] = {
        { "clear declined, no free space",
            [](CTargetSourceLinkage& l, RecordingStorage& s) {
                // The partition reaches from 1 MiB to the drive's end at 64 MiB, so once clearing
                // is declined there is no room left for a new one.
                s.AddVolume(s.AddRegion(kMiB, 63 * kMiB, storage::RegionPartition), 63 * kMiB);
                l.targetDrives = { &s.drive };
            },
            1, native::STATUS_UNSUCCESSFUL, 142 },
        { "free region one byte short",
            [](CTargetSourceLinkage& l, RecordingStorage& s) {
                l.targetRegion = s.AddRegion(kMiB, 4 * kMiB - 1, storage::RegionFree);
            },
            1, native::STATUS_INVALID_PARAMETER, 144 },
        { "same size, other region count",
            [](CTargetSourceLinkage& l, RecordingStorage& s) {
                // The target has one region and the image volume two of 2 MiB, so it cannot be
                // taken over despite the equal size.
                l.targetVolume = s.AddVolume(s.AddRegion(kMiB, 4 * kMiB, storage::RegionPartition), 4 * kMiB);
            },
            2, native::STATUS_UNSUCCESSFUL, 142 },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // The storage is new for each case so that no region or recorded call is carried over,
        // while the writer, the client and the list of numbers are shared.
        RecordingStorage fresh;
        OneVolumeImage image(4 * kMiB, r.regions);
        CTargetSourceLinkage l;
        l.sourceVolumes = { 7 };
        r.set(l, fresh);
        client.answers.clear(); // request 12 is declined
        basement::CErrorInformation::GetInstance().Reset();
        EXPECT_EQ(writer.PrepareRestoreTarget(l, &image.contents, &fresh, numbers), r.status);
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), r.code);
        EXPECT_TRUE(fresh.calls.empty());
        // The list is shared by all cases, so this also shows that no earlier refusal left a
        // number in it.
        EXPECT_TRUE(numbers.empty());
    }
    // exactly as long as the volume: accepted
    RecordingStorage fresh;
    // Counterpart to the second refusal: one more byte in the free region turns error 144 into
    // success.
    OneVolumeImage image(4 * kMiB);
    CTargetSourceLinkage l;
    l.sourceVolumes = { 7 };
    l.targetRegion = fresh.AddRegion(kMiB, 4 * kMiB, storage::RegionFree);
    EXPECT_EQ(writer.PrepareRestoreTarget(l, &image.contents, &fresh, numbers), 0u);
    EXPECT_EQ(numbers, std::vector<uint32_t> { 7 });
}

// A new partition gets the letter the linkage chose for the volume when it is free, else
// the image volume's own when it is free and the linkage chose none for it; the active
// flag follows the image's boot indicator when the user agrees.
TEST_F(RestoreTargetTest, LettersAndTheActiveFlagOfANewPartition)
{
    struct Case
    {
        const char* what;
        std::map<uint32_t, uint16_t> chosen; // by the linkage, per image volume
        // 0 stands for an image volume without a letter, as in the two cases about the active
        // flag.
        uint16_t imageLetter;
        bool active, agreed;
        std::vector<std::string> after; // the calls after CreatePartition
    };
    const Case cases[] = {
        { "chosen and free", { { 7, u'E' } }, u'F', false, false, { "SetDriveLetter E" } },
        { "chosen but taken", { { 7, u'G' } }, u'F', false, false, {} },
        { "none chosen: the image's own", {}, u'F', false, false, { "SetDriveLetter F" } },
        { "the image's own taken", {}, u'G', false, false, {} },
        { "chosen for another volume only", { { 9, u'E' } }, u'F', false, false, { "SetDriveLetter F" } },
        { "active, agreed", {}, 0, true, true, { "SetActivePartition" } },
        { "active, declined", {}, 0, true, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStorage fresh;
        // E and F are free, so G in the cases stands for a letter already taken. A chosen letter
        // that is taken is not replaced by the image's own: with G chosen and F in the image, no
        // letter is set at all.
        fresh.freeLetters = { u'E', u'F' };
        OneVolumeImage image(4 * kMiB);
        image.volume->driveLetter = c.imageLetter;
        image.volume->bootIndicator = c.active ? 0x80 : 0;
        CTargetSourceLinkage l;
        l.sourceVolumes = { 7 };
        l.imageLetters = c.chosen;
        l.targetRegion = fresh.AddRegion(kMiB, 8 * kMiB, storage::RegionFree);
        client.answers.clear();
        client.asked.clear();
        // Without a scripted answer the request counts as declined, so only the agreeing case
        // needs one.
        if (c.agreed)
            client.answers.push_back({ 1, u"" });
        ASSERT_EQ(writer.PrepareRestoreTarget(l, &image.contents, &fresh, numbers), 0u);
        // Guards the next line, which skips the CreatePartition entry with begin() + 1 and needs
        // at least one element.
        ASSERT_FALSE(fresh.calls.empty());
        EXPECT_EQ(std::vector<std::string>(fresh.calls.begin() + 1, fresh.calls.end()), c.after);
        // The question is asked whenever the image volume was active, whatever the answer, and
        // never for the letter cases.
        EXPECT_EQ(client.asked.size(), c.active ? 1u : 0u);
        // rfind with position 0 tests for the prefix. The last character of the recorded text is
        // the letter that was set, and the image volume must now carry it, even where its own was
        // a different one.
        if (!c.after.empty() && c.after.front().rfind("SetDriveLetter", 0) == 0) {
            EXPECT_EQ(image.volume->driveLetter, uint16_t(c.after.front().back()));
        }
    }
}

// Dynamic targets: a disk made dynamic for an image of a dynamic disk, a simple volume in a
// dynamic disk's free space, and a dynamic target volume made again in its former layout.
TEST_F(RestoreTargetTest, DynamicTargets)
{
    struct Case
    {
        const char* what;
        // For a target volume this value is combined with the dynamic flag; 0 adds nothing and so
        // means a simple volume.
        uint32_t layout; // of the target volume; ~0: a free region instead
        uint32_t extents;
        std::vector<std::string> calls;
    };
    const std::string size = std::to_string(4 * kMiB);
    // The size requested is that of the image volume, 4 MiB, and not that of the old target. A
    // spanned volume is also recorded with its number of parts, which must equal the old number of
    // extents.
    const Case cases[] = {
        { "free region", ~0u, 0, { "CreateVolumeOnDisk " + size } },
        { "simple volume", 0, 1, { "DeleteVolume", "CreateVolumeOnDisk " + size } },
        { "spanned volume", storage::VolumeSpanned, 3, { "DeleteVolume", "CreateSpannedVolume 3 " + size } },
        { "mirrored volume", storage::VolumeMirrored, 2, { "DeleteVolume", "CreateMirroredVolume " + size } },
        { "striped volume", storage::VolumeStriped, 2, { "DeleteVolume", "CreateStripedVolume " + size } },
        { "striped over one disk", storage::VolumeStriped, 1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStorage fresh;
        fresh.drive.kind = storage::DriveKindDynamic;
        OneVolumeImage image(4 * kMiB);
        CTargetSourceLinkage l;
        l.sourceVolumes = { 7 };
        if (c.layout == ~0u) {
            l.targetRegion = fresh.AddRegion(kMiB, 16 * kMiB, storage::RegionFree);
            // The linkage names just the region, so its owner is the way to the drive and to the
            // fact that the drive is dynamic.
            l.targetRegion->SetOwner(&fresh.drive);
        } else {
            // extents of 6 MiB: room for the image's 4 MiB, but not its size
            storage::CVolume* old = fresh.AddVolume(fresh.AddRegion(kMiB, 6 * kMiB, storage::RegionDynamicExtent), 0);
            // Further extents follow without a gap, at 7 and 13 MiB for the spanned case. All
            // belong to the same drive object; what distinguishes the cases is the number of
            // extents.
            for (uint32_t i = 1; i < c.extents; ++i)
                old->GetRegionList().push_back(
                    fresh.AddRegion((1 + 6 * i) * kMiB, 6 * kMiB, storage::RegionDynamicExtent));
            for (storage::CRegion* r : old->GetRegionList())
                r->SetOwner(&fresh.drive);
            // The size is the sum over the extents: 6 MiB for one, 12 for two and 18 for three.
            // None equals the image's 4 MiB, so the volume is not reused as it is and has to be
            // made again.
            old->size = 6 * kMiB * c.extents;
            old->flags = storage::VolumeDynamic | c.layout;
            l.targetVolume = old;
        }
        basement::CErrorInformation::GetInstance().Reset();
        const NTSTATUS st = writer.PrepareRestoreTarget(l, &image.contents, &fresh, numbers);
        EXPECT_EQ(fresh.calls, c.calls);
        // A stripe set needs two extents. The refusal must come before DeleteVolume, or the old
        // volume would be gone without a replacement; the empty call list checks exactly that.
        if (c.calls.empty()) {
            EXPECT_EQ(st, native::STATUS_INVALID_PARAMETER);
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 142);
            continue;
        }
        ASSERT_EQ(st, 0u) << basement::CErrorInformation::GetInstance().GetCode();
        EXPECT_EQ(numbers, std::vector<uint32_t> { 7 });
        EXPECT_FALSE(image.volume->GetDeviceName().IsEmpty());
    }
    // The conversion is called directly here, on a drive that the storage's constructor set up as
    // MBR.
    RecordingStorage basic;
    EXPECT_EQ(CSectorImage::ConvertTargetDiskKind(&basic.drive, storage::DriveKindDynamic, &basic), 0u);
    EXPECT_EQ(basic.calls, std::vector<std::string> { "ConvertDiskToDynamic" });
}

// The copy's targets, from live sources: what the storage is asked and where each source
// goes.
class CopyTargetTest : public RestoreTargetTest
{
protected:
    // a live volume of one partition on a source drive of its own
    storage::CVolume* Source(uint64_t length, uint8_t type = 0x83)
    {
        // The region always starts at 1 MiB, so a second source in the same test would overlap the
        // first.
        storage::CRegion* r = source.AddRegion(kMiB, length, storage::RegionPartition);
        r->SetOwner(&source.drive);
        storage::CVolume* v = source.AddVolume(r, length);
        v->partitionType = type;
        v->usedBytes = length / 2;
        return v;
    }
    // Hides the fixture's Prepare for images. The maps are members and are passed again on every
    // call, so a test that prepares twice looks at the same maps.
    NTSTATUS Prepare(CTargetSourceLinkage& l) { return writer.PrepareCopyTarget(l, &storage, volumes, regions); }

    RecordingStorage source;
    // The results: for volumes the key is the live source and the value the target volume, for
    // regions the value holds the target drive and the start on it.
    CopyVolumeMap volumes;
    CopyRegionMap regions;
};

// Into free space after three primaries: an extended partition first, the new partition a
// track in, and the source mapped to it.
TEST_F(CopyTargetTest, AVolumeIntoFreeSpaceGetsANewPartition)
{
    for (uint64_t i = 0; i < 3; ++i)
        storage.AddVolume(storage.AddRegion(kMiB + i * 8 * kMiB, 8 * kMiB, storage::RegionPartition), 8 * kMiB);
    storage::CRegion* free = storage.AddRegion(25 * kMiB, 39 * kMiB, storage::RegionFree);
    free->SetOwner(&storage.drive);
    // Type 7 differs from the default 0x83, so the recorded call proves that the type is taken
    // from the source.
    storage::CVolume* v = Source(4 * kMiB, 0x07);
    CTargetSourceLinkage l;
    l.liveVolumes = { v };
    l.targetRegion = free;
    ASSERT_EQ(Prepare(l), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    EXPECT_EQ(storage.calls,
        (std::vector<std::string> {
            "CreatePartition " + std::to_string(25 * kMiB) + " " + std::to_string(39 * kMiB) + " type 5",
            "CreatePartition " + std::to_string(25 * kMiB + kTrack) + " " + std::to_string(4 * kMiB) + " type 7" }));
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes.begin()->first, v);
    EXPECT_EQ(std::u16string(volumes.begin()->second->GetDeviceName().c_str()), u"\\Device\\HarddiskVolume4");
    EXPECT_TRUE(regions.empty());
}

// Regions: into a free region one after the other from its start, nothing created; onto a
// cleared drive (request 12 agreed) at their own offsets; past the free region: 144.
TEST_F(CopyTargetTest, RegionsArePlacedWithoutPartitioning)
{
    // The sources have 1 and 2 MiB with a gap between them, and together they fill the free region
    // of 3 MiB exactly. The gap is not reproduced: the second goes directly behind the first, at
    // 11 MiB.
    storage::CRegion* a = source.AddRegion(kMiB, kMiB, storage::RegionFree);
    storage::CRegion* b = source.AddRegion(5 * kMiB, 2 * kMiB, storage::RegionFree);
    storage::CRegion* free = storage.AddRegion(10 * kMiB, 3 * kMiB, storage::RegionFree);
    free->SetOwner(&storage.drive);
    CTargetSourceLinkage l;
    l.liveRegions = { a, b };
    l.targetRegion = free;
    ASSERT_EQ(Prepare(l), 0u);
    EXPECT_TRUE(storage.calls.empty());
    EXPECT_EQ(regions[a].start, 10 * kMiB);
    EXPECT_EQ(regions[b].start, 11 * kMiB);
    EXPECT_EQ(regions[b].drive, &storage.drive);

    // One byte less and the second region no longer fits.
    free->length = 3 * kMiB - 1;
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(Prepare(l), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 144);

    CTargetSourceLinkage cleared;
    cleared.liveRegions = { b };
    cleared.targetDrives = { &storage.drive };
    client.answers.push_back({ 1, u"" });
    ASSERT_EQ(Prepare(cleared), 0u);
    EXPECT_EQ(client.asked.back().first, basement::RequestClearDrive);
    EXPECT_EQ(storage.calls, std::vector<std::string> { "ClearDrive" });
    // On a cleared drive the region keeps its source offset. The entry held 11 MiB from the first
    // preparation, so the value 5 MiB also shows that it was written again.
    EXPECT_EQ(regions[b].start, 5 * kMiB);
}

// A target volume of the source's size is taken as it is; an active source asks request
// 11, and a flag the storage cannot set is told with message 508; a requested letter that
// is free goes to the target.
TEST_F(CopyTargetTest, ASameSizeVolumeIsReusedWithItsFlagAndLetter)
{
    storage::CVolume* target = storage.AddVolume(storage.AddRegion(kMiB, 4 * kMiB, storage::RegionPartition), 4 * kMiB);
    storage::CVolume* v = Source(4 * kMiB);
    v->bootIndicator = 0x80;
    // The failure must not end the preparation: it still returns 0, the letter is set afterwards
    // and the volume is mapped.
    storage.activeFails = true;
    storage.freeLetters = { u'K' };
    CTargetSourceLinkage l;
    l.liveVolumes = { v };
    l.liveLetters = { { v, u'K' } };
    l.targetVolume = target;
    client.answers.push_back({ 1, u"" });
    ASSERT_EQ(Prepare(l), 0u);
    // No partition is created or deleted for a reused volume; the flag comes first and the letter
    // second.
    EXPECT_EQ(storage.calls, (std::vector<std::string> { "SetActivePartition", "SetDriveLetter K" }));
    EXPECT_EQ(volumes[v], target);
    // One question in all: neither the reuse of the volume nor the letter asks for consent.
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].first, basement::RequestMakeActive);
    ASSERT_EQ(client.notified.size(), 1u);
    EXPECT_EQ(client.notified[0].message, 508);
}

} // namespace
