/*
 * Builds images in memory, damages some of them, and checks what CSectorImageReader::Validate
 * returns, which error code it leaves and which progress messages the client gets. A layout is
 * turned into segment bytes, stored under a name in the fixture's memory files and opened through
 * a CountingDevice; a new reader then validates it. StructurePositions works out from a segment's
 * own length fields which bytes a change must not slip through, and the longest test flips them
 * one at a time. Errors and client notices pile up in shared objects, so they are cleared between
 * runs whose results are compared.
 */
#include "gui/src/image/tests/ReaderFixture.h"

#include <cstdio>
#include <set>

using namespace image;
using namespace image_test;

namespace {

// the images the builder writes hold no block digests: a sound one validates with the
// structure checked and the data not verified
constexpr native::NTSTATUS kNotVerified = StatusDataNotVerified;
// The top bit of an NTSTATUS marks warnings and errors, so as a signed number they are negative,
// while success and informational codes are not.
bool IsError(native::NTSTATUS st)
{
    return static_cast<int32_t>(st) < 0;
}

// a three-segment image of a region with every kind of block; small records keep the
// segments small, several of them share an index interval
ImageLayout ThreeSegmentImage()
{
    // Length of the small records, against kBlock for a full block.
    constexpr uint32_t k4 = 4096;
    // The runs below have to cover these seven blocks without a hole: the first segment holds
    // blocks 0 and 1, the second 2 and 3, the third 4 to 6. Within a run the small records are
    // made up to whole blocks, as in 4096 + 4096 + 100 + (kBlock - 8192 - 100) = kBlock.
    ImageLayout layout = RegionImage(7 * kBlock);
    basement::CUString check;
    checksum::MakePasswordCheckText(check, u"Geheim");
    layout.header.encryption = encryption::EncryptionAES256;
    layout.header.passwordCheck = TextOf(check);
    layout.segments = { { MakeRun(kRegion, 0,
                            { Block(BlockLayout::Plain, k4, Noise(k4, 1)), Block(BlockLayout::Gap, kBlock - k4),
                                Block(BlockLayout::Zero, kBlock) }) },
        { MakeRun(kRegion, 2 * kBlock,
            { Block(BlockLayout::Zero, k4), Block(BlockLayout::Compressed, k4, Pattern(k4, 3)),
                Block(BlockLayout::Plain, 100, Noise(100, 2)), Block(BlockLayout::Zero, kBlock - 2 * k4 - 100),
                Block(BlockLayout::Skip, kBlock) }) },
        { MakeRun(kRegion, 4 * kBlock,
            { Block(BlockLayout::Enciphered, kBlock, Noise(100, 4)), Block(BlockLayout::Plain, 300, Noise(300, 5)),
                Block(BlockLayout::Zero, kBlock - 300), Block(BlockLayout::Zero, kBlock) }) } };
    return layout;
}

// Byte positions of a segment that carry its structure: header and object-table framing
// and length fields, GUID, kind, format and segment number, start records, block record
// headers, index records and the trailer.
std::set<size_t> StructurePositions(const std::vector<uint8_t>& p)
{
    // A set, so that ranges which overlap count once and the caller can ask for a single position.
    std::set<size_t> at;
    auto range = [&](size_t from, size_t n) {
        for (size_t i = 0; i < n; ++i)
            at.insert(from + i);
    };
    range(0, 28);
    const size_t record = 28;
    // Pairs of offset and length inside the record at 28. The bytes between them, such as 4, 5 and
    // 12 to 19, are left out and fall under the sampled rest.
    for (auto [offset, n] : { std::pair { 0, 4 }, { 6, 4 }, { 10, 2 }, { 20, 8 }, { 40, 16 } })
        range(record + offset, n);
    // The length at 16 counts from its own position, so the object table starts right behind what
    // it covers.
    const size_t table = 16 + rtl::GetLe32(p.data() + 16);
    range(table, 12);
    const uint32_t tableLength = rtl::GetLe32(p.data() + table);
    // A table record starts with its own length, which leads to the next one. A length of 0 would
    // never end the loop, so this is for undamaged segments. Six bytes of each record are marked;
    // its contents are not.
    for (size_t r = table + 12; r < table + tableLength; r += rtl::GetLe32(p.data() + r))
        range(r, 6);
    PartTrailer trailer;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has to return the set.
    EXPECT_EQ(ParsePartTrailer(p.data(), p.size(), table + tableLength, trailer), native::STATUS_SUCCESS);
    // The trailer is a tail of 17 bytes with 8 bytes per run start before it: 25 bytes for one
    // run, 33 for two.
    const size_t trailerStart = p.size() - 17 - 8 * trailer.runStarts.size();
    range(trailerStart, p.size() - trailerStart);
    for (size_t i = 0; i < trailer.runStarts.size(); ++i) {
        const size_t start = trailer.runStarts[i];
        // A run has no end of its own: it reaches to the start of the next one, and the last run
        // to the trailer.
        const size_t end = i + 1 < trailer.runStarts.size() ? trailer.runStarts[i + 1] : trailerStart;
        // The last 8 bytes of a run give the size of its index. That size includes these 8 bytes,
        // so counting it back from the end finds where the index starts.
        const size_t indexSize = rtl::GetLe64(p.data() + end - 8);
        range(start, kStartRecordSize);
        range(end - indexSize, indexSize);
        // Steps over whole records but marks just their headers; the stored data is not structure.
        for (size_t b = start + kStartRecordSize; b < end - indexSize; b += GetBlockRecordSize(p.data() + b))
            range(b, GetBlockRecordHeaderSize(p.data() + b));
    }
    return at;
}

} // namespace

