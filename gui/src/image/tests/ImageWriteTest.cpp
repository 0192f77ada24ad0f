/*
 * Tests the building blocks of image writing one at a time, without the write thread. Block
 * records, index records and trailers are built in memory and, where a matching size or parse
 * function exists, read back with it, so that writer and reader must agree on sizes and fields.
 * The size limit of a segment is pure arithmetic over a table of cases. The stream writer tests
 * work on a real file: bytes gather in the writer, go out in whole buffers, and only the write
 * marked as last sends the rest, padded to the sector size.
 */
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

using namespace image;

namespace {

TEST(ImageWritePieces, PackBlockRecordTakesTheBytesItsFlagsCallFor)
{
    // The size column is the header plus the stored bytes, never the unpacked length. The header
    // takes 5 bytes for gap, all zero and plain, and 9 for the other flags here: compressed data
    // of 300 bytes stored as 120 gives 120 + 9 = 129.
    struct Case
    {
        const char* what;
        uint8_t flags;
        uint32_t length, stored, size;
    } cases[] = {
        { "gap", BlockRecordGap, 65536, 0, 5 },
        { "all zero", BlockRecordAllZero, 65536, 0, 5 },
        { "plain", BlockRecordPlain, 300, 300, 305 },
        { "compressed", 3, 300, 120, 129 },
        { "enciphered", 5, 300, 300, 309 },
        { "reference", BlockRecordReference, 65536, 0, 9 },
        { "reference with data", BlockRecordReference, 65536, 16, 25 },
    };
    std::vector<uint8_t> data(400);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    for (const auto& c : cases) {
        BlockDescriptor d {};
        d.recordFlags = c.flags;
        d.length = c.length;
        d.storedLength = c.stored;
        std::vector<uint8_t> record(BlockEntryBufferSize + 9);
        uint32_t size = 0;
        ASSERT_EQ(PackBlockRecord(&d, data.data(), record.data(), record.size(), &size), 0u) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(GetBlockRecordSize(record.data()), c.size) << c.what;
        EXPECT_EQ(record[0], c.flags) << c.what;
        // The stored bytes begin after a header whose length depends on the flags, so the offset
        // is taken from the packed record itself. For a record without data, size equals header
        // and the comparison covers 0 bytes.
        const uint32_t header = GetBlockRecordHeaderSize(record.data());
        EXPECT_EQ(std::memcmp(record.data() + header, data.data(), size - header), 0) << c.what;
        // One byte less than the record needs must be refused, which shows that the capacity check
        // counts the header as well as the data.
        EXPECT_EQ(
            PackBlockRecord(&d, data.data(), record.data(), c.size - 1, &size), native::STATUS_INSUFFICIENT_RESOURCES)
            << c.what;
    }
}

TEST(ImageWritePieces, OffsetIndexRecordRefusesListsThatDoNotCoverTheObject)
{
    // A list is accepted when its count equals the covered bytes divided by the interval, rounded
    // up, and is not zero. Covering 2 * I + 4096 takes 3 entries, so 4 are refused, and 2 * I + 1
    // already needs a third.
    constexpr uint64_t I = 1 << 20;
    struct Case
    {
        const char* what;
        size_t offsets;
        uint64_t covered;
        bool accepted;
    } cases[] = {
        { "exact", 3, 3 * I, true },
        { "short last interval", 3, 2 * I + 4096, true },
        { "empty", 0, 0, false },
        { "too few", 2, 2 * I + 1, false },
        { "one interval too many", 4, 2 * I + 4096, false },
        { "single interval over a small object", 1, 4096, true },
    };
    for (const auto& c : cases) {
        std::vector<uint64_t> offsets;
        // The second entry is zero, so a list of three is 100, 0, 2100. A zero inside the list has
        // to pass through building and parsing unchanged.
        for (size_t i = 0; i < c.offsets; ++i)
            offsets.push_back(i == 1 ? 0 : 100 + i * 1000);
        std::vector<uint8_t> record;
        const NTSTATUS s = BuildOffsetIndexRecord(offsets, c.covered, I, 5 * I, record);
        EXPECT_EQ(s == 0, c.accepted) << c.what;
        if (!c.accepted)
            continue;
        EXPECT_EQ(record.size(), 8 * c.offsets + 40) << c.what;
        // The size foretold before the record is built must match the built one, 8 bytes per entry
        // plus 40, so three entries give 64.
        EXPECT_EQ(GetPendingIndexSize(offsets, {}), record.size()) << c.what;
        IndexRecord back;
        ASSERT_EQ(ParseIndexRecord(record.data(), record.size(), back), 0u) << c.what;
        EXPECT_EQ(back.entries, offsets) << c.what;
        EXPECT_EQ(back.covered, c.covered) << c.what;
        EXPECT_EQ(back.interval, I) << c.what;
        EXPECT_EQ(back.base, 5 * I) << c.what;
    }
}

TEST(ImageWritePieces, SegmentTrailerCarriesTheLastSegmentFlag)
{
    for (bool last : { false, true }) {
        const std::vector<uint64_t> markers { 4096, 90000 };
        const auto trailer = BuildPartTrailer(markers, last);
        // Each marker takes 8 bytes and the fixed tail 17, so two markers make 33 bytes.
        ASSERT_EQ(trailer.size(), 8 * 2 + 17u);
        EXPECT_EQ(GetPendingIndexSize({}, markers), trailer.size());
        uint64_t count = 0;
        // Starts as the opposite of the expected value, so a parser that leaves the flag untouched
        // fails the test.
        bool lastSegment = !last;
        // Only the last 17 bytes are handed over. The second argument stands for a file in which
        // 200000 bytes come before the trailer.
        ASSERT_EQ(
            ParseTrailerTail(trailer.data() + trailer.size() - 17, 200000 + trailer.size(), 0, count, lastSegment), 0u);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(lastSegment, last);
    }
}

TEST(ImageWritePieces, SegmentSizeLimit)
{
    // The largest file size is rounded down to a whole sector before it competes with the split
    // size: 4 GiB - 1 becomes 4 GiB - 512 with 512-byte sectors and 4 GiB - 4096 with 4096-byte
    // ones. The smaller of the two wins. A zero on either side sets no limit of its own.
    constexpr uint64_t None = ~uint64_t { 0 }, GiB = 1ull << 30;
    struct Case
    {
        const char* what;
        uint64_t split, largest;
        uint32_t sector;
        uint64_t limit;
    } cases[] = {
        { "FAT replaces a larger split", 8 * GiB, 4 * GiB - 1, 512, 4 * GiB - 512 },
        { "smaller split stays", 650ull << 20, 4 * GiB - 1, 512, 650ull << 20 },
        { "no split on FAT", 0, 4 * GiB - 1, 4096, 4 * GiB - 4096 },
        { "no largest file: the split size", 1 << 20, 0, 512, 1 << 20 },
        { "neither", None, 0, 512, None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentSizeLimit(c.split, c.largest, c.sector), c.limit) << c.what;
}

// an empty segment file opened for writing, null when it cannot be
native::HANDLE OpenSegment(const std::filesystem::path& file)
{
    native::HANDLE h = nullptr;
    if (image_test::OpenNative(file.string(), native::GENERIC_READ | native::GENERIC_WRITE, &h) != 0)
        return nullptr;
    return h;
}

TEST(ImageWritePieces, StreamWriterLeavesWholeBuffersAndPadsOnlyTheLastWrite)
{
    testing_support::TempDir dir;
    const auto file = dir.writeFile("segment.kzi", "");
    native::HANDLE h = OpenSegment(file);
    ASSERT_NE(h, nullptr);
    // Three whole MiB and 70001 bytes, so the last write always has a remainder that is no
    // multiple of 512.
    std::vector<uint8_t> stream(3 * (1 << 20) + 70001);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    CImageFileWriter writer(h, 512);
    size_t at = 0;
    // The pieces add up to 100, 65641, 1065641 and 2265641 bytes, so the stream position must read
    // 0, 0, 1 MiB and 2 MiB. What lies beyond stays in the writer and must not show in the file
    // size.
    for (uint32_t piece : { 100u, 65541u, 1000000u, 1200000u }) {
        ASSERT_EQ(writer.Write(stream.data() + at, piece, false), 0u);
        at += piece;
        EXPECT_EQ(writer.StreamPosition() % (1 << 20), 0u);
        EXPECT_EQ(std::filesystem::file_size(file), writer.StreamPosition());
    }
    ASSERT_EQ(writer.Write(stream.data() + at, static_cast<uint32_t>(stream.size() - at), true), 0u);
    // The position counts the stream's own bytes, not the padding: 3215729, while the file grows
    // to 3215872.
    EXPECT_EQ(writer.StreamPosition(), stream.size());
    EXPECT_EQ(writer.Fill(), 0u);
    native::NtClose(h);
    const std::string written = testing_support::TempDir::readFile(file);
    ASSERT_EQ(written.size(), (stream.size() + 511) / 512 * 512);
    EXPECT_EQ(std::memcmp(written.data(), stream.data(), stream.size()), 0);
    // The 143 bytes after the stream must all be zero.
    EXPECT_EQ(written.find_first_not_of('\0', stream.size()), std::string::npos);
}

// Block buffers handed over whole (the writer keeps them and gives others back) and bytes
// copied, mixed across several gathered writes: the file holds them in order, and each
// buffer the writer gives back is another block buffer, whatever it held before.
TEST(ImageWritePieces, StreamWriterKeepsBlockBuffersInOrder)
{
    testing_support::TempDir dir;
    const auto file = dir.writeFile("segment.kzi", "");
    native::HANDLE h = OpenSegment(file);
    ASSERT_NE(h, nullptr);
    std::string expected;
    {
        CImageFileWriter writer(h, 512);
        // Comes from malloc because the writer may keep it and hand back another, and the test
        // frees whichever one it holds at the end.
        uint8_t* block = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize));
        ASSERT_NE(block, nullptr);
        // header-sized copies between blocks kept (65536, 20000) and blocks copied (100, 70000 past the
        // room left)
        const uint32_t lengths[] = { 65536, 9, 20000, 5, 100, 65536, 9, 70000, 65536 };
        for (int round = 0; round < 12; ++round) {
            for (size_t i = 0; i < std::size(lengths); ++i) {
                // Rounds go up by 16 and i + 1 stays below 10, so no two pieces share a value. The
                // values run from 1 to 185, which keeps them apart from both the zero padding and
                // the 0xEE below.
                const auto fill = static_cast<uint8_t>(round * 16 + i + 1);
                std::memset(block, fill, lengths[i]);
                expected.append(lengths[i], static_cast<char>(fill));
                const uint8_t* before = block;
                if (lengths[i] < 16) {
                    ASSERT_EQ(writer.Write(block, lengths[i], false), 0u);
                } else {
                    ASSERT_EQ(writer.WriteBlockBuffer(block, lengths[i]), 0u);
                }
                ASSERT_NE(block, nullptr);
                // A changed pointer means the writer kept the buffer and gave another. Overwriting
                // the new one would put 0xEE into the file if the writer still had unwritten data
                // in it.
                if (block != before)
                    std::memset(block, 0xEE, BlockEntryBufferSize); // a buffer given back is the caller's
                // Bytes written plus bytes still gathered must equal all that was handed over,
                // after each piece and not just at the end.
                EXPECT_EQ(writer.StreamPosition() + writer.Fill(), expected.size());
            }
        }
        const std::string tail(77, 'T');
        expected += tail;
        ASSERT_EQ(writer.Write(tail.data(), static_cast<uint32_t>(tail.size()), true), 0u);
        EXPECT_EQ(writer.StreamPosition(), expected.size());
        EXPECT_EQ(writer.Fill(), 0u);
        std::free(block);
    }
    native::NtClose(h);
    const std::string written = testing_support::TempDir::readFile(file);
    ASSERT_EQ(written.size(), (expected.size() + 511) / 512 * 512);
    EXPECT_TRUE(written.compare(0, expected.size(), expected) == 0);
    EXPECT_EQ(written.find_first_not_of('\0', expected.size()), std::string::npos);
}

} // namespace
