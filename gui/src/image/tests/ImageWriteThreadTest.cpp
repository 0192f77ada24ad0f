// The image write thread over real segment files: segment changes at interval
// boundaries, the start record repeated, the trailers, the reader reading the segments
// back, another folder for a segment that cannot be created, and a refused write.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/rtl/Endian.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace image;
using image_test::TestBlock;

namespace {

namespace fs = std::filesystem;
// Serves both as the unit of the volume size and as the split size of the tests that want several
// segments.
constexpr uint64_t kMiB = 1 << 20;
// One interval holds four blocks of 64 KiB, so the 5 MiB volume has 20 intervals and 80 blocks.
constexpr uint64_t kInterval = 256 << 10;

// Turns each byte into one code unit without decoding, which is enough for paths in plain ASCII.
std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Sets up one 5 MiB volume, the writer that knows it and a client with scripted answers. A test
// makes its list of blocks, passes it to Write with a split size, and then judges the returned
// status, the pipeline code and the files left in the directory.
class ImageWriteThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Error information, the cancel state and the client belong to process-wide singletons, so
        // what an earlier test left there has to be cleared before this one runs.
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        devices.Register<windows_system::CNativeFileSystem>(2, native::UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        VolumeRecord record;
        record.size = 5 * kMiB;
        volume = std::make_unique<CImageVolume>(record);
        writer.SetCompressionFactory(&compressions);
        std::vector<CImageDrive*> drives;
        std::vector<CImageVolume*> volumes { volume.get() };
        // Has to come before any Write, since the writer must know the volume whose blocks it
        // receives. The tests later compare the object number in the files with the volume's.
        ASSERT_EQ(writer.BuildObjectTable(&drives, &volumes), 0u);
        first = dir.path() / "x.kzi";
    }
    void TearDown() override
    {
        // The singleton outlives the fixture, so it must let go of the client member before that
        // is destroyed. The cancel state is reset too, because a refused folder ends in a
        // cancelled run.
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CCommuncation::GetInstance().ResetCancel();
    }

    // blocks of 64 KiB over the whole volume, each with bytes of its own
    std::vector<TestBlock> VolumeBlocks() const
    {
        std::vector<TestBlock> blocks;
        for (uint64_t at = 0; at < volume->size; at += 65536) {
            // runs of 251 equal bytes, each one higher than the last
            std::vector<uint8_t> data(65536);
            // The last run is cut short: 261 runs of 251 bytes fill 65511, and the 262nd takes the
            // remaining 25. Since the first byte also depends on the block number, a block read
            // from the wrong place shows up: block 0 starts with 0, block 1 with 31.
            for (size_t run = 0; run * 251 < data.size(); ++run)
                std::memset(data.data() + run * 251, static_cast<uint8_t>(at / 65536 * 31 + run),
                    std::min<size_t>(251, data.size() - run * 251));
            blocks.push_back(image_test::DataBlock(volume.get(), false, at, kInterval, data));
        }
        return blocks;
    }

    // runs feed → write; the thread's exit status
    NTSTATUS Write(std::vector<TestBlock> blocks, uint64_t split)
    {
        windows_system::CNativeFileSystem target;
        const std::u16string name = U16(first.string());
        EXPECT_EQ(target.Create(name.c_str(), kImageWriteAccess, kImageFileAttributes, kImageWriteShare, kCreateNew,
                      kImageWriteOptions, nullptr),
            0u);
        CImageBlockQueue queue(32);
        image_test::BlockFeed feed;
        feed.output = &queue;
        feed.blocks = std::move(blocks);
        ImageWriteParameter write;
        write.input = &queue;
        write.target = &target;
        write.targetName = basement::CUString(name.c_str(), name.size());
        // A split size of 0 puts the whole image into one file.
        write.splitSize = split;
        write.writer = &writer;
        CPipeline pipeline;
        const int a = pipeline.Add(&image_test::FeedBlocks, &feed);
        // The write thread is added with the feeding stage's number and takes its blocks from the
        // queue that stage fills.
        const int b = pipeline.Add(&ImageWriteThread, &write, a);
        pipeline.Run();
        target.Close();
        // Kept in the fixture because the pipeline ends with this method, and the status alone
        // does not tell a cancelled run from a failed system call.
        code = pipeline.Thread(b)->code;
        return pipeline.ExitStatus(b);
    }