TEST_F(ReaderFixture, AGoodImageValidatesWithOneProgressMessage)
{
    Put(ThreeSegmentImage());
    CSectorImageReader reader(ImageKindUsedSectors);
    CountingDevice device;
    // Opened on the middle segment on purpose: the reader has to find the first and the last one
    // from there, which the count of three segments below confirms.
    ASSERT_EQ(device.Open(u"/img/x(1).kzi", 0, 0, 0), native::STATUS_SUCCESS);
    ASSERT_EQ(reader.Validate(&device, &devices, &compressions, true, {}), kNotVerified)
        << Code() << " line " << basement::CErrorInformation::GetInstance().GetLine() << " file "
        << basement::CErrorInformation::GetInstance().GetFile();
    ASSERT_EQ(client.notified.size(), 1u); // a quick validation reports once
    EXPECT_EQ(client.notified[0].message, MessageValidate);
    EXPECT_EQ(client.notified[0].subMessage, SubMessageRegion);
    EXPECT_EQ(reader.GetCurrentImageObject()->segments.size(), 3u);

    // data runs of the volume: the region stands for it (sub-message 8)
    ImageLayout layout = RegionImage(2 * kBlock);
    // The same kind of image, but its run belongs to the volume's number instead of the region's,
    // which changes the sub-message expected.
    layout.segments
        = { { MakeRun(kVolume, 0, { Block(BlockLayout::Zero, kBlock), Block(BlockLayout::Zero, kBlock) }) } };
    Put(layout, u"v.kzi");
    // Notices add up over readers, and the check below wants exactly one.
    client.notified.clear();
    CSectorImageReader second(ImageKindUsedSectors);
    CountingDevice other;
    ASSERT_EQ(other.Open(u"/img/v.kzi", 0, 0, 0), native::STATUS_SUCCESS);
    ASSERT_EQ(second.Validate(&other, &devices, &compressions, true, {}), kNotVerified);
    ASSERT_EQ(client.notified.size(), 1u);
    EXPECT_EQ(client.notified[0].subMessage, SubMessageVolume);
}

TEST_F(ReaderFixture, ListedObjectsStandForThemselves)
{
    Put(ThreeSegmentImage());
    CountingDevice device;
    ASSERT_EQ(device.Open(u"/img/x.kzi", 0, 0, 0), native::STATUS_SUCCESS);
    struct Case
    {
        std::vector<uint32_t> list;
        native::NTSTATUS status;
        // -1 leaves the messages unchecked; it does not claim that there were none.
        int32_t subMessage;
    };
    const Case cases[] = {
        { { kRegion }, kNotVerified, SubMessageRegion },
        // the volume has no runs of its own: nothing stored, nothing to find wrong
        { { kVolume }, kNotVerified, -1 },
        { { 99 }, native::STATUS_INVALID_PARAMETER, -1 },
    };
    for (const auto& c : cases) {
        client.notified.clear();
        ResetErrors();
        CSectorImageReader reader(ImageKindUsedSectors);
        EXPECT_EQ(reader.Validate(&device, &devices, &compressions, true, c.list), c.status) << c.list[0];
        if (c.subMessage != -1) {
            ASSERT_FALSE(client.notified.empty());
            EXPECT_EQ(client.notified[0].subMessage, c.subMessage);
        }
    }
    // Belongs to the last case, the unknown object 99, since the errors are reset before each one.
    // A case added behind it would change what is checked here.
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
}

