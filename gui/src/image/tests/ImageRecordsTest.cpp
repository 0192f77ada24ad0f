/*
 * Tests the byte format of image files, in both directions and against damaged input. Records are
 * built in memory, written as blocks and compared with stored golden bytes, then parsed back and
 * compared with the records they came from. A segment runs from the header block through the
 * object table to its runs of data blocks, each closed by an index, and ends in a trailer; readers
 * therefore find the runs from the end of the file. Other tests change single fields of the golden
 * bytes and expect a failure status, mostly with an error code in the global error information,
 * which has to be reset between cases.
 */
#include "gui/src/image/format/ImageRecords.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/tests/GoldenHex.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>
#include <libfwnt.h>

#include <cstring>
#include <random>

using namespace image;
using image_test::LoadGoldenHex;

namespace {

constexpr Guid kGuid { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff };

// Source of header-basic.hex, so a changed field no longer matches the golden bytes. The creation
// time is the value that SignatureAndCreationTime derives from 2007-03-05 14:07:09.
HeaderRecord BasicHeader()
{
    HeaderRecord h;
    h.kind = ImageKindUsedSectors;
    h.creationTime = 128175772290000000ull;
    h.compression = 1;
    h.guid = kGuid;
    h.user = u"anna";
    h.computer = u"pc1";
    return h;
}

// The record for this header is 238 bytes long: 84 fixed bytes, then 8 for the user, 6 for the
// computer, 64 for the password check and 10 for the comment, which puts the parent table at 172
// (0xAC). The table takes 2 bytes for its count and 22 for each of the two entries, and the names
// add 10 bytes each. The offsets in HostileHeadersGiveBadHeader rest on these lengths.
HeaderRecord EncryptedHeader()
{
    HeaderRecord h = BasicHeader();
    h.kind = ImageKindForensic;
    h.splitSize = 1024ull * 1048576;
    h.encryption = 0xAE53;
    h.passwordCheck = u"eb672553a8324067497da307f7420b02";
    h.comment = u"Woche";
    Guid a;
    a.fill(1);
    Guid b;
    b.fill(2);
    h.parents = { { a, u"a.kzi" }, { b, u"b.kzi" } };
    return h;
}

// Object numbers tie the table together: drive 1 holds regions 2 and 3, and volume 4 lies on
// region 2. The volume size agrees with its clusters, 0x1000 x 4096 = 0x1000000. The record
// lengths that follow from these texts and lists are built into the offsets of
// HostileObjectTablesGiveTheirCode.
ObjectTable SampleTable()
{
    ObjectTable t;
    DriveWithRegions d;
    d.drive = { 1, 0x200000, 512, 8225280, 32256, 1, 0, 0, 0x0b, 0, 0, u"QEMU" };
    d.regions = { { 2, 0x100000, 0x1000000, 2 }, { 3, 0x1100000, 0x800000, 0 } };
    t.drives.push_back(d);
    VolumeRecord v;
    v.objectNumber = 4;
    v.size = 0x1000000;
    v.totalClusters = 0x1000;
    v.clusterSize = 4096;
    v.usedBytes = 0x200000;
    v.flags = 1;
    v.boot = 0x80;
    v.partitionType = 7;
    v.fileSystem = 2;
    v.serial = 0x12345678;
    v.letter = u'E';
    v.regions = { 2 };
    v.label = u"Daten";
    v.listA = { { 0x11, 0, u"/data" } };
    t.volumes.push_back(v);
    t.hasMasks = true;
    t.masks = { u"*.tmp", u"*.swp" };
    t.hasFileLists = true;
    t.hasTableA = true;
    t.tableA = { { u"/x.kzi", 4, 0x1000 } };
    return t;
}

// The error information is a singleton, so a code left by one test would show up in the next
// without these resets.
class RecordsFixture : public ::testing::Test
{
protected:
    void SetUp() override { basement::CErrorInformation::GetInstance().Reset(); }
    void TearDown() override { basement::CErrorInformation::GetInstance().Reset(); }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }
};

// Unpacks with libfwnt instead of the project's own decoder, so an error shared by the project's
// packer and unpacker cannot hide. The library returns 1 on success and sets len to the bytes
// written. On failure the result is empty, which makes the caller's comparison fail.
std::vector<uint8_t> FwntDecompress(const uint8_t* data, size_t size, size_t expected)
{
    std::vector<uint8_t> out(expected);
    size_t len = out.size();
    libfwnt_error_t* error = nullptr;
    if (libfwnt_lznt1_decompress(data, size, out.data(), &len, &error) != 1) {
        libfwnt_error_free(&error);
        return {};
    }
    out.resize(len);
    return out;
}

