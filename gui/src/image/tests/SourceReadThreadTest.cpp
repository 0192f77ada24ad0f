// The source read thread over file-system images made by the standard tools: a used-
// sector read of ext4 takes exactly the blocks dumpe2fs reports used, of FAT16 the
// sectors before the data area and the clusters the FAT marks; a forensic read takes
// every byte.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace image;
using image_test::TestBlock;
using testing_support::HaveTool;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;

// The pattern has a period of 251 bytes, which divides no power-of-two block size, so neighbouring
// blocks differ; the seed makes the files differ from one another.
void WriteFile(const fs::path& p, size_t n, uint8_t seed)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + seed) % 251);
    image_test::WriteBytes(p, data.data(), data.size());
}

// Most tests here make an image file, pass it to Read, which runs the source thread and a
// collecting thread in one pipeline, and then let ReadUnits turn the collected blocks into a map
// of what was read. That map is compared with one worked out independently from the image. Tests
// that need drives, several passes or bad parameters build their own pipeline.
class SourceReadThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error, the cancel state and the client live in process-wide objects, so whatever an
        // earlier test left there has to be cleared first.
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        tree = dir.path() / "tree";
        fs::create_directories(tree / "sub");
        WriteFile(tree / "a.bin", 300000, 1);
        WriteFile(tree / "sub" / "b.bin", 70000, 2);
        WriteFile(tree / "c.txt", 900, 3);
    }
    // The client is a member of the fixture and dies with it, so the shared object must let go of
    // it here.
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    // reads the image file as one volume; the blocks in stream order
    NTSTATUS Read(const fs::path& image, uint16_t kind, std::vector<TestBlock>& blocks, uint64_t* total = nullptr,
        uint8_t fileSystem = storage::FileSystemUnknown)
    {
        // The record's use count is left at its default; the tests that pass total rely on that.
        VolumeRecord record;
        record.size = fs::file_size(image);
        record.fileSystem = fileSystem; // as the storage model names it
        // Held by the fixture so that the volume is still alive when a test looks at the blocks
        // after Read has returned.
        volume = std::make_unique<CImageVolume>(record);
        const std::string path = image.string();
        // Widening char by char is right only for ASCII paths.
        volume->GetDeviceName() = basement::CUString(std::u16string(path.begin(), path.end()).c_str());
        // Interval lengths are looked up by object number, so the key must be the volume's own
        // number.
        IntervalMap intervals { { volume->GetObjectNumber(), kMiB } };
        std::vector<CImageVolume*> volumes { volume.get() };
        CImageBlockQueue queue(32);
        SourceReadParameter source;
        source.output = &queue;
        source.kind = kind;
        source.volumes = &volumes;
        source.intervals = &intervals;
        source.total = total;
        image_test::BlockSink sink;
        sink.input = &queue;
        CPipeline pipeline;
        const int a = pipeline.Add(&SourceReadThread, &source);
        pipeline.Add(&image_test::CollectBlocks, &sink, a);
        // The collector runs beside the reader and empties the queue as it fills. The results
        // below are taken only after Run has returned.
        pipeline.Run();
        code = pipeline.Thread(a)->code;
        blocks = std::move(sink.got);
        return pipeline.ExitStatus(a);
    }

    // the bytes the data blocks carry, checked against the image, one flag per unit
    std::vector<bool> ReadUnits(const std::vector<TestBlock>& blocks, const fs::path& image, uint64_t unit)
    {
        // Returns a value, so it can use only EXPECT checks; gtest's ASSERT macros need a void
        // function. The image size should be a multiple of the unit, as the division drops any
        // rest.
        const auto bytes = image_test::ReadBytes(image);
        std::vector<bool> read(bytes.size() / unit, false);
        uint64_t expected = 0;
        for (const auto& b : blocks) {
            EXPECT_EQ(b.d.position, expected);
            // Gaps advance the position as well, so data and gaps together must cover the image
            // from 0 to its end with no hole and no overlap.
            expected += b.d.length;
            EXPECT_EQ(b.d.position / kMiB, (b.d.position + b.d.length - 1) / kMiB) << "crosses an interval";
            // Units in a gap keep their false flag, which is what marks them as not read.
            if (b.d.recordFlags == BlockRecordGap)
                continue;
            EXPECT_EQ(b.d.recordFlags, BlockRecordPlain);
            EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(), bytes.begin() + b.d.position)) << b.d.position;
            // Data must start and end on a unit boundary; otherwise a unit read only in part would
            // be flagged as read.
            EXPECT_EQ(b.d.position % unit, 0u);
            EXPECT_EQ(b.d.length % unit, 0u);
            for (uint64_t u = b.d.position / unit; u < (b.d.position + b.d.length) / unit; ++u)
                read[u] = true;
        }
        EXPECT_EQ(expected, bytes.size());
        return read;
    }

    testing_support::TempDir dir { "halvard-test-source" };
    fs::path tree;
    std::unique_ptr<CImageVolume> volume;
    image_test::ScriptedClient client;
    // The code of the reading thread from the last call of Read.
    int32_t code = 0;
};

