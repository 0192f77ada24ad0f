/*
 * Checks the in-memory model of sector images with objects built by hand instead of read from
 * files. It covers index intervals and bitmaps, the links between objects, ranges and segments,
 * the coders chosen from the header, the object table, and the registration of the image kinds.
 * Order matters in several places: ranges and lists are in place before Finish, factories are set
 * before SetCoders, and BuildObjectTable comes before GetObjectTableBlock. Error codes are read
 * from one process-wide CErrorInformation, so a code stays there until it is reset or replaced.
 */
#include "gui/src/image/SectorImageKinds.h"
#include "gui/src/image/tests/ReaderFixture.h"

#include <memory>

using namespace image;
using namespace image_test;

namespace {

constexpr uint64_t MiB = 1048576;

// Appends the value as eight bytes, lowest first, whatever the byte order of the machine: 0x1234
// becomes 34 12 and six zero bytes.
uint8_t Entry(uint64_t value, std::vector<uint8_t>& out)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return 0;
}

} // namespace

TEST(FooterBitmapObject, IntervalsAndTheShorterLastOne)
{
    CFooterBitmapObject bitmap;
    // 10 MiB in steps of 4 MiB gives two full intervals and a rest of 2 MiB. GetIntervalCount
    // leaves the rest out, while GetBitCount includes it, hence 2 and 3.
    ASSERT_EQ(bitmap.Init(10 * MiB, 4 * MiB), native::STATUS_SUCCESS);
    EXPECT_EQ(bitmap.GetIntervalCount(), 2u);
    EXPECT_EQ(bitmap.GetBitCount(), 3u);
    std::vector<uint8_t> entries;
    Entry(0, entries);
    Entry(0x1234, entries);
    Entry(0x5678, entries);
    ASSERT_EQ(bitmap.SetBits(entries.data(), entries.size(), 0), native::STATUS_SUCCESS);
    uint64_t length = 0;
    EXPECT_FALSE(bitmap.TestBit(1 * MiB, &length));
    EXPECT_EQ(length, 4 * MiB);
    // Offset 5 MiB lies in the second interval, 4 to 8 MiB. Offset 9 MiB lies in the third, which
    // the object's end cuts from 4 MiB to 2 MiB. Their entries, 0x1234 and 0x5678, both read as
    // set bits; the entry 0 read as a clear one.
    EXPECT_TRUE(bitmap.TestBit(5 * MiB, &length));
    EXPECT_TRUE(bitmap.TestBit(9 * MiB, &length));
    EXPECT_EQ(length, 2 * MiB);
    // beyond the object: not present, code 4
    basement::CErrorInformation::GetInstance().Reset();
    // The end is exclusive, so 10 MiB is already outside. False alone would look like a clear bit;
    // the error code tells the two cases apart.
    EXPECT_FALSE(bitmap.TestBit(10 * MiB, &length));
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);
    // more entries than intervals behind the base: code 134
    EXPECT_EQ(bitmap.SetBits(entries.data(), entries.size(), 4 * MiB), native::STATUS_UNSUCCESSFUL);
    // From a base of 4 MiB only the second and third bits remain, but three entries were offered.
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeBitmapCountMismatch);
    bitmap.Clear();
    EXPECT_FALSE(bitmap.IsValid());
    // The same call worked before Clear. A cleared bitmap needs Init again before it takes
    // entries.
    EXPECT_EQ(bitmap.SetBits(entries.data(), entries.size(), 0), native::STATUS_INVALID_PARAMETER);
}

