/*
 * Sends streams of image blocks through the re-blocker and checks how they are cut and joined for
 * a target interval. Check does this on one thread: it fills an input queue, alternates
 * ReblockQueue with emptying the small output queue, and calls Flush at the end for what is still
 * held back. The last test runs a producer, ReblockThread and a counting consumer as a pipeline
 * over two queues. Block contents follow from the position or block number, so misplaced data
 * shows up in the output.
 */
#include "gui/src/image/Reblock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace image;

namespace {

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;

struct In
{
    uint64_t position, length;
    bool data;
};
struct Out
{
    uint64_t position, length;
    bool data;
};

// The product alone repeats every 256 bytes, so data shifted by whole KiB would look right; the
// second term adds 1 per KiB. Position 0 gives 0, position 1024 gives 13312 + 1, which is 1 as a
// byte.
uint8_t ByteAt(uint64_t position)
{
    return static_cast<uint8_t>(position * 13 + (position >> 10));
}

// Feeds the blocks of one object with the source interval through the re-blocker and
// checks the cuts and, for data, that every byte stays at its position.
void Check(const char* what, uint64_t sourceInterval, uint64_t targetInterval, uint64_t size,
    const std::vector<In>& blocks, const std::vector<Out>& expected)
{
    int object = 0;
    ReblockMap map { { &object, { targetInterval, size } } };
    CImageBlockQueue input(16), output(4);
    windows_system::CNativeThread thread;
    CConvertImageBlocksDependOnFooterBlock reblock;
    ASSERT_EQ(reblock.Init(&map, &output, &thread), 0u) << what;
    for (const auto& b : blocks) {
        BlockDescriptor* d = input.GetWriteEntry();
        ASSERT_NE(d, nullptr);
        *d = {};
        d->position = b.position;
        // The offset runs parallel to the position, so a piece cut out of a block can be checked
        // too: the one starting at 1 MiB must carry 0x200000. Gaps have nothing stored and get 0.
        d->diskOffset = b.data ? 0x100000 + b.position : 0;
        d->interval = sourceInterval;
        d->object = &object;
        d->options = BlockOptionVolume;
        d->recordFlags = b.data ? BlockRecordPlain : BlockRecordGap;
        d->length = static_cast<uint32_t>(b.length);
        d->storedLength = b.data ? d->length : 0;
        for (uint64_t i = 0; b.data && i < b.length; ++i)
            EntryBuffer(d)[i] = ByteAt(b.position + i);
        input.Commit();
    }
    std::vector<Out> got;
    auto drain = [&] {
        while (BlockDescriptor* d = output.GetReadEntry()) {
            const bool data = d->recordFlags == BlockRecordPlain;
            got.push_back({ d->position, d->length, data });
            EXPECT_EQ(d->interval, targetInterval) << what;
            if (data) {
                EXPECT_EQ(d->storedLength, d->length) << what;
                EXPECT_EQ(d->diskOffset, 0x100000 + d->position) << what;
                for (uint64_t i = 0; i < d->length; ++i)
                    if (EntryBuffer(d)[i] != ByteAt(d->position + i)) {
                        ADD_FAILURE() << what << ": byte " << d->position + i;
                        break;
                    }
            }
            output.Release();
        }
    };
    // The output holds 4 entries, so it is emptied after every call, and the call is repeated as
    // long as input is left.
    while (!input.IsEmpty()) {
        ASSERT_EQ(reblock.ReblockQueue(&input), 0u) << what;
        drain();
    }
    // A block kept back for joining with a successor comes out only now, so the output is drained
    // once more.
    ASSERT_EQ(reblock.Flush(), 0u);
    drain();
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].position, expected[i].position) << what << " " << i;
        EXPECT_EQ(got[i].length, expected[i].length) << what << " " << i;
        EXPECT_EQ(got[i].data, expected[i].data) << what << " " << i;
    }
}

