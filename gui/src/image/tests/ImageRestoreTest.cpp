// Images of the fixture disk restored through the engine onto the volumes of a second
// disk file with the same partition table, whose partitions hold other bytes: the bytes
// come back (every byte, or every used unit for used-sector images), the file systems are
// clean and their files read back; the refusals of the restore rules.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/RestoreCleanup.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/EngineSuite.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/StoredRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
const basement::CUString kPassword(u"Kennwort 1");
constexpr uint32_t kFileSystemPartitions[] = { 1, 2, 6 };

enum class Coding { Plain, Lznt1, Lznt1Aes };

struct Case
{
    uint16_t kind;
    Coding coding;
    bool split;
    bool fill;
};

std::string NameOf(const Case& c)
{
    static const char* const codings[] = { "plain", "lznt1", "lznt1_aes256" };
    return "kind" + std::to_string(c.kind) + "_" + codings[static_cast<int>(c.coding)] + (c.split ? "_split" : "")
        + (c.fill ? "_fill" : "");
}

class ImageRestoreTest : public image_test::EngineSuite<ImageRestoreTest>
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-restore");
        disk = image_test::MakeCreateFixture(*home, why);
        if (disk.empty())
            return;
        // the second disk: the same table, other bytes in every partition
        other = CopyWithPartitionsFilled("other.img", '\xA5');
        zeroed = CopyWithPartitionsFilled("zeroed.img", '\0');
        target = (*home / "target.img").string();
        fs::copy_file(other, target);
        ListDisks();
    }

    void SetUp() override
    {
        EngineSuite::SetUp();
        if (!Ready())
            return;
        engine->ClearExcludeMasks();
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 2u);
        source = drives[0];
        second = drives[1];
        basement::CErrorInformation::GetInstance().Reset();
    }
    CSectorImageParameter* Parameter(uint16_t kind)
    {
        CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(kind, &p), 0u);
        parameters.emplace_back(p, [this](CBaseImageParameter* q) { engine->ReleaseImageParameter(&q); });
        return dynamic_cast<CSectorImageParameter*>(p);
    }

    native::NTSTATUS Create(const Case& c, const fs::path& out)
    {
        CSectorImageParameter* p = Parameter(c.kind);
        p->SetSourceLists({ source }, {}, {});
        const uint16_t compression = c.coding == Coding::Plain ? 0 : 1;
        const uint16_t encryption = c.coding == Coding::Lznt1Aes ? encryption::EncryptionAES256 : 0;
        return engine->CreateImage(c.kind, compression, encryption, 1, windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(out.string()).c_str()), p, encryption ? kPassword : basement::CUString(),
            basement::CUString(), c.split ? 1 : 0, 0);
    }

    // the live volume of the second disk with the partition number
    storage::CVolume* TargetVolume(uint32_t number)
    {
        const uint64_t start = image_test::FixturePartition(number).startSector * 512;
        for (storage::CVolume* v : second->GetVolumeList())
            if (!v->GetRegionList().empty() && v->GetRegionList().front()->start == start)
                return v;
        return nullptr;
    }

    // a parameter restoring the image volumes with the given partition numbers onto the
    // volumes of the second disk with the same numbers
    CSectorImageParameter* Linkages(
        uint16_t kind, const fs::path& image, const std::vector<uint32_t>& numbers, bool fill = false)
    {
        CImageInformation info;
        EXPECT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), &info),
            0u);
        CSectorImageParameter* p = Parameter(kind);
        p->options = fill ? 0x2 : 0;
        for (uint32_t n : numbers)
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == image_test::FixturePartition(n).startSector * 512) {
                    CTargetSourceLinkage l;
                    l.targetVolume = TargetVolume(n);
                    l.sourceVolumes.push_back(v->GetObjectNumber());
                    EXPECT_NE(l.targetVolume, nullptr);
                    p->linkages.push_back(l);
                }
        EXPECT_EQ(p->linkages.size(), numbers.size());
        return p->linkages.size() == numbers.size() ? p : nullptr;
    }

    native::NTSTATUS Restore(const fs::path& image, CSectorImageParameter* p, const basement::CUString& password)
    {
        return engine->RestoreImage(
            windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()), p, password);
    }

    fs::path Out(const std::string& name) const
    {
        const fs::path p = *home / "out" / name;
        fs::create_directories(p);
        return p;
    }

    static void ResetTarget(const std::string& from) { image_test::CopyOver(from, target); }

    // The used units of a source partition's file system, as the outside tools read them;
    // the source disk stays as it is, so they are read once.
    static const std::vector<bool>& SourceUsedUnits(uint32_t number, const std::string& sourceBytes, uint64_t& unit)
    {
        auto found = sourceUnits.find(number);
        if (found == sourceUnits.end()) {
            const fs::path copy = *home / ("source-" + std::to_string(number) + ".volume");
            image_test::WriteFile(copy, sourceBytes);
            uint64_t size = 512;
            std::vector<bool> used = image_test::FixtureUsedUnits(number, copy.string(), sourceBytes, size);
            fs::remove(copy);
            found = sourceUnits.emplace(number, std::make_pair(std::move(used), size)).first;
        }
        unit = found->second.second;
        return found->second.first;
    }

    static inline std::string other, zeroed;
    static inline std::map<uint32_t, std::pair<std::vector<bool>, uint64_t>> sourceUnits;
    storage::CDrive* source = nullptr;
    storage::CDrive* second = nullptr;
    std::vector<std::unique_ptr<CBaseImageParameter, std::function<void(CBaseImageParameter*)>>> parameters;
};

