/*
 * Opens images laid out in memory with CSectorImageReader and checks what it hands out for given
 * positions. A test describes segments as runs of blocks, stores them with Put, opens the result
 * and compares the answers of ReadBlock or LocateBlock with the blocks it put in. The fixture's
 * memory object also logs opened names and read sizes, which lets tests show that something was
 * not read or not opened. Later tests add a chain of three images that refer to each other, and
 * images that ask the client for a password.
 */
#include "gui/src/image/tests/ReaderFixture.h"

#include <cstring>

using namespace image;
using namespace image_test;

namespace {

// One question to the reader and its answer. The position may lie anywhere inside a block, while
// blockPosition and length describe the whole block that contains it.
struct ReadCase
{
    uint64_t position;
    uint8_t flags;
    uint64_t length;
    uint64_t blockPosition;
    std::vector<uint8_t> data; // the plain bytes the block stands for; empty: none handed out
};

// Room for one kBlock is enough, as no compressed block in these tests stands for more. The result
// is cut to the size the decompressor reports, so a short result shows up in the caller's
// comparison.
std::vector<uint8_t> Unpack(const uint8_t* data, uint32_t size)
{
    compression::CLZNT1Standard lznt1;
    std::vector<uint8_t> out(kBlock);
    uint32_t got = kBlock;
    EXPECT_EQ(lznt1.Decompress(data, size, out.data(), &got, kBlock), compression::CompressionOk);
    out.resize(got);
    return out;
}

// the bytes a located record's device holds at its data position
std::vector<uint8_t> StoredBytes(const BlockReadResult& r)
{
    // A record without stored bytes gives an empty vector, which is what the cases expect with {}.
    if (!r.device || r.dataLength == 0)
        return {};
    std::vector<uint8_t> out(r.dataLength);
    // Read takes the offset through a pointer, so it gets a copy and the record stays as it was.
    uint64_t at = r.dataPosition;
    EXPECT_EQ(r.device->Read(out.data(), r.dataLength, &at), native::STATUS_SUCCESS);
    return out;
}

} // namespace

TEST_F(ReaderFixture, BlocksOfEveryKindReadBackFromOneAndThreeSegments)
{
    const auto plain = Noise(kBlock, 1);
    const auto packed = Pattern(kBlock, 3);
    const auto stored = Noise(100, 5);
    const auto half1 = Noise(kBlock / 2, 7);
    const auto half2 = Noise(kBlock / 2, 9);
    // Eight entries cover seven intervals, because the two half blocks share the one at 5 *
    // kBlock. The enciphered entry stores 100 bytes yet stands for a full kBlock.
    const std::vector<BlockLayout> blocks = { Block(BlockLayout::Plain, kBlock, plain), Block(BlockLayout::Gap, kBlock),
        Block(BlockLayout::Zero, kBlock), Block(BlockLayout::Compressed, kBlock, packed),
        Block(BlockLayout::Enciphered, kBlock, stored), Block(BlockLayout::Plain, kBlock / 2, half1),
        Block(BlockLayout::Plain, kBlock / 2, half2), Block(BlockLayout::Skip, kBlock) };
    // Most positions lie a few bytes into their block, so the reader has to find the start itself.
    // 5 * kBlock + kBlock / 2 + 3 must give the second half block, not the first of that interval.
    // Skip comes back with the same flag as Gap.
    const std::vector<ReadCase> cases = {
        { 10, BlockPlain, kBlock, 0, plain },
        { kBlock + 5, BlockGap, kBlock, kBlock, {} },
        { 2 * kBlock, BlockZero, kBlock, 2 * kBlock, {} },
        { 3 * kBlock + 1, BlockCompressed, kBlock, 3 * kBlock, packed },
        { 4 * kBlock, BlockEncrypted, kBlock, 4 * kBlock, stored },
        { 5 * kBlock + 3, BlockPlain, kBlock / 2, 5 * kBlock, half1 },
        { 5 * kBlock + kBlock / 2 + 3, BlockPlain, kBlock / 2, 5 * kBlock + kBlock / 2, half2 },
        { 6 * kBlock + 9, BlockGap, kBlock, 6 * kBlock, {} },
    };
    for (int segments : { 1, 3 }) {
        SCOPED_TRACE(segments);
        // Removes the files of the previous pass, so that no segment from another layout can be
        // picked up.
        memory.files.clear();
        ImageLayout layout = RegionImage(7 * kBlock);
        // The cuts fall on interval borders. Entries 0 and 1 fill two intervals, so the second run
        // starts at 2 * kBlock; entries 2 to 4 fill three more, so the third starts at 5 * kBlock
        // and keeps both halves together.
        if (segments == 1)
            layout.segments = { { MakeRun(kRegion, 0, blocks) } };
        else
            layout.segments = { { MakeRun(kRegion, 0, { blocks.begin(), blocks.begin() + 2 }) },
                { MakeRun(kRegion, 2 * kBlock, { blocks.begin() + 2, blocks.begin() + 5 }) },
                { MakeRun(kRegion, 5 * kBlock, { blocks.begin() + 5, blocks.end() }) } };
        Put(layout);
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(Open(reader, ReaderSetUp), native::STATUS_SUCCESS);
        // Shows that all the segment files were taken in at opening, before any block is asked
        // for.
        ASSERT_EQ(reader.GetCurrentImageObject()->segments.size(), static_cast<size_t>(segments));
        std::vector<uint8_t> data(kBlock + 16);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.position);
            BlockReadResult r;
            ASSERT_EQ(reader.ReadBlock(kRegion, c.position, &r, data.data(), data.size()), native::STATUS_SUCCESS);
            EXPECT_EQ(r.flags, c.flags);
            EXPECT_EQ(r.length, c.length);
            EXPECT_EQ(r.blockPosition, c.blockPosition);
            EXPECT_EQ(r.holder, reader.GetCurrentImageObject());
            // ReadBlock hands out compressed data as stored, so it is unpacked here before the
            // comparison. Enciphered data is likewise compared as stored, all 100 bytes.
            if (c.flags == BlockCompressed) {
                EXPECT_LT(r.dataLength, kBlock);
                EXPECT_EQ(Unpack(data.data(), r.dataLength), c.data);
            } else {
                // The buffer is shared by all cases and may hold bytes of an earlier one, so only
                // dataLength bytes count. For gaps and zero blocks that is 0, which equals the
                // empty expectation.
                EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + r.dataLength), c.data);
            }
        }
    }
}

