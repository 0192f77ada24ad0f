/*
 * Checks how image details get into CImageInformation and out again. One test puts small images
 * into the fixture's in-memory files and lets CSectorImageReader fill the information; the other
 * builds it by hand from a header, drives and volumes. The getters share a size argument that is
 * capacity on the way in and length on the way out, both in bytes, so the order of calls matters.
 * Export hands out memory that has to be released with the flag it was made with.
 */
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/tests/ReaderFixture.h"

using namespace image;
using namespace image_test;

namespace {

// Device and reader are local and gone on return, so the tests look at info after both are
// destroyed. The open is checked with EXPECT because ASSERT needs a function returning void.
native::NTSTATUS Fill(CImageInformation& info, const char16_t* path, windows_system::CDeviceFactory& devices,
    compression::CompressionFactory& compressions)
{
    CountingDevice device;
    EXPECT_EQ(device.Open(path, 0, 0, 0), native::STATUS_SUCCESS);
    CSectorImageReader reader(ImageKindUsedSectors);
    return reader.FillImageInformation(&device, &devices, &compressions, &info);
}

} // namespace

TEST_F(ReaderFixture, InformationOfOneAndOfSplitImages)
{
    ImageLayout one = RegionImage(kBlock);
    one.header.comment = u"0123456789";
    one.header.creationTime = LocalTimeToImageTime(2007, 3, 5, 14, 7, 9);
    one.table.masks = { u"*.tmp" };
    one.table.hasMasks = true;
    one.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Zero, kBlock) }) } };
    Put(one, u"one.kzi");
    ImageLayout split = RegionImage(2 * kBlock);
    // Two segments make two part files, s.kzi and s(1).kzi. The second run starts at kBlock, just
    // where the first ends, so together they cover the 2 * kBlock of the region.
    split.segments = { { MakeRun(kRegion, 0, { Block(BlockLayout::Zero, kBlock) }) },
        { MakeRun(kRegion, kBlock, { Block(BlockLayout::Zero, kBlock) }) } };
    split.header.user.clear();
    Put(split, u"s.kzi");

    struct Case
    {
        const char16_t* path;
        uint8_t multiPart;
        uint8_t lastPart;
    };
    // An unsplit image counts as its own last part although multiPart is 0. Of the split pair, the
    // file with the (1) suffix is the last.
    const Case cases[] = { { u"/img/one.kzi", 0, 1 }, { u"/img/s.kzi", 1, 0 }, { u"/img/s(1).kzi", 1, 1 } };
    for (const auto& c : cases) {
        CImageInformation info;
        ASSERT_EQ(Fill(info, c.path, devices, compressions), native::STATUS_SUCCESS);
        EXPECT_EQ(info.valid, 1);
        EXPECT_EQ(info.multiPart, c.multiPart);
        EXPECT_EQ(info.lastPart, c.lastPart);
    }

    CImageInformation info;
    ASSERT_EQ(Fill(info, u"/img/one.kzi", devices, compressions), native::STATUS_SUCCESS);
    ImageTimeFields time;
    ASSERT_TRUE(info.GetCreationTime(&time));
    // The order is seconds, minutes, hours, day, month, year. Unlike in struct tm, March is 3 and
    // the year is written in full.
    const int32_t expected[9] = { 9, 7, 14, 5, 3, 2007, 0, 0, 0 };
    EXPECT_TRUE(std::equal(std::begin(time.fields), std::end(time.fields), expected));

    // a 10-character comment needs 22 bytes with its terminator
    native::WCHAR buffer[32];
    // 20 bytes hold the ten characters but not the terminator. The refused call stores 22 in size,
    // the next call passes that on and gets 20 back, the length without terminator.
    uint16_t size = 20;
    ResetErrors();
    EXPECT_FALSE(info.GetComment(buffer, &size));
    EXPECT_EQ(size, 22);
    EXPECT_EQ(Code(), basement::ErrorBufferTooSmall);
    EXPECT_TRUE(info.GetComment(buffer, &size));
    EXPECT_EQ(size, 20);
    EXPECT_TRUE(std::u16string(buffer) == u"0123456789");
    EXPECT_FALSE(info.GetComment(buffer, nullptr));
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);
    // The last successful call left 20 in size, so the full capacity has to be set again.
    size = sizeof buffer;
    EXPECT_TRUE(info.GetComputerName(buffer, &size));
    EXPECT_TRUE(std::u16string(buffer) == u"pc1");

    CImageInformation noUser;
    ASSERT_EQ(Fill(noUser, u"/img/s.kzi", devices, compressions), native::STATUS_SUCCESS);
    size = sizeof buffer;
    // The preset character shows that an empty name still writes its terminator and counts as
    // success.
    buffer[0] = u'x';
    EXPECT_TRUE(noUser.GetUserName(buffer, &size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer[0], 0);

    // a failing read leaves the information empty
    memory.files[u"/img/one.kzi"].resize(memory.files[u"/img/one.kzi"].size() - 3);
    // info still holds the good read from above, so this also shows that a failed read removes
    // older content.
    EXPECT_NE(Fill(info, u"/img/one.kzi", devices, compressions), native::STATUS_SUCCESS);
    EXPECT_EQ(info.valid, 0);
    size = sizeof buffer;
    EXPECT_FALSE(info.GetComment(buffer, &size));
    std::vector<CImageDrive*> list;
    EXPECT_EQ(info.GetDriveList(list), native::STATUS_UNSUCCESSFUL);
}