TEST_F(ReaderFixture, ValidationStopsOnAnInconsistentTableOrACancel)
{
    ImageLayout layout = ThreeSegmentImage();
    layout.table.volumes[0].regions = {}; // the volume does not name its region back
    Put(layout);
    CountingDevice device;
    ASSERT_EQ(device.Open(u"/img/x.kzi", 0, 0, 0), native::STATUS_SUCCESS);
    {
        // In a scope of its own, so that this reader is gone before the image under the device is
        // replaced.
        CSectorImageReader reader(ImageKindUsedSectors);
        EXPECT_EQ(reader.Validate(&device, &devices, &compressions, true, {}), native::STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Code(), CodeObjectTableInconsistent);
        EXPECT_TRUE(client.notified.empty()); // no block was read
    }
    Put(ThreeSegmentImage());
    ResetErrors();
    // A client that answers a progress message with 1 asks for a cancel.
    client.notifyAnswer = 1;
    CSectorImageReader reader(ImageKindUsedSectors);
    EXPECT_EQ(reader.Validate(&device, &devices, &compressions, true, {}), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Code(), basement::ErrorCancelled);
}

TEST_F(ReaderFixture, EveryChangedStructureByteIsFound)
{
    // The untouched bytes, kept apart from the copies in memory.files that are damaged below.
    const auto segments = BuildImageSegments(ThreeSegmentImage());
    const std::u16string names[] = { u"/img/x.kzi", u"/img/x(1).kzi", u"/img/x(2).kzi" };
    for (size_t k = 0; k < 3; ++k)
        memory.files[names[k]] = segments[k];
    CountingDevice device;
    // The device stays on the first segment, so damage in the second or third is found only if
    // validation goes on to them.
    ASSERT_EQ(device.Open(names[0].c_str(), 0, 0, 0), native::STATUS_SUCCESS);
    // Flips bits of one byte, validates with a new reader and flips them back. The second XOR
    // restores the byte, so a change never adds to an earlier one; it has to happen before the
    // return.
    auto validateWith = [&](size_t k, size_t i, uint8_t flip) {
        memory.files[names[k]][i] ^= flip;
        ResetErrors();
        CSectorImageReader reader(ImageKindUsedSectors);
        client.answers.clear();
        const native::NTSTATUS st = reader.Validate(&device, &devices, &compressions, true, {});
        memory.files[names[k]][i] ^= flip;
        return st;
    };
    size_t found = 0;
    size_t others = 0;
    size_t othersFound = 0;
    // every structure byte, and a sample of the others (data, texts, times) for the figure
    constexpr size_t kSampleStep = 11;
    for (size_t k = 0; k < 3; ++k) {
        const auto structure = StructurePositions(segments[k]);
        for (size_t i = 0; i < segments[k].size(); ++i) {
            const bool inStructure = structure.count(i) != 0;
            // Outside the structure, positions divisible by 11 are tried and the others passed
            // over, as each try is a full validation.
            if (!inStructure && i % kSampleStep != 0)
                continue;
            // The lowest and the highest bit: a length byte of 0x04 becomes 0x05 in one try and
            // 0x84 in the other, a near miss and a wild value.
            for (uint8_t flip : { uint8_t { 0x01 }, uint8_t { 0x80 } }) {
                const native::NTSTATUS st = validateWith(k, i, flip);
                if (inStructure) {
                    EXPECT_TRUE(IsError(st)) << "segment " << k << " byte " << i << " ^ " << int(flip);
                    found += IsError(st);
                } else {
                    ++others;
                    othersFound += IsError(st);
                }
            }
        }
    }
    // Fails if no structure byte was tried at all, in which case the loop would have proved
    // nothing.
    EXPECT_GT(found, 0u);
    // A figure for the reader of the log. What goes unnoticed in data, texts and times does not
    // fail the test.
    std::printf("changed bytes outside the structure found: %zu of %zu (%.1f %%)\n", othersFound, others,
        others ? 100.0 * othersFound / others : 0.0);
}