TEST_F(ReaderFixture, ANotStoredIntervalIsAnsweredWithoutReadingTheFile)
{
    ImageLayout layout = RegionImage(3 * kBlock);
    layout.segments = { { MakeRun(kRegion, 0,
        { Block(BlockLayout::Plain, kBlock, Noise(kBlock, 1)), Block(BlockLayout::Skip, kBlock),
            Block(BlockLayout::Zero, kBlock) }) } };
    Put(layout);
    CSectorImageReader reader(ImageKindUsedSectors);
    ASSERT_EQ(Open(reader, ReaderSetUp), native::STATUS_SUCCESS);
    std::vector<uint8_t> data(kBlock + 16);
    BlockReadResult r;
    ASSERT_EQ(reader.ReadBlock(kRegion, 0, &r, data.data(), data.size()), native::STATUS_SUCCESS);
    // Taken after a first read in the same run, so that whatever index bytes that read brought in
    // are already counted. From here on the number must not grow.
    const size_t reads = memory.readSizes.size();
    ASSERT_EQ(reader.ReadBlock(kRegion, kBlock + 100, &r, data.data(), data.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(r.flags, BlockGap);
    EXPECT_EQ(r.length, kBlock);
    EXPECT_EQ(r.blockPosition, kBlock);
    EXPECT_EQ(memory.readSizes.size(), reads);
    // Starts at -1, so the 0 expected below must come from the call. An entry of 0 is how the
    // lookup reports an interval that is not stored.
    int64_t entry = -1;
    uint64_t length = 0;
    ASSERT_EQ(reader.LookupBlockOffset(kRegion, kBlock, &entry, &length), native::STATUS_SUCCESS);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(memory.readSizes.size(), reads);
    // the reads of an image go through the windows: index entries 8 KiB, blocks 1 MiB
    EXPECT_LE(*std::max_element(memory.readSizes.begin(), memory.readSizes.end()), kBlockWindowSize);
}

TEST_F(ReaderFixture, LocateBlockFindsRecordsByTheirHeadersAlone)
{
    const auto plain = Noise(kBlock, 1);
    const auto packed = Pattern(kBlock, 3);
    const auto half1 = Noise(kBlock / 2, 7);
    const auto half2 = Noise(kBlock / 2, 9);
    // Six entries over five intervals: the halves share the third interval, followed by one that
    // is not stored and a zero block at the end.
    ImageLayout layout = RegionImage(5 * kBlock);
    layout.segments = { { MakeRun(kRegion, 0,
        { Block(BlockLayout::Plain, kBlock, plain), Block(BlockLayout::Compressed, kBlock, packed),
            Block(BlockLayout::Plain, kBlock / 2, half1), Block(BlockLayout::Plain, kBlock / 2, half2),
            Block(BlockLayout::Skip, kBlock), Block(BlockLayout::Zero, kBlock) }) } };
    Put(layout);
    // data: the plain bytes the record stands for (unpacked when compressed); empty: no
    // stored bytes
    const std::vector<ReadCase> cases = {
        { 10, BlockPlain, kBlock, 0, plain },
        { kBlock, BlockCompressed, kBlock, kBlock, packed },
        { 2 * kBlock, BlockPlain, kBlock / 2, 2 * kBlock, half1 },
        // the last byte of the first record of an interval, and the first of the second
        { 2 * kBlock + kBlock / 2 - 1, BlockPlain, kBlock / 2, 2 * kBlock, half1 },
        { 2 * kBlock + kBlock / 2, BlockPlain, kBlock / 2, 2 * kBlock + kBlock / 2, half2 },
        { 3 * kBlock + 7, BlockGap, kBlock, 3 * kBlock, {} },
        { 5 * kBlock - 1, BlockZero, kBlock, 4 * kBlock, {} },
    };
    // forward (a record found from the last one of its interval) and backward (from the
    // index entry)
    for (const bool backward : { false, true }) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        // A fresh reader for each direction, so nothing kept from the forward pass can help the
        // backward one.
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(Open(reader, ReaderSetUp), native::STATUS_SUCCESS);
        for (size_t i = 0; i < cases.size(); ++i) {
            // With seven cases the backward pass begins at index 6, the last byte of the object,
            // and ends at index 0.
            const ReadCase& c = cases[backward ? cases.size() - 1 - i : i];
            SCOPED_TRACE(c.position);
            // Counted anew for every case, because StoredBytes further down reads whole records
            // itself and those reads must not be charged to LocateBlock.
            const size_t reads = memory.readSizes.size();
            BlockReadResult r;
            ASSERT_EQ(reader.LocateBlock(kRegion, c.position, &r), native::STATUS_SUCCESS);
            EXPECT_EQ(r.flags, c.flags);
            EXPECT_EQ(r.length, c.length);
            EXPECT_EQ(r.blockPosition, c.blockPosition);
            EXPECT_EQ(r.holder, reader.GetCurrentImageObject());
            // index entries and record headers only, never a record's bytes
            for (size_t k = reads; k < memory.readSizes.size(); ++k)
                EXPECT_LE(memory.readSizes[k], kIndexWindowSize);
            // Gaps and zero blocks have no bytes to fetch, so the checks of device and contents
            // are left out for them.
            if (c.data.empty()) {
                EXPECT_EQ(r.dataLength, 0u);
                continue;
            }
            ASSERT_NE(r.device, nullptr);
            // LocateBlock itself gives no data. Reading at the device and position it returned
            // proves that they point to the record's bytes and not to its header.
            const std::vector<uint8_t> stored = StoredBytes(r);
            if (c.flags == BlockCompressed) {
                EXPECT_LT(r.dataLength, kBlock);
                EXPECT_EQ(Unpack(stored.data(), r.dataLength), c.data);
            } else {
                EXPECT_EQ(stored, c.data);
            }
        }
        // past the object's end, and an object the image does not hold
        BlockReadResult r;
        // The object ends at 5 * kBlock, so this is the first position outside it. The largest
        // 64-bit value must be refused as well, which a check that adds to the position could miss
        // by wrapping round.
        EXPECT_EQ(reader.LocateBlock(kRegion, 5 * kBlock, &r), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(reader.LocateBlock(kRegion, ~0ull, &r), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(reader.LocateBlock(42, 0, &r), native::STATUS_INVALID_PARAMETER);
    }
}

// Damages only the last 17 bytes of the second file. The first file stays intact, yet opening must
// fail as a whole with the trailer code.
TEST_F(ReaderFixture, BadTrailersMakeTheSegmentUnreadable)
{
    struct Case
    {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // The two field cases flip a single bit with XOR, which changes the stored value whatever it
    // was; a fixed new value could happen to equal the old one.
    const Case cases[] = {
        { "all zero", [](std::vector<uint8_t>& p) { std::fill(p.end() - 17, p.end(), 0); } },
        { "size field", [](std::vector<uint8_t>& p) { p[p.size() - 8] ^= 8; } },
        { "count field", [](std::vector<uint8_t>& p) { p[p.size() - 16] ^= 2; } },
        { "cut off", [](std::vector<uint8_t>& p) { p.resize(p.size() - 17); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged file of the previous case must be gone before the new layout is stored.
        memory.files.clear();
        ImageLayout layout = RegionImage(2 * kBlock);
        layout.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Zero, kBlock) }) },
            { MakeRun(kRegion, kBlock, { Block(BlockLayout::Zero, kBlock) }) } };
        Put(layout);
        c.spoil(memory.files[u"/img/x(1).kzi"]);
        // The error code is kept outside the reader, so without this a code from the previous case
        // could satisfy the check below.
        ResetErrors();
        CSectorImageReader reader(ImageKindUsedSectors);
        EXPECT_EQ(Open(reader, ReaderSetUp), native::STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Code(), CodeBadTrailer);
    }
}

// ---- chains ----

class ChainFixture : public ReaderFixture
{
protected:
    // Runs after the block contents below are initialised, since member initialisers belong to
    // construction. The base SetUp must come first, as Put needs the fixture ready.
    void SetUp() override
    {
        ReaderFixture::SetUp();
        // g.kzi <- p.kzi <- x.kzi; x's first block comes from g (0xFE), its second from p
        ImageLayout g = RegionImage(2 * kBlock, 1);
        g.segments = { { MakeRun(
            kRegion, 0, { Block(BlockLayout::Plain, kBlock, gA), Block(BlockLayout::Plain, kBlock, gB) }) } };
        Put(g, u"g.kzi");
        ImageLayout p = RegionImage(2 * kBlock, 2);
        // A parent is listed with its GUID and its file name, and the reader needs both to agree
        // before it uses the file.
        p.header.parents = { { g.header.guid, u"g.kzi" } };
        p.segments = { { MakeRun(kRegion, 0, { ParentBlock(-1, kBlock), Block(BlockLayout::Plain, kBlock, pB) }) } };
        Put(p, u"p.kzi");
        x = RegionImage(2 * kBlock, 3);
        // The references count back from the end of this list: -1 is p.kzi and -2 is g.kzi.
        // Changing the order would send the blocks to the wrong parent.
        x.header.parents = { { g.header.guid, u"g.kzi" }, { p.header.guid, u"p.kzi" } };
        // The second reference also gets the contents of its block, from which a digest is stored;
        // the first has none. The digest tests depend on that difference.
        x.segments = { { MakeRun(kRegion, 0, { ParentBlock(-2, kBlock), ParentBlock(-1, kBlock, pB) }) } };
        Put(x);
    }
    // Three different seeds, so a block fetched from the wrong image or the wrong place cannot
    // compare equal.
    const std::vector<uint8_t> gA = Noise(kBlock, 11);
    const std::vector<uint8_t> gB = Noise(kBlock, 12);
    const std::vector<uint8_t> pB = Noise(kBlock, 13);
    ImageLayout x;
    // Written with = and parentheses because braces around the number would make a vector with one
    // element.
    std::vector<uint8_t> data = std::vector<uint8_t>(kBlock + 16);
};

TEST_F(ChainFixture, ParentBlocksComeFromTheParentFilesWithOption2)
{
    CSectorImageReader reader(ImageKindUsedSectors);
    ASSERT_EQ(Open(reader, ReaderFollowParents), native::STATUS_SUCCESS);
    BlockReadResult r;
    // x refers to g directly with -2, so the answer must name g.kzi as holder although p.kzi lies
    // between them.
    ASSERT_EQ(reader.ReadBlock(kRegion, 5, &r, data.data(), data.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(r.flags, BlockPlain);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + r.dataLength), gA);
    EXPECT_EQ(r.holder, reader.GetImageObject(u"/img/g.kzi"));
    ASSERT_EQ(reader.ReadBlock(kRegion, kBlock, &r, data.data(), data.size()), native::STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + r.dataLength), pB);
    EXPECT_EQ(r.holder, reader.GetImageObject(u"/img/p.kzi"));
    // the current image stays the one opened
    EXPECT_EQ(reader.GetCurrentImageObject(), reader.GetImageObject(u"/img/x.kzi"));
}