// a file of the fixture's tree, read back from the restored volume by an outside reader
std::string ReadBack(uint32_t partition, const fs::path& volume, const std::string& name)
{
    if (partition == 1)
        return RunTool({ "mtype", "-i", volume.string(), "::/" + name }).output;
    if (partition == 2) {
        const fs::path out = volume.string() + "." + name;
        fs::remove(out);
        RunTool({ "debugfs", "-R", "dump /" + name + " " + out.string(), volume.string() });
        return ReadRange(out, 0, fs::exists(out) ? fs::file_size(out) : 0);
    }
    return RunTool({ "ntfscat", volume.string(), name }).output;
}

class ImageRestoreKinds : public ImageRestoreTest, public ::testing::WithParamInterface<Case>
{
};

// Every file-system volume restored onto its partition of the second disk: kind 2 gives
// every byte back; kind 1 every used unit (with fill onto a zeroed target, zeros
// elsewhere); the outside checkers find the file systems clean and the files whole.
TEST_P(ImageRestoreKinds, RoundTripOntoTheSecondDisk)
{
    const Case c = GetParam();
    const fs::path dir = Out(NameOf(c));
    const fs::path image = dir / "disk.kzi";
    ASSERT_EQ(Create(c, image), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    ResetTarget(c.fill ? zeroed : other);
    CSectorImageParameter* p = Linkages(c.kind, image, { 1, 2, 6 }, c.fill);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Restore(image, p, c.coding == Coding::Lznt1Aes ? kPassword : basement::CUString()), 0u)
        << basement::CErrorInformation::GetInstance().GetCode() << " file "
        << basement::CErrorInformation::GetInstance().GetFile() << " line "
        << basement::CErrorInformation::GetInstance().GetLine();

    for (uint32_t number : kFileSystemPartitions) {
        SCOPED_TRACE("partition " + std::to_string(number));
        const auto& part = image_test::FixturePartition(number);
        const uint64_t at = part.startSector * 512, length = part.sectors * 512;
        // one file per partition for every case, copied in the kernel: written over, its
        // pages are reused
        const fs::path volume = *home / ("restored-" + std::to_string(number) + ".volume");
        ASSERT_EQ(image_test::CopyOver(target, volume, at, length), length);
        if (c.kind == ImageKindForensic) {
            EXPECT_TRUE(image_test::SameRange(disk, at, target, at, length));
        } else {
            const std::string sourceBytes = ReadRange(disk, at, length);
            const std::string restored = ReadRange(target, at, length);
            uint64_t unit = 512;
            const std::vector<bool>& used = SourceUsedUnits(number, sourceBytes, unit);
            ASSERT_FALSE(used.empty());
            size_t differing = 0, nonZeroFree = 0;
            const std::string zeros(unit, '\0');
            for (size_t k = 0; k < used.size() && (k + 1) * unit <= restored.size(); ++k) {
                const bool same = std::memcmp(sourceBytes.data() + k * unit, restored.data() + k * unit, unit) == 0;
                if (used[k] && !same)
                    ++differing;
                if (!used[k] && c.fill && std::memcmp(restored.data() + k * unit, zeros.data(), unit) != 0)
                    ++nonZeroFree;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(nonZeroFree, 0u);
        }
        const auto check = image_test::CheckFixtureFileSystem(number, volume.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        for (const char* name : { "marker.txt", "page.swp", "data.bin" }) {
            const std::string expected = image_test::ReadFile(*home / "tree" / name);
            EXPECT_TRUE(ReadBack(number, volume, name) == expected) << name;
        }
    }
}

const Case kCases[] = {
    { ImageKindUsedSectors, Coding::Plain, false, false },
    { ImageKindUsedSectors, Coding::Plain, false, true },
    { ImageKindUsedSectors, Coding::Lznt1, true, false },
    { ImageKindUsedSectors, Coding::Lznt1Aes, false, false },
    { ImageKindForensic, Coding::Plain, false, false },
    { ImageKindForensic, Coding::Plain, true, false },
    { ImageKindForensic, Coding::Lznt1, false, false },
    { ImageKindForensic, Coding::Lznt1, true, false },
    { ImageKindForensic, Coding::Lznt1Aes, false, false },
    { ImageKindForensic, Coding::Lznt1Aes, true, false },
};

INSTANTIATE_TEST_SUITE_P(FixtureDisk, ImageRestoreKinds, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return NameOf(info.param); });

// A wrong password ends the restore before any target is opened: the second disk keeps
// every byte.
TEST_F(ImageRestoreTest, WrongPasswordLeavesTheTargetAlone)
{
    const Case c { ImageKindForensic, Coding::Lznt1Aes, false, false };
    const fs::path image = Out("password") / "disk.kzi";
    ASSERT_EQ(Create(c, image), 0u);
    ResetTarget(other);
    const std::string before = image_test::ReadFile(target);
    CSectorImageParameter* p = Linkages(c.kind, image, { 1, 2 });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Restore(image, p, basement::CUString(u"falsch")), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 115);
    EXPECT_TRUE(image_test::ReadFile(target) == before);
}

