// Images of the fixture disk converted through the engine (other coders, split, an
// incremental made whole) and merged, read back and compared with what their sources give.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/EngineFixture.h"
#include "gui/src/image/tests/ReaderFixture.h"
#include "gui/src/image/tests/StoredRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>

using namespace image;
using image_test::Contains;
using image_test::ReadRange;
using image_test::SegmentsOf;
using image_test::Wide;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;
constexpr uint16_t kFileDevice = windows_system::DeviceKindNativeFileSystem;
// The recode test repeats this text when it calls Restore, which takes a u16string; the two must
// change together.
const basement::CUString kPassword(u"Kennwort 2");

basement::CUString Text(const fs::path& p)
{
    return basement::CUString(Wide(p.string()).c_str());
}

// Wraps the engine's create, convert and restore steps, so that a test names only kinds, paths and
// the options it varies. Create and Convert hand back the engine's status without checking it,
// which leaves the comparison to the caller.
class ImageConvertTest : public image_test::FixtureEngineTest
{
protected:
    // the whole disk, or the volume of one partition alone
    native::NTSTATUS Create(uint16_t kind, const fs::path& out, uint32_t partition = 0)
    {
        CSectorImageParameter* p = Parameter(kind);
        // Partition 0 selects the whole disk. Another number is looked up as a volume whose name
        // is the disk file, a colon and the number, so partition 2 ends in ":2".
        if (partition == 0) {
            p->SetSourceLists({ drive }, {}, {});
        } else {
            storage::CVolume* volume = nullptr;
            const std::string name = disk + ":" + std::to_string(partition);
            EXPECT_TRUE(engine->FindVolumeByDeviceName(&volume, basement::CUString(Wide(name).c_str()))) << name;
            p->SetSourceLists({}, { volume }, {});
        }
        return engine->CreateImage(kind, 1, 0, 1, kFileDevice, Text(out), p, {}, {}, 0, 0);
    }
    // Each source becomes one convert entry, so two sources ask for one merged image. The same
    // object list goes to every entry, and the password is passed only when an encryption is
    // chosen.
    native::NTSTATUS Convert(uint16_t kind, const std::vector<fs::path>& sources, const fs::path& out,
        uint16_t encryption = 0, int64_t splitMiB = 0, const std::vector<uint32_t>& objects = {})
    {
        CSectorImageParameter* p = Parameter(kind);
        // The entries get the address of the list. It holds through ConvertImage even for the
        // default argument, because a temporary bound to a reference parameter lives until the
        // caller's full expression ends.
        for (const fs::path& s : sources)
            p->AddConvertInfo(CConvertInfo(kFileDevice, Text(s), {}, &objects));
        return engine->ConvertImage(
            1, encryption, kFileDevice, Text(out), p, encryption ? kPassword : basement::CUString(), {}, splitMiB);
    }

    // each restored volume by its place on the disk
    std::map<uint64_t, std::string> Restore(
        const fs::path& image, uint16_t kind, const std::u16string& password, const std::string& name)
    {
        // Each restore in a test needs a name of its own, or its files would land among those of
        // another.
        const fs::path dir = *home / "out" / name;
        fs::create_directories(dir);
        std::vector<image_test::RestoredObject> restored;
        // A fatal assertion needs a function returning void, so a failed restore is only recorded
        // here and the map is built from whatever came back.
        EXPECT_EQ(
            image_test::RestoreObjects(image, kind, password, dir, testing_support::kFixtureDiskBytes, restored), 0u)
            << name;
        std::map<uint64_t, std::string> volumes;
        // Regions are left out, and the key is the start byte on the disk, so two images can
        // compare equal whatever numbers or order their objects have.
        for (const auto& o : restored)
            if (!o.region)
                volumes[o.start] = ReadRange(o.file, 0, o.length);
        return volumes;
    }
};