TEST_F(ChainFixture, OpenParentImagesOpensTheChainBesideTheImage)
{
    CSectorImageReader reader(ImageKindUsedSectors);
    ASSERT_EQ(Open(reader, ReaderSetUp), native::STATUS_SUCCESS);
    // A plain set-up leaves the parents closed; they appear under their paths only after
    // OpenParentImages. The image opened first must remain the current one.
    EXPECT_EQ(reader.GetImageObject(u"/img/g.kzi"), nullptr);
    ASSERT_EQ(reader.OpenParentImages(), native::STATUS_SUCCESS);
    ASSERT_NE(reader.GetImageObject(u"/img/g.kzi"), nullptr);
    ASSERT_NE(reader.GetImageObject(u"/img/p.kzi"), nullptr);
    EXPECT_EQ(reader.GetCurrentImageObject(), reader.GetImageObject(u"/img/x.kzi"));
    uint64_t interval = 0;
    ASSERT_EQ(reader.GetObjectInterval(kRegion, &interval), native::STATUS_SUCCESS);
    EXPECT_EQ(interval, kBlock);
    CImageRegion* region = nullptr;
    CImageVolume* volume = nullptr;
    CImageDrive* drive = nullptr;
    ASSERT_EQ(reader.FindObject(kRegion, &volume, &region, &drive), native::STATUS_SUCCESS);
    EXPECT_EQ(region->GetObjectNumber(), kRegion);
    EXPECT_EQ(drive->GetObjectNumber(), kDrive);
    // The number belongs to a region, so the region and its drive are filled in and the volume
    // pointer stays null.
    EXPECT_EQ(volume, nullptr);
    EXPECT_EQ(reader.FindObject(42, &volume, &region, &drive), native::STATUS_INVALID_PARAMETER);
}

