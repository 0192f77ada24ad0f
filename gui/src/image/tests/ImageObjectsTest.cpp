/*
 * Checks that an object table read from bytes becomes linked image objects and turns back into the
 * same bytes, and that objects made by hand are numbered, ordered, compressed and exported as
 * expected. The main path runs from ParseObjectTableBlock through MakeImageObjects to
 * AssembleObjectTable and GetObjectTableBlock. Assembling sorts the caller's drive list in place
 * and gives out the object numbers, so hand-made objects have their final numbers only after that
 * step. The fixture keeps the objects in two lists, frees them after each test and resets the
 * shared error information before and after.
 */
#include "gui/src/image/format/ImageObjects.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/tests/GoldenHex.h"

#include <gtest/gtest.h>

#include <memory>

using namespace image;

namespace {

class ImageObjectsFixture : public ::testing::Test
{
protected:
    void SetUp() override { basement::CErrorInformation::GetInstance().Reset(); }
    // Volumes go first, while the regions they point to still exist; those belong to the drives
    // and are not deleted here.
    void TearDown() override
    {
        for (auto* v : volumes)
            delete v;
        for (auto* d : drives)
            delete d;
        basement::CErrorInformation::GetInstance().Reset();
    }
    CImageDrive* AddDrive(uint8_t kind, uint32_t disk)
    {
        DriveRecord r;
        r.kind = kind;
        r.diskNumber = disk;
        r.bytesPerSector = 512;
        drives.push_back(new CImageDrive(r));
        return drives.back();
    }
    CImageVolume* AddVolume()
    {
        volumes.push_back(new CImageVolume(VolumeRecord {}));
        return volumes.back();
    }
    // Uses EXPECT because ASSERT needs a function returning void. LZNT1 is passed each time; a
    // block with compression id 0 is read with it just the same.
    static ObjectTable Parse(const ObjectTableBlock& block)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(GetObjectTableBlock(block, bytes), native::STATUS_SUCCESS);
        compression::CLZNT1Standard lznt1;
        ObjectTable t;
        EXPECT_EQ(ParseObjectTableBlock(bytes.data(), bytes.size(), &lznt1, t), native::STATUS_SUCCESS);
        return t;
    }
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
};

} // namespace

TEST_F(ImageObjectsFixture, ObjectsReadFromTheGoldenTableWriteItBack)
{
    const auto golden = image_test::LoadGoldenHex("object-table.hex");
    ObjectTable table;
    ASSERT_EQ(ParseObjectTableBlock(golden.data(), golden.size(), nullptr, table), native::STATUS_SUCCESS);
    MakeImageObjects(table, drives, volumes);
    ASSERT_EQ(drives.size(), 1u);
    ASSERT_EQ(volumes.size(), 1u);
    CImageDrive& d = *drives[0];
    EXPECT_EQ(d.size, 0x200000ull * 512);
    EXPECT_TRUE(d.GetDisplayName().IsEqual(basement::CUString(u"QEMU")));
    ASSERT_EQ(d.GetImageRegions().size(), 2u);
    CImageVolume& v = *volumes[0];
    // 0x200000 bytes in clusters of 4096 are 512 clusters, and 4096 - 512 leaves 3584 free.
    EXPECT_EQ(v.freeClusters, 0x1000u - 0x200000u / 4096u);
    ASSERT_EQ(v.GetImageRegionCount(), 1u);
    // Drive and volume must point to the same region object, not to two equal copies.
    EXPECT_EQ(v.GetImageRegions()[0], d.GetImageRegions()[0]);
    EXPECT_EQ(d.GetImageRegions()[0]->GetImageVolume(), &v);
    EXPECT_EQ(d.GetImageRegions()[1]->GetImageVolume(), nullptr);
    EXPECT_EQ(d.GetImageVolumes(), std::vector<CImageVolume*> { &v });
    ASSERT_EQ(v.GetMountPoints().size(), 1u);
    EXPECT_EQ(v.GetMountPoints()[0].value, 0x11u);

    ObjectTableBlock block;
    // MakeImageObjects hands back just drives and volumes, so the masks are taken from the parsed
    // table and the file list is written out by hand.
    const std::vector<CFileInImageInfo> list2 = { CFileInImageInfo(u"/x.kzi", &v, 0x1000) };
    ASSERT_EQ(AssembleObjectTable(drives, volumes, table.masks, {}, list2, nullptr, block), native::STATUS_SUCCESS);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(GetObjectTableBlock(block, bytes), native::STATUS_SUCCESS);
    EXPECT_EQ(bytes, golden);
}