// LZNT1 to AES-256 in parts of 1 MiB: the new image validates, gives back the same volumes
// and shows none of the fixture's plain text.
TEST_F(ImageConvertTest, RecodesAndSplitsAnImage)
{
    const fs::path dir = *home / "recode";
    fs::create_directories(dir);
    ASSERT_EQ(Create(ImageKindUsedSectors, dir / "plain.kzi"), 0u);
    ASSERT_EQ(
        Convert(ImageKindUsedSectors, { dir / "plain.kzi" }, dir / "secret.kzi", encryption::EncryptionAES256, 1), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    const auto parts = SegmentsOf(dir / "secret.kzi");
    // More than one part shows that the split took effect; the loop then holds each part to the 1
    // MiB limit.
    EXPECT_GT(parts.size(), 1u);
    for (const fs::path& part : parts) {
        EXPECT_LE(fs::file_size(part), kMiB) << part;
        EXPECT_FALSE(Contains(ReadRange(part, 0, fs::file_size(part)), image_test::kMarkerText)) << part;
    }
    // The counterpart of the search above: the marker does stand in the source disk, so not
    // finding it in the parts means something.
    EXPECT_TRUE(Contains(ReadRange(disk, 0, testing_support::kFixtureDiskBytes), image_test::kMarkerText));
    // the new image's records carry digests, in every part
    EXPECT_EQ(engine->ValidateImageWithPassword(kFileDevice, Text(dir / "secret.kzi"), 1, {}, kPassword), 0u);
    // A set keeps each part once however many records it has, so equal sizes below mean that no
    // part is without a stored record.
    std::set<fs::path> digested;
    for (const image_test::StoredRecord& r : image_test::StoredRecords(dir / "secret.kzi"))
        digested.insert(r.part);
    EXPECT_EQ(digested.size(), parts.size());
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "secret.kzi"), &info), 0u);
    EXPECT_EQ(info.encryption, encryption::EncryptionAES256);

    const auto original = Restore(dir / "plain.kzi", ImageKindUsedSectors, u"", "recode-plain");
    const auto converted = Restore(dir / "secret.kzi", ImageKindUsedSectors, u"Kennwort 2", "recode-secret");
    // Two empty maps would compare equal as well, so the number of volumes is checked first.
    EXPECT_EQ(original.size(), 4u);
    // EXPECT_EQ would print whole volumes on a mismatch; comparing inside EXPECT_TRUE keeps the
    // output short.
    EXPECT_TRUE(original == converted);
}

// An incremental image converted alone stands without its parent and restores the same.
TEST_F(ImageConvertTest, AnIncrementalBecomesWhole)
{
    const fs::path dir = *home / "whole";
    fs::create_directories(dir);
    ASSERT_EQ(Create(ImageKindForensic, dir / "full.kzi"), 0u);
    const auto& fat = image_test::FixturePartition(1);
    // Written after the full image was made, so the full image lacks it: 1 MiB of 'x', 4 MiB into
    // the first partition.
    image_test::WriteRange(disk, fat.startSector * 512 + 4 * kMiB, std::string(kMiB, 'x'));
    // The disk file changed beneath the engine, so the drives are listed anew before the
    // incremental image is made.
    engine->GetDrives(true);
    ASSERT_EQ(engine->CreateIncrementalImage(kFileDevice, Text(dir / "full.kzi"), {}, 1, 0, kFileDevice,
                  Text(dir / "inc.kzi"), Parameter(ImageKindForensic), {}, {}, 0, 0),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ASSERT_EQ(Convert(ImageKindForensic, { dir / "inc.kzi" }, dir / "alone.kzi"), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "inc.kzi"), &info), 0u);
    EXPECT_TRUE(info.HasParentImages());
    ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "alone.kzi"), &info), 0u);
    EXPECT_FALSE(info.HasParentImages());

    // This restore needs full.kzi in its place, so it has to come before the rename. Afterwards
    // the parent is gone from that name, and alone.kzi has to restore without it.
    const auto chain = Restore(dir / "inc.kzi", ImageKindForensic, u"", "whole-chain");
    fs::rename(dir / "full.kzi", dir / "away.kzi");
    const auto alone = Restore(dir / "alone.kzi", ImageKindForensic, u"", "whole-alone");
    EXPECT_TRUE(chain == alone);
    // Equal maps could both lack the change, so the 'x' bytes are looked for at their offset in
    // the volume. A missing volume makes at() throw.
    EXPECT_EQ(alone.at(fat.startSector * 512).substr(4 * kMiB, kMiB), std::string(kMiB, 'x'));
}

