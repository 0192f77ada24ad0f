// Incremental images of the fixture disk made through the engine after its ext4 and FAT
// volumes changed, read back with their parents; the changed-data measurement of an image
// against the disk.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/tests/CreateFixture.h"
#include "gui/src/image/tests/FsFacts.h"
#include "gui/src/image/tests/MemoryDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using image_test::WriteRange;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;
constexpr uint16_t kFileDevice = windows_system::DeviceKindNativeFileSystem;

basement::CUString Text(const fs::path& p)
{
    return basement::CUString(Wide(p.string()).c_str());
}

// the measurement lines "N % LABEL" as the client receives them
class MeasureClient : public image_test::ScriptedClient
{
public:
    std::vector<std::string> lines;
    int32_t Notify(
        int32_t message, int32_t percent, int32_t sub, int32_t subPercent, const basement::WCHAR* text) override
    {
        if (message == 13)
            lines.push_back(std::to_string(percent) + " %" + (text ? " " + image_test::Narrow(text) : ""));
        return ScriptedClient::Notify(message, percent, sub, subPercent, text);
    }
};

std::string Pattern(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<char>(seed >> 16);
    }
    return out;
}

class ImageIncrementalTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-incremental");
        disk = image_test::MakeCreateFixture(*home, why);
        for (const char* tool : { "debugfs", "mdel", "e2fsck", "fsck.fat" })
            if (!disk.empty() && !testing_support::HaveTool(tool)) {
                why = std::string(tool) + " missing";
                disk.clear();
            }
        if (disk.empty())
            return;
        pristine = ReadRange(disk, 0, testing_support::kFixtureDiskBytes);
        RegisterLocalEngine();
    }
    static void TearDownTestSuite()
    {
        CImageEngine::ReleaseInstance();
        home.reset();
    }

    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        WriteRange(disk, 0, pristine);
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
        engine->ClearExcludeMasks();
        Refresh();
    }
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    void Refresh()
    {
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        drive = drives.front();
    }

    CBaseImageParameter* Parameter(uint16_t kind, bool wholeDisk)
    {
        CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(kind, &p), 0u);
        if (auto* sector = dynamic_cast<CSectorImageParameter*>(p); sector && wholeDisk)
            sector->SetSourceLists({ drive }, {}, {});
        parameters.emplace_back(p, [this](CBaseImageParameter* q) { engine->ReleaseImageParameter(&q); });
        return p;
    }

    native::NTSTATUS Full(uint16_t kind, const fs::path& out)
    {
        return engine->CreateImage(kind, 1, 0, 1, kFileDevice, Text(out), Parameter(kind, true), {}, {}, 0, 0);
    }
    native::NTSTATUS Incremental(const fs::path& parent, const fs::path& out, uint16_t kind, uint16_t encryption = 0,
        const basement::CUString& password = {})
    {
        return engine->CreateIncrementalImage(kFileDevice, Text(parent), {}, 1, encryption, kFileDevice, Text(out),
            Parameter(kind, false), password, {}, 0, 0);
    }

    // one volume of the disk handed to a tool as a file of its own and written back
    void EditVolume(uint32_t partition, const std::function<void(const fs::path&)>& edit)
    {
        const auto& p = image_test::FixturePartition(partition);
        const fs::path file = *home / ("edit-" + std::to_string(partition) + ".img");
        std::ofstream(file, std::ios::binary) << ReadRange(disk, p.startSector * 512, p.sectors * 512);
        edit(file);
        WriteRange(disk, p.startSector * 512, ReadRange(file, 0, p.sectors * 512));
        fs::remove(file);
    }
    // ext4: a 2 MiB file rewritten, one file deleted; FAT: one file deleted, one added
    void ChangeVolumes(uint32_t seed)
    {
        const fs::path big = *home / "big.bin";
        std::ofstream(big, std::ios::binary) << Pattern(2 * kMiB, seed);
        EditVolume(2, [&](const fs::path& ext) {
            RunTool({ "debugfs", "-w", "-R", "rm /data.bin", ext.string() });
            RunTool({ "debugfs", "-w", "-R", "rm /big.bin", ext.string() });
            RunTool({ "debugfs", "-w", "-R", "write " + big.string() + " big.bin", ext.string() });
        });
        EditVolume(1, [&](const fs::path& fat) {
            RunTool({ "mdel", "-i", fat.string(), "::/marker.txt" });
            RunTool({ "mdel", "-i", fat.string(), "::/big.bin" });
            RunTool({ "mcopy", "-i", fat.string(), big.string(), "::/big.bin" });
        });
        Refresh();
    }

    // The image restored into files: each volume equals the disk's partition, byte for byte
    // for kind 2; for kind 1 in every unit its file system uses (as dumpe2fs and fsck.fat -v
    // name them), both outside checkers pass and the files are equal.
    void ExpectRestoresTheDisk(const fs::path& image, uint16_t kind, const std::string& name)
    {
        const fs::path dir = *home / "out" / name;
        fs::create_directories(dir);
        std::vector<image_test::RestoredObject> restored;
        ASSERT_EQ(image_test::RestoreObjects(image, kind, u"", dir, testing_support::kFixtureDiskBytes, restored), 0u);
        int checked = 0;
        for (const auto& object : restored) {
            if (object.region)
                continue;
            const auto& fat = image_test::FixturePartition(1);
            const auto& ext = image_test::FixturePartition(2);
            const bool isFat = object.start == fat.startSector * 512, isExt = object.start == ext.startSector * 512;
            if (!isFat && !isExt)
                continue;
            ++checked;
            SCOPED_TRACE(isFat ? "FIXFAT" : "FIXEXT");
            const auto source = ReadRange(disk, object.start, object.length);
            if (kind != ImageKindUsedSectors) {
                EXPECT_TRUE(source == ReadRange(object.file, 0, object.length));
                continue;
            }
            const fs::path copy = dir / "source.volume";
            std::ofstream(copy, std::ios::binary) << source;
            const std::string back = ReadRange(object.file, 0, object.length);
            uint64_t unit = 512;
            const std::vector<bool> used = image_test::FixtureUsedUnits(isFat ? 1 : 2, copy.string(), source, unit);
            ASSERT_FALSE(used.empty());
            size_t differing = 0;
            for (size_t k = 0; k < used.size() && (k + 1) * unit <= back.size(); ++k)
                if (used[k] && std::memcmp(source.data() + k * unit, back.data() + k * unit, unit) != 0)
                    ++differing;
            EXPECT_EQ(differing, 0u);
            if (isExt) {
                EXPECT_EQ(RunTool({ "e2fsck", "-fn", object.file.string() }).exitCode, 0);
                for (const char* file : { "/big.bin", "/marker.txt", "/hello.txt" }) {
                    const auto a = RunTool({ "debugfs", "-R", std::string("cat ") + file, object.file.string() });
                    const auto b = RunTool({ "debugfs", "-R", std::string("cat ") + file, copy.string() });
                    EXPECT_EQ(a.output, b.output) << file;
                }
            } else {
                EXPECT_EQ(RunTool({ "fsck.fat", "-n", object.file.string() }).exitCode, 0);
                for (const std::string& file : fatFiles) {
                    const auto a = RunTool({ "mtype", "-i", object.file.string(), file });
                    const auto b = RunTool({ "mtype", "-i", copy.string(), file });
                    EXPECT_EQ(a.output, b.output) << file;
                }
            }
        }
        EXPECT_EQ(checked, 2);
    }

    static uint64_t SizeOf(const fs::path& p) { return fs::exists(p) ? fs::file_size(p) : 0; }

    static inline std::unique_ptr<testing_support::TempDir> home;
    static inline std::string disk, why, pristine;
    CImageEngineLib* engine = nullptr;
    storage::CDrive* drive = nullptr;
    MeasureClient client;
    std::vector<std::string> fatFiles { "::/big.bin", "::/page.swp", "::/data.bin" };
    std::vector<std::unique_ptr<CBaseImageParameter, std::function<void(CBaseImageParameter*)>>> parameters;
};