TEST_F(ReaderFixture, CompressedChunksAndParentDigestsAreChecked)
{
    // a compressed block whose chunk header is changed
    ImageLayout layout = RegionImage(kBlock);
    layout.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Compressed, kBlock, Pattern(kBlock, 3)) }) } };
    auto segments = BuildImageSegments(layout);
    CountingDevice device;
    {
        PartTrailer trailer;
        const size_t table = 16 + rtl::GetLe32(segments[0].data() + 16);
        ASSERT_EQ(ParsePartTrailer(segments[0].data(), segments[0].size(),
                      table + rtl::GetLe32(segments[0].data() + table), trailer),
            native::STATUS_SUCCESS);
        // The first block record follows the run's start record, and its 9-byte header comes
        // before the chunk.
        const size_t chunk = trailer.runStarts[0] + kStartRecordSize + 9;
        for (size_t i : { chunk, chunk + 1 }) {
            // A new copy per round, so that one byte alone is changed each time.
            memory.files[u"/img/c.kzi"] = segments[0];
            memory.files[u"/img/c.kzi"][i] ^= 0x01;
            ASSERT_EQ(device.Open(u"/img/c.kzi", 0, 0, 0), native::STATUS_SUCCESS);
            ResetErrors();
            CSectorImageReader reader(ImageKindUsedSectors);
            EXPECT_EQ(reader.Validate(&device, &devices, &compressions, true, {}), native::STATUS_UNSUCCESSFUL);
            EXPECT_EQ(Code(), CodeBadBlock);
        }
    }

    // a child whose block refers to its parent with the parent block's MD5
    const auto parentData = Noise(kBlock, 21);
    ImageLayout parent = RegionImage(kBlock, 1);
    parent.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Plain, kBlock, parentData) }) } };
    ImageLayout child = RegionImage(kBlock, 2);
    // The child names its parent by GUID and by a bare file name; the parent is stored beside the
    // child in /img.
    child.header.parents = { { parent.header.guid, u"p.kzi" } };
    child.segments = { { MakeRun(kRegion, 0, { ParentBlock(-1, kBlock, parentData) }) } };
    const auto parentParts = BuildImageSegments(parent);
    const auto childParts = BuildImageSegments(child);
    // Counted back from the end of a file with one run: 17 bytes of tail, 8 for the run start, 48
    // of index, then the 16 bytes of the MD5, which so starts 89 bytes before the end.
    const size_t digestAt = childParts[0].size() - 17 - 8 - 48 - 16;
    // The same way back in the parent, where the record before the index ends with a full block of
    // plain data.
    const size_t dataAt = parentParts[0].size() - 17 - 8 - 48 - kBlock;
    struct Case
    {
        const char* what;
        bool withParent;
        // 0 can stand for no change because neither position tested lies at the start of a file.
        size_t childByte; // changed when not 0
        size_t parentByte;
        native::NTSTATUS status;
    };
    const Case cases[] = {
        { "good", true, 0, 0, kNotVerified },
        { "stored digest changed", true, digestAt + 3, 0, native::STATUS_UNSUCCESSFUL },
        { "parent block changed", true, 0, dataAt + 100, native::STATUS_UNSUCCESSFUL },
        // what the chain needs and cannot be had fails the check
        { "parent missing", false, 0, 0, native::STATUS_UNSUCCESSFUL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The parent of the case before would otherwise still be there when this one wants it
        // missing.
        memory.files.erase(u"/img/p.kzi");
        memory.files[u"/img/x.kzi"] = childParts[0];
        if (c.childByte)
            memory.files[u"/img/x.kzi"][c.childByte] ^= 0x01;
        if (c.withParent) {
            memory.files[u"/img/p.kzi"] = parentParts[0];
            if (c.parentByte)
                memory.files[u"/img/p.kzi"][c.parentByte] ^= 0x01;
        }
        client.answers = { { 1, u"" } }; // a missing parent is not looked for elsewhere
        client.notified.clear();
        ASSERT_EQ(device.Open(u"/img/x.kzi", 0, 0, 0), native::STATUS_SUCCESS);
        CSectorImageReader reader(ImageKindUsedSectors);
        const native::NTSTATUS st = reader.Validate(&device, &devices, &compressions, true, {});
        // A failing case accepts any error status, as the kind of damage may decide which one
        // comes; a good case has to match exactly.
        if (c.status == native::STATUS_UNSUCCESSFUL)
            EXPECT_TRUE(IsError(st)) << std::hex << st;
        else
            EXPECT_EQ(st, c.status);
        if (!c.withParent) {
            size_t missing = 0;
            // Counts the notices with sub-message 10, which has to come exactly once when the
            // parent is missing.
            for (const auto& n : client.notified)
                missing += n.subMessage == 10;
            EXPECT_EQ(missing, 1u);
        }
    }
}