// A block that lives in a parent is answered with the reference number as flag: -2 and -1 as bytes
// are 0xFE and 0xFF. Without ReaderFollowParents these come without data.
TEST_F(ChainFixture, WithoutOption2TheReferencesAreHandedOut)
{
    struct Case
    {
        uint8_t options;
        uint64_t position;
        uint8_t flags;
        std::vector<uint8_t> data;
    };
    // The expected digest is computed here from pB, independently of the reader, and must equal
    // the 16 bytes it hands out for the second block.
    checksum::detail::Md5Context ctx;
    checksum::detail::Md5Init(ctx);
    checksum::detail::Md5Update(ctx, pB.data(), static_cast<uint32_t>(pB.size()));
    std::vector<uint8_t> digest(16);
    checksum::detail::Md5Final(digest.data(), ctx);
    const Case cases[] = {
        { ReaderSetUp, 0, 0xFE, {} },
        { ReaderSetUp, kBlock, 0xFF, {} },
        { ReaderFollowParents | ReaderReturnDigests, kBlock, 0xFF, digest },
        // no digest stored: the block comes from the parent
        { ReaderFollowParents | ReaderReturnDigests, 0, BlockPlain, gA },
    };
    for (const auto& c : cases) {
        // The option is printed as int, since a uint8_t would be written to the message as a
        // character.
        SCOPED_TRACE(testing::Message() << int(c.options) << " " << c.position);
        // Options are fixed when an image is opened, so each case needs its own reader.
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(Open(reader, c.options), native::STATUS_SUCCESS);
        BlockReadResult r;
        ASSERT_EQ(reader.ReadBlock(kRegion, c.position, &r, data.data(), data.size()), native::STATUS_SUCCESS);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + r.dataLength), c.data);
    }
}

