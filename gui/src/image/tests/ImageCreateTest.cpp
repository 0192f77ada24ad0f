// Images of the fixture disk made through the engine, then checked through the engine and
// read back: every kind with and without compression and encryption, split or not; the
// argument checks of CreateImage; outside checks on the written files.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CMountDriver.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/EngineFixture.h"
#include "platform/native/NtFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace image;
using image_test::Contains;
using image_test::Narrow;
using image_test::ReadRange;
using image_test::SegmentsOf;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
// The upper bound the kinds test puts on a segment file when CreateImage gets 1 as its split
// argument; the last segment is not held to it.
constexpr uint64_t kMiB = 1 << 20;
const basement::CUString kPassword(u"Kennwort 1");
const basement::CUString kComment(u"Sicherung der Testplatte");

// NameOf uses the values as indexes into its table of names, so a new coding needs its name at the
// same position there.
enum class Coding { Plain, Lznt1, Lznt1Aes };

// One combination of the parameterized test. Create turns it into the arguments of CreateImage,
// and NameOf into the name of the test and of its output directory.
struct Case
{
    uint16_t kind;
    Coding coding;
    bool split;
};

// Used as a gtest parameter name, so the result may hold only letters, digits and underscores and
// must differ for every entry of kCases. A split used-sector case with LZNT1 gives
// "kind1_lznt1_split".
std::string NameOf(const Case& c)
{
    static const char* const codings[] = { "plain", "lznt1", "lznt1_aes256" };
    return "kind" + std::to_string(c.kind) + "_" + codings[static_cast<int>(c.coding)] + (c.split ? "_split" : "");
}

// Adds up the whole chain of segment files that starts at the first one, so that images can be
// compared by size whether they are split or not.
uint64_t SizeOfSegments(const fs::path& first)
{
    uint64_t total = 0;
    for (const auto& p : SegmentsOf(first))
        total += fs::file_size(p);
    return total;
}

// One disk per program: the tools run once.
class ImageCreateTest : public image_test::FixtureEngineTest
{
protected:
    // a parameter of the kind selecting the whole fixture disk
    CSectorImageParameter* WholeDisk(uint16_t kind)
    {
        // The callers do not release the parameter. LaterOperationsCheckTheirArguments holds two
        // of them at once, so a second call must leave the result of the first one usable.
        CSectorImageParameter* sector = Parameter(kind);
        // A null parameter is handed on as it is; only the source lists are skipped.
        if (sector)
            sector->SetSourceLists({ drive }, {}, {});
        return sector;
    }

    // Every image made here carries checksum 1 and the same comment and is made without the
    // live-volume flag, so cases differ only in kind, coding and split. The password goes along
    // only when there is encryption.
    native::NTSTATUS Create(const Case& c, const fs::path& out)
    {
        // 1 is the number under which the reader in OutsideChecksOnTheWrittenFiles registers LZNT1
        // as well; both must stay the same.
        const uint16_t compression = c.coding == Coding::Plain ? 0 : 1;
        const uint16_t encryption = c.coding == Coding::Lznt1Aes ? encryption::EncryptionAES256 : 0;
        return engine->CreateImage(c.kind, compression, encryption, 1, windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(out.string()).c_str()), WholeDisk(c.kind),
            encryption ? kPassword : basement::CUString(), kComment, c.split ? 1 : 0, 0);
    }

    // An existing directory is kept with its contents, because create_directories accepts one that
    // is there. Tests that expect their directory to be empty at the end therefore need a name no
    // other test uses.
    fs::path Out(const std::string& name) const
    {
        const fs::path p = *home / "out" / name;
        fs::create_directories(p);
        return p;
    }
};

// A fixture of its own for the parameterized test, so that the TEST_F tests on ImageCreateTest run
// once and not once per case.
class ImageCreateKinds : public ImageCreateTest, public ::testing::WithParamInterface<Case>
{
};