// golden with width bytes at offset at replaced by value (little-endian)
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, int width, uint64_t value)
{
    // The vector is a copy, so the caller's golden bytes stay as they are. The range from at to at
    // + width must lie inside it, as nothing is checked here.
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

} // namespace

TEST_F(RecordsFixture, GoldenHeaderBlocksWriteAndReadByteForByte)
{
    const struct
    {
        const char* file;
        HeaderRecord record;
    } cases[] = { { "header-basic.hex", BasicHeader() }, { "header-encrypted.hex", EncryptedHeader() } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto golden = LoadGoldenHex(c.file);
        EXPECT_EQ(BuildHeaderBlock(c.record, nullptr), golden);
        HeaderRecord back;
        ASSERT_EQ(ParseHeaderBlock(golden.data(), golden.size(), nullptr, back), native::STATUS_SUCCESS);
        EXPECT_EQ(back, c.record);
        // The block length counts from behind the 16 signature bytes, hence the 16 added to reach
        // the full size.
        EXPECT_EQ(GetHeaderBlockLength(golden.data()) + 16, golden.size());
    }
}

TEST_F(RecordsFixture, GoldenObjectTableWritesAndReadsByteForByte)
{
    const auto golden = LoadGoldenHex("object-table.hex");
    const ObjectTable table = SampleTable();
    const auto built = BuildObjectTableBlock(table, nullptr);
    // Checked before the loop, since the loop indexes both vectors by the golden size.
    ASSERT_EQ(built.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
        ASSERT_EQ(built[i], golden[i]) << "byte " << i;
    ObjectTable back;
    ASSERT_EQ(ParseObjectTableBlock(golden.data(), golden.size(), nullptr, back), native::STATUS_SUCCESS);
    EXPECT_EQ(back, table);
}

TEST_F(RecordsFixture, GoldenOnePartImage)
{
    const auto golden = LoadGoldenHex("one-segment.hex");
    // written from the records
    std::vector<uint8_t> built = BuildHeaderBlock(BasicHeader(), nullptr);
    ObjectTable t;
    DriveWithRegions d;
    d.drive.objectNumber = 1;
    d.drive.sectorCount = 0x1000;
    d.drive.bytesPerSector = 512;
    d.drive.kind = 1;
    d.regions = { { 2, 0x100000, 0x10020, 0 } };
    t.drives.push_back(d);
    const auto otb = BuildObjectTableBlock(t, nullptr);
    built.insert(built.end(), otb.begin(), otb.end());
    const uint64_t runStart = built.size();
    // The start record takes 10 bytes, so the first block of the run lies at runStart + 10.
    AppendStartRecord(built, { RecordRegionStart, 2 });
    const uint64_t first = built.size();
    // The first three blocks cover 0x8000 + 0x7ff0 + 16 = 0x10000 object bytes, exactly one index
    // interval. The compressed block therefore begins at an interval boundary and becomes the
    // second index entry.
    AppendBlockRecord(built, BlockGap, 0x8000);
    AppendBlockRecord(built, BlockZero, 0x7ff0);
    const uint8_t plain[] = "0123456789abcdef";
    AppendBlockRecord(built, BlockPlain, 16, plain);
    const uint64_t second = built.size();
    const uint8_t packed[] = { 0x03, 0xb0, 0x02, 0x41, 0x1c, 0x00 };
    AppendBlockRecord(built, BlockCompressed, 32, packed, sizeof packed);
    // The covered length is 0x10000 + 32 = 0x10020, the same as the length of region 2 in the
    // object table.
    AppendIndexRecord(built, { { first, second }, 0x10020, 0x10000, 0 });
    AppendPartTrailer(built, { { runStart }, true });
    EXPECT_EQ(built, golden);

    // and read back from the bytes
    HeaderRecord h;
    ASSERT_EQ(ParseHeaderBlock(golden.data(), golden.size(), nullptr, h), native::STATUS_SUCCESS);
    const size_t otStart = 16 + GetHeaderBlockLength(golden.data());
    ObjectTable tb;
    ASSERT_EQ(
        ParseObjectTableBlock(golden.data() + otStart, golden.size() - otStart, nullptr, tb), native::STATUS_SUCCESS);
    EXPECT_EQ(tb, t);
    // The object table block has no signature in front, so its length leads directly to the first
    // run.
    const uint64_t dataStart = otStart + GetObjectTableBlockLength(golden.data() + otStart);
    EXPECT_EQ(dataStart, runStart);
    PartTrailer trailer;
    ASSERT_EQ(ParsePartTrailer(golden.data(), golden.size(), dataStart, trailer), native::STATUS_SUCCESS);
    ASSERT_EQ(trailer.runStarts, std::vector<uint64_t> { runStart });
    EXPECT_TRUE(trailer.lastPart);
    StartRecord sr;
    ASSERT_EQ(ParseStartRecord(golden.data() + runStart, 10, sr), native::STATUS_SUCCESS);
    EXPECT_EQ(sr.objectNumber, 2u);
    // A trailer takes 17 bytes and 8 more for each run start, so 25 with one run; the run ends
    // where it begins.
    const uint64_t runEnd = golden.size() - 25;
    IndexTail tail;
    // The index is read backwards in two steps: the last 40 bytes of the run have a fixed layout
    // and give the record size, and that size tells where the whole index record begins.
    ASSERT_EQ(ParseIndexTail(golden.data() + runEnd - 40, runStart, runEnd, tail), native::STATUS_SUCCESS);
    IndexRecord index;
    ASSERT_EQ(
        ParseIndexRecord(golden.data() + runEnd - tail.recordSize, tail.recordSize, index), native::STATUS_SUCCESS);
    EXPECT_EQ(index.entries, (std::vector<uint64_t> { first, second }));
    // walking the blocks of the run by their record sizes reaches the index exactly
    uint64_t pos = first;
    uint64_t objectBytes = 0;
    while (pos < runEnd - tail.recordSize) {
        // Checked before the size is used to move on, so that pos cannot step past the start of
        // the index.
        ASSERT_EQ(CheckBlockRecord(golden.data() + pos, runEnd - tail.recordSize - pos), native::STATUS_SUCCESS);
        // The object length is a four-byte field behind the flags byte. Three bytes suffice here,
        // as the largest block covers 0x8000.
        objectBytes += rtl::GetLe24(golden.data() + pos + 1);
        pos += GetBlockRecordSize(golden.data() + pos);
    }
    EXPECT_EQ(pos, runEnd - tail.recordSize);
    EXPECT_EQ(objectBytes, index.covered);
    // the compressed block decodes to 32 x 'A'
    compression::CLZNT1Standard lznt1;
    std::vector<uint8_t> out(32);
    uint32_t len = 32;
    ASSERT_EQ(lznt1.Decompress(GetBlockRecordData(golden.data() + second), 6, out.data(), &len, 32), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 'A'));
}