TEST_F(ChainFixture, LocateBlockPointsIntoTheFileOfTheImageHoldingTheBytes)
{
    checksum::detail::Md5Context ctx;
    checksum::detail::Md5Init(ctx);
    checksum::detail::Md5Update(ctx, pB.data(), static_cast<uint32_t>(pB.size()));
    std::vector<uint8_t> digest(16);
    checksum::detail::Md5Final(digest.data(), ctx);
    struct Case
    {
        uint8_t options;
        uint64_t position;
        const char16_t* holder;
        uint8_t flags;
        uint64_t blockPosition;
        std::vector<uint8_t> stored;
    };
    // blockPosition is a place in the object and not in a file, so 2 * kBlock - 1 gives kBlock
    // whichever image holds the bytes. A digest counts as stored bytes of x.kzi, which is why x is
    // the holder in the last case.
    const Case cases[] = {
        // x -> g (two steps up), and x -> p
        { ReaderFollowParents, 5, u"/img/g.kzi", BlockPlain, 0, gA },
        { ReaderFollowParents, 2 * kBlock - 1, u"/img/p.kzi", BlockPlain, kBlock, pB },
        // the references themselves, and a reference's digest
        { ReaderSetUp, 0, u"/img/x.kzi", 0xFE, 0, {} },
        { ReaderFollowParents | ReaderReturnDigests, kBlock, u"/img/x.kzi", 0xFF, kBlock, digest },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.options) << " " << c.position);
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(Open(reader, c.options), native::STATUS_SUCCESS);
        BlockReadResult r;
        ASSERT_EQ(reader.LocateBlock(kRegion, c.position, &r), native::STATUS_SUCCESS);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.length, kBlock);
        EXPECT_EQ(r.blockPosition, c.blockPosition);
        EXPECT_EQ(r.holder, reader.GetImageObject(c.holder));
        // Reads through the device in the result, so this passes only if that device is the file
        // of the holder and not always that of x.kzi.
        EXPECT_EQ(StoredBytes(r), c.stored);
        // The end of the object is checked under every option set, with and without following
        // parents.
        EXPECT_EQ(reader.LocateBlock(kRegion, 2 * kBlock, &r), native::STATUS_INVALID_PARAMETER);
    }
}