// The image validates, describes the disk and gives back the source: every used block
// that the outside readers name (kind 1), every byte (kinds 2 and 3); the excluded swap
// file's blocks stay gaps in a used-sector image.
TEST_P(ImageCreateKinds, ValidatesAndGivesBackTheSource)
{
    const Case c = GetParam();
    const fs::path dir = Out(NameOf(c));
    const fs::path image = dir / "disk.kzi";
    ASSERT_EQ(Create(c, image), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    const auto segments = SegmentsOf(image);
    ASSERT_FALSE(segments.empty());
    if (c.split) {
        EXPECT_GT(segments.size(), 1u);
        // The last segment is left out: with three segments, i takes the values 0 and 1.
        for (size_t i = 0; i + 1 < segments.size(); ++i)
            EXPECT_LE(fs::file_size(segments[i]), kMiB) << segments[i];
    } else {
        EXPECT_EQ(segments.size(), 1u);
    }

    const basement::CUString path(Wide(image.string()).c_str());
    // the check reads an enciphered image with its password, as a restore does
    EXPECT_EQ(engine->ValidateImageWithPassword(windows_system::DeviceKindNativeFileSystem, path, 1, {},
                  c.coding == Coding::Lznt1Aes ? kPassword : basement::CUString()),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode() << " file "
        << basement::CErrorInformation::GetInstance().GetFile() << " line "
        << basement::CErrorInformation::GetInstance().GetLine();
    // No password is passed here, not even for the enciphered cases: kind, codings, labels and
    // comment must be readable from such an image without it.
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem, path, &info), 0u);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.compression, c.coding == Coding::Plain ? 0 : 1);
    EXPECT_EQ(info.encryption, c.coding == Coding::Lznt1Aes ? encryption::EncryptionAES256 : 0);
    std::vector<CImageDrive*> drives;
    ASSERT_EQ(info.GetDriveList(drives), 0u);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0]->size, testing_support::kFixtureDiskBytes);
    std::vector<std::string> labels;
    std::vector<uint32_t> fileSystems;
    // Both lists are collected in the image's order and sorted below, so the test does not depend
    // on the order in which the image lists its volumes.
    for (const auto& v : info.GetVolumes()) {
        labels.push_back(Narrow(v->GetLabel()));
        fileSystems.push_back(v->fileSystem);
    }
    // every labelled volume keeps its label, NTFS's (from its $Volume file) too
    std::sort(labels.begin(), labels.end());
    std::sort(fileSystems.begin(), fileSystems.end());
    // The empty label belongs to the partition without a file system. It sorts before the others,
    // and an additional or lost volume changes the length of the list and fails too.
    EXPECT_EQ(labels, (std::vector<std::string> { "", "FIXEXT", "FIXFAT", "FIXNTFS" }));
    // The found values are sorted by number, so the expected constants have to stand in ascending
    // order of their values.
    EXPECT_EQ(fileSystems,
        (std::vector<uint32_t> {
            storage::FileSystemRaw, storage::FileSystemNtfs, storage::FileSystemFat, storage::FileSystemExt }));
    // The size goes in as the buffer's capacity in bytes, not in characters: 128 for 64 UTF-16
    // characters. The 24 characters of the comment fit with their terminator.
    basement::WCHAR comment[64] {};
    uint16_t size = sizeof comment;
    ASSERT_TRUE(info.GetComment(comment, &size));
    EXPECT_EQ(std::u16string(comment), u"Sicherung der Testplatte");

    std::vector<image_test::RestoredObject> restored;
    // every case restores into the same files and writes its copies over the same ones
    const fs::path out = Out("restored");
    // Regions are looked up in disk.out at their place on the disk, while each volume is read from
    // the file its entry names, starting at 0. The password is given only for the enciphered
    // cases.
    ASSERT_EQ(image_test::RestoreObjects(image, c.kind, c.coding == Coding::Lznt1Aes ? u"Kennwort 1" : u"", out,
                  testing_support::kFixtureDiskBytes, restored),
        0u);
    const auto diskBytes = ReadRange(disk, 0, testing_support::kFixtureDiskBytes);
    const auto diskOut = ReadRange(out / "disk.out", 0, testing_support::kFixtureDiskBytes);
    // equal bytes at the same place of both
    auto same = [](const std::string& a, const std::string& b, uint64_t at, uint64_t length) {
        // The lengths are checked first, so a copy that came out too short counts as a difference
        // and memcmp does not read behind the end of a string.
        return a.size() >= at + length && b.size() >= at + length
            && std::memcmp(a.data() + at, b.data() + at, length) == 0;
    };
    // Counts the volumes that reached a comparison. Without it, a restore that returned no volumes
    // would pass the loop with nothing compared.
    size_t volumesChecked = 0;
    for (const auto& object : restored) {
        SCOPED_TRACE((object.region ? "region " : "volume ") + std::to_string(object.number));
        // Regions are compared in full for every kind, the used-sector one included; only volumes
        // may have gaps.
        if (object.region) {
            EXPECT_TRUE(same(diskBytes, diskOut, object.start, object.length));
            continue;
        }
        // The restored object carries no partition number, so its partition is found by its start
        // in bytes. A start sector of 2048, for example, matches an object at 1048576.
        const testing_support::FixturePartition* partition = nullptr;
        for (const auto& p : testing_support::MbrFixturePartitions())
            if (p.startSector * 512 == object.start)
                partition = &p;
        ASSERT_NE(partition, nullptr);
        // The restored file begins with the volume and the disk does not, hence the different
        // offsets. From here on, both strings are indexed from the start of the volume.
        const auto restoredBytes = ReadRange(object.file, 0, object.length);
        const auto source = ReadRange(disk, object.start, object.length);
        ++volumesChecked;
        if (c.kind != ImageKindUsedSectors) {
            EXPECT_TRUE(source == restoredBytes);
            continue;
        }
        // kind 1: the used units as the outside readers name them are equal; the swap
        // file is not in the image
        auto copyOfSource = [&](const char* name) {
            const fs::path copy = out / name;
            image_test::WriteFile(copy, source);
            return copy;
        };
        if (partition->number == 1) {
            // fsck.fat reads the whole partition, which may end behind the volume
            const fs::path copy = out / "fat.volume";
            image_test::WriteFile(copy, ReadRange(disk, object.start, partition->sectors * 512));
            const auto used = image_test::Fat16UsedSectorsByFsck(copy.string(), source);
            ASSERT_FALSE(used.empty()) << RunTool({ "fsck.fat", "-n", "-v", copy.string() }).output;
            // Two independent readings of the same FAT have to agree before the map is used, as a
            // map with too few used sectors would make the comparison below pass too easily.
            EXPECT_EQ(used, image_test::Fat16UsedSectors(source)) << "fsck.fat and the boot sector agree";
            // Differences are counted and checked once, so a bad image gives one failure with a
            // number instead of one message per sector. The ext and NTFS branches do the same.
            size_t differing = 0;
            for (size_t s = 0; s < used.size(); ++s)
                if (used[s] && !same(source, restoredBytes, s * 512, 512))
                    ++differing;
            EXPECT_EQ(differing, 0u);
        } else if (partition->number == 2) {
            const fs::path copy = copyOfSource("ext.volume");
            unsigned long long blockSize = 0;
            // The index of a used block becomes a byte offset only through this size, so the test
            // stops here if dumpe2fs does not report it.
            ASSERT_TRUE(testing_support::NumberAfter(
                RunTool({ "dumpe2fs", "-h", copy.string() }).output, "Block size:", blockSize));
            const auto used = image_test::Ext4UsedBlocks(copy.string(), source.size(), blockSize);
            ASSERT_FALSE(used.empty());
            size_t differing = 0;
            for (size_t b = 0; b < used.size(); ++b)
                if (used[b] && !same(source, restoredBytes, b * blockSize, blockSize))
                    ++differing;
            EXPECT_EQ(differing, 0u);
        } else if (partition->number == 6) {
            // Filled by NtfsUsedClusters, so it has a meaning only after that call; the comparison
            // and the used byte count below both multiply by it.
            uint64_t clusterBytes = 0;
            const auto used
                = image_test::NtfsUsedClusters(copyOfSource("ntfs.volume").string(), source.size(), clusterBytes);
            ASSERT_FALSE(used.empty());
            size_t differing = 0, usedCount = 0;
            for (size_t k = 0; k < used.size(); ++k)
                if (used[k]) {
                    // Shows that the map names used clusters at all; with all entries false, the
                    // differing count would stay 0 whatever was restored.
                    ++usedCount;
                    if (!same(source, restoredBytes, k * clusterBytes, clusterBytes))
                        ++differing;
                }
            EXPECT_GT(usedCount, 0u);
            EXPECT_EQ(differing, 0u);
            // the volume inside the disk file is read by its own bitmap: the image names the
            // bytes of its used clusters only, up to the last cluster its boot sector names
            // (the bitmap's padding behind it is set)
            uint64_t sectors = 0;
            // An NTFS boot sector keeps the volume's total sector count in the eight bytes at
            // 0x28, little-endian; memcpy takes them without asking for alignment.
            std::memcpy(&sectors, source.data() + 0x28, sizeof sectors);
            // The division drops a cluster that is not complete: 16383 sectors with clusters of
            // 4096 bytes give 2047 clusters, and the seven sectors left over are not counted.
            const uint64_t clusters = sectors * 512 / clusterBytes;
            const auto usedInVolume
                = static_cast<uint64_t>(std::count(used.begin(), used.begin() + static_cast<long>(clusters), true));
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == object.start) {
                    EXPECT_EQ(v->usedBytes, usedInVolume * clusterBytes);
                }
            // Now the restored file itself goes to the tools: they must find their way through its
            // metadata to the marker file and read it in full, which equal clusters alone do not
            // show.
            const auto listed = RunTool({ "ntfsls", "-a", "-l", object.file.string() }).output;
            EXPECT_NE(listed.find("marker.txt"), std::string::npos) << listed;
            const auto marker = RunTool({ "ntfscat", object.file.string(), "marker.txt" }).output;
            EXPECT_EQ(marker.size(), 1000 * image_test::kMarkerText.size());
        } else {
            EXPECT_TRUE(source == restoredBytes); // no file system: read whole
        }
        // Only the used-sector kind gets this far. The comparisons above look only at units the
        // tools call used; this check would also notice a marker file whose blocks the map had
        // left out.
        if (partition->number == 1 || partition->number == 2 || partition->number == 6) {
            EXPECT_TRUE(Contains(restoredBytes, image_test::kMarkerText));
        }
    }
    // The four are the FAT, ext, NTFS and raw volumes. An image of the drive kind is not held to
    // this number; its bytes are checked through its regions.
    if (c.kind != ImageKindForensicDrive) {
        EXPECT_EQ(volumesChecked, 4u);
    }
}

