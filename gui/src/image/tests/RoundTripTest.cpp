// Whole chains over file-system images made by the standard tools: source read →
// encode → image write, then image read → decode → target write onto a prepared file.
// The restored volume equals the source on every block the outside readers call used
// (every byte for a forensic image); without fill the free blocks keep their old bytes.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/ProcessThread.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/testing/RestoreChain.h"
#include "gui/src/image/tests/ChainSupport.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace image;
using testing_support::HaveTool;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;
// Fills the target beforehand in the case without fill, so that a block the restore did not touch
// can be recognised.
constexpr uint8_t kOldByte = 0xEE;

// Widens char by char without decoding, which is right for ASCII paths and names.
std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

void WriteFile(const fs::path& p, size_t n, uint8_t seed)
{
    // noise in the first half of every 4 KiB, one byte repeated in the second
    std::string data(n, '\0');
    // The + 1 gives a non-zero start even for seed 0. An xorshift state of zero would stay zero
    // and yield no noise.
    uint32_t x = seed * 2654435761u + 1;
    // The state advances for every byte, also in the repeated half, and noise bytes take its low
    // eight bits. For seed 1, byte 2047 is noise and bytes 2048 to 4095 are 0x01.
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(i % 4096 < 2048 ? x : seed);
    }
    image_test::WriteBytes(p, data.data(), data.size());
}

enum class FileSystem { Fat16, Ext4, Ntfs };

// One chain to run. A split of 0 means an image in one file, otherwise it is a size in bytes; fill
// also decides what the target holds before the restore.
struct Case
{
    const char* what;
    FileSystem fileSystem;
    uint16_t kind;
    bool compress, encipher;
    uint64_t split;
    bool fill = true;
};

class RoundTripTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // The error record, the cancel state and the client belong to process-wide objects, so
        // anything an earlier test left there must go first.
        basement::CErrorInformation::GetInstance().Reset();
        basement::CCommuncation::GetInstance().ResetCancel();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        compressions.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        tree = dir.path() / "tree";
        fs::create_directories(tree / "sub");
        // Large enough to force a second file at a 1 MiB split even when compressed. Of the
        // 2500000 bytes, 610 * 2048 + 1440 = 1250720 are noise, which is more than 1048576.
        WriteFile(tree / "a.bin", 2500000, 1);
        WriteFile(tree / "sub" / "b.bin", 70000, 2);
        WriteFile(tree / "c.txt", 900, 3);
    }
    // The client is a member of the fixture, so the global object must let go of its pointer
    // before the fixture is destroyed.
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    // the source volume image; empty with a reason when a tool is missing
    std::string MakeSource(FileSystem kind, fs::path& image, uint8_t& storageKind)
    {
        // Set before the tools are looked for, so the caller has the path whatever the result. An
        // empty string returned means success.
        image = dir.path() / "source.img";
        const std::string path = image.string();
        switch (kind) {
        case FileSystem::Fat16:
            if (!HaveTool("mkfs.fat") || !HaveTool("mcopy"))
                return "needs mkfs.fat and mcopy";
            storageKind = storage::FileSystemFat;
            // -C makes the file itself and counts in KiB, so 16384 gives 16 MiB. mcopy -s takes
            // the sub folder along with its file; c.txt is not copied.
            if (RunTool({ "mkfs.fat", "-F", "16", "-C", path, "16384" }).exitCode != 0
                || RunTool({ "mcopy", "-s", "-i", path, (tree / "a.bin").string(), (tree / "sub").string(), "::/" })
                        .exitCode
                    != 0)
                return "mkfs.fat or mcopy failed";
            return {};
        case FileSystem::Ext4:
            if (!HaveTool("mke2fs") || !HaveTool("dumpe2fs"))
                return "needs mke2fs and dumpe2fs";
            storageKind = storage::FileSystemExt;
            // -d fills the new file system from the whole tree without mounting it. The block size
            // of 4096 must agree with the unit the test compares for ext4.
            if (RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-b", "4096", "-d", tree.string(), path, "16M" }).exitCode
                != 0)
                return "mke2fs failed";
            return {};
        case FileSystem::Ntfs:
            // ntfsls and ntfscat are not run here but by the comparison at the end of the test, so
            // their absence is found before any work is done.
            if (!HaveTool("mkntfs") || !HaveTool("ntfscp") || !HaveTool("ntfsls") || !HaveTool("ntfscat"))
                return "needs mkntfs, ntfscp, ntfsls and ntfscat";
            storageKind = storage::FileSystemNtfs;
            // mkntfs formats an existing file and takes the volume size from it, so an empty file
            // is made and stretched to 16 MiB first. -F lets it accept something that is no block
            // device.
            std::ofstream(path, std::ios::binary).close();
            fs::resize_file(image, 16 * kMiB);
            if (RunTool({ "mkntfs", "-q", "-F", "-Q", path }).exitCode != 0
                || RunTool({ "ntfscp", "-q", path, (tree / "a.bin").string(), "a.bin" }).exitCode != 0)
                return "mkntfs or ntfscp failed";
            return {};
        }
        return "unknown file system";
    }

    // Runs source read, encode and write as three steps of one pipeline and returns its status.
    // The volume is kept in the fixture because Restore asks it for its object number.
    NTSTATUS CreateImage(const Case& c, const fs::path& source, uint8_t storageKind)
    {
        VolumeRecord record;
        record.size = fs::file_size(source);
        record.fileSystem = storageKind;
        volume = std::make_unique<CImageVolume>(record);
        // The image file takes the place of a device: its path is the device name of the volume.
        volume->GetDeviceName() = basement::CUString(U16(source.string()).c_str());
        std::unique_ptr<CSectorImage> writer;
        if (c.kind == ImageKindUsedSectors)
            writer = std::make_unique<CUsedSectorImage>();
        else
            writer = std::make_unique<CForensicSectorImage>();
        writer->SetCompressionFactory(&compressions);
        writer->SetSplitSize(c.split);
        if (c.compress)
            writer->SetDataCompression(&lznt1);
        if (c.encipher) {
            // Must be the password that Restore passes when it opens the image. Restore passes it
            // for images without encryption too.
            aes.SetPassword(u"Geheim");
            writer->SetEncryption(&aes);
        }
        std::vector<CImageDrive*> drives;
        std::vector<CImageVolume*> volumes { volume.get() };
        // Build the table before the next statement, which uses the volume's object number as the
        // key of the interval map.
        EXPECT_EQ(writer->BuildObjectTable(&drives, &volumes), 0u);
        IntervalMap intervals { { volume->GetObjectNumber(),
            CSectorImage::ComputeIndexInterval(c.split, record.size, 0) } };

        windows_system::CNativeFileSystem target;
        const std::u16string name = U16((dir.path() / "x.kzi").string());
        // kCreateNew asks for a file that is not there yet, which holds because each test has its
        // own folder and writes one image.
        EXPECT_EQ(target.Create(name.c_str(), kImageWriteAccess, kImageFileAttributes, kImageWriteShare, kCreateNew,
                      kImageWriteOptions, nullptr),
            0u);
        // The first queue carries blocks from the source read to the encoder, the second from the
        // encoder to the writer.
        CImageBlockQueue read(32), coded(32);
        SourceReadParameter sourceRead;
        sourceRead.output = &read;
        sourceRead.kind = c.kind;
        sourceRead.volumes = &volumes;
        sourceRead.intervals = &intervals;
        ProcessThreadParameter encode;
        encode.input = &read;
        encode.output = &coded;
        // A null pointer leaves the stage out of the coding. The encode step runs in any case,
        // since it is what moves the blocks from one queue to the other.
        encode.compression = c.compress ? &lznt1 : nullptr;
        encode.encryption = c.encipher ? &aes : nullptr;
        ImageWriteParameter write;
        write.input = &coded;
        write.target = &target;
        write.targetName = basement::CUString(name.c_str(), name.size());
        write.splitSize = c.split;
        write.writer = writer.get();
        CPipeline pipeline;
        // The value Add returns is handed to the Add of the following step, which ties encoding to
        // reading and writing to encoding.
        const int a = pipeline.Add(&SourceReadThread, &sourceRead);
        const int b = pipeline.Add(&ProcessThread, &encode, a);
        pipeline.Add(&ImageWriteThread, &write, b);
        // Queues, parameters and target are locals, so the steps must be done with them when Run
        // returns. The target is closed after that, before Restore opens the same file.
        const NTSTATUS s = pipeline.Run();
        target.Close();
        return s;
    }

    // restores the image's volume onto the target file
    NTSTATUS Restore(const Case& c, const fs::path& targetFile, int32_t* code = nullptr)
    {
        image_test::ImageToRestore image;
        EXPECT_EQ(image.Open(dir.path() / "x.kzi", c.kind, u"Geheim"), 0u);
        // Works only after CreateImage, which makes the volume.
        const uint32_t number = volume->GetObjectNumber();
        CImageVolume* restored = nullptr;
        CImageRegion* region = nullptr;
        EXPECT_EQ(image.Reader().FindObject(number, &restored, &region, nullptr), 0u);
        // The EXPECT above does not stop the function, so this return keeps a missing volume from
        // being dereferenced.
        if (!restored)
            return native::STATUS_UNSUCCESSFUL;
        // the operation names the target device of each restored volume
        restored->GetDeviceName() = basement::CUString(U16(targetFile.string()).c_str());
        return image.Restore({ number }, c.fill, code);
    }

    // Declared first and so destroyed last, after the members that may still refer to files in it.
    testing_support::TempDir dir { "halvard-test-roundtrip" };
    fs::path tree;
    compression::CompressionFactory compressions;
    // The writer and the encode step get pointers to these same two objects, so the one
    // SetPassword call in CreateImage holds for both.
    compression::CLZNT1Standard lznt1;
    encryption::CAESCFB256 aes;
    std::unique_ptr<CImageVolume> volume;
    image_test::ScriptedClient client;
};