TEST(Reblock, CutsAndJoinsToTheTargetIntervals)
{
    Check("ends at the boundary", 2 * MiB, MiB, 2 * MiB,
        { { 0, 960 * KiB, false }, { 960 * KiB, 64 * KiB, true }, { MiB, MiB, false } },
        { { 0, 960 * KiB, false }, { 960 * KiB, 64 * KiB, true }, { MiB, MiB, false } });
    // The data block runs from 992 to 1056 KiB across the boundary at 1024 KiB, hence two pieces
    // of 32 KiB.
    Check("split at the boundary", 2 * MiB, MiB, 1056 * KiB, { { 0, 992 * KiB, false }, { 992 * KiB, 64 * KiB, true } },
        { { 0, 992 * KiB, false }, { 992 * KiB, 32 * KiB, true }, { MiB, 32 * KiB, true } });
    Check("halves joined", 2 * MiB, MiB, MiB,
        { { 0, 32 * KiB, true }, { 32 * KiB, 32 * KiB, true }, { 64 * KiB, 960 * KiB, false } },
        { { 0, 64 * KiB, true }, { 64 * KiB, 960 * KiB, false } });
    // The first output takes 48 KiB plus 16 KiB from the second block; the remaining 32 KiB become
    // a block of their own.
    Check("join stops at 64 KiB", 2 * MiB, MiB, 96 * KiB, { { 0, 48 * KiB, true }, { 48 * KiB, 48 * KiB, true } },
        { { 0, 64 * KiB, true }, { 64 * KiB, 32 * KiB, true } });
    Check("gaps joined, never to data", 2 * MiB, MiB, 400 * KiB,
        { { 0, 100 * KiB, false }, { 100 * KiB, 200 * KiB, false }, { 300 * KiB, 36 * KiB, true },
            { 336 * KiB, 64 * KiB, false } },
        { { 0, 300 * KiB, false }, { 300 * KiB, 36 * KiB, true }, { 336 * KiB, 64 * KiB, false } });
    // The two blocks would fit into 64 KiB together, yet with equal intervals they must stay
    // apart.
    Check("equal intervals pass", MiB, MiB, MiB, { { 0, 16 * KiB, true }, { 16 * KiB, 16 * KiB, true } },
        { { 0, 16 * KiB, true }, { 16 * KiB, 16 * KiB, true } });
}

TEST(Reblock, AnObjectWithoutATargetIntervalFails)
{
    int known = 0, unknown = 0;
    ReblockMap map { { &known, { MiB, MiB } } };
    CImageBlockQueue input(4), output(4);
    windows_system::CNativeThread thread;
    CConvertImageBlocksDependOnFooterBlock reblock;
    ASSERT_EQ(reblock.Init(&map, &output, &thread), 0u);
    BlockDescriptor* d = input.GetWriteEntry();
    *d = {};
    // Objects are told apart by address, so the equal values of the two ints do not matter.
    d->object = &unknown;
    d->interval = 2 * MiB;
    d->length = 4096;
    input.Commit();
    EXPECT_EQ(reblock.ReblockQueue(&input), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(thread.code, PipelineNoCounterpart);
}

} // namespace

namespace {

struct HalfBlocks : PipelineThreadParameter
{
    void* object = nullptr;
    uint32_t blocks = 0;
};

uint32_t ProduceHalves(void* arg)
{
    auto* p = static_cast<HalfBlocks*>(arg);
    for (uint32_t i = 0; i < p->blocks; ++i) {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForWriteEntry(p->output, p->thread, FileImageRead, &st);
        if (!d)
            return st;
        *d = {};
        d->position = uint64_t(i) * 32 * KiB;
        d->interval = 2 * MiB;
        d->object = p->object;
        d->options = BlockOptionVolume;
        d->recordFlags = BlockRecordPlain;
        d->length = d->storedLength = 32 * KiB;
        // Numbers run from 0 to 255, so the fill byte identifies the block.
        std::memset(EntryBuffer(d), static_cast<int>(i), 32 * KiB);
        p->output->Commit();
    }
    p->output->WakeConsumer();
    return 0;
}

struct Joined : PipelineThreadParameter
{
    uint32_t blocks = 0;
    bool whole = true;
};

// Output block n must consist of input blocks 2n and 2n + 1, so its halves begin with those two
// values; block 127 is checked for 254 and 255. A mismatch clears the flag and counting goes on,
// so the queue is still emptied.
uint32_t CountJoined(void* arg)
{
    auto* p = static_cast<Joined*>(arg);
    bool ended = false;
    NTSTATUS st = 0;
    while (BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileImageWrite, &st)) {
        const uint8_t first = static_cast<uint8_t>(2 * p->blocks);
        if (d->position != uint64_t(p->blocks) * 64 * KiB || d->length != 64 * KiB || EntryBuffer(d)[0] != first
            || EntryBuffer(d)[32 * KiB] != static_cast<uint8_t>(first + 1))
            p->whole = false;
        ++p->blocks;
        p->input->Release();
    }
    return st;
}

TEST(Reblock, ThreadJoinsAStreamOfHalves)
{
    int object = 0;
    ReblockMap map { { &object, { MiB, 8 * MiB } } };
    CImageBlockQueue a(8), b(8);
    HalfBlocks produce;
    produce.output = &a;
    produce.object = &object;
    // 256 blocks of 32 KiB make up the 8 MiB given in the map and pair up to the 128 blocks
    // expected below. The queues have 8 entries, so these are reused during the run.
    produce.blocks = 256;
    ReblockParameter reblock;
    reblock.input = &a;
    reblock.output = &b;
    reblock.map = &map;
    Joined count;
    count.input = &b;
    CPipeline pipeline;
    const int x = pipeline.Add(&ProduceHalves, &produce);
    const int y = pipeline.Add(&ReblockThread, &reblock, x);
    pipeline.Add(&CountJoined, &count, y);
    ASSERT_EQ(pipeline.Run(), 0u);
    EXPECT_EQ(count.blocks, 128u);
    EXPECT_TRUE(count.whole);
}

} // namespace