    testing_support::TempDir dir { "halvard-test-write" };
    // Path of the first segment. The later ones are named after it: x(1).kzi, x(2).kzi and so on.
    fs::path first;
    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    CForensicSectorImage writer;
    std::unique_ptr<CImageVolume> volume;
    image_test::ScriptedClient client;
    int32_t code = 0;
};

TEST_F(ImageWriteThreadTest, SegmentsChangeAtIntervalBoundariesAndReadBack)
{
    const auto blocks = VolumeBlocks();
    ASSERT_EQ(Write(blocks, kMiB), 0u);

    // the segment files: none over the split size, each ending in its trailer
    std::vector<fs::path> segments { first };
    // Collects the numbered files until the first number that is missing, so the list is in
    // segment order.
    for (int k = 1; fs::exists(dir.path() / ("x(" + std::to_string(k) + ").kzi")); ++k)
        segments.push_back(dir.path() / ("x(" + std::to_string(k) + ").kzi"));
    ASSERT_GE(segments.size(), 5u);
    uint64_t covered = 0, expectedBase = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        SCOPED_TRACE(segments[k].string());
        const auto b = image_test::ReadBytes(segments[k]);
        // The split size bounds the whole file, index record and trailer included, so the writer
        // has to leave room for both when it decides whether more data still fits.
        ASSERT_LE(b.size(), kMiB);
        // trailer: one start record, last-segment flag only on the last
        ASSERT_EQ(rtl::GetLe64(b.data() + b.size() - 8), 8 + 17u);
        // Read from the end, the trailer holds its own size in the last 8 bytes, the number of
        // markers in the 8 before, the last-segment flag at 17 from the end and the single marker
        // at 25.
        ASSERT_EQ(rtl::GetLe64(b.data() + b.size() - 16), 1u);
        EXPECT_EQ(b[b.size() - 17], k + 1 == segments.size() ? 1 : 0);
        // The marker is the offset of the start record within this segment. Each segment has its
        // own, so it can be tied to the volume without the first file.
        const uint64_t marker = rtl::GetLe64(b.data() + b.size() - 25);
        StartRecord start;
        ASSERT_EQ(ParseStartRecord(b.data() + marker, 10, start), 0u);
        EXPECT_EQ(start.type, RecordVolumeStart);
        EXPECT_EQ(start.objectNumber, volume->GetObjectNumber());
        // index record before the trailer: its segment start continues the last one's cover
        const size_t tail = b.size() - 25 - 40;
        const uint64_t base = rtl::GetLe64(b.data() + tail + 16);
        EXPECT_EQ(rtl::GetLe64(b.data() + tail + 8), kInterval);
        EXPECT_EQ(base % kInterval, 0u);
        // Segments must follow each other without hole or overlap. If the first covers three
        // intervals, 786432 bytes, the second must have exactly that as its base.
        EXPECT_EQ(base, expectedBase);
        covered += rtl::GetLe64(b.data() + tail);
        expectedBase = base + rtl::GetLe64(b.data() + tail);
    }
    EXPECT_EQ(covered, volume->size);

    // the reader finds every block's bytes again
    windows_system::CNativeFileSystem device;
    const std::u16string name = U16(first.string());
    // Only the first segment is opened here. The reader has to find the others on its own, which
    // the segment count below confirms.
    ASSERT_EQ(device.Open(name.c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions), 0u);
    CForensicSectorImageReader reader;
    ASSERT_EQ(reader.Initialize(&device, &devices, &compressions, ReaderSetUp, true, nullptr, {}), 0u);
    EXPECT_EQ(reader.GetCurrentImageObject()->segments.size(), segments.size());
    std::vector<uint8_t> data(BlockEntryBufferSize);
    for (const auto& block : blocks) {
        BlockReadResult r;
        ASSERT_EQ(reader.ReadBlock(volume->GetObjectNumber(), block.d.position, &r, data.data(), data.size()), 0u)
            << block.d.position;
        ASSERT_EQ(r.dataLength, block.data.size());
        EXPECT_TRUE(std::equal(block.data.begin(), block.data.end(), data.begin())) << block.d.position;
    }
    device.Close();
}