TEST_F(SourceReadThreadTest, Ext4UsedSectorsAreTheBlocksDumpe2fsReportsUsed)
{
    HALVARD_SKIP_UNLESS(HaveTool("mke2fs") && HaveTool("dumpe2fs"), "needs mke2fs and dumpe2fs");
    const fs::path image = dir.path() / "ext4.img";
    // The block size is fixed at 4096 so that one unit of the read map is one file-system block;
    // 12 MiB gives 3072 of them. The -d option fills the file system from the tree without
    // mounting it.
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-b", "4096", "-d", tree.string(), image.string(), "12M" })
                  .exitCode,
        0);
    std::vector<TestBlock> blocks;
    uint64_t total = 0;
    ASSERT_EQ(Read(image, ImageKindUsedSectors, blocks, &total, storage::FileSystemExt), 0u);
    const auto read = ReadUnits(blocks, image, 4096);

    // every block is used unless dumpe2fs lists it as free
    const auto used = image_test::Ext4UsedBlocks(image.string(), fs::file_size(image), 4096);
    const uint64_t usedCount = static_cast<uint64_t>(std::count(used.begin(), used.end(), true));
    // Without at least one free block, a read of the whole image would pass the comparison too.
    ASSERT_LT(usedCount, used.size());
    EXPECT_EQ(read, used);
    // The total moves from the recorded use to the use found in the bitmap; starting from 0, 1000
    // used blocks would give 4096000.
    EXPECT_EQ(total, usedCount * 4096); // the recorded use was 0
    // Message 506 would mean that the bitmap could not be read and the volume was taken whole.
    EXPECT_TRUE(client.notified.empty() || client.notified[0].message != 506);
}

TEST_F(SourceReadThreadTest, Fat16ReadsEverythingBeforeTheDataAreaAndTheMarkedClusters)
{
    HALVARD_SKIP_UNLESS(HaveTool("mkfs.fat") && HaveTool("mcopy"), "needs mkfs.fat and mcopy");
    const fs::path image = dir.path() / "fat16.img";
    // The size is given in units of 1 KiB, so this creates a file of 16 MiB.
    ASSERT_EQ(RunTool({ "mkfs.fat", "-F", "16", "-C", image.string(), "16384" }).exitCode, 0);
    ASSERT_EQ(
        RunTool({ "mcopy", "-s", "-i", image.string(), (tree / "a.bin").string(), (tree / "sub").string(), "::/" })
            .exitCode,
        0);
    std::vector<TestBlock> blocks;
    // No file system is named for this volume, so the thread has to recognise FAT from the device
    // itself.
    ASSERT_EQ(Read(image, ImageKindUsedSectors, blocks), 0u);
    // The map is kept in sectors because the area before the first cluster is laid out in sectors,
    // not clusters.
    const auto read = ReadUnits(blocks, image, 512);

    // the layout and the marked clusters from the boot sector and the first FAT
    const auto expected = image_test::Fat16UsedSectors(image_test::ReadBytes(image));
    EXPECT_EQ(read, expected);
}

TEST_F(SourceReadThreadTest, AForensicReadTakesEveryByte)
{
    HALVARD_SKIP_UNLESS(HaveTool("mke2fs"), "needs mke2fs");
    const fs::path image = dir.path() / "ext4.img";
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-d", tree.string(), image.string(), "3M" }).exitCode, 0);
    std::vector<TestBlock> blocks;
    ASSERT_EQ(Read(image, ImageKindForensic, blocks), 0u);
    // 3 MiB in blocks of 64 KiB; a skipped range would change this count or clear a flag in the
    // map below.
    ASSERT_EQ(blocks.size(), 48u);
    const auto read = ReadUnits(blocks, image, 65536);
    EXPECT_EQ(read, std::vector<bool>(read.size(), true));
    const uint16_t options = blocks[0].d.options;
    // Compared as a whole, so no further option may be set on the first block.
    EXPECT_EQ(options, BlockOptionVolume | BlockOptionFirstBlock);
}

TEST_F(SourceReadThreadTest, AnUnknownFileSystemIsReadWhole)
{
    const fs::path image = dir.path() / "raw.img";
    WriteFile(image, 2 * kMiB, 9);
    std::vector<TestBlock> blocks;
    // Used sectors are asked for, but with no known file system there is no bitmap to go by, so
    // nothing may be skipped.
    ASSERT_EQ(Read(image, ImageKindUsedSectors, blocks), 0u);
    const auto read = ReadUnits(blocks, image, 65536);
    EXPECT_EQ(read, std::vector<bool>(read.size(), true));
}