// The restore rules: the system volume and a second linkage onto one volume are refused
// with their messages and the rest is restored; a parameter without linkages is refused.
TEST_F(ImageRestoreTest, RefusedLinkagesLeaveTheOthers)
{
    const Case c { ImageKindForensic, Coding::Plain, false, false };
    const fs::path image = Out("rules") / "disk.kzi";
    ASSERT_EQ(Create(c, image), 0u);

    struct Rule
    {
        const char* what;
        std::vector<uint32_t> numbers;
        std::function<void(CSectorImageParameter*)> change;
        int32_t message;
    };
    const Rule rules[] = {
        { "system volume", { 1, 2 },
            [](CSectorImageParameter* p) { p->linkages[0].targetVolume->flags |= storage::VolumeSystem; }, 509 },
        { "same target twice", { 2, 2 }, [](CSectorImageParameter*) {}, 510 },
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        ResetTarget(other);
        client.notified.clear();
        CSectorImageParameter* p = Linkages(c.kind, image, rule.numbers);
        ASSERT_NE(p, nullptr);
        rule.change(p);
        EXPECT_EQ(Restore(image, p, {}), 0u) << basement::CErrorInformation::GetInstance().GetCode();
        EXPECT_TRUE(std::any_of(
            client.notified.begin(), client.notified.end(), [&](const auto& n) { return n.message == rule.message; }));
        EXPECT_EQ(p->linkages.size(), 1u);
        const auto& ext = image_test::FixturePartition(2);
        EXPECT_TRUE(ReadRange(target, ext.startSector * 512, ext.sectors * 512)
            == ReadRange(disk, ext.startSector * 512, ext.sectors * 512));
        for (storage::CVolume* v : second->GetVolumeList())
            v->flags &= static_cast<uint16_t>(~storage::VolumeSystem);
    }
    ResetTarget(other);
    const std::string before = image_test::ReadFile(target);
    EXPECT_EQ(Restore(image, Parameter(c.kind), {}), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);
    EXPECT_TRUE(image_test::ReadFile(target) == before);

    // the whole second disk as target, its clearing declined: the volume goes to the first
    // free space, the short tail behind the partitions, which is too small (144); nothing
    // is written
    CSectorImageParameter* p = Linkages(c.kind, image, { 2 });
    ASSERT_NE(p, nullptr);
    p->linkages[0].targetVolume = nullptr;
    p->linkages[0].targetDrives = { second };
    client.answers.clear();
    client.asked.clear();
    EXPECT_EQ(Restore(image, p, {}), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 144);
    EXPECT_TRUE(std::any_of(client.asked.begin(), client.asked.end(),
        [](const auto& a) { return a.first == basement::RequestClearDrive; }));
    EXPECT_TRUE(image_test::ReadFile(target) == before);
}

} // namespace