// Two images of one volume each become one image of both; each volume restores equal.
TEST_F(ImageConvertTest, MergesTwoImages)
{
    const fs::path dir = *home / "merge";
    fs::create_directories(dir);
    ASSERT_EQ(Create(ImageKindForensic, dir / "fat.kzi", 1), 0u);
    ASSERT_EQ(Create(ImageKindForensic, dir / "ext.kzi", 2), 0u);
    ASSERT_EQ(Convert(ImageKindForensic, { dir / "fat.kzi", dir / "ext.kzi" }, dir / "both.kzi"), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "both.kzi"), &info), 0u);
    std::vector<std::string> labels;
    for (const auto& v : info.GetVolumes())
        labels.push_back(image_test::Narrow(v->GetLabel()));
    // Sorted because the order of the volumes in the merged image is not part of the check.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string> { "FIXEXT", "FIXFAT" }));
    // the merged image carries digests of its own records
    EXPECT_EQ(engine->ValidateImage(kFileDevice, Text(dir / "both.kzi"), 1, {}), 0u)
        << basement::CErrorInformation::GetInstance().GetCode() << " file "
        << basement::CErrorInformation::GetInstance().GetFile() << " line "
        << basement::CErrorInformation::GetInstance().GetLine();

    const auto both = Restore(dir / "both.kzi", ImageKindForensic, u"", "merged");
    ASSERT_EQ(both.size(), 2u);
    for (uint32_t n : { 1u, 2u }) {
        const auto& p = image_test::FixturePartition(n);
        // Checked before at(), which would throw for a volume that was not restored.
        ASSERT_TRUE(both.count(p.startSector * 512)) << n;
        const std::string& restored = both.at(p.startSector * 512);
        // The source is read for as many bytes as were restored, so a restored volume shorter than
        // its partition is compared over its own length.
        EXPECT_TRUE(restored == ReadRange(disk, p.startSector * 512, restored.size())) << n;
    }

    // a byte changed in any of its records, at 50 places: validation and a restore refuse it
    const std::vector<image_test::StoredRecord> records = image_test::StoredRecords(dir / "both.kzi");
    ASSERT_GT(records.size(), 20u);
    // A fixed seed gives the same number sequence on every run, so a failing place comes up again.
    std::mt19937_64 random(0x3e26ed);
    const fs::path out = *home / "out" / "merged-changed";
    fs::create_directories(out);
    for (int i = 0; i < 50; ++i) {
        // The object lives for one pass of the loop, which takes in both the validation and the
        // restore.
        const image_test::FlippedByte flipped(records, random);
        SCOPED_TRACE(flipped.Where());
        // An NTSTATUS error has its top bit set, so it is negative as a signed number: 0xC000000D,
        // for instance, fails this way while 0 does not.
        EXPECT_LT(static_cast<int32_t>(engine->ValidateImage(kFileDevice, Text(dir / "both.kzi"), 1, {})), 0);
        // Only a byte in a record's data has to be reported as a digest mismatch. For a byte
        // elsewhere in the record another error code may come first, so just the failure is
        // required.
        if (flipped.InData()) {
            EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeBlockDigest);
        }
        std::vector<image_test::RestoredObject> restored;
        EXPECT_NE(image_test::RestoreObjects(
                      dir / "both.kzi", ImageKindForensic, u"", out, testing_support::kFixtureDiskBytes, restored),
            0u);
    }
}

// An object id the source does not hold: nothing is written.
TEST_F(ImageConvertTest, AnUnknownObjectIsRefused)
{
    const fs::path dir = *home / "unknown";
    fs::create_directories(dir);
    ASSERT_EQ(Create(ImageKindUsedSectors, dir / "plain.kzi"), 0u);
    // The arguments before the list are no encryption and no split, so the unknown id 99 is what
    // sets this call apart from an ordinary conversion.
    EXPECT_EQ(Convert(ImageKindUsedSectors, { dir / "plain.kzi" }, dir / "new.kzi", 0, 0, { 99 }),
        native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 136);
    // The status alone would not show whether a first segment had already been created.
    EXPECT_TRUE(SegmentsOf(dir / "new.kzi").empty());
}

