// The compare thread between a fed parent stream and a fed source stream: references of
// whole unchanged intervals, digests, a parent that ends early, a parent without a block
// at an interval start, and the changed bytes of a measurement.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/Compare.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "testing/HostFacilities.h"

#include <gtest/gtest.h>

using namespace image;
using image_test::DataBlock;
using image_test::GapBlock;
using image_test::TestBlock;

namespace {

// Two blocks of 65536 bytes fill one interval of 131072.
constexpr uint64_t kInterval = 128 << 10;
constexpr uint32_t kBlock = 64 << 10;

// The content depends on the seed alone: blocks with the same seed are equal, and the first byte
// is the seed itself, so different seeds give different blocks.
std::vector<uint8_t> Data(uint8_t seed)
{
    std::vector<uint8_t> v(kBlock);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * seed / 7 + seed);
    return v;
}

TestBlock WithGeneration(TestBlock b, int8_t generation)
{
    b.d.generation = generation;
    return b;
}

// Each test gets a volume of three blocks, 196608 bytes: one full interval from 0 and a short one
// from 131072 that holds a single block. Compare runs parent and source through a whole pipeline
// and leaves the result in got, changed and code.
class CompareThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error record and the cancel flag are shared by the whole process, so what an earlier
        // test left there has to go before a pipeline runs.
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        VolumeRecord record;
        record.objectNumber = 3;
        record.size = 3 * kBlock; // a short last interval
        volume = std::make_unique<CImageVolume>(record);
        // The map is keyed by the volume's address, and the blocks point to the same volume. The
        // fixture owns it, so it outlives the pipelines of a test.
        map[volume.get()] = { kInterval, record.size };
    }
    void TearDown() override { basement::CCommuncation::GetInstance().ResetCancel(); }

    TestBlock At(uint64_t position, uint8_t seed)
    {
        return DataBlock(volume.get(), false, position, kInterval, Data(seed));
    }

    // parent and source streams through the thread; the output, or none for a measurement
    NTSTATUS Compare(std::vector<TestBlock> parent, std::vector<TestBlock> source, bool measure, bool digest = false)
    {
        // The queues, feeds and the sink are locals whose addresses go to the threads; they have
        // to live until Run has returned.
        CImageBlockQueue parentQueue(8), sourceQueue(8), out(8);
        image_test::BlockFeed parentFeed, sourceFeed;
        parentFeed.output = &parentQueue;
        parentFeed.blocks = std::move(parent);
        sourceFeed.output = &sourceQueue;
        sourceFeed.blocks = std::move(source);
        CompareParameter compare;
        compare.input = &parentQueue;
        compare.input2 = &sourceQueue;
        // Output and changed exclude each other: a measurement has no output queue and only
        // counts, a normal run writes blocks and counts nothing.
        compare.output = measure ? nullptr : &out;
        compare.changed = measure ? &changed : nullptr;
        compare.reblock = &map;
        compare.digest = digest;
        compare.kind = ImageKindUsedSectors;
        image_test::BlockSink sink;
        sink.input = &out;
        CPipeline pipeline;
        const int a = pipeline.Add(&image_test::FeedBlocks, &parentFeed);
        const int b = pipeline.Add(&image_test::FeedBlocks, &sourceFeed);
        // Add returns the index of the new thread. The two feeds are named here as the inputs of
        // the compare thread, so they have to be added first.
        const int c = pipeline.Add(&CompareThread, &compare, a, b);
        // A measurement puts nothing in the output queue, so there is no thread to collect from
        // it.
        if (!measure)
            pipeline.Add(&image_test::CollectBlocks, &sink, c);
        pipeline.Run();
        code = pipeline.Thread(c)->code;
        // Every call replaces got, with an empty list after a measurement. The changed map is not
        // cleared between calls.
        got = std::move(sink.got);
        return pipeline.ExitStatus(c);
    }

    std::unique_ptr<CImageVolume> volume;
    ReblockMap map;
    ChangedBytesMap changed;
    std::vector<TestBlock> got;
    int32_t code = 0;
};

// The part of an output block that the tests compare. The data bytes are left out and checked
// separately where they matter.
struct Record
{
    uint64_t position;
    uint8_t flags;
    uint32_t length, stored;
};

std::vector<Record> Records(const std::vector<TestBlock>& blocks)
{
    std::vector<Record> out;
    for (const auto& b : blocks)
        out.push_back({ b.d.position, b.d.recordFlags, b.d.length, b.d.storedLength });
    return out;
}

// Lets googletest compare whole lists of records; PrintTo makes a mismatch readable, with the
// flags in hex.
bool operator==(const Record& a, const Record& b)
{
    return a.position == b.position && a.flags == b.flags && a.length == b.length && a.stored == b.stored;
}

void PrintTo(const Record& r, std::ostream* os)
{
    *os << "{" << r.position << ", 0x" << std::hex << int(r.flags) << std::dec << ", " << r.length << ", " << r.stored
        << "}";
}

