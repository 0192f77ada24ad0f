/*
 * Checks the reading of one object range into a block queue, and the helpers that prepare the
 * lists of ranges to skip. The range helpers are tested on plain lists. The read tests write a
 * patterned file, open it as a device, run the read to its end on the test's own thread, and then
 * drain the queue into copies that can be compared with the file. The last part turns a cluster
 * bitmap into skip ranges, which pass through the same normalising and clipping before they are
 * compared.
 */
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace image;

namespace {

constexpr uint64_t MiB = 1 << 20;

TEST(SourceRanges, NormalizeAndClip)
{
    struct Case
    {
        // Ranges are pairs of start and length. At limit 100, { 90, 20 } keeps 10 bytes, while {
        // 100, 5 } starts at the limit and disappears.
        const char* what;
        RangeList in;
        uint64_t limit;
        RangeList out;
    } cases[] = {
        { "sorted and merged", { { 30, 10 }, { 0, 10 }, { 5, 10 } }, 100, { { 0, 15 }, { 30, 10 } } },
        { "touching ranges join", { { 0, 10 }, { 10, 5 } }, 100, { { 0, 15 } } },
        { "empty ranges dropped", { { 0, 0 }, { 20, 0 }, { 40, 2 } }, 100, { { 40, 2 } } },
        { "contained range", { { 0, 50 }, { 10, 5 } }, 100, { { 0, 50 } } },
        { "clipped at the limit", { { 0, 10 }, { 90, 20 }, { 100, 5 }, { 120, 1 } }, 100, { { 0, 10 }, { 90, 10 } } },
    };
    for (auto& c : cases) {
        // Both helpers change the list in place, so they work on a copy.
        RangeList r = c.in;
        NormalizeRanges(r);
        ClipRanges(r, c.limit);
        EXPECT_EQ(r, c.out) << c.what;
    }
}

// A device stand-in: a file of numbered bytes opened through the native layer.
class SourceReadTest : public ::testing::Test
{
protected:
    // The i / 4096 term shifts the pattern from page to page, so data taken from a neighbouring
    // page does not compare equal. The pattern repeats after 1 MiB. A failed assertion here leaves
    // only this helper, not the calling test.
    void Open(uint64_t size)
    {
        std::string data(size, '\0');
        for (uint64_t i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
        content = data;
        const auto file = dir.writeFile("device.img", data);
        ASSERT_EQ(image_test::OpenNative(file.string(), native::GENERIC_READ, &device), native::STATUS_SUCCESS);
    }

    void TearDown() override
    {
        // The handle is still null when a test never got as far as opening the device.
        if (device)
            native::NtClose(device);
    }

    struct Entry
    {
        BlockDescriptor d;
        std::string data;
    };

    // Nothing drains the queue until ReadObjectRange has returned, so the queue must have room for
    // the whole read; the largest here, 5 MiB, is 80 blocks of 64 KiB. Entries are appended, so a
    // test that reads more than once clears them first.
    NTSTATUS Read(uint64_t base, uint64_t length, uint64_t interval, const RangeList* skip,
        const RangeList* noCompression = nullptr)
    {
        ObjectRangeRead r;
        r.base = base;
        r.length = length;
        r.device = device;
        r.interval = interval;
        r.output = &queue;
        r.thread = &thread;
        r.object = this;
        // 4 GiB, so a disk offset cut to 32 bits would show up in the comparisons.
        r.diskStart = 0x100000000ull;
        r.skip = skip;
        r.noCompression = noCompression;
        const NTSTATUS st = ReadObjectRange(r);
        while (BlockDescriptor* d = queue.GetReadEntry()) {
            // The descriptor and its bytes are copied before Release gives the entry back to the
            // queue.
            entries.push_back({ *d, std::string(reinterpret_cast<char*>(EntryBuffer(d)), BufferedBytes(d)) });
            queue.Release();
        }
        return st;
    }

    testing_support::TempDir dir;
    native::HANDLE device = nullptr;
    std::string content;
    CImageBlockQueue queue { 160 };
    windows_system::CNativeThread thread;
    std::vector<Entry> entries;
};

TEST_F(SourceReadTest, BlocksNeverCrossAnIntervalAndCarryTheDeviceBytes)
{
    Open(3 * MiB + 4096);
    // 100000 is no multiple of the 64 KiB block size: a block of 65536 bytes leaves room for at
    // most 34464 more before the boundary.
    for (uint64_t interval : { MiB, uint64_t(100000) }) {
        entries.clear();
        ASSERT_EQ(Read(4096, 3 * MiB, interval, nullptr), 0u);
        uint64_t at = 0;
        for (const auto& e : entries) {
            EXPECT_EQ(e.d.position, at);
            EXPECT_EQ(e.d.recordFlags, BlockRecordPlain);
            EXPECT_EQ(static_cast<uint16_t>(e.d.options), BlockOptionVolume | (at == 0 ? BlockOptionFirstBlock : 0));
            // Positions count from the base of the read, while the disk offset adds the start on
            // the disk and the base.
            EXPECT_EQ(e.d.diskOffset, 0x100000000ull + 4096 + at);
            EXPECT_LE(e.d.length, 65536u);
            // The first and last byte must fall in the same interval. A block at 65536 of length
            // 34464 ends at 99999, still in interval 0 of 100000.
            EXPECT_EQ(at / interval, (at + e.d.length - 1) / interval) << "block at " << at << " crosses";
            EXPECT_TRUE(e.data == content.substr(4096 + at, e.d.length)) << at;
            at += e.d.length;
        }
        EXPECT_EQ(at, 3 * MiB);
        if (interval == MiB) {
            EXPECT_EQ(entries.size(), 48u);
        }
    }
}

TEST_F(SourceReadTest, SkipRangesBecomeGapRecords)
{
    Open(5 * MiB);
    // A gap cuts the block before it short, and reading resumes at the gap's end, not at the next
    // multiple of 64 KiB. So the skip at 0x18000 shortens the second block to 0x8000, and the next
    // full one starts at 0x28000. Gaps are also split at interval boundaries.
    struct Case
    {
        const char* what;
        RangeList skip;
        // (position, length, is gap) of every entry
        std::vector<std::tuple<uint64_t, uint64_t, bool>> expected;
    } cases[] = {
        { "three free intervals", { { MiB, 3 * MiB } }, {} },
        { "inside an interval", { { 0x18000, 0x10000 } },
            { { 0, 0x10000, false }, { 0x10000, 0x8000, false }, { 0x18000, 0x10000, true },
                { 0x28000, 0x10000, false } } },
        { "from a boundary past the next", { { 0, MiB + 0x8000 } },
            { { 0, MiB, true }, { MiB, 0x8000, true }, { MiB + 0x8000, 0x10000, false } } },
    };
    for (auto& c : cases) {
        entries.clear();
        ASSERT_EQ(Read(0, 5 * MiB, MiB, &c.skip), 0u) << c.what;
        uint64_t at = 0, gaps = 0;
        for (const auto& e : entries) {
            EXPECT_EQ(e.d.position, at) << c.what;
            if (e.d.recordFlags == BlockRecordGap) {
                ++gaps;
                EXPECT_EQ(e.d.storedLength, 0u);
                EXPECT_EQ(e.d.diskOffset, 0u);
            } else
                EXPECT_TRUE(e.data == content.substr(at, e.d.length)) << c.what << " at " << at;
            at += e.d.length;
        }
        EXPECT_EQ(at, 5 * MiB) << c.what;
        // The expected list covers only the first entries; the position check above covers the
        // rest.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto [pos, len, isGap] = c.expected[i];
            EXPECT_EQ(entries[i].d.position, pos) << c.what << " " << i;
            EXPECT_EQ(entries[i].d.length, len) << c.what << " " << i;
            EXPECT_EQ(entries[i].d.recordFlags == BlockRecordGap, isGap) << c.what << " " << i;
        }
        if (std::string(c.what) == "three free intervals") {
            EXPECT_EQ(gaps, 3u);
            // 16 blocks for the first MiB, one gap for each of the three free intervals, and 16
            // blocks for the last MiB.
            EXPECT_EQ(entries.size(), 16u + 3 + 16);
            EXPECT_EQ(entries[16].d.length, MiB);
        }
    }
}

TEST_F(SourceReadTest, ASkipRangeOffABlockBoundaryFails)
{
    Open(MiB);
    // overlapping ranges that were not normalised: the second begins inside the first
    RangeList skip { { 0x8000, 0x10000 }, { 0x10000, 0x10000 } };
    // The first range ends at 0x18000, past the start of the second at 0x10000, so the read
    // refuses the list; the reason is left in the thread's code.
    EXPECT_EQ(Read(0, MiB, MiB, &skip), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(thread.code, PipelineSkipNotAligned);
}

TEST_F(SourceReadTest, BlocksMostlyInNoCompressionRangesAreMarked)
{
    Open(4 * 65536);
    // Half a block is enough for the mark. Block 0 has exactly 0x8000 of its 0x10000 bytes
    // covered, block 2 has one byte less and stays unmarked, block 1 has none, and block 3 is
    // covered in full.
    RangeList noCompression { { 0x8000, 0x8000 }, { 0x20000, 0x7FFF }, { 0x30000, 0x10000 } };
    ASSERT_EQ(Read(0, 4 * 65536, MiB, nullptr, &noCompression), 0u);
    ASSERT_EQ(entries.size(), 4u);
    const bool marked[] = { true, false, false, true };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((entries[i].d.options & BlockOptionNoCompression) != 0, marked[i]) << i;
}

TEST_F(SourceReadTest, AReadPastTheDeviceFails)
{
    Open(65536);
    EXPECT_NE(Read(0, 2 * 65536, MiB, nullptr), 0u);
    EXPECT_EQ(thread.code, PipelineSystemCall);
}

} // namespace

namespace {

// A walker over a bitmap given as text, one character per cluster ('1' used).
NextUsedRun Walker(const std::string& bits)
{
    // The text is captured by value because the walker outlives the parameter. For "1100111000",
    // starting at cluster 2 moves to 4 with a run of 3; starting at 7 moves to 10 with a run of 0,
    // which means no used cluster is left.
    return [bits](uint64_t* cluster, uint64_t* run) {
        uint64_t c = *cluster;
        while (c < bits.size() && bits[c] != '1')
            ++c;
        *cluster = c;
        uint64_t n = 0;
        while (c + n < bits.size() && bits[c + n] == '1')
            ++n;
        *run = n;
    };
}

TEST(SourceBitmap, FreeClustersBecomeSkipRanges)
{
    struct Case
    {
        const char* what;
        std::string bits;
        // Bytes outside the clusters count as used. In the tail case cluster 1 is skipped, and the
        // 512 bytes after the last cluster are added to the 4096 of cluster 0.
        uint64_t volumeSize, dataOffset;
        RangeList skip;
        uint64_t used;
    } cases[] = {
        { "runs", "1100111000", 10 * 4096, 0, { { 2 * 4096, 2 * 4096 }, { 7 * 4096, 3 * 4096 } }, 5 * 4096 },
        { "all used", "1111", 4 * 4096, 0, {}, 4 * 4096 },
        { "all free", "0000", 4 * 4096, 0, { { 0, 4 * 4096 } }, 0 },
        // FAT: the tables before the data area are never skipped, clusters count from it
        { "data area", "0110", 0x4000 + 4 * 4096, 0x4000, { { 0x4000, 4096 }, { 0x4000 + 3 * 4096, 4096 } },
            0x4000 + 2 * 4096 },
        { "tail past the last cluster", "10", 2 * 4096 + 512, 0, { { 4096, 4096 } }, 4096 + 512 },
    };
    for (const auto& c : cases) {
        RangeList skip;
        const uint64_t used
            = SkipRangesFromBitmap(Walker(c.bits), 4096, c.bits.size(), c.volumeSize, c.dataOffset, skip);
        // Normalising first means the order and splitting of the raw ranges do not matter to the
        // comparison.
        NormalizeRanges(skip);
        ClipRanges(skip, c.volumeSize);
        EXPECT_EQ(skip, c.skip) << c.what;
        EXPECT_EQ(used, c.used) << c.what;
    }
}

} // namespace