class IncrementalKinds : public ImageIncrementalTest, public ::testing::WithParamInterface<uint16_t>
{
};

// An unchanged disk costs almost nothing; after the change the incremental image is
// smaller than a full one and restores the changed disk.
TEST_P(IncrementalKinds, StoresOnlyTheChangeAndRestoresTheChangedDisk)
{
    const uint16_t kind = GetParam();
    const fs::path dir = *home / ("kind" + std::to_string(kind));
    fs::create_directories(dir);
    ASSERT_EQ(Full(kind, dir / "full.kzi"), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    ASSERT_EQ(Incremental(dir / "full.kzi", dir / "same.kzi", kind), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    // a sector image of this mostly empty disk packs to little, next to which the digests
    // of its unchanged blocks weigh more
    EXPECT_LT(SizeOf(dir / "same.kzi") * (kind == ImageKindUsedSectors ? 100 : 50), SizeOf(dir / "full.kzi"));

    ChangeVolumes(7);
    ASSERT_EQ(Incremental(dir / "full.kzi", dir / "changed.kzi", kind), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ASSERT_EQ(Full(kind, dir / "full-changed.kzi"), 0u);
    EXPECT_LT(SizeOf(dir / "changed.kzi"), SizeOf(dir / "full-changed.kzi"));
    EXPECT_EQ(engine->ValidateImage(kFileDevice, Text(dir / "changed.kzi"), 1, {}), 0u);
    ExpectRestoresTheDisk(dir / "changed.kzi", kind, "kind" + std::to_string(kind));
}

INSTANTIATE_TEST_SUITE_P(Kinds, IncrementalKinds, ::testing::Values(uint16_t { 1 }, uint16_t { 2 }));

// A second level restores the second change; without its first parent it cannot be read.
TEST_F(ImageIncrementalTest, ASecondLevelNeedsTheWholeChain)
{
    const fs::path dir = *home / "chain";
    fs::create_directories(dir);
    ASSERT_EQ(Full(ImageKindUsedSectors, dir / "full.kzi"), 0u);
    ChangeVolumes(11);
    ASSERT_EQ(Incremental(dir / "full.kzi", dir / "first.kzi", ImageKindUsedSectors), 0u);
    ChangeVolumes(13);
    EditVolume(1, [&](const fs::path& fat) {
        const fs::path text = *home / "second.txt";
        std::ofstream(text) << "the second change\n";
        RunTool({ "mcopy", "-i", fat.string(), text.string(), "::/second.txt" });
    });
    Refresh();
    fatFiles.push_back("::/second.txt");
    ASSERT_EQ(Incremental(dir / "first.kzi", dir / "second.kzi", ImageKindUsedSectors), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ExpectRestoresTheDisk(dir / "second.kzi", ImageKindUsedSectors, "chain");

    // the engine's restore of the ext4 volume onto its own partition: once the first parent
    // is gone it fails, and the disk keeps every byte
    CImageInformation info;
    ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "second.kzi"), &info), 0u);
    auto* p = dynamic_cast<CSectorImageParameter*>(Parameter(ImageKindUsedSectors, false));
    ASSERT_NE(p, nullptr);
    CTargetSourceLinkage linkage;
    ASSERT_TRUE(engine->FindVolumeByDeviceName(&linkage.targetVolume, Text(disk + ":2")));
    for (const auto& v : info.GetVolumes())
        if (v->GetPartitionOffset() == image_test::FixturePartition(2).startSector * 512)
            linkage.sourceVolumes.push_back(v->GetObjectNumber());
    ASSERT_EQ(linkage.sourceVolumes.size(), 1u);
    p->linkages = { linkage };
    // with the whole chain it restores the volume as it is
    ASSERT_EQ(engine->RestoreImage(kFileDevice, Text(dir / "second.kzi"), p, {}), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    const std::string before = ReadRange(disk, 0, testing_support::kFixtureDiskBytes);

    fs::rename(dir / "full.kzi", *home / "moved.kzi");
    std::vector<image_test::RestoredObject> restored;
    const fs::path out = *home / "out" / "chain-broken";
    fs::create_directories(out);
    EXPECT_NE(image_test::RestoreObjects(
                  dir / "second.kzi", ImageKindUsedSectors, u"", out, testing_support::kFixtureDiskBytes, restored),
        0u);
    EXPECT_NE(engine->RestoreImage(kFileDevice, Text(dir / "second.kzi"), p, {}), 0u);
    EXPECT_TRUE(ReadRange(disk, 0, testing_support::kFixtureDiskBytes) == before);
    fs::rename(*home / "moved.kzi", dir / "full.kzi");
}

// A new encrypted image without a password is refused before any file is written.
TEST_F(ImageIncrementalTest, AnEncryptedIncrementalNeedsItsPassword)
{
    const fs::path dir = *home / "password";
    fs::create_directories(dir);
    ASSERT_EQ(Full(ImageKindUsedSectors, dir / "full.kzi"), 0u);
    EXPECT_EQ(Incremental(dir / "full.kzi", dir / "inc.kzi", ImageKindUsedSectors, encryption::EncryptionAES256),
        native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), 115);
    EXPECT_FALSE(fs::exists(dir / "inc.kzi"));
}

// One line per object: the changed share of a labelled volume, 0 % where nothing changed,
// "no name" for a volume without a label.
TEST_F(ImageIncrementalTest, MeasuresTheChangedShareOfEachVolume)
{
    const fs::path dir = *home / "measure";
    fs::create_directories(dir);
    ASSERT_EQ(Full(ImageKindForensic, dir / "full.kzi"), 0u);
    ASSERT_EQ(engine->MeasureChangedData(kFileDevice, Text(dir / "full.kzi"), {}, 0, 1), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    for (const std::string& line : client.lines)
        EXPECT_EQ(line.rfind("0 %", 0), 0u) << line;
    EXPECT_NE(std::find(client.lines.begin(), client.lines.end(), "0 % FIXEXT"), client.lines.end());
    EXPECT_NE(std::find(client.lines.begin(), client.lines.end(), "0 % no name"), client.lines.end());

    // 3 MiB of the 30 MiB ext4 volume rewritten behind its first MiB: 10 %
    const auto& ext = image_test::FixturePartition(2);
    ASSERT_EQ(ext.sectors * 512, 30 * kMiB);
    WriteRange(disk, ext.startSector * 512 + 20 * kMiB, Pattern(3 * kMiB, 5));
    Refresh();
    client.lines.clear();
    ASSERT_EQ(engine->MeasureChangedData(kFileDevice, Text(dir / "full.kzi"), {}, 0, 1), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    EXPECT_NE(std::find(client.lines.begin(), client.lines.end(), "10 % FIXEXT"), client.lines.end())
        << ::testing::PrintToString(client.lines);
    EXPECT_NE(std::find(client.lines.begin(), client.lines.end(), "0 % FIXFAT"), client.lines.end());
}

} // namespace