TEST_F(RecordsFixture, CompressedBlocksDecodeWithOutsideDecoder)
{
    compression::CLZNT1Standard lznt1;
    HeaderRecord h = EncryptedHeader();
    h.comment = std::u16string(200, u'x'); // compressible for sure
    const auto block = BuildHeaderBlock(h, &lznt1);
    // The reads at 22 and 24 and the subtraction of 28 below need a block longer than its head.
    ASSERT_GT(block.size(), 28u);
    EXPECT_EQ(block[22], 1); // compression id 1
    // Two of the four length bytes are enough: the 200 characters bring the record to 628 bytes.
    const uint32_t recordLength = rtl::GetLe16(block.data() + 24);
    const auto plain = FwntDecompress(block.data() + 28, block.size() - 28, recordLength);
    EXPECT_EQ(plain, SerializeHeaderRecord(h));
    HeaderRecord back;
    ASSERT_EQ(ParseHeaderBlock(block.data(), block.size(), &lznt1, back), native::STATUS_SUCCESS);
    EXPECT_EQ(back, h);

    ObjectTable t = SampleTable();
    const auto otb = BuildObjectTableBlock(t, &lznt1);
    // The same head layout as in the header block, but without the 16 signature bytes before it:
    // the compression id moves from 22 to 6 and the plain length from 24 to 8.
    EXPECT_EQ(otb[6], 1);
    const uint32_t streamLength = rtl::GetLe16(otb.data() + 8);
    EXPECT_EQ(FwntDecompress(otb.data() + 12, otb.size() - 12, streamLength), SerializeObjectStream(t));
    ObjectTable tb;
    ASSERT_EQ(ParseObjectTableBlock(otb.data(), otb.size(), &lznt1, tb), native::STATUS_SUCCESS);
    EXPECT_EQ(tb, t);

    // without the compression the block cannot be read: 117 first, the call fails as a bad header
    EXPECT_EQ(ParseHeaderBlock(block.data(), block.size(), nullptr, back), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), CodeCompressionMissing);
}