TEST(ImageInformation, FindAndExport)
{
    CImageInformation info;
    HeaderRecord header;
    header.user = u"anna";
    header.comment = u"Montag";
    // Has to run before drives and volumes are added, because it empties the information first.
    info.SetFromHeader(&header);
    for (uint32_t disk : { 0u, 1u }) {
        DriveRecord d;
        d.diskNumber = disk;
        d.bytesPerSector = 512;
        auto drive = std::make_unique<CImageDrive>(d);
        // Both regions start at 1048576, so only the disk number tells them apart. Their object
        // numbers are 10 and 11.
        drive->AddImageRegion(new CImageRegion(RegionRecord { 10 + disk, 1048576, 4096, 4 }, disk));
        info.AddDrive(std::move(drive));
    }
    for (uint16_t letter : { u'C', u'd', u'\0' }) {
        VolumeRecord v;
        v.letter = letter;
        info.AddVolume(std::make_unique<CImageVolume>(v));
    }
    CImageVolume* volume = nullptr;
    // The case of the argument is adapted, that of the stored letter is not: 'c' finds the stored
    // 'C', but 'D' misses the stored 'd'.
    EXPECT_TRUE(info.FindVolumeByDriveLetter(&volume, u'c'));
    EXPECT_EQ(volume->driveLetter, u'C');
    EXPECT_FALSE(info.FindVolumeByDriveLetter(&volume, u'D')); // stored lower case
    EXPECT_FALSE(info.FindVolumeByDriveLetter(nullptr, u'c'));
    CImageRegion* region = nullptr;
    EXPECT_TRUE(info.FindRegion(&region, 1, 1048576));
    EXPECT_EQ(region->driveNumber, 1u);
    EXPECT_FALSE(info.FindRegion(&region, 1, 0));
    EXPECT_FALSE(info.FindRegion(&region, 7, 1048576));

    for (bool taskMemory : { true, false }) {
        ImageInformationData out;
        ASSERT_EQ(info.Export(&out, taskMemory), native::STATUS_SUCCESS);
        EXPECT_EQ(out.valid, 1);
        EXPECT_EQ(out.driveCount, 2u);
        EXPECT_EQ(out.volumeCount, 3u);
        EXPECT_EQ(out.parentCount, 0u);
        EXPECT_EQ(out.parents, nullptr);
        EXPECT_EQ(out.drives[1].imageRegionCount, 1u);
        EXPECT_EQ(out.drives[1].imageRegions[0].objectNumber, 11u);
        // Length counts bytes: 12 for the six characters of "Montag", hence the division by 2.
        EXPECT_EQ(std::u16string(out.comment.Buffer, out.comment.Length / 2), u"Montag");
        EXPECT_EQ(out.computerName.Buffer, nullptr);
        FreeImageInformation(out, taskMemory);
    }
    EXPECT_EQ(info.Export(nullptr, true), native::STATUS_INVALID_PARAMETER);
    // exported into its own base record: Clear frees what the export put there
    ASSERT_EQ(info.Export(&info, true), native::STATUS_SUCCESS);
    EXPECT_EQ(info.driveCount, 2u);
    EXPECT_FALSE(info.HasParentImages());
    header.parents = { { Guid { 1 }, u"p.kzi" } };
    info.SetFromHeader(&header);
    EXPECT_TRUE(info.HasParentImages());
    ImageInformationData out;
    ASSERT_EQ(info.Export(&out, false), native::STATUS_SUCCESS);
    ASSERT_EQ(out.parentCount, 1u);
    EXPECT_EQ(std::u16string(out.parents[0].Buffer, out.parents[0].Length / 2), u"p.kzi");
    EXPECT_EQ(out.driveCount, 0u); // SetFromHeader starts from Clear
    FreeImageInformation(out, false);
}
