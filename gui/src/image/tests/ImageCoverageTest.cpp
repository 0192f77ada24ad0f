// Every byte of an image with digests is covered: a volume imaged with block digests has
// one byte flipped at a time, at every fourth byte of its first 64 KiB and at 50 places
// spread over the whole image, as a single file with XXH3-128 digests (those of new
// images) and split in two with SHA2-256 ones (those of images written before). Each flip
// is made in an in-memory copy of the segment files, where the engine's reader validates
// it and opens it as a restore does before it writes: validation must report every flip,
// and the opening refuses those in a segment's frame. A flip inside a block record is
// refused by the restore when it reads the record: the spread places and one place in 4
// KiB of the first 64 KiB go through the whole restore from the files, which must refuse
// each and, where the opening refused, leave the target as it was.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/SegmentNames.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/EngineSuite.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

#include <random>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using image_test::WriteRange;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
constexpr uint16_t kFileDevice = windows_system::DeviceKindNativeFileSystem;
constexpr uint64_t kHeadBytes = 64 * 1024;
constexpr uint64_t kRestoreStep = 4096; // of the head flips, one in 4 KiB is restored
constexpr uint64_t kHeadStep = 4;
constexpr uint64_t kSpreadOffsets = 50;
// the small disk: an MBR and two FAT partitions of 1.5 MiB, the first holding a file of
// random bytes that makes its image larger than the head, the second one that fills it
constexpr uint64_t kDiskBytes = 4 << 20;
constexpr uint64_t kPartitionBytes = (3 << 20) / 2;
constexpr uint64_t kSmallStart = 1 << 20, kLargeStart = kSmallStart + kPartitionBytes;
constexpr uint64_t kSmallFileBytes = 96 * 1024, kLargeFileBytes = 1300 * 1024;

basement::CUString Text(const fs::path& p)
{
    return basement::CUString(Wide(p.string()).c_str());
}

class ImageCoverageTest : public image_test::EngineSuite<ImageCoverageTest>
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-coverage");
        for (const char* tool : { "sfdisk", "mkfs.fat", "mcopy" })
            if (!testing_support::HaveTool(tool)) {
                why = std::string(tool) + " missing";
                return;
            }
        disk = (*home / "small.img").string();
        target = (*home / "target.img").string();
        std::ofstream(disk).close();
        fs::resize_file(disk, kDiskBytes);
        const auto parted = RunTool(
            { "sfdisk", "-q", disk }, "label: dos\nstart=2048, size=3072, type=83\nstart=5120, size=3072, type=83\n");
        if (parted.exitCode != 0) {
            why = "sfdisk: " + parted.output;
            disk.clear();
            return;
        }
        std::mt19937 random(0xc0fe);
        for (const auto& [start, bytes] :
            { std::pair { kSmallStart, kSmallFileBytes }, { kLargeStart, kLargeFileBytes } }) {
            std::string data(bytes, '\0');
            for (char& c : data)
                c = static_cast<char>(random());
            image_test::WriteFile(*home / "random.bin", data);
            const auto fat = RunTool({ "mkfs.fat", "--offset=" + std::to_string(start / 512), disk,
                std::to_string(kPartitionBytes / 1024) });
            const auto copied = RunTool({ "mcopy", "-i", disk + "@@" + std::to_string(start),
                (*home / "random.bin").string(), "::/random.bin" });
            if (fat.exitCode != 0 || copied.exitCode != 0) {
                why = "cannot build the disk: " + fat.output + copied.output;
                disk.clear();
                return;
            }
        }
        fs::copy_file(disk, target);
        WriteRange(target, kSmallStart, std::string(2 * kPartitionBytes, '\0'));
        image_test::SeeOnlyThisDisk(home->path(), disk);
        ListDisks();
    }

    void SetUp() override
    {
        EngineSuite::SetUp();
        if (!Ready())
            return;
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 2u);
        source = drives[0];
        second = drives[1];
    }
    void TearDown() override
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        EngineSuite::TearDown();
    }

    // the image of the FAT volume, so that its restore reads every block record of the
    // image: forensic, LZNT1, block digests of the checksum
    void Create(const fs::path& image, uint64_t start, bool split, uint16_t checksum)
    {
        storage::CVolume* fat = nullptr;
        for (storage::CVolume* v : source->GetVolumeList())
            if (!v->GetRegionList().empty() && v->GetRegionList().front()->start == start)
                fat = v;
        ASSERT_NE(fat, nullptr);
        ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
        dynamic_cast<CSectorImageParameter*>(parameter)->SetSourceLists({}, { fat }, {});
        ASSERT_EQ(engine->CreateImage(
                      ImageKindForensic, 1, 0, checksum, kFileDevice, Text(image), parameter, {}, {}, split ? 1 : 0, 0),
            0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        engine->ReleaseImageParameter(&parameter);
    }

    // the image volume of the partition, as the intact image names it
    uint32_t SourceVolume(const fs::path& image, uint64_t start)
    {
        CImageInformation info;
        EXPECT_EQ(engine->GetImageInformation(kFileDevice, Text(image), &info), 0u);
        for (const auto& v : info.GetVolumes())
            if (v->GetPartitionOffset() == start)
                return v->GetObjectNumber();
        ADD_FAILURE() << "no volume at the partition";
        return 0;
    }

    // that volume of the image onto the second disk's partition
    // the restore's status; 'named' receives the file or disk its failure names
    native::NTSTATUS Restore(const fs::path& image, uint32_t volume, uint64_t start, std::u16string* named = nullptr)
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        EXPECT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
        CTargetSourceLinkage l;
        for (storage::CVolume* v : second->GetVolumeList())
            if (!v->GetRegionList().empty() && v->GetRegionList().front()->start == start)
                l.targetVolume = v;
        EXPECT_NE(l.targetVolume, nullptr);
        l.sourceVolumes.push_back(volume);
        dynamic_cast<CSectorImageParameter*>(parameter)->linkages.push_back(l);
        const native::NTSTATUS status = engine->RestoreImage(kFileDevice, Text(image), parameter, {});
        if (named)
            *named = basement::CErrorInformation::GetInstance().GetSubject();
        engine->ReleaseImageParameter(&parameter);
        return status;
    }

    CBaseImageParameter* parameter = nullptr;
    storage::CDrive* source = nullptr;
    storage::CDrive* second = nullptr;
};

