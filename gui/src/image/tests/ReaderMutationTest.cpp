#include "gui/src/image/tests/GoldenHex.h"
#include "gui/src/image/tests/ReaderFixture.h"

#include <random>

using namespace image;
using namespace image_test;

namespace {

// reads every block of every object of the current image, walking by the lengths found
void ReadEveryBlock(CSectorImageReader& reader)
{
    CSectorImageObject* image = reader.GetCurrentImageObject();
    if (!image)
        return;
    std::vector<uint8_t> data(kBlock + 16);
    for (const auto& [number, object] : image->objects) {
        const uint64_t size = object->GetSize();
        for (uint64_t position = 0, steps = 0; position < size && steps < 4096; ++steps) {
            BlockReadResult r;
            if (reader.ReadBlock(number, position, &r, data.data(), static_cast<uint32_t>(data.size()))
                != native::STATUS_SUCCESS)
                break;
            const uint64_t next = r.blockPosition + r.length;
            if (r.length == 0 || next <= position)
                break;
            position = next;
        }
    }
}

} // namespace

TEST_F(ReaderFixture, MutatedImagesAreRefusedOrReadCleanly)
{
    // Seeded mutants of the golden one-segment image and of builder images (three segments,
    // a parent chain) go through opening, reading every block and validating; ASan and
    // UBSan watch every read, the checks bound every allocation.
    ImageLayout three = RegionImage(4 * kBlock);
    three.segments = { { MakeRun(kRegion, 0,
                           { Block(BlockLayout::Plain, 300, Noise(300, 1)), Block(BlockLayout::Gap, kBlock - 300) }) },
        { MakeRun(kRegion, kBlock,
            { Block(BlockLayout::Compressed, 4096, Pattern(4096, 2)), Block(BlockLayout::Zero, kBlock - 4096),
                Block(BlockLayout::Skip, kBlock) }) },
        { MakeRun(kRegion, 3 * kBlock, { Block(BlockLayout::Zero, kBlock) }) } };
    ImageLayout parent = RegionImage(kBlock, 1);
    parent.segments = { { MakeRun(
        kRegion, 0, { Block(BlockLayout::Plain, 200, Noise(200, 3)), Block(BlockLayout::Zero, kBlock - 200) }) } };
    ImageLayout child = RegionImage(kBlock, 2);
    child.header.parents = { { parent.header.guid, u"p.kzi" } };
    child.segments
        = { { MakeRun(kRegion, 0, { ParentBlock(-1, 200, Noise(200, 3)), Block(BlockLayout::Zero, kBlock - 200) }) } };

    const std::vector<std::vector<uint8_t>> threeParts = BuildImageSegments(three);
    const std::vector<std::vector<std::vector<uint8_t>>> seeds
        = { { LoadGoldenHex("one-segment.hex") }, threeParts, BuildImageSegments(child) };
    const auto parentPart = BuildImageSegments(parent)[0];
    std::mt19937_64 rng(20261214);
    CountingDevice device;
    constexpr int kRounds = 1500;
    for (int round = -static_cast<int>(seeds.size()); round < kRounds; ++round) {
        auto segments = seeds[(round + seeds.size()) % seeds.size()];
        auto& m = segments[rng() % segments.size()];
        // the first rounds read the seeds as they are: each must validate
        const int edits = round < 0 ? 0 : 1 + static_cast<int>(rng() % 3);
        MutateGolden(m, rng, edits, [](std::vector<uint8_t>& bytes, size_t at) {
            for (size_t i = at; i < bytes.size() && i < at + 4; ++i)
                bytes[i] = 0xFF;
        });
        memory.files.clear();
        memory.readSizes.clear();
        memory.opened.clear();
        memory.files[u"/img/p.kzi"] = parentPart;
        for (size_t k = 0; k < segments.size(); ++k)
            memory.files[k ? u"/img/x(" + std::u16string(1, char16_t(u'0' + k)) + u").kzi" : u"/img/x.kzi"]
                = segments[k];
        ASSERT_EQ(device.Open(u"/img/x.kzi", 0, 0, 0), native::STATUS_SUCCESS);
        for (uint8_t options : { uint8_t { ReaderSetUp | ReaderNoPasswords }, uint8_t { ReaderFollowParents } }) {
            client.answers.clear();
            CSectorImageReader reader(ImageKindUsedSectors);
            if (reader.Initialize(&device, &devices, &compressions, options, true, &encryptions, {})
                == native::STATUS_SUCCESS)
                ReadEveryBlock(reader);
        }
        CSectorImageReader validator(ImageKindUsedSectors);
        const native::NTSTATUS st = validator.Validate(&device, &devices, &compressions, true, {});
        if (round < 0) {
            // the builder's images hold no digests: sound, the data not verified
            ASSERT_EQ(st, StatusDataNotVerified) << "seed " << round + seeds.size();
        }
        // no read is larger than a window
        for (uint32_t size : memory.readSizes)
            ASSERT_LE(size, 2 * kMaxHeaderRecordLength + 12);
    }
}