TEST_F(ChainFixture, AParentOfAnotherImageOrOutsideTheFolderIsNotUsed)
{
    // p.kzi replaced by an image with another GUID
    ImageLayout other = RegionImage(2 * kBlock, 9);
    other.segments
        = { { MakeRun(kRegion, 0, { Block(BlockLayout::Zero, kBlock), Block(BlockLayout::Zero, kBlock) }) } };
    // Takes the place of the p.kzi from SetUp. Its blocks are zero blocks, so if it were used, the
    // read would succeed with the wrong contents instead of failing.
    Put(other, u"p.kzi");
    {
        CSectorImageReader reader(ImageKindUsedSectors);
        // Opening succeeds in spite of the bad parent. The error appears when a block is needed
        // from it.
        ASSERT_EQ(Open(reader, ReaderFollowParents), native::STATUS_SUCCESS);
        BlockReadResult r;
        EXPECT_EQ(reader.ReadBlock(kRegion, kBlock, &r, data.data(), data.size()), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
        // The rejected image must not stay registered under its path, where later calls could find
        // it.
        EXPECT_EQ(reader.GetImageObject(u"/img/p.kzi"), nullptr);
    }
    // A parent name has to be a bare file name. Even /img/p.kzi, which leads to the right folder,
    // is refused because it has a path in it.
    for (const char16_t* name : { u"../p.kzi", u"a/p.kzi", u"..", u"/img/p.kzi" }) {
        SCOPED_TRACE(testing::Message() << std::string(name, name + std::char_traits<char16_t>::length(name)));
        // Entry 1 is the one that reference -1 leads to, so the second block of x depends on this
        // name. Entry 0 still points to g.kzi.
        x.header.parents[1].name = name;
        Put(x);
        ResetErrors();
        // The p.kzi in memory has the wrong GUID by now, so the error codes alone would not show
        // that the name was refused. The log of opened files does: after this point only x.kzi and
        // g.kzi may appear.
        const size_t opens = memory.opened.size();
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(Open(reader, ReaderFollowParents), native::STATUS_SUCCESS);
        BlockReadResult r;
        EXPECT_EQ(reader.ReadBlock(kRegion, kBlock, &r, data.data(), data.size()), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
        // Opening the whole chain must fail on the same name, and the loop below covers the files
        // this call opens too.
        EXPECT_EQ(reader.OpenParentImages(), native::STATUS_INVALID_PARAMETER);
        for (size_t i = opens; i < memory.opened.size(); ++i)
            EXPECT_TRUE(memory.opened[i] == u"/img/x.kzi" || memory.opened[i] == u"/img/g.kzi");
    }
}

// ---- passwords ----

TEST_F(ReaderFixture, PasswordsAreAskedUpToThreeTimes)
{
    // An answer is a reply code and a password: 1 with a text is an entry, 0 a refusal. asked is
    // the number of questions the client must have received.
    struct Case
    {
        const char* what;
        std::vector<ScriptedClient::Answer> answers;
        native::NTSTATUS status;
        int32_t code;
        size_t asked;
    };
    // In the first case opening succeeds and yet the code of the wrong first try stays recorded,
    // so success must be judged by the status. After three wrong answers no fourth question
    // follows. An empty password counts as a refusal even with reply 1.
    const std::vector<Case> cases = {
        { "right at the second try", { { 1, u"falsch" }, { 1, u"Geheim" } }, native::STATUS_SUCCESS, CodeWrongPassword,
            2 },
        { "three wrong", { { 1, u"a" }, { 1, u"b" }, { 1, u"c" } }, native::STATUS_UNSUCCESSFUL, CodeWrongPassword, 3 },
        { "refused", { { 0, u"" } }, native::STATUS_UNSUCCESSFUL, basement::ErrorCancelled, 1 },
        { "empty answer", { { 1, u"" } }, native::STATUS_UNSUCCESSFUL, basement::ErrorCancelled, 1 },
    };
    ImageLayout layout = RegionImage(kBlock);
    layout.header.encryption = encryption::EncryptionAES256;
    basement::CUString check;
    // The header carries a text made from the password, against which an answer can be checked
    // without touching any block. The block itself is mere noise, as nothing is deciphered here.
    checksum::MakePasswordCheckText(check, u"Geheim");
    layout.header.passwordCheck = TextOf(check);
    layout.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Enciphered, kBlock, Noise(64, 3)) }) } };
    Put(layout);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetErrors();
        // The image is the same for all cases; only the client's list of questions and its answers
        // change, and both must start afresh.
        client.asked.clear();
        client.answers.assign(c.answers.begin(), c.answers.end());
        CSectorImageReader reader(ImageKindUsedSectors);
        EXPECT_EQ(Open(reader, ReaderSetUp), c.status);
        EXPECT_EQ(Code(), c.code);
        // An ASSERT, because the next lines use the first question and would reach into an empty
        // list otherwise.
        ASSERT_EQ(client.asked.size(), c.asked);
        EXPECT_EQ(client.asked[0].first, basement::RequestPassword);
        // The question names the file without its folder, and the password map below uses the same
        // short name as its key.
        EXPECT_TRUE(client.asked[0].second == u"x.kzi");
        PasswordMap kept;
        reader.GetPasswords(kept);
        if (c.status == native::STATUS_SUCCESS) {
            EXPECT_EQ(kept, (PasswordMap { { u"x.kzi", u"Geheim" } }));
            ASSERT_NE(reader.GetCurrentImageObject()->encryption, nullptr);
            // the enciphered block is handed out as stored, flagged for the decoder
            std::vector<uint8_t> data(kBlock + 16);
            BlockReadResult r;
            ASSERT_EQ(reader.ReadBlock(kRegion, 0, &r, data.data(), data.size()), native::STATUS_SUCCESS);
            EXPECT_EQ(r.flags, BlockEncrypted);
        } else {
            EXPECT_TRUE(kept.empty());
            // nothing of the image can be read
            EXPECT_EQ(reader.GetCurrentImageObject(), nullptr);
            BlockReadResult r;
            // A null buffer can be passed because the call has to be refused before anything is
            // written: no image is open.
            EXPECT_EQ(reader.ReadBlock(kRegion, 0, &r, nullptr, 0), native::STATUS_INVALID_PARAMETER);
        }
    }
    // a password the caller hands in is used without asking
    client.asked.clear();
    CSectorImageReader reader(ImageKindUsedSectors);
    // The key must be the bare file name, as in the map GetPasswords fills. The list of questions
    // staying empty shows that the password was accepted at once.
    EXPECT_EQ(Open(reader, ReaderSetUp, u"/img/x.kzi", { { u"x.kzi", u"Geheim" } }), native::STATUS_SUCCESS);
    EXPECT_TRUE(client.asked.empty());
}