// every kind with every coding; each kind and each coding split once and once not
const Case kCases[] = {
    { ImageKindUsedSectors, Coding::Plain, false },
    { ImageKindUsedSectors, Coding::Lznt1, true },
    { ImageKindUsedSectors, Coding::Lznt1Aes, false },
    { ImageKindForensic, Coding::Plain, true },
    { ImageKindForensic, Coding::Lznt1, false },
    { ImageKindForensic, Coding::Lznt1Aes, true },
    { ImageKindForensicDrive, Coding::Plain, false },
    { ImageKindForensicDrive, Coding::Lznt1, true },
    { ImageKindForensicDrive, Coding::Lznt1Aes, true },
};

INSTANTIATE_TEST_SUITE_P(FixtureDisk, ImageCreateKinds, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return NameOf(info.param); });

} // namespace

namespace {

// One row of the refusal table: the arguments that vary, and the status and error code they must
// lead to.
struct Refusal
{
    const char* what;
    // The first goes to CreateImage, the second decides which parameter object is made. They
    // differ only in the row that tests this mismatch.
    uint16_t kind, parameterKind, compression, encryption, checksum;
    const char16_t* password;
    native::NTSTATUS status;
    int32_t code;
};

// Refused arguments end before any file is made, each with its status and code.
TEST_F(ImageCreateTest, RefusedArgumentsMakeNoFile)
{
    // Each row has a single wrong argument, so its code can be put down to that argument. The row
    // with the unknown encryption brings a password for this reason: without one it could be
    // refused with 115, as the AES-128 row is.
    const Refusal refusals[] = {
        { "AES-128 without password", 1, 1, 0, encryption::EncryptionAES128, 0, u"", native::STATUS_INVALID_PARAMETER,
            115 },
        { "unknown checksum", 1, 1, 0, 0, 99, u"", native::STATUS_UNSUCCESSFUL, 118 },
        { "unknown compression", 1, 1, 0x77, 0, 0, u"", native::STATUS_UNSUCCESSFUL, 117 },
        { "unknown encryption", 1, 1, 0, 0x1234, 0, u"x", native::STATUS_UNSUCCESSFUL, 116 },
        { "parameter of another kind", 2, 1, 0, 0, 0, u"", native::STATUS_INVALID_PARAMETER, 128 },
    };
    const fs::path dir = Out("refused");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const fs::path image = dir / "refused.kzi";
        EXPECT_EQ(engine->CreateImage(r.kind, r.compression, r.encryption, r.checksum,
                      windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()),
                      WholeDisk(r.parameterKind), basement::CUString(r.password), kComment, 0, 0),
            r.status);
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), r.code);
        // Checked after every row, so a file left behind is reported under the row that made it.
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// A used-sector image of the half-empty disk is smaller than a forensic one; an
// enciphered image does not show the marker text the disk holds a thousand times, a plain
// one does; a changed last byte or a changed block record flag makes validation fail.
TEST_F(ImageCreateTest, OutsideChecksOnTheWrittenFiles)
{
    const fs::path dir = Out("outside");
    const fs::path used = dir / "used.kzi", forensic = dir / "forensic.kzi", secret = dir / "secret.kzi";
    ASSERT_EQ(Create({ ImageKindUsedSectors, Coding::Plain, false }, used), 0u);
    ASSERT_EQ(Create({ ImageKindForensic, Coding::Plain, false }, forensic), 0u);
    ASSERT_EQ(Create({ ImageKindUsedSectors, Coding::Lznt1Aes, false }, secret), 0u);
    // Both images are plain, so the difference in size comes from the choice of blocks and not
    // from compression.
    EXPECT_LT(SizeOfSegments(used), SizeOfSegments(forensic));
    EXPECT_TRUE(Contains(ReadRange(used, 0, fs::file_size(used)), image_test::kMarkerText));
    EXPECT_FALSE(Contains(ReadRange(secret, 0, fs::file_size(secret)), image_test::kMarkerText));

    const basement::CUString path(Wide(used.string()).c_str());
    const uint16_t fileSystem = windows_system::DeviceKindNativeFileSystem;
    ASSERT_EQ(engine->ValidateImage(fileSystem, path, 1, {}), 0u);

    // where the first block record of the first volume lies
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(fileSystem, path, &info), 0u);
    ASSERT_FALSE(info.GetVolumes().empty());
    const uint32_t first = info.GetVolumes().front()->GetObjectNumber();
    // Starts at 0 so that a lookup that succeeds without setting an offset is caught by the check
    // below.
    int64_t recordAt = 0;
    {
        // This reader works without the engine, so the factories the engine would bring are set up
        // by hand. The block ends before the image is changed, and with it the reader and its open
        // device.
        windows_system::CDeviceFactory devices;
        compression::CompressionFactory compressions;
        encryption::EncryptionFactory encryptions;
        devices.Register<windows_system::CNativeFileSystem>(2, native::UNICODE_STRING {});
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        windows_system::CNativeFileSystem device;
        ASSERT_EQ(device.Open(path.c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions), 0u);
        CSectorImageReader reader(ImageKindUsedSectors);
        ASSERT_EQ(reader.Initialize(&device, &devices, &compressions, ReaderSetUp, true, &encryptions, {}), 0u);
        uint64_t interval = 0;
        // Asks for block 0 of the volume. The image is a single file, so the result can be used
        // directly as an offset into used.kzi.
        ASSERT_EQ(reader.LookupBlockOffset(first, 0, &recordAt, &interval), 0u);
        ASSERT_GT(recordAt, 0);
        device.Close();
    }
    const uint64_t size = fs::file_size(used);
    for (const uint64_t at : { size - 1, static_cast<uint64_t>(recordAt) }) {
        SCOPED_TRACE(at);
        // The original byte is kept and written back after the check. The second validation then
        // proves that the failure came from this one byte, and the next place starts from an
        // intact image.
        const std::string was = ReadRange(used, at, 1);
        // The XOR changes the byte whatever its value: 0x01 becomes 0x41, and 0x41 becomes 0x01.
        image_test::WriteRange(used, at, std::string(1, static_cast<char>(was[0] ^ 0x40)));
        EXPECT_NE(engine->ValidateImage(fileSystem, path, 1, {}), 0u);
        image_test::WriteRange(used, at, was);
        EXPECT_EQ(engine->ValidateImage(fileSystem, path, 1, {}), 0u);
    }
}