// the segment files of an image, in order
std::vector<fs::path> Segments(const fs::path& image)
{
    std::vector<fs::path> parts;
    for (std::u16string name = Wide(image.string()); fs::exists(fs::path(std::string(name.begin(), name.end())));
         name = GetNextPartName(name))
        parts.emplace_back(std::string(name.begin(), name.end()));
    return parts;
}

// The segment files of an image in memory, read by the engine's reader as it reads files:
// a flip there costs no file system and no process.
const std::u16string kFirst = u"/image/small.kzi";

class MemoryImage
{
public:
    explicit MemoryImage(const std::vector<fs::path>& parts)
    {
        std::u16string name = kFirst;
        for (const fs::path& p : parts) {
            const std::string bytes = ReadRange(p, 0, fs::file_size(p));
            memory.files[name].assign(bytes.begin(), bytes.end());
            names.push_back(name);
            name = GetNextPartName(name);
        }
        devices.Register<image_test::CountingDevice>(kFileDevice, native::UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    }
    uint8_t& At(size_t segment, uint64_t offset) { return memory.files.at(names[segment])[offset]; }
    // the whole validation of the image
    native::NTSTATUS Validate()
    {
        return Run([&](CSectorImageReader& reader, image_test::CountingDevice& device) {
            return reader.Validate(&device, &devices, &compressions, true, {});
        });
    }
    // what a restore does before it writes
    native::NTSTATUS OpenForRestore()
    {
        return Run([&](CSectorImageReader& reader, image_test::CountingDevice& device) {
            return reader.OpenForRestore(&device, &devices, &compressions, ReaderFollowParents, &encryptions, {});
        });
    }

private:
    template<class Step> native::NTSTATUS Run(Step step)
    {
        image_test::disk = &memory;
        // as the engine does before each of its operations: a restore that failed before
        // has asked its stages to stop
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        native::NTSTATUS status = native::STATUS_OBJECT_NAME_NOT_FOUND;
        {
            CSectorImageReader reader(ImageKindForensic);
            image_test::CountingDevice device;
            if (device.Open(kFirst.c_str(), 0, 0, 0) == native::STATUS_SUCCESS)
                status = step(reader, device);
        }
        memory.readSizes.clear();
        memory.opened.clear();
        image_test::disk = nullptr;
        return status;
    }

    image_test::MemoryDisk memory;
    std::vector<std::u16string> names;
    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    encryption::EncryptionFactory encryptions;
};

bool Failed(native::NTSTATUS status)
{
    return static_cast<int32_t>(status) < 0;
}

TEST_F(ImageCoverageTest, EveryFlippedByteIsReportedAndRefused)
{
    const struct
    {
        const char* name;
        uint64_t start; // of the volume's partition
        bool split;
        uint16_t checksum;
    } cases[] = { { "single", kSmallStart, false, checksum::CheckSumXXH3_128 },
        { "split", kLargeStart, true, checksum::CheckSumSHA256 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = *home / c.name / "small.kzi";
        fs::create_directories(image.parent_path());
        Create(image, c.start, c.split, c.checksum);
        if (HasFatalFailure())
            return;
        const std::vector<fs::path> parts = Segments(image);
        ASSERT_EQ(parts.size(), c.split ? 2u : 1u);
        ASSERT_GT(fs::file_size(parts[0]), kHeadBytes);
        ASSERT_EQ(engine->ValidateImage(kFileDevice, Text(image), 1, {}), 0u);
        const uint32_t volume = SourceVolume(image, c.start);
        MemoryImage copy(parts);
        ASSERT_EQ(copy.Validate(), 0u);
        ASSERT_EQ(copy.OpenForRestore(), 0u);

        // the places: offsets into the segments laid end to end
        struct Place
        {
            size_t segment;
            uint64_t at;
            bool restore; // through the whole restore too
        };
        std::vector<Place> places;
        uint64_t total = 0;
        std::vector<uint64_t> sizes;
        for (const fs::path& p : parts)
            total += sizes.emplace_back(fs::file_size(p));
        for (uint64_t at = 0; at < kHeadBytes; at += kHeadStep)
            places.push_back({ 0, at, at % kRestoreStep == 0 });
        for (uint64_t i = 0; i < kSpreadOffsets; ++i) {
            uint64_t at = total * i / kSpreadOffsets + i * 7919 % 509;
            size_t k = 0;
            while (at >= sizes[k])
                at -= sizes[k++];
            places.push_back({ k, at, true });
        }

        size_t unreported = 0, unrefused = 0, unnamed = 0, refusedBeforeWriting = 0;
        auto failure = [&](const Place& p, const char* what, native::NTSTATUS status) {
            ADD_FAILURE() << "segment " << p.segment << " byte " << p.at << ": " << what << " " << std::hex << status;
        };
        for (const Place& p : places) {
            if (unreported + unrefused + unnamed > 20)
                break; // enough to see what is wrong
            copy.At(p.segment, p.at) ^= 0x5A;
            const native::NTSTATUS validated = copy.Validate();
            const native::NTSTATUS opened = copy.OpenForRestore();
            copy.At(p.segment, p.at) ^= 0x5A;
            if (!Failed(validated)) {
                ++unreported;
                failure(p, "validation", validated);
            }
            refusedBeforeWriting += Failed(opened);
            if (!p.restore)
                continue;
            const std::string original = ReadRange(parts[p.segment], p.at, 1);
            WriteRange(parts[p.segment], p.at, std::string(1, static_cast<char>(original[0] ^ 0x5A)));
            const std::string before = Failed(opened) ? ReadRange(target, c.start, kPartitionBytes) : std::string();
            std::u16string named;
            const native::NTSTATUS restored = Restore(image, volume, c.start, &named);
            WriteRange(parts[p.segment], p.at, original);
            if (!Failed(restored)) {
                ++unrefused;
                failure(p, "restore", restored);
            } else if (Failed(opened) && ReadRange(target, c.start, kPartitionBytes) != before) {
                ++unrefused;
                failure(p, "restore wrote the target before it refused", restored);
            } else if (!Failed(opened) && named != parts[p.segment].filename().u16string()) {
                // a block found bad while the restore runs: its file of the image is named
                ++unnamed;
                failure(p, "restore failed without naming the file", restored);
            }
        }
        // the flips the opening let pass lie in the block records; there are some in the head
        EXPECT_GT(refusedBeforeWriting, 0u);
        EXPECT_LT(refusedBeforeWriting, places.size());
        EXPECT_EQ(copy.Validate(), 0u);
        EXPECT_EQ(engine->ValidateImage(kFileDevice, Text(image), 1, {}), 0u);
        EXPECT_EQ(Restore(image, volume, c.start), 0u);
        EXPECT_TRUE(image_test::SameRange(disk, c.start, target, c.start, kPartitionBytes));
    }
}

} // namespace
