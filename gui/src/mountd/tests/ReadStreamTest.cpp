// Which stretch ahead of a disk's reads is prepared: reads running forward, the kernel's
// requests out of order, jumps that start a stream of their own, a file read from its start
// after a look further on, the disk's end.
#include "gui/src/mountd/ReadStream.h"

#include <gtest/gtest.h>

#include <vector>

using image::ReadStream;

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t kSize = 1024 * MiB;

struct Read
{
    uint64_t start;
    uint64_t length;
};

TEST(ReadStreamTest, PreparesTheStretchAheadOfTheReads)
{
    struct Case
    {
        const char* what;
        std::vector<Read> reads;
        // what the last read has prepared
        uint64_t from;
        uint64_t to;
        bool restarted;
    };
    const Case cases[] = {
        { "the first reads of a stream", { { 0, 128 * KiB }, { 128 * KiB, 128 * KiB } }, 0, 0, false },
        { "the stretch ahead once it has grown by a step",
            { { 0, 128 * KiB }, { 128 * KiB, 128 * KiB }, { 256 * KiB, 128 * KiB } }, 2 * MiB + 128 * KiB,
            2 * MiB + 384 * KiB, false },
        { "the kernel's requests out of order",
            { { 0, 128 * KiB }, { 256 * KiB, 128 * KiB }, { 128 * KiB, 128 * KiB } }, 0, 0, false },
        { "a jump ahead", { { 0, 128 * KiB }, { 100 * MiB, 128 * KiB } }, 0, 0, true },
        { "a jump back",
            { { 0, 128 * KiB }, { 20 * MiB, 128 * KiB }, { 20 * MiB + 128 * KiB, 128 * KiB }, { 5 * MiB, 128 * KiB } },
            0, 0, true },
        // a file system looks at a block of a file further on, then reads the file from its
        // start: the stretch ahead follows the reads, not the block looked at
        { "a file read from its start after a look further on",
            { { 0, 128 * KiB }, { 100 * MiB, 4 * KiB }, { 96 * MiB, 128 * KiB } }, 0, 0, true },
        { "the reads that follow that start",
            { { 0, 128 * KiB }, { 100 * MiB, 4 * KiB }, { 96 * MiB, 128 * KiB }, { 96 * MiB + 128 * KiB, 128 * KiB } },
            96 * MiB + 256 * KiB, 98 * MiB + 256 * KiB, false },
        { "the disk's last stretch, shorter than a step",
            { { kSize - 2 * MiB - 228 * KiB, 128 * KiB }, { kSize - 2 * MiB - 100 * KiB, 4 * KiB },
                { kSize - 2 * MiB - 96 * KiB, 128 * KiB } },
            kSize - 96 * KiB, kSize, false },
        { "nothing past the disk's end",
            { { kSize - 2 * MiB - 228 * KiB, 128 * KiB }, { kSize - 2 * MiB - 100 * KiB, 4 * KiB },
                { kSize - 2 * MiB - 96 * KiB, 128 * KiB }, { kSize - 2 * MiB + 32 * KiB, 128 * KiB } },
            0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadStream stream(kSize, 8 * MiB, 2 * MiB, 256 * KiB);
        ReadStream::Ahead last;
        for (const Read& r : c.reads)
            last = stream.Next(r.start, r.start + r.length);
        const bool prepared = last.from < last.to;
        EXPECT_EQ(prepared, c.from < c.to);
        if (prepared && c.from < c.to) {
            EXPECT_EQ(last.from, c.from);
            EXPECT_EQ(last.to, c.to);
        }
        EXPECT_EQ(last.restarted, c.restarted);
    }
}

} // namespace
