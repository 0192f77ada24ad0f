// The preparation of restore targets against a storage that records the partitioning
// calls it gets and changes its drive the way a partition table would.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageObject.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/tests/MemoryDevice.h"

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
        if (type == 5) {
            free->flags = storage::RegionExtended;
            AddRegion(free->start + kTrack, free->length - kTrack, storage::RegionFree | storage::RegionInExtended);
            *created = nullptr;
            return 0;
        }
        const uint16_t inside = free->flags & storage::RegionInExtended;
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
    NTSTATUS SetActivePartition(storage::CRegion*) override { return Call("SetActivePartition"); }
    bool IsLdmAvailable() override { return false; }
    bool CanUseDynamicDisks() override { return false; }
    NTSTATUS GetDiskSignatures(storage::SignatureList&) override { return 0; }
    void ClearLists() override { }
    void RefreshVolumeFileSystem(storage::CVolume*) override { }

    std::vector<std::string> calls;
    storage::LetterList freeLetters;
    storage::CDrive drive;

private:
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
    explicit OneVolumeImage(uint64_t length, uint32_t regionCount = 1)
    {
        storage::CVolume live;
        live.size = length;
        live.partitionType = 0x83;
        volume = std::make_unique<CImageVolume>(live);
        for (uint32_t i = 0; i < regionCount; ++i) {
            regions.push_back(std::make_unique<CImageRegion>(
                storage::CRegion(kMiB + i * length, length / regionCount, storage::RegionPartition, 0)));
            volume->AddImageRegion(regions.back().get());
        }
        std::vector<uint8_t> record;
        volume->Serialize(&record, 7);
        auto entry = std::make_unique<CObjectInImage>();
        entry->number = 7;
        entry->volume = volume.get();
        contents.objects.emplace(7, std::move(entry));
    }
    std::unique_ptr<CImageVolume> volume;
    std::vector<std::unique_ptr<CImageRegion>> regions;
    CSectorImageObject contents;
};

class RestoreTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        basement::CErrorInformation::GetInstance().Reset();
    }
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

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
    for (uint64_t i = 0; i < 3; ++i)
        storage.AddVolume(storage.AddRegion(kMiB + i * 8 * kMiB, 8 * kMiB, storage::RegionPartition), 8 * kMiB);
    storage::CRegion* free = storage.AddRegion(25 * kMiB, 39 * kMiB, storage::RegionFree);
    OneVolumeImage image(4 * kMiB);
    CTargetSourceLinkage l;
    l.targetRegion = free;
    l.sourceVolumes = { 7 };
    ASSERT_EQ(Prepare(l, image), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    EXPECT_EQ(storage.calls,
        (std::vector<std::string> {
            "CreatePartition " + std::to_string(25 * kMiB) + " " + std::to_string(39 * kMiB) + " type 5",
            "CreatePartition " + std::to_string(25 * kMiB + kTrack) + " " + std::to_string(4 * kMiB) + " type 131" }));
    EXPECT_EQ(numbers, std::vector<uint32_t> { 7 });
    EXPECT_EQ(std::u16string(image.volume->GetDeviceName().c_str()), u"\\Device\\HarddiskVolume4");
}

// A target volume of the image volume's size is taken as it is: no call reaches the
// storage and the image volume is written to the target's device.
TEST_F(RestoreTargetTest, SameSizeVolumeIsReused)
{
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
                l.targetVolume = s.AddVolume(s.AddRegion(kMiB, 4 * kMiB, storage::RegionPartition), 4 * kMiB);
            },
            2, native::STATUS_UNSUCCESSFUL, 142 },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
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
        EXPECT_TRUE(numbers.empty());
    }
    // exactly as long as the volume: accepted
    RecordingStorage fresh;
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
        if (c.agreed)
            client.answers.push_back({ 1, u"" });
        ASSERT_EQ(writer.PrepareRestoreTarget(l, &image.contents, &fresh, numbers), 0u);
        ASSERT_FALSE(fresh.calls.empty());
        EXPECT_EQ(std::vector<std::string>(fresh.calls.begin() + 1, fresh.calls.end()), c.after);
        EXPECT_EQ(client.asked.size(), c.active ? 1u : 0u);
        if (!c.after.empty() && c.after.front().rfind("SetDriveLetter", 0) == 0) {
            EXPECT_EQ(image.volume->driveLetter, uint16_t(c.after.front().back()));
        }
    }
}

} // namespace