// A file system device whose third created file takes no writes: the image write fails
// in its third segment file.
class CThirdSegmentReadOnly : public windows_system::CNativeFileSystem
{
public:
    native::NTSTATUS Create(const basement::WCHAR* name, uint32_t access, uint32_t attributes, uint32_t share,
        uint32_t disposition, uint32_t options, const int64_t* allocationSize) override
    {
        native::NTSTATUS s
            = CNativeFileSystem::Create(name, access, attributes, share, disposition, options, allocationSize);
        // Only successful creations are counted, because the increment is not reached after a
        // failed one. The third file exists by then; it is closed and opened again for reading, so
        // the caller sees a success and fails only when it writes.
        if (s == native::STATUS_SUCCESS && ++created == 3) {
            Close();
            s = Open(name, kImageReadAccess, kImageReadShare, kImageReadOptions);
        }
        return s;
    }
    // Counts per device object, so the third file is reached only when one object creates all
    // segments of an image.
    int created = 0;
};

// The key that makes CreateImage use the device above; it has to differ from
// DeviceKindNativeFileSystem for a call to choose between the two.
constexpr uint16_t kFailingDeviceKind = 9;

// Deriving from the engine opens the way to its device factory. The base class is constructed
// first, so the factory exists when the test device is added.
class CEngineWithFailingDevice : public CImageEngineLib
{
public:
    CEngineWithFailingDevice()
    {
        deviceFactory.Register<CThirdSegmentReadOnly>(kFailingDeviceKind, native::UNICODE_STRING {});
    }
};