namespace {

// The client stops the restore at its first progress message: 0xC0000001 with code 6,
// and every stage has ended when the call returns.
TEST_F(ImageRestoreTest, CancelEndsTheStages)
{
    const Case c { ImageKindForensic, Coding::Plain, false, false };
    const fs::path image = Out("cancel") / "disk.kzi";
    ASSERT_EQ(Create(c, image), 0u);
    ResetTarget(other);
    CSectorImageParameter* p = Linkages(c.kind, image, { 1, 2, 6 });
    ASSERT_NE(p, nullptr);
    client.notifyAnswer = 1;
    EXPECT_EQ(Restore(image, p, {}), native::STATUS_UNSUCCESSFUL);
    client.notifyAnswer = 0;
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorCancelled);
    // a later restore runs normally: nothing is left over from the cancelled one
    basement::CErrorInformation::GetInstance().Reset();
    CSectorImageParameter* again = Linkages(c.kind, image, { 2 });
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Restore(image, again, {}), 0u);
}

bool CanMount()
{
    return geteuid() == 0 && fs::exists("/dev/loop-control");
}

std::string ExtListing(const fs::path& volume)
{
    return RunTool({ "debugfs", "-R", "ls -l /", volume.string() }).output;
}

// A used-sector image leaves the swap file out: after the restore the file is gone from
// the ext4 volume, which stays clean.
TEST_F(ImageRestoreTest, ExcludedFilesLeaveTheRestoredVolume)
{
    HALVARD_SKIP_UNLESS(CanMount(), "needs root and loop devices");
    const Case c { ImageKindUsedSectors, Coding::Plain, false, false };
    const fs::path dir = Out("excluded");
    const fs::path image = dir / "disk.kzi";
    engine->AddExcludeMask(basement::CUString(u"*.swp"));
    ASSERT_EQ(Create(c, image), 0u);
    engine->ClearExcludeMasks();
    ResetTarget(other);
    CSectorImageParameter* p = Linkages(c.kind, image, { 1, 2, 6 });
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Restore(image, p, {}), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    if (testing_support::HaveTool("ntfs-3g")) {
        const auto& ntfs = image_test::FixturePartition(6);
        const fs::path ntfsVolume = dir / "ntfs.volume";
        const std::string ntfsBytes = ReadRange(target, ntfs.startSector * 512, ntfs.sectors * 512);
        image_test::WriteFile(ntfsVolume, ntfsBytes);
        const std::string listing = RunTool({ "ntfsls", ntfsVolume.string() }).output;
        EXPECT_EQ(listing.find("page.swp"), std::string::npos) << listing;
        EXPECT_NE(listing.find("marker.txt"), std::string::npos) << listing;
        const auto check = RunTool({ "ntfsfix", "-n", ntfsVolume.string() });
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    if (testing_support::HaveTool("fusefat")) {
        const auto& fat = image_test::FixturePartition(1);
        const fs::path fatVolume = dir / "fat.volume";
        const std::string fatBytes = ReadRange(target, fat.startSector * 512, fat.sectors * 512);
        image_test::WriteFile(fatVolume, fatBytes);
        const std::string listing = RunTool({ "mdir", "-i", fatVolume.string(), "::/" }).output;
        EXPECT_EQ(listing.find("swp"), std::string::npos) << listing;
        EXPECT_NE(listing.find("marker"), std::string::npos) << listing;
        const auto check = RunTool({ "fsck.fat", "-n", fatVolume.string() });
        EXPECT_EQ(check.exitCode, 0) << check.output;
        // the reserved entries of both FAT copies are the source's, which mtools insists on
        const uint32_t reserved = rtl::GetLe16(reinterpret_cast<const uint8_t*>(fatBytes.data()) + 14);
        const uint32_t fatSectors = rtl::GetLe16(reinterpret_cast<const uint8_t*>(fatBytes.data()) + 22);
        const std::string source = ReadRange(disk, fat.startSector * 512, fat.sectors * 512);
        for (uint32_t copy = 0; copy < 2; ++copy) {
            const size_t at = (reserved + copy * fatSectors) * 512;
            EXPECT_EQ(fatBytes.substr(at, 8), source.substr(at, 8)) << "FAT copy " << copy;
        }
    }
    const auto& ext = image_test::FixturePartition(2);
    const fs::path volume = dir / "ext.volume";
    const std::string bytes = ReadRange(target, ext.startSector * 512, ext.sectors * 512);
    image_test::WriteFile(volume, bytes);
    const std::string listing = ExtListing(volume);
    EXPECT_EQ(listing.find("page.swp"), std::string::npos) << listing;
    EXPECT_NE(listing.find("marker.txt"), std::string::npos) << listing;
    const auto check = RunTool({ "e2fsck", "-fn", volume.string() });
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Names that point out of the volume are skipped; a name inside it is removed.
TEST_F(ImageRestoreTest, CleanUpStaysInsideTheVolume)
{
    HALVARD_SKIP_UNLESS(CanMount(), "needs root and loop devices");
    image_test::CopyOver(disk, target);
    engine->GetDrives(true);
    storage::CVolume* ext = TargetVolume(2);
    ASSERT_NE(ext, nullptr);
    RemoveFilesNotInImage(std::u16string(ext->GetDeviceName().c_str()), storage::FileSystemExt,
        { u"..\\marker.txt", u"\\marker.txt", u"lost+found\\..\\marker.txt", u"data.bin" }, {});
    const auto& part = image_test::FixturePartition(2);
    const fs::path volume = Out("inside") / "ext.volume";
    const std::string bytes = ReadRange(target, part.startSector * 512, part.sectors * 512);
    image_test::WriteFile(volume, bytes);
    const std::string listing = ExtListing(volume);
    EXPECT_NE(listing.find("marker.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("data.bin"), std::string::npos) << listing;
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", volume.string() }).exitCode, 0);
}

} // namespace

namespace {

struct DigestCase
{
    const char* name;
    Coding coding;
    bool split;
    uint16_t checksum; // asked for
    uint16_t digests; // the kind the image carries
};

} // namespace

// With digests a byte changed anywhere in a block record of a plain, an enciphered and a
// split image is found: validation and restore end with an error, and for a byte of the
// stored data it is the digest's (code 140) with the block's position named. New plain
// images carry XXH3-128 digests, those written before SHA2-256 ones; an enciphered image
// asked for XXH3-128 gets SHA2-256 digests, which nobody can match to a changed block.
TEST_F(ImageRestoreTest, DigestsFindEveryChangedBlock)
{
    constexpr int kOffsets = 50;
    using namespace checksum;
    const DigestCase cases[] = {
        { "plain", Coding::Plain, false, CheckSumXXH3_128, CheckSumXXH3_128 },
        { "plain with SHA2-256", Coding::Plain, false, CheckSumSHA256, CheckSumSHA256 },
        { "enciphered", Coding::Lznt1Aes, false, CheckSumXXH3_128, CheckSumSHA256 },
        { "split", Coding::Lznt1, true, CheckSumXXH3_128, CheckSumXXH3_128 },
    };
    std::mt19937_64 random(0x5eed1ab5);
    for (const DigestCase& dc : cases) {
        SCOPED_TRACE(dc.name);
        const Case c { ImageKindUsedSectors, dc.coding, dc.split, false };
        const fs::path image = Out(std::string("digests-") + dc.name) / "disk.kzi";
        CSectorImageParameter* p = Parameter(c.kind);
        p->SetSourceLists({ source }, {}, {});
        const bool enciphered = dc.coding == Coding::Lznt1Aes;
        const basement::CUString password = enciphered ? kPassword : basement::CUString();
        ASSERT_EQ(engine->CreateImage(c.kind, dc.coding == Coding::Plain ? 0 : 1,
                      enciphered ? encryption::EncryptionAES256 : 0, dc.checksum,
                      windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()), p,
                      password, basement::CUString(), dc.split ? 1 : 0, 0),
            0u);
        const basement::CUString path(Wide(image.string()).c_str());
        ASSERT_EQ(
            engine->ValidateImageWithPassword(windows_system::DeviceKindNativeFileSystem, path, 1, {}, password), 0u);
        // the records of the volumes the restore writes back
        CImageInformation info;
        ASSERT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem, path, &info), 0u);
        EXPECT_EQ(info.GetChecksum(), dc.digests);
        std::set<uint32_t> restoredObjects;
        for (uint32_t n : kFileSystemPartitions)
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == image_test::FixturePartition(n).startSector * 512)
                    restoredObjects.insert(v->GetObjectNumber());
        std::vector<image_test::StoredRecord> records = image_test::StoredRecords(image);
        ASSERT_GT(records.size(), 100u);
        if (dc.split) {
            EXPECT_NE(records.front().part, records.back().part);
        }
        std::erase_if(records, [&](const image_test::StoredRecord& r) { return !restoredObjects.count(r.object); });
        ASSERT_GT(records.size(), 100u);

        for (int i = 0; i < kOffsets; ++i) {
            const image_test::FlippedByte flipped(records, random);
            SCOPED_TRACE(flipped.Where());

            client.notified.clear();
            const native::NTSTATUS validated
                = engine->ValidateImageWithPassword(windows_system::DeviceKindNativeFileSystem, path, 1, {}, password);
            EXPECT_TRUE(static_cast<int32_t>(validated) < 0) << std::hex << validated;
            const int32_t validateCode = basement::CErrorInformation::GetInstance().GetCode();
            if (flipped.InData()) {
                EXPECT_EQ(validateCode, CodeBlockDigest);
            }

            CSectorImageParameter* linkages = Linkages(c.kind, image, { 1, 2, 6 });
            ASSERT_NE(linkages, nullptr);
            client.notified.clear();
            const native::NTSTATUS restored = Restore(image, linkages, password);
            EXPECT_TRUE(static_cast<int32_t>(restored) < 0) << std::hex << restored;
            if (flipped.InData()) {
                EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeBlockDigest);
                size_t named = 0;
                for (const auto& n : client.notified)
                    named += n.message == kMessageBlockDigest && n.text.find(u"Byte ") != std::u16string::npos;
                EXPECT_EQ(named, 1u);
            }
        }
        EXPECT_EQ(
            engine->ValidateImageWithPassword(windows_system::DeviceKindNativeFileSystem, path, 1, {}, password), 0u);
    }
}