TEST(SectorImageObject, IntervalLengthsLastRangesAndFinish)
{
    CSectorImageObject image;
    image.header = std::make_unique<HeaderRecord>();
    image.header->splitSize = 10 * MiB;
    image.reservedSize = MiB;
    auto volume = std::make_unique<CImageVolume>(VolumeRecord {});
    volume->size = 10 * MiB;
    auto empty = std::make_unique<CImageVolume>(VolumeRecord {});
    empty->size = 100 * MiB;

    auto part = std::make_unique<CSectorImageDeviceObject>();
    // Adds a range of covered bytes from base on, with the entry count rounded up: 8 MiB gives 2
    // entries, 2 MiB gives 1. The segment part owns the range and the object keeps a plain pointer
    // to it, so the pointer is taken before r is moved. The lambda uses part by reference and must
    // not be called once part has moved into image.segments.
    auto addRange = [&](CObjectInImage& object, uint64_t base, uint64_t covered) {
        auto r = std::make_unique<CObjectInImageDataRange>();
        r->tail = { covered, 4 * MiB, base, (covered + 4 * MiB - 1) / (4 * MiB), 0 };
        r->object = &object;
        // Keyed by the end of the range, here 8 MiB and 10 MiB. An offset belongs to the first
        // range whose end lies above it: 9 MiB finds the second range, and 10 MiB finds none.
        object.ranges.emplace(r->GetEnd(), r.get());
        part->ranges.emplace(object.number, std::move(r));
    };
    for (auto [number, v] : { std::pair { 5u, volume.get() }, std::pair { 6u, empty.get() } }) {
        auto entry = std::make_unique<CObjectInImage>();
        entry->number = number;
        entry->volume = v;
        image.objects.emplace(number, std::move(entry));
    }
    CObjectInImage& object = *image.objects.at(5);
    addRange(object, 0, 8 * MiB);
    addRange(object, 8 * MiB, 2 * MiB);
    // Finish turns the volume numbers into pointers. Number 5 exists; 99 does not, which leaves a
    // null pointer and is no error.
    image.fileList1 = { CFileInImageInfo(u"/a", 5u, 1), CFileInImageInfo(u"/b", 99u, 2) };
    image.segments.push_back(std::move(part));

    ASSERT_EQ(image.Finish(), native::STATUS_SUCCESS);
    EXPECT_EQ(object.interval, 4 * MiB);
    // The interval starting at 8 MiB would reach 12 MiB, but the volume ends at 10 MiB, so 2 MiB
    // are left.
    EXPECT_EQ(image.GetIntervalLength(object, 9 * MiB), 2 * MiB);
    EXPECT_EQ(image.GetIntervalLength(object, 0), 4 * MiB);
    EXPECT_FALSE(object.FindRange(MiB)->IsLastRange());
    EXPECT_TRUE(object.FindRange(9 * MiB)->IsLastRange());
    EXPECT_EQ(object.FindRange(10 * MiB), nullptr);
    // an object without data gets the writer's interval for its size and the split size
    EXPECT_EQ(image.objects.at(6)->interval, CSectorImage::ComputeIndexInterval(10 * MiB, 100 * MiB, MiB));
    EXPECT_EQ(image.fileList1[0].volume, volume.get());
    EXPECT_EQ(image.fileList1[1].volume, nullptr);
    EXPECT_EQ(image.GetObjectSize(5), 10 * MiB);
    EXPECT_EQ(image.GetObjectSize(7), 0u);
    EXPECT_TRUE(image.HasData(5));
    EXPECT_FALSE(image.HasData(6));
    // the sizes of the objects the segments hold
    std::map<uint32_t, uint64_t> sizes;
    ASSERT_EQ(CollectObjectSizes(&image, sizes), native::STATUS_SUCCESS);
    // Object 6 has a volume of 100 MiB but no range in a segment, so it does not appear here.
    EXPECT_EQ(sizes, (std::map<uint32_t, uint64_t> { { 5u, 10 * MiB } }));

    CSectorImageObject incomplete;
    EXPECT_EQ(CollectObjectSizes(&incomplete, sizes), native::STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(HasParentImages(&incomplete));
    // Without a header Finish fails and sets its own error code, whereas HasParentImages just
    // answers false.
    EXPECT_EQ(incomplete.Finish(), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeImageObjectIncomplete);
}

TEST(SectorImage, ComputeIndexInterval)
{
    struct Case
    {
        uint64_t split;
        uint64_t size;
        uint64_t reserved;
        uint64_t interval;
    };
    // Unsplit, 100 GB stays at 1 MiB, while 16 TiB needs 2 MiB, which makes 2^44 / 2^21 = 8388608
    // intervals. A small split size pulls the interval down: 10 MiB gives 458752 (7 * 65536), and
    // 2 MiB gives 0x40000 even for 16 TiB, so there the split size outweighs the object size.
    const Case cases[] = {
        { kNotSplit, 100000000000ull, 0, MiB },
        { kNotSplit, 16ull << 40, 0, 2 * MiB },
        { 650 * MiB, 100000000000ull, MiB, MiB },
        { 10 * MiB, 100000000000ull, MiB, 458752 },
        { 2 * MiB, 16ull << 40, MiB, 0x40000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSectorImage::ComputeIndexInterval(c.split, c.size, c.reserved), c.interval) << c.size;
}

TEST(SectorImage, ComputeIndexIntervalsCoverEveryRegionAndVolume)
{
    DriveRecord d;
    CImageDrive drive(d);
    drive.AddImageRegion(new CImageRegion(RegionRecord { 4, 0, 100 * MiB, 0x10 }, 0));
    drive.AddImageRegion(new CImageRegion(RegionRecord { 5, 100 * MiB, 12ull << 40, 4 }, 0));
    VolumeRecord record;
    record.objectNumber = 6;
    record.size = 16ull << 40;
    CImageVolume volume(record);
    std::vector<CImageDrive*> drives { &drive };
    std::vector<CImageVolume*> volumes { &volume };
    std::vector<CImageDrive*> noDrives;
    std::vector<CImageVolume*> noVolumes;

    CUsedSectorImage unsplit;
    std::map<uint32_t, uint64_t> intervals;
    ASSERT_EQ(unsplit.ComputeIndexIntervals(&drives, &volumes, MiB, intervals), native::STATUS_SUCCESS);
    // The 100 MiB region gets 1 MiB. For 12 TiB the result is 0x180000, or 1.5 MiB, which again
    // makes 8388608 intervals, as 2 MiB does for the 16 TiB volume. The keys are the object
    // numbers of regions and volumes alike.
    EXPECT_EQ(intervals, (std::map<uint32_t, uint64_t> { { 4u, MiB }, { 5u, 0x180000 }, { 6u, 2 * MiB } }));

    CUsedSectorImage split;
    split.SetSplitSize(10 * MiB);
    // The map is compared as a whole, so entries of the unsplit run must not remain in it.
    intervals.clear();
    // A null drive list is accepted as long as there are volumes. The interval equals that of the
    // 10 MiB split in the test above.
    ASSERT_EQ(split.ComputeIndexIntervals(nullptr, &volumes, MiB, intervals), native::STATUS_SUCCESS);
    EXPECT_EQ(intervals, (std::map<uint32_t, uint64_t> { { 6u, 458752 } }));

    EXPECT_EQ(split.ComputeIndexIntervals(&noDrives, &noVolumes, MiB, intervals), native::STATUS_INVALID_PARAMETER);
    // A reserved size of 0 is refused here, although the static ComputeIndexInterval accepts it.
    EXPECT_EQ(split.ComputeIndexIntervals(&drives, &volumes, 0, intervals), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 4);
}

TEST(BaseImageObject, CodersAndParentListFromTheHeader)
{
    encryption::EncryptionFactory encryptions;
    compression::CompressionFactory compressions;
    encryptions.Register<encryption::CAESCFB256>(encryption::EncryptionAES256, native::UNICODE_STRING {});
    compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    CSectorImageObject image;
    image.header = std::make_unique<HeaderRecord>();
    image.header->compression = 1;
    EXPECT_EQ(image.SetCoders(nullptr), native::STATUS_INVALID_PARAMETER); // no factory
    // Compression 0 stands for no coder: the call succeeds and leaves the pointer null. With 1 and
    // no factory it was refused just before.
    image.header->compression = 0;
    image.SetFactories(&encryptions, &compressions);
    ASSERT_EQ(image.SetCoders(nullptr), native::STATUS_SUCCESS);
    EXPECT_EQ(image.encryption, nullptr);
    EXPECT_EQ(image.compression, nullptr);

    image.header->encryption = encryption::EncryptionAES256;
    image.header->compression = 1;
    Guid a {};
    a.fill(1);
    Guid b {};
    b.fill(2);
    EXPECT_FALSE(HasParentImages(&image));
    image.header->parents = { { a, u"a.kzi" }, { b, u"b.kzi" } };
    EXPECT_TRUE(HasParentImages(&image));
    // Success does not mean that encrypted data can be read. The header asks for AES, but without
    // a password the encryption coder stays null while the compression coder is created, so
    // callers have to look at image.encryption themselves.
    ASSERT_EQ(image.SetCoders(nullptr), native::STATUS_SUCCESS);
    EXPECT_EQ(image.encryption, nullptr); // no password, no key
    ASSERT_NE(image.compression, nullptr);
    const std::u16string password = u"Geheim";
    ASSERT_EQ(image.SetCoders(&password), native::STATUS_SUCCESS);
    ASSERT_NE(image.encryption, nullptr);
    EXPECT_EQ(image.encryption->GetType(), encryption::EncryptionAES256);
    // Names and GUIDs are parallel lists in header order. SetCoders has run twice with these
    // parents and each list still has two entries, so a repeated call replaces them instead of
    // appending.
    EXPECT_EQ(image.parentNames, (std::vector<std::u16string> { u"a.kzi", u"b.kzi" }));
    EXPECT_EQ(image.parentGuids, (std::vector<Guid> { a, b }));
}

TEST(SectorImageDeviceObject, LastPartFromTheTrailerCopy)
{
    CSectorImageDeviceObject part;
    EXPECT_TRUE(part.IsLastPart());
    // With trailer[1] alone set, further parts follow; setting trailer[0] as well marks the last
    // one. The part with neither set by the test also counts as last.
    part.trailer[1] = 1;
    EXPECT_FALSE(part.IsLastPart());
    part.trailer[0] = 1;
    EXPECT_TRUE(part.IsLastPart());
}

TEST(InternalObjects, RedirectAndSummedSize)
{
    VolumeRecord record;
    CImageVolume volume(record);
    volume.GetDeviceName() = basement::CUString(u"/dev/sda1");
    CImageRegion r1(RegionRecord { 1, 0, 1ull << 30, 4 }, 0);
    CImageRegion r2(RegionRecord { 2, 1ull << 30, 1ull << 29, 4 }, 0);
    volume.AddImageRegion(&r1);
    volume.AddImageRegion(&r2);
    CInternalVolume internal(volume);
    // redirectName is still empty, so the device name stays as copied from the volume.
    internal.ApplyRedirect();
    EXPECT_TRUE(internal.GetDeviceName().IsEqual(basement::CUString(u"/dev/sda1")));
    internal.redirectName = basement::CUString(u"/dev/sdb1");
    internal.ApplyRedirect();
    EXPECT_TRUE(internal.GetDeviceName().IsEqual(basement::CUString(u"/dev/sdb1")));
    // The internal volume has its own copy of the name, so redirecting it leaves the source volume
    // unchanged.
    EXPECT_TRUE(volume.GetDeviceName().IsEqual(basement::CUString(u"/dev/sda1")));
    SumRegionLengths(internal);
    // 2^30 + 2^29 = 3 * 2^29 bytes. The sum replaces the old size instead of adding to it, which
    // is why the volume without regions drops from 5 to 0.
    EXPECT_EQ(internal.size, 3ull << 29);
    CImageVolume bare(record);
    bare.size = 5;
    SumRegionLengths(bare);
    EXPECT_EQ(bare.size, 0u);

    DriveRecord d;
    CImageDrive drive(d);
    CInternalDrive copy(drive);
    copy.redirectName = basement::CUString(u"/dev/sdc");
    copy.ApplyRedirect();
    EXPECT_TRUE(copy.GetDeviceName().IsEqual(basement::CUString(u"/dev/sdc")));
}

TEST(SectorImage, BuildObjectTableUsesTheHeaderCompression)
{
    compression::CompressionFactory compressions;
    compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
    CUsedSectorImage writer;
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
    EXPECT_EQ(writer.BuildObjectTable(&drives, &volumes), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(writer.BuildObjectTable(nullptr, &volumes), native::STATUS_INVALID_PARAMETER);
    CImageVolume v1 { VolumeRecord {} };
    CImageVolume v2 { VolumeRecord {} };
    volumes = { &v1, &v2 };
    // no compression factory: no header compression, no block
    EXPECT_EQ(writer.BuildObjectTable(&drives, &volumes), native::STATUS_INVALID_PARAMETER);
    std::vector<uint8_t> block;
    EXPECT_EQ(writer.GetObjectTableBlock(block), native::STATUS_INVALID_PARAMETER);

    writer.SetCompressionFactory(&compressions);
    writer.SetExcludeMasks({ basement::CUString(u"*.tmp") });
    // The entry refers to v2 by pointer, before v2 has its number. BuildObjectTable numbers the
    // volumes and then writes the number, so the parsed table shows volume 2.
    writer.GetFileList2().emplace_back(u"/x.kzi", &v2, 4096);
    ASSERT_EQ(writer.BuildObjectTable(&drives, &volumes), native::STATUS_SUCCESS);
    // Numbers start at 1 and follow the list order; the refused calls before leave no gap.
    EXPECT_EQ(v1.GetObjectNumber(), 1u);
    EXPECT_EQ(v2.GetObjectNumber(), 2u);
    ASSERT_EQ(writer.GetObjectTableBlock(block), native::STATUS_SUCCESS);
    EXPECT_EQ(writer.GetObjectTable().compression, 1);
    // A separate coder of the same kind reads the block back, so the check depends on the bytes
    // alone and not on state in the writer.
    compression::CLZNT1Standard lznt1;
    ObjectTable table;
    ASSERT_EQ(ParseObjectTableBlock(block.data(), block.size(), &lznt1, table), native::STATUS_SUCCESS);
    EXPECT_EQ(table.masks, std::vector<std::u16string> { u"*.tmp" });
    ASSERT_EQ(table.tableA.size(), 1u);
    EXPECT_EQ(table.tableA[0].volume, 2u);
}

TEST(SectorImageKinds, RegisteredOnceUnderKeysOneToThree)
{
    ImageFactory writers;
    ImageParameterFactory parameters;
    ImageReaderFactory readers;
    basement::FactoryGroupList list = { { basement::kImageRegistryGuid, &writers },
        { basement::kImageParameterRegistryGuid, &parameters }, { basement::kImageReaderRegistryGuid, &readers } };
    // Replaces the display name of key 2 in the writer factory. Keys 1 and 3 keep their built-in
    // names, as the list of shown names below confirms.
    basement::ResourceDefinitionList names
        = { basement::CResourceDefinition(2, basement::kImageRegistryGuid, basement::CUString(u"Forensisch")) };
    // Three kinds in three factories make 9 new registrations. The second call finds them all
    // present and adds none.
    EXPECT_EQ(RegisterSectorImageKinds(&list, &names), 9);
    EXPECT_EQ(RegisterSectorImageKinds(&list, &names), 0);
    for (uint16_t key = 1; key <= 3; ++key) {
        CBaseImage* w = writers.Create(key);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetKind(), key);
        EXPECT_NE(dynamic_cast<CSectorImage*>(w), nullptr);
        // Each object goes back to the factory that created it.
        writers.Destroy(w);
        CBaseImageParameter* p = parameters.Create(key);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetKind(), key);
        parameters.Destroy(p);
        CBaseImageReader* r = readers.Create(key);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetKind(), key);
        EXPECT_NE(dynamic_cast<CSectorImageReader*>(r), nullptr);
        readers.Destroy(r);
    }
    std::vector<std::u16string> shown;
    // The factory remembers the position: true starts from the first name, false moves on, and
    // null ends the loop.
    for (const auto* e = writers.EnumerateNames(true); e; e = writers.EnumerateNames(false))
        shown.emplace_back(e->name.Buffer, e->name.Length / 2);
    EXPECT_EQ(shown,
        (std::vector<std::u16string> { u"used sector image", u"Forensisch", u"forensic sector image from drive" }));
    UnregisterSectorImageKinds(&list);
    EXPECT_TRUE(writers.IsEmpty());
    EXPECT_TRUE(parameters.IsEmpty());
    EXPECT_TRUE(readers.IsEmpty());
}