TEST_F(SourceReadThreadTest, BadParametersEndTheThread)
{
    CImageBlockQueue queue(4);
    IntervalMap intervals;
    std::vector<CImageVolume*> none;
    // A missing list is an error, while a list that is present but empty is a normal end with
    // status 0.
    struct Case
    {
        const char* what;
        uint16_t kind;
        bool lists;
        NTSTATUS status;
        int32_t code;
    } cases[] = {
        { "no object list", 1, false, native::STATUS_INVALID_PARAMETER, PipelineBadParameter },
        { "kind 4", 4, true, native::STATUS_UNSUCCESSFUL, PipelineUnknownImageKind },
        { "nothing to read", 2, true, 0, 0 },
    };
    for (const auto& c : cases) {
        SourceReadParameter p;
        p.output = &queue;
        p.kind = c.kind;
        p.intervals = &intervals;
        p.volumes = c.lists ? &none : nullptr;
        CPipeline pipeline;
        const int a = pipeline.Add(&SourceReadThread, &p);
        // No collector is added, since none of these cases puts data blocks in the queue.
        pipeline.Run();
        EXPECT_EQ(pipeline.ExitStatus(a), c.status) << c.what;
        if (c.code) {
            EXPECT_EQ(pipeline.Thread(a)->code, c.code) << c.what;
        }
        // The cancel state is process-wide, so one left behind by a failing case would reach the
        // next.
        basement::CCommuncation::GetInstance().ResetCancel();
    }
}

TEST_F(SourceReadThreadTest, AnUnreadableBitmapGivesMessage506AndAWholeRead)
{
    // the storage model calls it ext4, but the device holds no file system to read
    const fs::path image = dir.path() / "broken.img";
    WriteFile(image, 2 * kMiB, 5);
    std::vector<TestBlock> blocks;
    uint64_t total = 0;
    ASSERT_EQ(Read(image, ImageKindUsedSectors, blocks, &total, storage::FileSystemExt), 0u);
    const auto read = ReadUnits(blocks, image, 65536);
    EXPECT_EQ(read, std::vector<bool>(read.size(), true));
    ASSERT_FALSE(client.notified.empty());
    EXPECT_EQ(client.notified[0].message, 506);
    // With no bitmap to count from, the whole 2 MiB is taken as used.
    EXPECT_EQ(total, fs::file_size(image)); // the recorded use was 0
}

// A drive read for its unallocated regions, and a volume read through its extent on the
// disk (kind 3): the blocks name the regions and carry the disk's bytes.
TEST_F(SourceReadThreadTest, AForensicDriveReadGoesThroughTheDisk)
{
    // Filled with the reason when the disk cannot be made, and shown as the text of the skip.
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    const auto& fat = testing_support::MbrFixturePartitions().front();
    DriveRecord driveRecord;
    driveRecord.bytesPerSector = 512;
    driveRecord.sectorCount = testing_support::kFixtureDiskBytes / 512;
    CImageDrive drive(driveRecord);
    drive.size = testing_support::kFixtureDiskBytes;
    drive.GetDeviceName() = basement::CUString(std::u16string(disk.begin(), disk.end()).c_str());
    // the table track before the first partition, and the partition of the volume
    auto* track = new CImageRegion(RegionRecord { 1, 0, fat.startSector * 512, storage::RegionTableTrack }, 0);
    auto* partition
        = new CImageRegion(RegionRecord { 2, fat.startSector * 512, fat.sectors * 512, storage::RegionPartition }, 0);
    drive.AddImageRegion(track);
    drive.AddImageRegion(partition);
    VolumeRecord volumeRecord;
    volumeRecord.objectNumber = 3;
    volumeRecord.size = fat.sectors * 512;
    volume = std::make_unique<CImageVolume>(volumeRecord);
    // The link is set in both directions: the volume lists its extent on the disk, and the region
    // knows which volume lies in it.
    volume->AddImageRegion(partition);
    partition->SetImageVolume(volume.get());
    const std::string partitionPath = disk + ":" + std::to_string(fat.number);
    volume->GetDeviceName() = basement::CUString(std::u16string(partitionPath.begin(), partitionPath.end()).c_str());

    std::vector<CImageDrive*> drives { &drive };
    std::vector<CImageVolume*> volumes { volume.get() };
    // Keys are object numbers: 1 and 2 are the regions, 3 is the volume.
    IntervalMap intervals { { 1, kMiB }, { 2, kMiB }, { 3, kMiB } };
    CImageBlockQueue queue(32);
    SourceReadParameter source;
    source.output = &queue;
    source.kind = ImageKindForensicDrive;
    source.drives = &drives;
    source.volumes = &volumes;
    source.intervals = &intervals;
    image_test::BlockSink sink;
    sink.input = &queue;
    CPipeline pipeline;
    const int a = pipeline.Add(&SourceReadThread, &source);
    pipeline.Add(&image_test::CollectBlocks, &sink, a);
    ASSERT_EQ(pipeline.Run(), 0u);

    const auto bytes = image_test::ReadBytes(disk);
    uint64_t trackBytes = 0, partitionBytes = 0;
    for (const auto& b : sink.got) {
        // The object pointer may be cast to a region only when this option is set, so the check
        // has to come first.
        ASSERT_TRUE(b.d.options & BlockOptionRegion);
        const auto* region = static_cast<const CImageRegion*>(b.d.object);
        ASSERT_TRUE(region == track || region == partition);
        (region == track ? trackBytes : partitionBytes) += b.d.length;
        // Positions count from the start of the region. The track starts at 0, so there the two
        // values are equal; in the partition they differ by its start.
        EXPECT_EQ(b.d.diskOffset, region->start + b.d.position);
        EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(), bytes.begin() + static_cast<ptrdiff_t>(b.d.diskOffset)));
    }
    EXPECT_EQ(trackBytes, track->length);
    // The partition can be reached through the drive and through the volume, yet its bytes must
    // arrive once, not twice.
    EXPECT_EQ(partitionBytes, partition->length);
}