TEST_F(ImageWriteThreadTest, EmptyIntervalsCostNoRecordAndOneSegmentWithoutSplit)
{
    // data in the first and the last interval, three empty intervals between them
    auto blocks = VolumeBlocks();
    std::vector<TestBlock> sparse;
    for (auto& b : blocks) {
        // The four blocks of the first and of the last interval stay as they are. In between, the
        // block at an interval's start is replaced by one gap of 256 KiB, and the other three are
        // dropped because that gap already covers them.
        if (b.d.position < kInterval || b.d.position >= volume->size - kInterval)
            sparse.push_back(b);
        else if (b.d.position % kInterval == 0)
            sparse.push_back(image_test::GapBlock(volume.get(), false, b.d.position, kInterval, kInterval));
    }
    ASSERT_EQ(Write(sparse, 0), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "x(1).kzi"));
    const auto b = image_test::ReadBytes(first);
    const size_t tail = b.size() - 25 - 40;
    const uint64_t entries = rtl::GetLe64(b.data() + tail + 24);
    // Empty intervals still take their place in the index: 5 MiB / 256 KiB = 20 entries.
    ASSERT_EQ(entries, volume->size / kInterval);
    // The entries, 8 bytes each, lie directly before the fixed part, so the list is found by going
    // back from it.
    const size_t list = tail - 8 * entries;
    for (uint64_t i = 0; i < entries; ++i) {
        const bool stored = i == 0 || i + 1 == entries;
        // A zero offset stands for an interval with nothing stored, so only the first and the last
        // entry may differ from zero.
        EXPECT_EQ(rtl::GetLe64(b.data() + list + 8 * i) != 0, stored) << i;
    }
    // Two intervals of data take 512 KiB and the index 200 bytes. A third interval's worth of room
    // is ample for headers, but not for gaps written out as data.
    EXPECT_LT(b.size(), 3 * kInterval);
}

TEST_F(ImageWriteThreadTest, ASegmentThatCannotBeCreatedGoesWhereTheClientSays)
{
    // a folder in the way of the second segment file
    fs::create_directory(dir.path() / "x(1).kzi");
    fs::create_directory(dir.path() / "other");
    // The 1 lets the writer go on in the given folder; the next test answers with 0 and the run is
    // cancelled.
    client.answers.push_back({ 1, U16((dir.path() / "other").string()) });
    ASSERT_EQ(Write(VolumeBlocks(), kMiB), 0u);
    ASSERT_FALSE(client.asked.empty());
    EXPECT_EQ(client.asked[0].first, 4);
    // The client is asked about the full path that could not be created, not just its folder.
    EXPECT_EQ(client.asked[0].second, U16((dir.path() / "x(1).kzi").string()));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "other" / "x(1).kzi"));
    // the segments after it follow in the folder it went to
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "other" / "x(2).kzi"));
}

TEST_F(ImageWriteThreadTest, ARefusedFolderCancels)
{
    // The same obstacle as in the test before, so only the client's answer makes the difference.
    fs::create_directory(dir.path() / "x(1).kzi");
    client.answers.push_back({ 0, u"" });
    EXPECT_NE(Write(VolumeBlocks(), kMiB), 0u);
    // The code must name a cancelled run, not the failed creation that led to the question.
    EXPECT_EQ(code, PipelineCancelled);
}

TEST_F(ImageWriteThreadTest, AWriteRefusedByTheFileSizeLimitFailsTheThread)
{
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges may raise it again up to
    // the hard one. 512 KiB is far below the 5 MiB of data, and without a split that data has to
    // go into a single file.
    small.rlim_cur = 512 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const NTSTATUS s = Write(VolumeBlocks(), 0);
    // The limit holds for the whole process, the writing thread included, so it is put back before
    // the checks and before any later test writes a file.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(s, 0u);
    EXPECT_EQ(code, PipelineSystemCall);
}

} // namespace