TEST_F(RecordsFixture, SignatureAndCreationTime)
{
    // One byte less than the signature needs.
    uint8_t small[15];
    EXPECT_EQ(WriteSignature(small, sizeof small), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    // The 17th byte is a guard: it must keep 0x5A, which shows that exactly 16 bytes are written.
    uint8_t field[17];
    std::memset(field, 0x5A, sizeof field);
    EXPECT_EQ(WriteSignature(field, 16), native::STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 16), "Kelvo Kastervol ");
    EXPECT_EQ(field[16], 0x5A);
    // Image time counts steps of 100 ns since the start of 1601. The given moment is 12817577229
    // seconds after it, times 10000000.
    EXPECT_EQ(LocalTimeToImageTime(2007, 3, 5, 14, 7, 9), 128175772290000000ull);
    EXPECT_EQ(LocalTimeToImageTime(1601, 1, 1, 0, 0, 0), 0u);

    // The refused signature write above has set a code, which would spoil the IsSet check at the
    // end.
    basement::CErrorInformation::GetInstance().Reset();
    auto golden = LoadGoldenHex("header-basic.hex");
    HeaderRecord h;
    // Readers accept this signature too, although WriteSignature produces another one.
    std::memcpy(golden.data(), "Kelvo Sharvel   ", 16);
    EXPECT_EQ(ParseHeaderBlock(golden.data(), golden.size(), nullptr, h), native::STATUS_SUCCESS);
    std::memcpy(golden.data(), "Kelvo Sharvel 2 ", 16);
    EXPECT_EQ(ParseHeaderBlock(golden.data(), golden.size(), nullptr, h), native::STATUS_INVALID_PARAMETER);
    // An unknown signature fails without setting a code, unlike the damaged headers further down,
    // which set CodeBadHeader.
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());
}

TEST_F(RecordsFixture, BlockRecordPrimitives)
{
    struct Case
    {
        uint8_t flags;
        uint32_t length;
        uint32_t stored;
        bool valid;
        uint32_t headerSize;
        // Needs 64 bits: a stored length of 0xFFFFFFFF and the 9 header bytes give more than 32
        // bits can hold.
        uint64_t recordSize;
        int dataOffset; // -1: none
    };
    // The size functions give a result for invalid headers as well, for example 65542 for flags
    // 0x01 with length 65537, so validity has to be checked before a size is relied on. A short
    // header has 5 bytes and no stored length, so its data, if there is some, is as long as the
    // object length; a long header has 9 bytes and is followed by the stored length.
    const Case cases[] = {
        { 0x00, 1, 0, true, 5, 5, -1 },
        { 0x00, 0, 0, false, 5, 5, -1 },
        { 0x00, 0xFFFFFFFF, 0, true, 5, 5, -1 },
        { 0x01, 65536, 0, true, 5, 65541, 5 },
        { 0x01, 65537, 0, false, 5, 65542, 5 },
        { 0x01, 0, 0, false, 5, 5, 5 },
        { 0x08, 65536, 0, true, 5, 5, -1 },
        { 0x08, 65537, 0, false, 5, 5, -1 },
        { 0x03, 65536, 100, true, 9, 109, 9 },
        { 0x03, 100, 0, false, 9, 9, 9 },
        { 0x05, 100, 65536, true, 9, 65545, 9 },
        { 0x07, 100, 65537, false, 9, 65546, 9 },
        { 0x02, 0, 0, true, 9, 9, 9 },
        { 0x04, 0xFFFFFFFF, 0xFFFFFFFF, true, 9, 0xFFFFFFFFull + 9, 9 },
        { 0x06, 0, 7, true, 9, 16, 9 },
        { 0x09, 1, 0, false, 5, 6, 5 },
        { 0x7F, 1, 1, false, 9, 10, 9 },
        { 0x80, 1, 0, true, 9, 9, -1 },
        { 0xFF, 1, 16, true, 9, 25, 9 },
        { 0xFE, 0, 16, false, 9, 25, 9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " length " << c.length);
        // Flags at 0, object length at 1 and stored length at 5, both little-endian. The last four
        // bytes are filled even for short headers, where they are not part of the header.
        uint8_t h[9] = { c.flags };
        for (int i = 0; i < 4; ++i) {
            h[1 + i] = static_cast<uint8_t>(c.length >> (8 * i));
            h[5 + i] = static_cast<uint8_t>(c.stored >> (8 * i));
        }
        EXPECT_EQ(IsValidBlockRecordHeader(h), c.valid);
        EXPECT_EQ(GetBlockRecordHeaderSize(h), c.headerSize);
        EXPECT_EQ(GetBlockRecordSize(h), c.recordSize);
        EXPECT_EQ(GetBlockRecordData(h), c.dataOffset < 0 ? nullptr : h + c.dataOffset);
    }

    const uint64_t mib = 1048576;
    const struct
    {
        // The step is measured from the start of the interval that holds the position, not from
        // the position itself. At 3 MiB + 5 with the end at 3.5 MiB the result is half a MiB, not
        // 5 bytes less, and an end inside the interval shortens it.
        uint64_t position, interval, end, expected;
    } steps[] = {
        { 3 * mib + 5, mib, 3 * mib + mib / 2, mib / 2 },
        { 5, mib, 10 * mib, mib },
        { 0, 65536, 65536, 65536 },
        { 65536, 65536, 65537, 1 },
    };
    for (const auto& s : steps)
        EXPECT_EQ(GetIndexStepLength(s.position, &s.interval, s.end), s.expected) << s.position;
}