TEST_F(CompareThreadTest, UnchangedIntervalsBecomeOneReferenceOfTheDeepestGeneration)
{
    // unchanged against the parent (-1) and against its parent (-2), the short last
    // interval included
    const std::vector<TestBlock> parent
        = { At(0, 1), WithGeneration(At(kBlock, 2), -1), WithGeneration(At(2 * kBlock, 3), -1) };
    // The flags byte holds the generation as a signed number: -1 is 0xFF and -2 is 0xFE. In the
    // first interval one block matches the parent and one the parent's parent, and the deeper -2
    // stands for both.
    ASSERT_EQ(Compare(parent, { At(0, 1), At(kBlock, 2), At(2 * kBlock, 3) }, false), 0u);
    // The second reference has the full interval length of 131072 although only 65536 bytes of the
    // volume are left there. A reference stores no bytes, so its last number is 0.
    const std::vector<Record> expected
        = { { 0, 0xFE, uint32_t(kInterval), 0 }, { kInterval, 0xFE, uint32_t(kInterval), 0 } };
    EXPECT_EQ(Records(got), expected);
}

TEST_F(CompareThreadTest, WithDigestsEveryUnchangedBlockCarriesItsMd5AndMatchesByIt)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("md5sum"), "needs md5sum");
    const std::vector<TestBlock> source = { At(0, 1), At(kBlock, 2), At(2 * kBlock, 3) };
    // The source serves as its own parent, so every block is unchanged. With digests on, the
    // blocks are not joined to intervals: three references come out, each with a 16-byte MD5 as
    // its data.
    ASSERT_EQ(Compare(source, source, false, true), 0u);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].d.recordFlags, 0xFF) << i;
        ASSERT_EQ(got[i].data.size(), 16u) << i;
        std::string hex;
        for (uint8_t b : got[i].data) {
            const char* digits = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        const auto& data = source[i].data;
        // The tool reads the source block from standard input; the first 32 characters of its
        // output are the digest.
        const auto md5 = testing_support::RunTool({ "md5sum" }, std::string(data.begin(), data.end()));
        EXPECT_EQ(md5.output.substr(0, 32), hex) << i;
    }
    // those references as the parent of a further image: matched by their digests
    const std::vector<TestBlock> references = got;
    // These parent blocks have no content, only a digest. As they are references of generation -1
    // themselves, the new ones go one deeper, to -2 or 0xFE.
    ASSERT_EQ(Compare(references, source, false), 0u);
    const std::vector<Record> expected
        = { { 0, 0xFE, uint32_t(kInterval), 0 }, { kInterval, 0xFE, uint32_t(kInterval), 0 } };
    EXPECT_EQ(Records(got), expected);
}

TEST_F(CompareThreadTest, BlocksPastAnEarlyEndingParentAreChanged)
{
    ASSERT_EQ(Compare({ At(0, 1) }, { At(0, 1), At(kBlock, 2), At(2 * kBlock, 3) }, false), 0u);
    // The first interval is only half unchanged, so its first block becomes a reference of 65536
    // bytes instead of one for the interval. The other two are passed on with all their bytes
    // stored.
    const std::vector<Record> expected
        = { { 0, 0xFF, kBlock, 0 }, { kBlock, 1, kBlock, kBlock }, { kInterval, 1, kBlock, kBlock } };
    EXPECT_EQ(Records(got), expected);
    EXPECT_TRUE(got[1].data == Data(2));
}

TEST_F(CompareThreadTest, AParentWithoutABlockAtAnIntervalStartFails)
{
    // the parent's gap runs across the source's interval start
    std::vector<TestBlock> parent = { At(0, 1), GapBlock(volume.get(), false, kBlock, 2 * kInterval, 2 * kBlock) };
    EXPECT_NE(Compare(parent, { At(0, 1), At(kBlock, 2), At(2 * kBlock, 3) }, false), 0u);
    // The status only tells that the thread failed; the code tells that the missing parent block
    // was the reason.
    EXPECT_EQ(code, PipelineNoParentBlock);
}

TEST_F(CompareThreadTest, AMeasurementAddsUpTheChangedBytesPerObject)
{
    // block 0 changed, block 1 the same, block 2 a gap where the parent had zeros
    TestBlock zero = At(2 * kBlock, 3);
    // Flag, stored length and data have to change together: an all-zero block stores no bytes but
    // keeps its length.
    zero.d.recordFlags = BlockRecordAllZero;
    zero.d.storedLength = 0;
    zero.data.clear();
    const std::vector<TestBlock> parent = { At(0, 1), At(kBlock, 2), zero };
    const std::vector<TestBlock> source
        = { At(0, 9), At(kBlock, 2), GapBlock(volume.get(), false, 2 * kBlock, kInterval, kBlock) };
    ASSERT_EQ(Compare(parent, source, true), 0u);
    // Only block 0 counts, with its full 65536 bytes, under the volume's object number 3. A gap
    // and an all-zero block are taken as the same content.
    EXPECT_EQ(changed, (ChangedBytesMap { { 3u, uint64_t(kBlock) } }));
    // a second object is inserted with its own count
    AddChangedBytes(4, changed, 10);
    AddChangedBytes(4, changed, 5);
    EXPECT_EQ(changed[4], 15u);
}

} // namespace
