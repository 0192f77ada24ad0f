/*
 * Checks how image files are opened, created, deleted and searched for, using files held in memory
 * and a client with prepared answers. A test puts bytes into memory.files, queues answers where a
 * question is expected, makes the call and then compares the status, the error code and the
 * recorded reads, deletions or questions. The error information, the registered client and the
 * disk pointer live outside the fixture, so SetUp installs them and TearDown takes them back
 * before the fixture's members are destroyed.
 */
#include "gui/src/image/format/ImageFileAccess.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/GoldenHex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>

using namespace image;
using basement::CUString;
using basement::WCHAR;
using native::NTSTATUS;
using native::UNICODE_STRING;
using windows_system::CBaseDevice;
using namespace image_test;

namespace {

class FileAccessFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = &memory;
        basement::CErrorInformation::GetInstance().Reset();
        // The tests pass device kind 2 and store compression 1. Device kind 0 and compression 5
        // stay unregistered, which the defect test needs for its refusals.
        devices.Register<CountingDevice>(2, UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, UNICODE_STRING {});
        basement::CCommuncation::GetInstance().SetClient(&client, false);
    }
    void TearDown() override
    {
        // The client is a member of the fixture, so the singleton must let go of it before it is
        // destroyed.
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CErrorInformation::GetInstance().Reset();
        disk = nullptr;
    }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }
    // a header block of exactly blockLength bytes: a plain record pads with comment text
    // (always an even length); an odd length comes from compressing text of a varying mix
    static std::vector<uint8_t> BlockOfLength(size_t blockLength)
    {
        HeaderRecord h;
        h.user = u"anna";
        h.computer = u"pc1";
        // The block length with an empty comment, 126 bytes: 28 before the record, 84 for its
        // fixed part and 14 for the seven UTF-16 characters of "anna" and "pc1". For 4096 the
        // comment gets (4096 - 126) / 2 = 1985 characters. An even length below 126 would wrap
        // around in size_t and must not be requested.
        const size_t base = 16 + 12 + 84 + 14;
        if (blockLength % 2 == 0) {
            h.comment = std::u16string((blockLength - base) / 2, u'c');
            return BuildHeaderBlock(h, nullptr);
        }
        compression::CLZNT1Standard lznt1;
        // The compressed size does not grow evenly with the text, so one sequence may jump over
        // the wanted length. The text grows by a character at a time until the size fits, and an
        // overshoot moves on to the next seed. The generator is deterministic, so each run finds
        // the same block.
        for (uint32_t seed = 1; seed < 200; ++seed) {
            uint32_t x = seed;
            h.comment.clear();
            for (;;) {
                x = x * 1103515245u + 12345u;
                h.comment += static_cast<char16_t>(u'a' + (x >> 16) % 23);
                const auto block = BuildHeaderBlock(h, &lznt1);
                // Byte 22 holds the compression kind. Without this check a block stored
                // uncompressed could be taken for a match.
                if (block.size() == blockLength && block[22] == 1)
                    return block;
                if (block.size() > blockLength)
                    break;
            }
        }
        // No seed gave the length. The caller's size assertion reports the empty block.
        return {};
    }

    MemoryDisk memory;
    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    ScriptedClient client;
};

} // namespace