// An image written without a checksum is read as before: it restores, and validation says
// that its structure is sound but its data could not be verified.
TEST_F(ImageRestoreTest, WithoutDigestsTheDataIsNotVerified)
{
    const fs::path image = Out("no-digests") / "disk.kzi";
    CSectorImageParameter* p = Parameter(ImageKindUsedSectors);
    p->SetSourceLists({ source }, {}, {});
    ASSERT_EQ(
        engine->CreateImage(ImageKindUsedSectors, 1, 0, 0, windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(image.string()).c_str()), p, basement::CUString(), basement::CUString(), 0, 0),
        0u);
    EXPECT_TRUE(image_test::StoredRecords(image).empty());
    const basement::CUString path(Wide(image.string()).c_str());
    EXPECT_EQ(engine->ValidateImage(windows_system::DeviceKindNativeFileSystem, path, 1, {}), StatusDataNotVerified);
    ResetTarget(other);
    CSectorImageParameter* linkages = Linkages(ImageKindUsedSectors, image, { 2 });
    ASSERT_NE(linkages, nullptr);
    EXPECT_EQ(Restore(image, linkages, basement::CUString()), 0u);
    const auto& part = image_test::FixturePartition(2);
    const fs::path volume = *home / "no-digests.volume";
    ASSERT_EQ(image_test::CopyOver(target, volume, part.startSector * 512, part.sectors * 512), part.sectors * 512);
    const auto check = image_test::CheckFixtureFileSystem(2, volume.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}