TEST_F(ImageCreateTest, AFailedWriteLeavesNoSegment)
{
    // The fixture's engine does not know the failing device, so this test uses one of its own and
    // takes the drives and the parameter from it too.
    CEngineWithFailingDevice failing;
    storage::DriveList& drives = failing.GetDrives(true);
    ASSERT_EQ(drives.size(), 1u);
    CBaseImageParameter* p = nullptr;
    ASSERT_EQ(failing.CreateImageParameter(ImageKindForensic, &p), 0u);
    dynamic_cast<CSectorImageParameter*>(p)->SetSourceLists({ drives.front() }, {}, {});
    const fs::path dir = Out("failed");
    const fs::path image = dir / "disk.kzi";
    // The split argument must be 1, since a single file would never reach the third creation. A
    // plain forensic image keeps every byte, which makes for many segments.
    const native::NTSTATUS status = failing.CreateImage(ImageKindForensic, 0, 0, 0, kFailingDeviceKind,
        basement::CUString(Wide(image.string()).c_str()), p, basement::CUString(), kComment, 1, 0);
    EXPECT_NE(status, 0u);
    // The status only has to be an error; this code shows that the operation ended at the failed
    // write and not at an argument check.
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), PipelineSystemCall); // the write's own cause
    EXPECT_TRUE(fs::is_empty(dir)) << "segments left behind";
    // The parameter came from the local engine and is given back before that engine goes out of
    // scope.
    failing.ReleaseImageParameter(&p);
}