TEST_P(RoundTripTest, TheRestoredVolumeHoldsTheSourceData)
{
    const Case& c = GetParam();
    fs::path source;
    uint8_t storageKind = 0;
    // A tool that is missing and a tool that fails both end in a skip with the reason, not in a
    // failure.
    if (const std::string why = MakeSource(c.fileSystem, source, storageKind); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(CreateImage(c, source, storageKind), 0u);
    // The first file keeps the plain name x.kzi, so the second, x(1).kzi, is the proof that the
    // image was really divided.
    if (c.split) {
        EXPECT_TRUE(fs::exists(dir.path() / "x(1).kzi"));
    }

    const fs::path targetFile = dir.path() / "target.img";
    const auto original = image_test::ReadBytes(source);
    // The target has the size of the source. It starts as zeros where fill is on and as 0xEE where
    // it is off.
    const std::string blank(original.size(), static_cast<char>(c.fill ? 0 : kOldByte));
    image_test::WriteBytes(targetFile, blank.data(), blank.size());
    ASSERT_EQ(Restore(c, targetFile), 0u);
    const auto restored = image_test::ReadBytes(targetFile);
    ASSERT_EQ(restored.size(), original.size());

    if (c.kind == ImageKindForensic) {
        EXPECT_TRUE(restored == original);
        return;
    }
    // used sectors: the used units as the outside readers name them
    uint64_t unit = 512;
    // Stays empty for NTFS, so the loop below does nothing there and that file system is checked
    // through its own tools instead.
    std::vector<bool> used;
    if (c.fileSystem == FileSystem::Fat16) {
        used = image_test::Fat16UsedSectors(original);
    } else if (c.fileSystem == FileSystem::Ext4) {
        unit = 4096;
        used = image_test::Ext4UsedBlocks(source.string(), original.size(), unit);
    }
    size_t usedUnits = 0, differing = 0, keptOld = 0, freeUnits = 0;
    const std::vector<uint8_t> oldUnit(unit, kOldByte);
    // Unit u covers the bytes from u * unit on: with ext4, unit 3 is 12288 to 16383. Used units
    // must match the source, while for free units only those still wholly 0xEE are counted.
    for (size_t u = 0; u < used.size(); ++u) {
        const auto a = original.begin() + static_cast<ptrdiff_t>(u * unit);
        const auto b = restored.begin() + static_cast<ptrdiff_t>(u * unit);
        if (used[u]) {
            ++usedUnits;
            differing += !std::equal(a, a + static_cast<ptrdiff_t>(unit), b);
        } else {
            ++freeUnits;
            keptOld += std::memcmp(restored.data() + u * unit, oldUnit.data(), unit) == 0;
        }
    }
    EXPECT_EQ(differing, 0u);
    // Without this an empty map, or one with every unit marked the same way, could let the
    // comparison pass without having tested anything.
    if (c.fileSystem != FileSystem::Ntfs) {
        EXPECT_GT(usedUnits, 0u);
        EXPECT_GT(freeUnits, 0u);
    }
    // Every free unit must be untouched, not just some of them; one written byte other than 0xEE
    // makes the two counts differ.
    if (!c.fill) {
        EXPECT_EQ(keptOld, freeUnits); // free blocks keep their old bytes
    }
    if (c.fileSystem == FileSystem::Ntfs) {
        // the restored volume lists the same files
        const auto before = RunTool({ "ntfsls", "-a", "-l", source.string() }).output;
        const auto after = RunTool({ "ntfsls", "-a", "-l", targetFile.string() }).output;
        EXPECT_EQ(before, after);
        EXPECT_NE(after.find("a.bin"), std::string::npos);
        // A listing shows names and attributes but not contents, so a.bin is also read out of the
        // restored volume and compared with the file in the tree.
        const auto file = image_test::ReadBytes(tree / "a.bin");
        EXPECT_TRUE(
            RunTool({ "ntfscat", targetFile.string(), "a.bin" }).output == std::string(file.begin(), file.end()));
    }
}

// Each file system appears with both image kinds. The 1 MiB splits rely on the size of a.bin; the
// 4 MiB splits belong to uncompressed forensic images of 16 MiB, which cannot fit one file. Only
// the row that ends in false turns fill off.
const Case kCases[] = {
    { "fat16 used plain", FileSystem::Fat16, ImageKindUsedSectors, false, false, 0 },
    { "fat16 used lznt1 split", FileSystem::Fat16, ImageKindUsedSectors, true, false, kMiB },
    { "fat16 forensic lznt1 aes", FileSystem::Fat16, ImageKindForensic, true, true, 0 },
    { "ext4 used lznt1 aes split", FileSystem::Ext4, ImageKindUsedSectors, true, true, kMiB },
    { "ext4 used without fill", FileSystem::Ext4, ImageKindUsedSectors, true, false, 0, false },
    { "ext4 forensic plain split", FileSystem::Ext4, ImageKindForensic, false, false, 4 * kMiB },
    { "ntfs used lznt1", FileSystem::Ntfs, ImageKindUsedSectors, true, false, 0 },
    { "ntfs forensic aes split", FileSystem::Ntfs, ImageKindForensic, false, true, 4 * kMiB },
};

INSTANTIATE_TEST_SUITE_P(
    Chains, RoundTripTest, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case>& info) {
        // googletest accepts letters, digits and underscores in these names and wants them unique,
        // so "fat16 used plain" becomes fat16_used_plain. Two texts that differ in punctuation
        // alone would collide.
        std::string name = info.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