TEST_F(ImageObjectsFixture, NumbersAndDriveOrder)
{
    CImageDrive* cd = AddDrive(4, 0);
    CImageDrive* gpt = AddDrive(2, 1);
    CImageDrive* mbr = AddDrive(1, 3);
    const uint64_t mib = 1048576;
    // Added in the order 2, 0, 1 MiB to show that assembling sorts a drive's regions by start.
    for (uint64_t start : { 2 * mib, uint64_t { 0 }, mib })
        mbr->AddImageRegion(new CImageRegion(RegionRecord { 0, start, mib, 0 }, 3));
    gpt->AddImageRegion(new CImageRegion(RegionRecord { 0, mib, mib, 2 }, 1));
    CImageVolume* v = AddVolume();
    v->AddImageRegion(gpt->GetImageRegions()[0]);

    ObjectTableBlock block;
    ASSERT_EQ(AssembleObjectTable(drives, volumes, {}, {}, {}, nullptr, block), native::STATUS_SUCCESS);
    // GPT disk 1, MBR disk 3 (by number only), then the CD
    ASSERT_EQ(drives, (std::vector<CImageDrive*> { gpt, mbr, cd }));
    // Numbers run through each drive followed by its regions, then the volumes: GPT drive 1, its
    // region 2, MBR drive 3, its regions 4 to 6, CD 7, volume 8.
    EXPECT_EQ(gpt->GetObjectNumber(), 1u);
    EXPECT_EQ(gpt->GetImageRegions()[0]->GetObjectNumber(), 2u);
    EXPECT_EQ(mbr->GetObjectNumber(), 3u);
    std::vector<uint64_t> starts;
    for (auto* r : mbr->GetImageRegions())
        starts.push_back(r->start);
    EXPECT_EQ(starts, (std::vector<uint64_t> { 0, mib, 2 * mib }));
    EXPECT_EQ(mbr->GetImageRegions()[2]->GetObjectNumber(), 6u);
    EXPECT_EQ(cd->GetObjectNumber(), 7u);
    EXPECT_EQ(v->GetObjectNumber(), 8u);

    const ObjectTable t = Parse(block);
    ASSERT_EQ(t.volumes.size(), 1u);
    // The volume refers to its region by object number, so regions must have their numbers before
    // the volume is written.
    EXPECT_EQ(t.volumes[0].regions, std::vector<uint32_t> { 2 });
    EXPECT_FALSE(t.hasMasks);
    EXPECT_FALSE(t.hasFileLists);

    uint8_t start[10];
    ASSERT_EQ(v->WriteStartRecord(start), native::STATUS_SUCCESS);
    StartRecord sr;
    ASSERT_EQ(ParseStartRecord(start, sizeof start, sr), native::STATUS_SUCCESS);
    EXPECT_EQ(sr, (StartRecord { RecordVolumeStart, 8 }));
    EXPECT_EQ(v->WriteStartRecord(nullptr), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);
}

TEST_F(ImageObjectsFixture, VolumesOnlyAndCompression)
{
    std::vector<CImageDrive*> none;
    ObjectTableBlock block;
    // Both lists are empty here, which is refused; drives alone may be missing, as the next call
    // shows.
    EXPECT_EQ(AssembleObjectTable(none, volumes, {}, {}, {}, nullptr, block), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);

    CImageVolume* a = AddVolume();
    CImageVolume* b = AddVolume();
    compression::CLZNT1Standard lznt1;
    ASSERT_EQ(AssembleObjectTable(none, volumes, {}, {}, {}, &lznt1, block), native::STATUS_SUCCESS);
    EXPECT_EQ(a->GetObjectNumber(), 1u);
    EXPECT_EQ(b->GetObjectNumber(), 2u);
    EXPECT_EQ(block.compression, 1); // two records of mostly zeros shrink
    // The length counts 12 bytes on top of the stored data. In the plain case below the stored
    // data is as long as the uncompressed stream, so the same 12 are added to that.
    EXPECT_EQ(block.blockLength, block.data.size() + 12);
    EXPECT_EQ(Parse(block).volumes.size(), 2u);

    // a compression that reports no gain or fails leaves the stream plain with id 0
    for (int32_t result : { compression::CompressionNoGain, compression::CompressionFailed }) {
        // Carries id 1, the same id that LZNT1 left in the block above. An id of 0 after
        // assembling therefore shows the fallback and not this object's own id.
        struct Refusing : compression::CBaseCompression
        {
            explicit Refusing(int32_t r)
                : CBaseCompression(1)
                , result(r)
            {
            }
            int32_t Compress(const void*, uint32_t, void*, uint32_t*, basement::ErrorInformation*) override
            {
                return result;
            }
            int32_t Decompress(const void*, uint32_t, void*, uint32_t*, uint32_t, basement::ErrorInformation*) override
            {
                return result;
            }
            int32_t result;
        } refusing(result);
        ASSERT_EQ(AssembleObjectTable(none, volumes, {}, {}, {}, &refusing, block), native::STATUS_SUCCESS);
        EXPECT_EQ(block.compression, 0);
        EXPECT_EQ(block.blockLength, block.uncompressedLength + 12);
        EXPECT_EQ(Parse(block).volumes.size(), 2u);
    }
}