TEST_F(RecordsFixture, EdgeRecordsOfTheFormat)
{
    // empty user name: item 1 at 84 with length 0, the computer name also at 84
    HeaderRecord h = BasicHeader();
    h.user.clear();
    auto rec = SerializeHeaderRecord(h);
    EXPECT_EQ(rec[0x3C], 84);
    EXPECT_EQ(rec[0x40], 0);
    EXPECT_EQ(rec[0x42], 84);
    HeaderRecord back;
    ASSERT_EQ(ParseHeaderRecord(rec.data(), rec.size(), back), native::STATUS_SUCCESS);
    EXPECT_EQ(back, h);

    // a volume without regions: 77 bytes with one u32 of 0 at 0x49
    VolumeRecord v;
    v.objectNumber = 9;
    const auto vr = SerializeVolumeRecord(v);
    ASSERT_EQ(vr.size(), 77u);
    EXPECT_EQ(vr[0x47], 0);
    EXPECT_EQ(vr[0x49] | vr[0x4A] | vr[0x4B] | vr[0x4C], 0);

    // mount-point entries with neither name offset nor length are skipped by readers;
    // a type 9 list is read; an unknown record type ends the stream without error
    ObjectTable t = SampleTable();
    auto stream = SerializeObjectStream(t);
    // Appended by hand because the table is serialized without a second mask list; that leaves t
    // free to serve as the expected result below.
    auto second = SerializeMaskList({ u"*.bak" }, RecordSecondMaskList);
    stream.insert(stream.end(), second.begin(), second.end());
    const uint8_t unknown[] = { 6, 0, 0, 0, 11, 0 };
    stream.insert(stream.end(), unknown, unknown + sizeof unknown);
    stream.insert(stream.end(), 5, 0xEE); // ignored after the unknown record
    ObjectTable tb;
    ASSERT_EQ(ParseObjectStream(stream.data(), stream.size(), tb), native::STATUS_SUCCESS);
    EXPECT_TRUE(tb.hasSecondMasks);
    EXPECT_EQ(tb.secondMasks, std::vector<std::u16string> { u"*.bak" });
    // The second mask list is the one difference from t, so it is removed before the two tables
    // are compared.
    tb.hasSecondMasks = false;
    tb.secondMasks.clear();
    EXPECT_EQ(tb, t);

    VolumeRecord withEmpty = t.volumes[0];
    // The writer does store this entry, so it is the reader that must leave it out.
    withEmpty.listA.push_back({ 7, 8, u"" });
    auto bytes = SerializeVolumeRecord(withEmpty);
    // A volume record parses on its own, whereas a region record needs a drive before it.
    ObjectTable single;
    ASSERT_EQ(ParseObjectStream(bytes.data(), bytes.size(), single), native::STATUS_SUCCESS);
    EXPECT_EQ(single.volumes.at(0).listA, t.volumes[0].listA);

    // trailer with n = 0 reads as a segment without data
    std::vector<uint8_t> part(100, 0);
    // The segment is 100 bytes followed by a trailer of 17, and the data would start at 100, right
    // where the trailer begins.
    AppendPartTrailer(part, { {}, false });
    PartTrailer trailer;
    ASSERT_EQ(ParsePartTrailer(part.data(), part.size(), 100, trailer), native::STATUS_SUCCESS);
    EXPECT_TRUE(trailer.runStarts.empty());
}