// The files an image names on its volumes (tables A and B) come along with the volume, and
// name the new image's volume; a merged image that leaves the volume out leaves them out.
TEST_F(ImageConvertTest, FileListsFollowTheirVolume)
{
    const fs::path dir = *home / "lists";
    fs::create_directories(dir);
    image_test::ImageLayout layout = image_test::RegionImage(4 * image_test::kBlock);
    layout.header.kind = ImageKindUsedSectors;
    layout.table.hasFileLists = layout.table.hasTableA = layout.table.hasTableB = true;
    layout.table.tableA = { { u"\\image.kzi", image_test::kVolume, 4096 } };
    // Three names go in over both tables and two are expected to come out: the one on volume
    // number 99 must not reach the new image.
    layout.table.tableB = { { u"\\pagefile.sys", image_test::kVolume, 8192 }, { u"\\elsewhere", 99, 1 } };
    std::vector<image_test::BlockLayout> blocks;
    // Four blocks of kBlock bytes fill the 4 * kBlock the image was laid out for, each with a
    // pattern of its own number.
    for (uint8_t i = 0; i < 4; ++i)
        blocks.push_back(image_test::Block(
            image_test::BlockLayout::Plain, image_test::kBlock, image_test::Pattern(image_test::kBlock, i)));
    layout.segments = { { image_test::MakeRun(image_test::kVolume, 0, blocks) } };
    const auto written = image_test::WriteImageSegments(layout, dir.string(), "listed.kzi");
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(Convert(ImageKindUsedSectors, { written[0] }, dir / "converted.kzi"), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();

    // Opens an image with a reader of its own and flattens both file lists of the current object
    // into lines such as "\image.kzi on N (volume, 4096)", where N is the volume number and "none"
    // replaces "volume" if no volume is attached.
    auto lists = [](const fs::path& image) {
        windows_system::CDeviceFactory devices;
        compression::CompressionFactory compressions;
        encryption::EncryptionFactory encryptions;
        devices.Register<windows_system::CNativeFileSystem>(2, native::UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        // The reader is given pointers to the device and the factories. It is declared after them
        // and so destroyed before them, an order to keep.
        windows_system::CNativeFileSystem device;
        EXPECT_EQ(device.Open(Wide(image.string()).c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions), 0u);
        CSectorImageReader reader(ImageKindUsedSectors);
        EXPECT_EQ(reader.Initialize(&device, &devices, &compressions, ReaderSetUp, true, &encryptions, {}), 0u);
        std::vector<std::string> out;
        // Without a current object the result is an empty list, the same as for an object that
        // names no files.
        const CSectorImageObject* object = reader.GetCurrentImageObject();
        if (!object)
            return out;
        // fileList1 comes first in the result, and the index checks below rely on that order.
        for (const auto* list : { &object->fileList1, &object->fileList2 })
            for (const CFileInImageInfo& f : *list)
                out.push_back(std::string(f.name.begin(), f.name.end()) + " on " + std::to_string(f.volumeNumber) + " ("
                    + (f.volume ? "volume" : "none") + ", " + std::to_string(f.size) + ")");
        return out;
    };
    const auto after = lists(dir / "converted.kzi");
    ASSERT_EQ(after.size(), 2u);
    // The entry of table B is expected ahead of the one from table A. Only the name, the attached
    // volume and the size are compared, as the volume's number may differ in the new image.
    EXPECT_EQ(after[0].substr(0, after[0].find(" on ")), "\\pagefile.sys");
    EXPECT_NE(after[0].find("(volume, 8192)"), std::string::npos) << after[0];
    EXPECT_EQ(after[1].substr(0, after[1].find(" on ")), "\\image.kzi");
    EXPECT_NE(after[1].find("(volume, 4096)"), std::string::npos) << after[1];

    // only the drive's region: the volume and its files stay behind
    ASSERT_EQ(Convert(ImageKindUsedSectors, { written[0] }, dir / "region.kzi", 0, 0, { image_test::kRegion }), 0u);
    // With kRegion as the only chosen object, neither of the two names that came along before may
    // appear.
    EXPECT_TRUE(lists(dir / "region.kzi").empty());
}

} // namespace