// Copying drives runs passes: after each the thread says so and waits for the next, which
// reads the lists as the operation left them; empty lists end it.
TEST_F(SourceReadThreadTest, PassesRepeatUntilTheListsAreEmpty)
{
    const fs::path image = dir.path() / "raw.img";
    WriteFile(image, kMiB, 4);
    VolumeRecord record;
    record.size = kMiB;
    volume = std::make_unique<CImageVolume>(record);
    const std::string path = image.string();
    volume->GetDeviceName() = basement::CUString(std::u16string(path.begin(), path.end()).c_str());
    IntervalMap intervals { { volume->GetObjectNumber(), kMiB } };
    std::vector<CImageVolume*> volumes { volume.get() };
    // passDone goes from the reader to the operation, nextPass the other way. Each side waits for
    // the other, so the lists and the byte count are never touched by both at once.
    native::HANDLE passDone = nullptr, nextPass = nullptr;
    ASSERT_EQ(native::NtCreateEvent(&passDone, false), 0u);
    ASSERT_EQ(native::NtCreateEvent(&nextPass, false), 0u);
    CImageBlockQueue queue(32);
    uint64_t bytesRead = 0;
    SourceReadParameter source;
    source.output = &queue;
    source.kind = ImageKindForensic;
    source.volumes = &volumes;
    source.intervals = &intervals;
    source.bytesRead = &bytesRead;
    source.passDone = passDone;
    source.nextPass = nextPass;
    image_test::BlockSink sink;
    sink.input = &queue;
    // the operation's side: a second pass over the same volume, then none
    std::vector<uint64_t> readPerPass;
    // Runs on a thread of its own because pipeline.Run blocks this one until the reader ends.
    std::thread operation([&] {
        for (int pass = 0; pass < 2; ++pass) {
            windows_system::WaitForObjects(&passDone, 1, false, nullptr);
            // Must come before nextPass is set: left signalled, the event would end the second
            // wait at once, and a later reset could wipe out the signal of the second pass.
            native::NtResetEvent(passDone);
            // Taken while the reader waits. Both values are 1 MiB, so the count starts again with
            // each pass instead of growing to 2 MiB.
            readPerPass.push_back(bytesRead);
            if (pass == 1)
                volumes.clear();
            // Set only after the list has been changed. After the second pass the reader wakes to
            // an empty list and ends, so no third signal is awaited.
            native::NtSetEvent(nextPass);
        }
    });
    CPipeline pipeline;
    const int a = pipeline.Add(&SourceReadThread, &source);
    pipeline.Add(&image_test::CollectBlocks, &sink, a);
    EXPECT_EQ(pipeline.Run(), 0u);
    // Joined before the vector filled by that thread is read and before the events it uses are
    // closed.
    operation.join();
    EXPECT_EQ(readPerPass, (std::vector<uint64_t> { kMiB, kMiB }));
    // The sink collects across passes: 16 blocks of 64 KiB from each, 32 in all.
    EXPECT_EQ(sink.got.size(), 2 * kMiB / 65536);
    native::NtClose(passDone);
    native::NtClose(nextPass);
}

} // namespace