TEST_F(RecordsFixture, HostileHeadersGiveBadHeader)
{
    const auto golden = LoadGoldenHex("header-encrypted.hex");
    const size_t r = 28; // record start inside the block
    struct Case
    {
        const char* what;
        size_t at;
        int width;
        uint64_t value;
    };
    // Each case breaks one rule of the 238-byte record. The comment has 10 bytes, so offset 229
    // ends at 239, one too far. The user text has 8 bytes, and 0xFFFFFFF8 + 8 is 0 in 32 bits, so
    // a sum of that width would look valid. Texts are UTF-16, so 7 bytes is no possible length,
    // and offset 10 lies before the end of the 84 fixed bytes. Three parents would need 172 + 2 +
    // 3 x 22 = 240 bytes.
    const Case cases[] = {
        { "stored length 0xFFFFFFFF", 16, 4, 0xFFFFFFFF },
        { "stored length short", 16, 4, 11 },
        { "record length 4 GiB - 1", 24, 4, 0xFFFFFFFF },
        { "record length differs from its own field", r, 4, 237 },
        { "block type", 20, 2, 2 },
        { "comment one byte past the record", r + 0x4E, 4, 238 - 9 },
        { "user text wraps 32 bits", r + 0x3C, 4, 0xFFFFFFF8 },
        { "odd text length", r + 0x40, 2, 7 },
        { "text inside the fixed part", r + 0x42, 4, 10 },
        { "parent table past the end", r + 0x38, 4, 237 },
        { "parent count too large", r + 0xAC, 2, 3 },
        { "parent name wraps", r + 0xAC + 2 + 16, 4, 0xFFFFFFF0 },
        { "empty parent name", r + 0xAC + 2 + 20, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the code of the previous case would satisfy the check even if this
        // one set none.
        basement::CErrorInformation::GetInstance().Reset();
        auto bad = Patched(golden, c.at, c.width, c.value);
        HeaderRecord h;
        EXPECT_EQ(ParseHeaderBlock(bad.data(), bad.size(), nullptr, h), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(Code(), CodeBadHeader);
    }
}

TEST_F(RecordsFixture, HostileObjectTablesGiveTheirCode)
{
    const auto golden = LoadGoldenHex("object-table.hex");
    // Offsets of the records inside the block: 12 bytes of block head, a drive record of 66 bytes
    // (58 fixed and 8 for the description), two region records of 28 each, a volume record of 113
    // and a mask list of 40. A longer text or list in SampleTable moves those behind it.
    const size_t drive = 12, region = drive + 66, volume = region + 56, masks = volume + 113, files = masks + 40;
    struct Case
    {
        const char* what;
        size_t at;
        int width;
        uint64_t value;
        int32_t code;
    };
    // The volume record ends at 113, which decides several cases: 40 regions would reach 0x49 +
    // 160 = 233, and a mount list at 0x70 has no room for its two count bytes. The drive
    // description at 0xFFFFFFFE with 8 bytes would end at 6 if added in 32 bits. The wrong block
    // type is the one case with a code of its own.
    const Case cases[] = {
        { "block type", 4, 2, 1, CodeWrongObjectTableType },
        { "stream length differs", 8, 4, 320, CodeBadHeader },
        { "drive record length 0", drive, 4, 0, CodeBadHeader },
        { "drive record past the end", drive, 4, 0x10000, CodeBadHeader },
        { "description wraps", drive + 0x34, 4, 0xFFFFFFFE, CodeBadHeader },
        { "region record longer", region, 4, 29, CodeBadHeader },
        { "region count past the record", volume + 0x47, 2, 40, CodeBadHeader },
        { "label past the record", volume + 0x3D, 2, 0x7FFE, CodeBadHeader },
        { "mount list past the record", volume + 0x3F, 4, 0x70, CodeBadHeader },
        { "mount list count", volume + 0x57, 2, 100, CodeBadHeader },
        { "mask count", masks + 6, 2, 1000, CodeBadHeader },
        { "file table offset", files + 6, 4, 0x2d, CodeBadHeader },
        { "file name wraps", files + 16, 4, 0xFFFFFFFF, CodeBadHeader },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation::GetInstance().Reset();
        auto bad = Patched(golden, c.at, c.width, c.value);
        ObjectTable t;
        EXPECT_NE(ParseObjectTableBlock(bad.data(), bad.size(), nullptr, t), native::STATUS_SUCCESS);
        EXPECT_EQ(Code(), c.code);
    }
    // a region before any drive
    const auto region0 = SerializeRegionRecord({ 1, 0, 1, 0 });
    ObjectTable t;
    EXPECT_EQ(ParseObjectStream(region0.data(), region0.size(), t), native::STATUS_INVALID_PARAMETER);
}

TEST_F(RecordsFixture, HostileRunsAndTrailersGiveTheirCode)
{
    const auto golden = LoadGoldenHex("one-segment.hex");
    // Positions in one-segment.hex: the run starts at 224 with its 10-byte start record, the gap
    // and zero blocks follow at 234 and 239, the plain block at 244 and the compressed one at 265.
    // The index takes 56 bytes from 280, and the trailer 25 from 336.
    const uint64_t dataStart = 224, index = 280, trailer = 336, size = golden.size();
    struct Case
    {
        const char* what;
        size_t at;
        int width;
        uint64_t value;
    };
    // With one run the trailer holds the run start at 0, the last-part flag at 8, the count at 9
    // and its own size at 17. A count of 2^61 times 8 is 0 in 64 bits, so the product cannot be
    // trusted to show the overflow. A run at 330 would leave 6 bytes before the trailer, too few
    // for a start record.
    const Case trailerCases[] = {
        { "n = 2^61", trailer + 9, 8, 1ull << 61 },
        { "size differs", trailer + 17, 8, 26 },
        { "run before the data", trailer, 8, 100 },
        { "run inside the trailer", trailer, 8, 330 },
        { "last-part flag 2", trailer + 8, 1, 2 },
    };
    for (const auto& c : trailerCases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation::GetInstance().Reset();
        auto bad = Patched(golden, c.at, c.width, c.value);
        PartTrailer t;
        EXPECT_EQ(ParsePartTrailer(bad.data(), bad.size(), dataStart, t), native::STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Code(), CodeBadTrailer);
    }

    // overlapping runs: two starts closer than a start record and an index tail
    {
        std::vector<uint8_t> part(400, 0);
        // The starts are 20 bytes apart, but a run needs at least 10 for its start record and 40
        // for the index tail.
        AppendPartTrailer(part, { { 100, 120 }, true });
        PartTrailer t;
        EXPECT_EQ(ParsePartTrailer(part.data(), part.size(), 100, t), native::STATUS_UNSUCCESSFUL);
        std::vector<uint8_t> down(400, 0);
        // Run starts have to ascend, even where both lie inside the data.
        AppendPartTrailer(down, { { 300, 100 }, true });
        EXPECT_EQ(ParsePartTrailer(down.data(), down.size(), 100, t), native::STATUS_UNSUCCESSFUL);
    }

    const size_t tail = trailer - 40;
    // The tail holds the covered length at 0, the interval at 8, the count at 24 and the record
    // size at 32. For two entries the size must be 8 x 7 = 56, so 48 fails. With an interval of
    // 65536 they can cover at most 131072 bytes, so 131073 is too much, and 65535 would not even
    // fill the first interval.
    const Case indexCases[] = {
        { "interval 65537", tail + 8, 8, 65537 },
        { "interval 0", tail + 8, 8, 0 },
        { "count 2^61", tail + 24, 8, 1ull << 61 },
        { "size not 8 (c + 5)", tail + 32, 8, 48 },
        { "covered beyond c x interval", tail, 8, 131073 },
        { "covered below (c - 1) x interval", tail, 8, 65535 },
        { "count past the run", tail + 24, 8, 6 },
    };
    for (const auto& c : indexCases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation::GetInstance().Reset();
        auto bad = Patched(golden, c.at, c.width, c.value);
        // The record size is adapted to six entries, 88 bytes, so that the size rule holds and the
        // case has to fail for another reason.
        if (std::string(c.what) == "count past the run")
            rtl::PutLe64(bad.data() + tail + 32, 8 * (6 + 5));
        IndexTail t;
        EXPECT_EQ(ParseIndexTail(bad.data() + tail, dataStart, trailer, t), native::STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Code(), CodeBadTrailer);
    }

    // a block longer than its run, a block of an invalid kind
    basement::CErrorInformation::GetInstance().Reset();
    auto bad = golden;
    rtl::PutLe32(bad.data() + 265 + 5, 20); // compressed block claims 20 stored bytes, 15 remain before the index
    // The record would now take 9 + 20 = 29 bytes, but from 265 to the index at 280 there are 15.
    EXPECT_EQ(CheckBlockRecord(bad.data() + 265, index - 265), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Code(), CodeBadBlock);
    bad = golden;
    // Flags byte of the plain block; 0x09 is among the kinds that BlockRecordPrimitives lists as
    // invalid.
    bad[244] = 0x09;
    EXPECT_EQ(CheckBlockRecord(bad.data() + 244, index - 244), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(CheckBlockRecord(golden.data() + 265, 8), native::STATUS_UNSUCCESSFUL); // header cut off
    (void)size;
}

TEST_F(RecordsFixture, MutatedGoldenFilesAreRefusedOrParsedCleanly)
{
    // Seeded mutants of every golden file run through all parsers; ASan/UBSan watch the
    // reads, the caps bound every allocation.
    compression::CLZNT1Standard lznt1;
    std::vector<std::vector<uint8_t>> seeds = { LoadGoldenHex("header-basic.hex"),
        LoadGoldenHex("header-encrypted.hex"), LoadGoldenHex("object-table.hex"), LoadGoldenHex("one-segment.hex") };
    // The golden files were compared without a codec, so compressed seeds are added to bring
    // damaged packed data to the decoder as well.
    seeds.push_back(BuildHeaderBlock(EncryptedHeader(), &lznt1));
    seeds.push_back(BuildObjectTableBlock(SampleTable(), &lznt1));
    // The fixed seed gives the same mutants on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261214);
    for (int round = 0; round < 20000; ++round) {
        // A copy, since the seed is used again six rounds later.
        auto m = seeds[round % seeds.size()];
        image_test::MutateGolden(
            m, rng, 1 + static_cast<int>(rng() % 4), [&rng](std::vector<uint8_t>& bytes, size_t at) {
                // The position may lie in the last three bytes, where four bytes would no longer
                // fit. About a third of the values are 0xFFFFFFFF, to provoke overflowing sums.
                if (at + 4 <= bytes.size())
                    rtl::PutLe32(bytes.data() + at, static_cast<uint32_t>(rng() % 3 == 0 ? 0xFFFFFFFFu : rng()));
            });
        // The results are ignored from here on: a mutant may be refused or still parse, and what
        // counts is that the parsers stay within the buffer.
        HeaderRecord h;
        (void)ParseHeaderBlock(m.data(), m.size(), &lznt1, h);
        ObjectTable t;
        (void)ParseObjectTableBlock(m.data(), m.size(), &lznt1, t);
        // The block length is read from inside the 28 bytes of signature and block head, so
        // shorter mutants are left out. The length itself may be damaged, which is why otStart is
        // compared with the size.
        if (m.size() > 16 + 12) {
            const size_t otStart = 16 + static_cast<size_t>(GetHeaderBlockLength(m.data()));
            if (otStart < m.size())
                (void)ParseObjectTableBlock(m.data() + otStart, m.size() - otStart, &lznt1, t);
        }
        PartTrailer trailer;
        // 224 is where the runs begin in one-segment.hex; the minimum keeps the data start inside
        // shorter mutants. The reads below rely on the success of this call, as it vouches for the
        // order and spacing of the run starts.
        if (ParsePartTrailer(m.data(), m.size(), std::min<size_t>(m.size(), 224), trailer) == native::STATUS_SUCCESS) {
            for (size_t i = 0; i < trailer.runStarts.size(); ++i) {
                const uint64_t start = trailer.runStarts[i];
                // A run ends where the next one starts, and the last one at the trailer, which
                // takes 17 bytes and 8 for each run.
                const uint64_t end = i + 1 < trailer.runStarts.size() ? trailer.runStarts[i + 1]
                                                                      : m.size() - 17 - 8 * trailer.runStarts.size();
                StartRecord sr;
                (void)ParseStartRecord(m.data() + start, end - start, sr);
                IndexTail it;
                // Going back 40 bytes from the end stays inside the run because the trailer check
                // has already refused runs too short for it.
                if (ParseIndexTail(m.data() + end - 40, start, end, it) != native::STATUS_SUCCESS)
                    continue;
                IndexRecord ir;
                (void)ParseIndexRecord(m.data() + end - it.recordSize, it.recordSize, ir);
                uint64_t pos = start + 10;
                const uint64_t stop = end - it.recordSize;
                // The check comes before each step, so a damaged length ends the walk instead of
                // moving pos past stop. A record has at least 5 bytes, so the loop moves forward
                // each time.
                while (pos < stop && CheckBlockRecord(m.data() + pos, stop - pos) == native::STATUS_SUCCESS) {
                    (void)GetBlockRecordData(m.data() + pos);
                    pos += GetBlockRecordSize(m.data() + pos);
                }
            }
        }
    }
}