TEST_F(FileAccessFixture, HeaderReadInFourKibSteps)
{
    CImageFileAccess engine(&devices, &compressions);
    const struct
    {
        // The stored length leaves out the 16 bytes in front of it, so 4,096 bytes in all carry
        // 4,080. One byte more no longer fits the first read.
        size_t blockLength;
        // The read sizes requested, in order. The second request is 8192, not another 4096, and a
        // file of 126 bytes is still asked for 4096.
        std::vector<uint32_t> reads;
    } cases[] = {
        { 4096, { 4096 } }, // stored length 4,080
        { 4097, { 4096, 8192 } }, // stored length 4,081
        { 126, { 4096 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockLength);
        memory.files[u"/img/a.kzi"] = BlockOfLength(c.blockLength);
        ASSERT_EQ(memory.files[u"/img/a.kzi"].size(), c.blockLength);
        // Cleared per case, because the list would otherwise still hold the reads of the case
        // before.
        memory.readSizes.clear();
        HeaderRecord h;
        ASSERT_EQ(engine.OpenImageHeader(2, CUString(u"/img/a.kzi"), &h), native::STATUS_SUCCESS);
        EXPECT_EQ(memory.readSizes, c.reads);
        EXPECT_TRUE(h.user == u"anna");
        EXPECT_NE(engine.GetImageFileDevice(), nullptr);
    }

    // the compressed golden-equivalent header reads back equal
    compression::CLZNT1Standard lznt1;
    HeaderRecord h;
    h.user = u"anna";
    h.computer = u"pc1";
    // Repeated letters give LZNT1 something to shorten; the comparison below then covers the whole
    // record, not just one field.
    h.comment = std::u16string(300, u'w');
    memory.files[u"/img/c.kzi"] = BuildHeaderBlock(h, &lznt1);
    HeaderRecord back;
    ASSERT_EQ(engine.OpenImageHeader(2, CUString(u"/img/c.kzi"), &back), native::STATUS_SUCCESS);
    EXPECT_EQ(back, h);
}

TEST_F(FileAccessFixture, HeaderDefectsAndProductFields)
{
    CImageFileAccess engine(&devices, &compressions);
    auto golden = image_test::LoadGoldenHex("header-encrypted.hex");
    HeaderRecord h;

    // The first 16 bytes are a name padded with blanks and copied without a terminator. This
    // spelling is accepted, the next one refused.
    std::memcpy(golden.data(), "Kelvo Sharvel   ", 16);
    memory.files[u"/a.kzi"] = golden;
    EXPECT_EQ(engine.OpenImageHeader(2, CUString(u"/a.kzi"), &h), native::STATUS_SUCCESS);

    std::memcpy(golden.data(), "Kelvo Kastervo  ", 16);
    memory.files[u"/a.kzi"] = golden;
    EXPECT_EQ(engine.OpenImageHeader(2, CUString(u"/a.kzi"), &h), native::STATUS_INVALID_PARAMETER);
    // A foreign name is refused without error information, unlike the damaged headers below, which
    // set CodeBadHeader with the same status.
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());

    // Each row damages one place. A stored length of 0xFFFFFFFF plus 16 would wrap to 15 in 32
    // bits. Keeping 18 bytes leaves two of the four length bytes that start at 16.
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t keep; // bytes of the file kept, 0 = all
    } cases[] = {
        { "comment one byte past the record", 28 + 0x4E, 238 - 9, 0 },
        { "stored length 0xFFFFFFFF", 16, 0xFFFFFFFF, 0 },
        { "file ends inside the block", 16, 300, 0 },
        { "file ends inside the length field", 16, 250, 18 },
        { "compression 5 not registered", 22, 5, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        basement::CErrorInformation::GetInstance().Reset();
        // Loaded afresh, since the damage and the shortening of one case must not carry over to
        // the next.
        auto bad = image_test::LoadGoldenHex("header-encrypted.hex");
        // The compression kind is changed as a single byte; the four-byte write below would also
        // overwrite the bytes after it.
        if (c.at == 22) {
            bad[22] = static_cast<uint8_t>(c.value);
        } else {
            // Little-endian, lowest byte first: 300 is written as 2C 01 00 00.
            for (int i = 0; i < 4; ++i)
                bad[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        // Cut after the write, because the four bytes at 16 reach beyond a file of 18 bytes.
        if (c.keep)
            bad.resize(c.keep);
        memory.files[u"/a.kzi"] = bad;
        memory.readSizes.clear();
        EXPECT_EQ(engine.OpenImageHeader(2, CUString(u"/a.kzi"), &h), native::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(Code(), CodeBadHeader);
        // A wrong length must not lead to ever larger reads: the refusal comes after two at the
        // latest.
        EXPECT_LE(memory.readSizes.size(), 2u);
    }

    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(engine.OpenImageHeader(0, CUString(u"/a.kzi"), &h), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Code(), 119);
    // The status of the failed open comes through unchanged, so a missing file can be told from a
    // bad header.
    EXPECT_EQ(engine.OpenImageHeader(2, CUString(u"/missing.kzi"), &h), native::STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(FileAccessFixture, CreateAsksWhenTheNameIsTaken)
{
    CImageFileAccess engine(&devices, &compressions);
    memory.files[u"/img.kzi"] = { 1, 2, 3 };
    memory.files[u"/img2.kzi"] = { 4 };

    // another name that is taken too, then overwrite
    client.answers = { { 1, u"/img2.kzi" }, { 1, u"" } };
    // Passed by reference and changed by the call: the first answer replaces it with /img2.kzi.
    // That name is taken too, so a second question follows, and the empty answer means to keep the
    // name and overwrite.
    CUString path(u"/img.kzi");
    CBaseDevice* device = nullptr;
    ASSERT_EQ(engine.CreateImageFile(2, path, &device), native::STATUS_SUCCESS);
    ASSERT_EQ(client.asked.size(), 2u);
    EXPECT_EQ(client.asked[0], (std::pair<int32_t, std::u16string> { 1, u"/img.kzi" }));
    EXPECT_EQ(client.asked[1], (std::pair<int32_t, std::u16string> { 1, u"/img2.kzi" }));
    EXPECT_TRUE(path.IsEqual(CUString(u"/img2.kzi")));
    EXPECT_TRUE(memory.files.at(u"/img2.kzi").empty()); // replaced by the new file
    EXPECT_EQ(memory.files.at(u"/img.kzi").size(), 3u);
    // The device belongs to the caller, who gives it back to the factory that made it.
    devices.Destroy(device);

    // a refusal cancels
    client.asked.clear();
    // Both prepared answers are used up, and a client without answers refuses.
    CUString again(u"/img.kzi");
    EXPECT_EQ(engine.CreateImageFile(2, again, &device), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Code(), basement::ErrorCancelled);
    EXPECT_EQ(memory.files.at(u"/img.kzi").size(), 3u);
    devices.Destroy(device);
}

TEST_F(FileAccessFixture, DeletePartsDownToTheFirst)
{
    CImageFileAccess engine(&devices, &compressions);
    for (const char16_t* n : { u"/b/Disk.kzi", u"/b/Disk(1).kzi", u"/b/Disk(2).kzi" })
        memory.files[n] = { 1 };
    // Takes the path of the last part and its number, and works down through (1) to the file
    // without a number.
    EXPECT_EQ(engine.DeleteImageParts(CUString(u"/b/Disk(2).kzi"), 2), native::STATUS_SUCCESS);
    EXPECT_EQ(memory.deleted, (std::vector<std::u16string> { u"/b/Disk(2).kzi", u"/b/Disk(1).kzi", u"/b/Disk.kzi" }));

    memory.deleted.clear();
    memory.files[u"/b/Disk.kzi"] = { 1 };
    memory.files[u"/b/Disk(2).kzi"] = { 1 };
    // With part 1 missing the deletion stops there: part 2 is already gone, the first file stays.
    EXPECT_EQ(engine.DeleteImageParts(CUString(u"/b/Disk(2).kzi"), 2), native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(memory.deleted, std::vector<std::u16string> { u"/b/Disk(2).kzi" });
    EXPECT_TRUE(memory.files.count(u"/b/Disk.kzi"));
    // Part number 0 is refused even though the file exists.
    EXPECT_EQ(engine.DeleteImageParts(CUString(u"/b/Disk.kzi"), 0), native::STATUS_INVALID_PARAMETER);
}

TEST_F(FileAccessFixture, MissingPartAskedForAnotherPlace)
{
    memory.files[u"/segments/x(1).kzi"] = { 1 };
    memory.folders.insert(u"/segments/");
    windows_system::DeviceOpenParameters parameters { kImageReadAccess, 0, kImageReadShare, 0, kImageReadOptions, 0,
        -1 };
    CountingDevice device;

    client.answers = { { 1, u"/segments/" } };
    // The answer names just a folder. The part keeps its file name, and the joined path
    // /segments/x(1).kzi is written back into name.
    CUString name(u"/img/x(1).kzi");
    ASSERT_EQ(OpenImagePart(&device, name, parameters), native::STATUS_SUCCESS);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(name.IsEqual(CUString(u"/segments/x(1).kzi")));
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].first, basement::RequestPartFileMissing);

    // an empty answer skips the segment, a refusal cancels with the open status
    client.answers = { { 1, u"" } };
    CUString skipped(u"/img/x(2).kzi");
    EXPECT_EQ(OpenImagePart(&device, skipped, parameters), native::STATUS_SUCCESS);
    // Success does not mean that a file is open, so a caller has to ask IsOpen. The same device
    // held x(1).kzi before, so this also shows that the earlier file was closed.
    EXPECT_FALSE(device.IsOpen());
    CUString refused(u"/img/x(2).kzi");
    // No answer is left, so the client refuses. Unlike a refused creation, which returns
    // STATUS_UNSUCCESSFUL, this keeps the status of the failed open; both set ErrorCancelled.
    EXPECT_EQ(OpenImagePart(&device, refused, parameters), native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(Code(), basement::ErrorCancelled);
}