// The client stops the operation at its first progress report: every stage ends, the
// record says cancelled and no segment is left.
TEST_F(ImageCreateTest, CancelLeavesNoSegment)
{
    // Makes the client answer its progress reports with a request to stop.
    client.notifyAnswer = 1;
    const fs::path dir = Out("cancelled");
    EXPECT_EQ(Create({ ImageKindForensic, Coding::Lznt1, true }, dir / "disk.kzi"), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), PipelineCancelled);
    EXPECT_TRUE(fs::is_empty(dir));
}

// One row of the table of later operations. The call is stored and runs only in the loop, so its
// status and error code can be read directly after it.
struct LaterOperation
{
    const char* what;
    std::function<native::NTSTATUS()> call;
    native::NTSTATUS status;
    int32_t code;
};

// The operations check their arguments first: password, parameter kind, the parameter's
// lists. None of them leaves a new file.
TEST_F(ImageCreateTest, LaterOperationsCheckTheirArguments)
{
    const fs::path dir = Out("later");
    const fs::path image = dir / "secret.kzi";
    ASSERT_EQ(Create({ ImageKindUsedSectors, Coding::Lznt1Aes, false }, image), 0u);
    // Hides the namespace alias of the same name for plain uses. The fs::exists in the loop still
    // finds the namespace, because a name in front of :: is looked up among namespaces and types
    // only.
    const uint16_t fs = windows_system::DeviceKindNativeFileSystem;
    const basement::CUString path(Wide(image.string()).c_str());
    const basement::CUString wrong(u"falsch");
    const basement::CUString newPath(Wide((dir / "new.kzi").string()).c_str());
    const native::NTSTATUS invalid = native::STATUS_INVALID_PARAMETER;
    // Has the kind of the image and a source list but no linkages, so it passes the kind check and
    // is then refused for the empty lists with code 4.
    CBaseImageParameter* own = WholeDisk(ImageKindUsedSectors);
    CBaseImageParameter* other = WholeDisk(ImageKindForensic);
    // The lambdas capture by reference, so everything they use must outlive the table. Rows that
    // test something else pass the right password where the image needs one. A wrong password and
    // a missing one share code 115 but differ in status; a null parameter gives 128 for restore
    // and convert, but 4 for the incremental image.
    const LaterOperation operations[] = {
        { "restore, wrong password", [&] { return engine->RestoreImage(fs, path, own, wrong); },
            native::STATUS_UNSUCCESSFUL, 115 },
        { "restore, no parameter", [&] { return engine->RestoreImage(fs, path, nullptr, kPassword); }, invalid, 128 },
        { "restore, parameter of another kind", [&] { return engine->RestoreImage(fs, path, other, kPassword); },
            invalid, 128 },
        { "restore without linkages", [&] { return engine->RestoreImage(fs, path, own, kPassword); }, invalid, 4 },
        { "mount, wrong password", [&] { return engine->MountImage(fs, path, wrong, own); },
            native::STATUS_UNSUCCESSFUL, 115 },
        { "mount without the mount service", [&] { return engine->MountImage(fs, path, kPassword, own); },
            native::STATUS_OBJECT_NAME_NOT_FOUND, 126 },
        { "measure, wrong password", [&] { return engine->MeasureChangedData(fs, path, wrong, 0, 1); },
            native::STATUS_UNSUCCESSFUL, 115 },
        { "incremental without parameter",
            [&] {
                return engine->CreateIncrementalImage(
                    fs, path, kPassword, 1, 0, fs, newPath, nullptr, basement::CUString(), kComment, 0, 0);
            },
            invalid, 4 },
        { "incremental, enciphered without password",
            [&] {
                return engine->CreateIncrementalImage(fs, path, kPassword, 1, encryption::EncryptionAES256, fs, newPath,
                    own, basement::CUString(), kComment, 0, 0);
            },
            invalid, 115 },
        { "convert, no parameter",
            [&] { return engine->ConvertImage(1, 0, fs, newPath, nullptr, basement::CUString(), kComment, 0); },
            invalid, 128 },
        { "convert without descriptions",
            [&] { return engine->ConvertImage(1, 0, fs, newPath, own, basement::CUString(), kComment, 0); }, invalid,
            4 },
        { "copy, parameter of another kind", [&] { return engine->CopyDrives(ImageKindUsedSectors, other, 0); },
            invalid, 128 },
        { "copy without linkages", [&] { return engine->CopyDrives(ImageKindUsedSectors, own, 0); }, invalid, 4 },
    };
    for (const LaterOperation& o : operations) {
        SCOPED_TRACE(o.what);
        EXPECT_EQ(o.call(), o.status);
        // Read before any other call to the engine, as the error record is shared by the whole
        // program and a later operation may replace it.
        EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), o.code);
        EXPECT_FALSE(fs::exists(dir / "new.kzi"));
        EXPECT_TRUE(engine->GetPasswords().empty()); // forgotten when the operation ends
    }
    EXPECT_EQ(SegmentsOf(image).size(), 1u); // the image itself is untouched
}