TEST_F(ImageObjectsFixture, PartitionOffsetAndLinkingAcrossDrives)
{
    ObjectTable t;
    DriveWithRegions d1;
    d1.drive.objectNumber = 1;
    d1.drive.diskNumber = 0;
    d1.regions = { { 2, 1048576, 4096, 2 } };
    DriveWithRegions d2;
    d2.drive.objectNumber = 3;
    d2.drive.diskNumber = 1;
    d2.regions = { { 4, 2097152, 4096, 2 } };
    t.drives = { d1, d2 };
    VolumeRecord basic;
    basic.flags = 8;
    basic.regions = { 2 };
    VolumeRecord spanned;
    spanned.flags = 8;
    spanned.regions = { 2, 4, 99 }; // 99 names no region and is dropped
    t.volumes = { basic, spanned };
    MakeImageObjects(t, drives, volumes);
    // A volume with one region reports that region's start. The spanned one keeps two regions once
    // 99 is dropped, and reports 0.
    EXPECT_EQ(volumes[0]->GetPartitionOffset(), 1048576u);
    EXPECT_EQ(volumes[1]->GetImageRegionCount(), 2u);
    EXPECT_EQ(volumes[1]->GetPartitionOffset(), 0u);
    // Taken from the drive's disk number, 1, not from its object number, 3.
    EXPECT_EQ(drives[1]->GetImageRegions()[0]->driveNumber, 1u);
    // Both volumes name region 2, so the first drive lists both, in table order.
    EXPECT_EQ(drives[0]->GetImageVolumes(), (std::vector<CImageVolume*> { volumes[0], volumes[1] }));
    EXPECT_EQ(drives[1]->GetImageVolumes(), std::vector<CImageVolume*> { volumes[1] });

    // a drive with an empty description serialises to 58 bytes with text offset 0
    std::vector<uint8_t> rec;
    // The number passed in also becomes the drive's own: it was 1 in the table and is 5 from here
    // on, which the copy below takes over.
    ASSERT_EQ(drives[0]->Serialize(&rec, 5), native::STATUS_SUCCESS);
    ASSERT_EQ(rec.size(), 58u);
    EXPECT_EQ(rec[0x34] | rec[0x35] | rec[0x38], 0);
    EXPECT_EQ(drives[0]->Serialize(nullptr, 5), native::STATUS_INVALID_PARAMETER);

    // the copy of an image drive owns copies of its regions
    CImageDrive copy(*drives[0]);
    ASSERT_EQ(copy.GetImageRegions().size(), 1u);
    // A shared region would be freed twice, by the copy at the end of this test and by the
    // original in TearDown.
    EXPECT_NE(copy.GetImageRegions()[0], drives[0]->GetImageRegions()[0]);
    EXPECT_EQ(copy.GetImageRegions()[0]->GetImageOwner(), &copy);
    EXPECT_EQ(copy.GetObjectNumber(), 5u);
}

TEST_F(ImageObjectsFixture, FlatExportsCarryNumbersAndRegions)
{
    const auto golden = image_test::LoadGoldenHex("object-table.hex");
    ObjectTable table;
    ASSERT_EQ(ParseObjectTableBlock(golden.data(), golden.size(), nullptr, table), native::STATUS_SUCCESS);
    MakeImageObjects(table, drives, volumes);
    CImageDrive* empty = AddDrive(1, 7);
    // The flag selects the kind of memory for the export, so FreeImageExport must get the same
    // value as the export call.
    for (bool taskMemory : { false, true }) {
        ImageDriveData d {};
        ASSERT_EQ(drives[0]->ExportImageDrive(&d, taskMemory), native::STATUS_SUCCESS);
        // Nothing is assembled in this test: 1 for the drive, 2 and 3 for its regions and 4 for
        // the volume come from the table itself.
        EXPECT_EQ(d.objectNumber, 1u);
        ASSERT_EQ(d.imageRegionCount, 2u);
        EXPECT_EQ(d.imageRegions[1].start, 0x1100000u);
        EXPECT_EQ(d.imageRegions[1].objectNumber, 3u);
        EXPECT_EQ(d.size, 0x200000ull * 512);
        FreeImageExport(d, taskMemory);
        EXPECT_EQ(d.imageRegions, nullptr);

        ImageVolumeData v {};
        ASSERT_EQ(volumes[0]->ExportImageVolume(&v, taskMemory), native::STATUS_SUCCESS);
        EXPECT_EQ(v.objectNumber, 4u);
        ASSERT_EQ(v.imageRegionCount, 1u);
        EXPECT_EQ(v.imageRegions[0].objectNumber, 2u);
        EXPECT_EQ(v.driveLetter, u'E');
        FreeImageExport(v, taskMemory);

        ImageDriveData none {};
        ASSERT_EQ(empty->ExportImageDrive(&none, taskMemory), native::STATUS_SUCCESS);
        EXPECT_EQ(none.imageRegionCount, 0u);
        // Without regions the pointer is still not null, so a caller has to go by the count, and
        // this export is freed like the others.
        EXPECT_NE(none.imageRegions, nullptr);
        FreeImageExport(none, taskMemory);
    }
    EXPECT_EQ(drives[0]->ExportImageDrive(nullptr, false), native::STATUS_INVALID_PARAMETER);
}
