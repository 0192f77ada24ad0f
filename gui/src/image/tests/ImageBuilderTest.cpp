/*
 * Builds image segments from a described layout and checks their bytes in two ways. First the
 * layout takes its header and object table from a hand-written image and must reproduce that image
 * exactly. Then the same layout object is changed into a two-part image, and each part is walked
 * with the parsers from header to trailer, index tail and first block record, each step giving
 * offsets for the next. The second half therefore depends on what the first left in the layout.
 */
#include "gui/src/image/testing/ImageBuilder.h"

#include "gui/src/image/tests/GoldenHex.h"

#include <gtest/gtest.h>

using namespace image;
using image_test::BlockLayout;

TEST(ImageBuilder, DescribedImagesMatchTheHandWrittenOneAndReadBack)
{
    // header and object table as the hand-written image has them
    const auto golden = image_test::LoadGoldenHex("one-segment.hex");
    image_test::ImageLayout layout;
    ASSERT_EQ(ParseHeaderBlock(golden.data(), golden.size(), nullptr, layout.header), native::STATUS_SUCCESS);
    // The table follows 16 bytes and the header block, whose length is read from the image itself.
    const size_t tableAt = 16 + GetHeaderBlockLength(golden.data());
    ASSERT_EQ(ParseObjectTableBlock(golden.data() + tableAt, golden.size() - tableAt, nullptr, layout.table),
        native::STATUS_SUCCESS);
    const std::string text = "0123456789abcdef";
    layout.segments = { { { RecordRegionStart, 2, 0, 65536,
        { { BlockLayout::Gap, 0x8000 }, { BlockLayout::Zero, 0x7ff0 },
            { BlockLayout::Plain, 16, std::vector<uint8_t>(text.begin(), text.end()) },
            { BlockLayout::Compressed, 32, std::vector<uint8_t>(32, 'A') } } } } };
    const auto segments = image_test::BuildImageSegments(layout);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], golden);

    // two segments, the second with a parent reference carrying an MD5 and an enciphered block
    layout.header.parents = { { Guid { 5 }, u"base.kzi" } };
    layout.segments.push_back({ { RecordRegionStart, 2, 65536, 65536,
        { { BlockLayout::ParentReference, 16, std::vector<uint8_t>(16, 'A'), -1, true },
            { BlockLayout::Enciphered, 16, std::vector<uint8_t>(16, 0x5A) } } } });
    // Without the 32-byte compressed block the first run's blocks add up to 0x8000 + 0x7ff0 + 16 =
    // 65536, which is where the second run starts.
    layout.segments[0][0].blocks.pop_back();
    const auto two = image_test::BuildImageSegments(layout);
    ASSERT_EQ(two.size(), 2u);
    for (size_t k = 0; k < two.size(); ++k) {
        const auto& p = two[k];
        HeaderRecord h;
        ASSERT_EQ(ParseHeaderBlock(p.data(), p.size(), nullptr, h), native::STATUS_SUCCESS);
        EXPECT_EQ(h.partNumber, k);
        const uint64_t dataStart = 16 + GetHeaderBlockLength(p.data())
            + GetObjectTableBlockLength(p.data() + 16 + GetHeaderBlockLength(p.data()));
        PartTrailer t;
        ASSERT_EQ(ParsePartTrailer(p.data(), p.size(), dataStart, t), native::STATUS_SUCCESS);
        EXPECT_EQ(t.lastPart, k == 1);
        ASSERT_EQ(t.runStarts.size(), 1u);
        // The last 25 bytes lie behind the index, whose 40-byte tail ends right before them.
        const uint64_t end = p.size() - 25;
        IndexTail tail;
        ASSERT_EQ(ParseIndexTail(p.data() + end - 40, t.runStarts[0], end, tail), native::STATUS_SUCCESS);
        EXPECT_EQ(tail.base, k * 65536);
        const uint64_t first = t.runStarts[0] + 10;
        // The block record may reach no further than the index, which takes tail.recordSize bytes
        // before end.
        ASSERT_EQ(CheckBlockRecord(p.data() + first, end - tail.recordSize - first), native::STATUS_SUCCESS);
        if (k == 1) {
            EXPECT_EQ(p[first], 0xFF);
            EXPECT_EQ(GetBlockRecordSize(p.data() + first), 25u);
            // MD5 of 16 x 'A'
            const uint8_t md5[]
                = { 0xd8, 0xa7, 0x31, 0x57, 0xce, 0x10, 0xcd, 0x94, 0xa9, 0x1c, 0x20, 0x79, 0xfc, 0x9a, 0x92, 0xc8 };
            // A 9-byte head and the 16-byte digest make up the 25 checked above, so the enciphered
            // block's record starts at first + 25.
            EXPECT_EQ(std::vector<uint8_t>(p.begin() + first + 9, p.begin() + first + 25),
                std::vector<uint8_t>(md5, md5 + 16));
            EXPECT_EQ(p[first + 25], BlockEncrypted);
        }
    }
}