// Unmounting needs the mount service's control device.
TEST_F(ImageCreateTest, UnmountingNeedsTheMountService)
{
    // No device is registered under the driver's name yet, so even an empty list of drives is
    // refused.
    EXPECT_EQ(engine->UnmountImages({}), native::STATUS_OBJECT_NAME_NOT_FOUND);
    // Gives the driver's name an opener that hands out a handle to /dev/null. That is enough for
    // this test, since an empty list leaves no drive to release.
    native::RegisterDeviceName(
        CMountDriver::DeviceName(), [](const std::u16string&, uint32_t access, native::HANDLE* out) {
            const std::u16string null = u"\\??\\/dev/null";
            native::UNICODE_STRING name {};
            name.Buffer = const_cast<char16_t*>(null.c_str());
            // Both lengths are in bytes and leave out the terminator: the 13 characters of the
            // path give 26.
            name.Length = name.MaximumLength = static_cast<uint16_t>(null.size() * 2);
            native::IO_STATUS_BLOCK iosb {};
            return native::NtOpenFile(out, access, &name, &iosb, 3, 0x60);
        });
    EXPECT_EQ(engine->UnmountImages({}), 0u); // no drive to release
    // The registration holds for the whole program. Taking the opener away again lets later tests
    // find no mount service, which the mount row of LaterOperationsCheckTheirArguments relies on.
    native::RegisterDeviceName(CMountDriver::DeviceName(), {});
}

} // namespace
