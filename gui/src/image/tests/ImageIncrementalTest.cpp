// Incremental images of the fixture disk made through the engine after its ext4 and FAT
// volumes changed, read back with their parents; the changed-data measurement of an image
// against the disk.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/EngineSuite.h"
#include "gui/src/image/testing/FsFacts.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "gui/src/image/tests/StoredRecords.h"
#include "platform/rtl/Endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using image_test::WriteRange;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;
constexpr uint16_t kFileDevice = windows_system::DeviceKindNativeFileSystem;
// the partitions of the fixture disk that hold a volume
constexpr uint32_t kVolumePartitions[] = { 1, 2, 5, 6 };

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

class ImageIncrementalTest : public image_test::EngineSuite<ImageIncrementalTest, MeasureClient>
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
        pristine = (*home / "pristine.img").string();
        fs::copy_file(disk, pristine);
        // the disk restores go to: the same partition table, zeros in every partition
        zeroed = CopyWithPartitionsFilled("zeroed.img", '\0');
        target = (*home / "target.img").string();
        fs::copy_file(zeroed, target);
        ListDisks();
    }

    void SetUp() override
    {
        EngineSuite::SetUp();
        if (!Ready())
            return;
        image_test::CopyOver(pristine, disk);
        engine->ClearExcludeMasks();
        Refresh();
    }

    void Refresh()
    {
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 2u);
        drive = drives[0];
        second = drives[1];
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

    native::NTSTATUS Full(
        uint16_t kind, const fs::path& out, uint16_t encryption = 0, const basement::CUString& password = {})
    {
        return engine->CreateImage(
            kind, 1, encryption, 1, kFileDevice, Text(out), Parameter(kind, true), password, {}, 0, 0);
    }
    native::NTSTATUS Incremental(const fs::path& parent, const fs::path& out, uint16_t kind, uint16_t encryption = 0,
        const basement::CUString& password = {}, const basement::CUString& parentPassword = {})
    {
        return engine->CreateIncrementalImage(kFileDevice, Text(parent), parentPassword, 1, encryption, kFileDevice,
            Text(out), Parameter(kind, false), password, {}, 0, 0);
    }

    // one volume of the disk handed to a tool as a file of its own and written back
    void EditVolume(uint32_t partition, const std::function<void(const fs::path&)>& edit)
    {
        const auto& p = image_test::FixturePartition(partition);
        // kept for the next edit, which writes over it in place
        const fs::path file = *home / ("edit-" + std::to_string(partition) + ".img");
        image_test::CopyOver(disk, file, p.startSector * 512, p.sectors * 512);
        edit(file);
        image_test::CopyBytes(file, 0, disk, p.startSector * 512, p.sectors * 512);
    }
    // ext4: a 2 MiB file rewritten, one file deleted; FAT: one file deleted, one added
    void ChangeVolumes(uint32_t seed)
    {
        const fs::path big = *home / "big.bin";
        image_test::WriteFile(big, Pattern(2 * kMiB, seed));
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

    // The live volume of the second disk at the partition's place.
    storage::CVolume* TargetVolume(uint32_t partition)
    {
        const uint64_t start = image_test::FixturePartition(partition).startSector * 512;
        for (storage::CVolume* v : second->GetVolumeList())
            if (!v->GetRegionList().empty() && v->GetRegionList().front()->start == start)
                return v;
        return nullptr;
    }

    // The image restored through the engine onto the zeroed second disk, each volume onto
    // its own partition: kind 2 gives each partition back byte for byte; kind 1 every unit
    // its file system uses (as dumpe2fs, fsck.fat -v and $Bitmap name them), both outside
    // checkers pass and every file has the SHA-256 it has on the disk.
    void ExpectRestoresTheDisk(
        const fs::path& image, uint16_t kind, const std::string& name, const basement::CUString& password = {})
    {
        const fs::path dir = *home / "out" / name;
        fs::create_directories(dir);
        size_t linked = 0;
        ASSERT_EQ(RestoreVolumes(image, kind, password, &linked), 0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        ASSERT_EQ(linked, std::size(kVolumePartitions));

        for (uint32_t partition : kVolumePartitions) {
            SCOPED_TRACE("partition " + std::to_string(partition));
            const auto& part = image_test::FixturePartition(partition);
            const uint64_t at = part.startSector * 512, length = part.sectors * 512;
            if (kind != ImageKindUsedSectors || partition == 5) { // 5 holds no file system: read whole
                EXPECT_TRUE(image_test::SameRange(disk, at, target, at, length));
                continue;
            }
            const std::string source = ReadRange(disk, at, length);
            const std::string back = ReadRange(target, at, length);
            // one pair of files per partition for every restore, copied in the kernel: written
            // over, their pages are reused
            const fs::path copy = *home / ("source-" + std::to_string(partition) + ".volume");
            const fs::path restored = *home / ("restored-" + std::to_string(partition) + ".volume");
            ASSERT_EQ(image_test::CopyOver(disk, copy, at, length), length);
            ASSERT_EQ(image_test::CopyOver(target, restored, at, length), length);
            uint64_t unit = 512;
            const std::vector<bool> used = image_test::FixtureUsedUnits(partition, copy.string(), source, unit);
            ASSERT_FALSE(used.empty());
            size_t differing = 0;
            for (size_t k = 0; k < used.size() && (k + 1) * unit <= back.size(); ++k)
                if (used[k] && std::memcmp(source.data() + k * unit, back.data() + k * unit, unit) != 0)
                    ++differing;
            EXPECT_EQ(differing, 0u);
            const auto check = image_test::CheckFixtureFileSystem(partition, restored.string());
            EXPECT_EQ(check.exitCode, 0) << check.output;
            const auto expected = image_test::FixtureFileDigests(partition, copy.string(), dir / "files-source");
            EXPECT_GE(expected.size(), 3u);
            EXPECT_EQ(image_test::FixtureFileDigests(partition, restored.string(), dir / "files-restored"), expected);
        }
    }

    // The image's volumes restored onto the zeroed second disk, each onto its own
    // partition; the engine's status, and in *linked the volumes handed to it.
    native::NTSTATUS RestoreVolumes(
        const fs::path& image, uint16_t kind, const basement::CUString& password, size_t* linked = nullptr)
    {
        image_test::CopyOver(zeroed, target);
        Refresh();
        CImageInformation info;
        if (native::NTSTATUS st = engine->GetImageInformation(kFileDevice, Text(image), &info))
            return st;
        auto* p = dynamic_cast<CSectorImageParameter*>(Parameter(kind, false));
        if (!p)
            return native::STATUS_INVALID_PARAMETER;
        for (uint32_t partition : kVolumePartitions)
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == image_test::FixturePartition(partition).startSector * 512) {
                    CTargetSourceLinkage l;
                    l.targetVolume = TargetVolume(partition);
                    l.sourceVolumes.push_back(v->GetObjectNumber());
                    if (!l.targetVolume)
                        return native::STATUS_INVALID_PARAMETER;
                    p->linkages.push_back(l);
                }
        if (linked)
            *linked = p->linkages.size();
        return engine->RestoreImage(kFileDevice, Text(image), p, password);
    }

    static uint64_t SizeOf(const fs::path& p) { return fs::exists(p) ? fs::file_size(p) : 0; }

    static inline std::string zeroed, pristine;
    storage::CDrive* drive = nullptr;
    storage::CDrive* second = nullptr;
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
    // Of the unchanged disk an incremental image holds references and the SHA2-256 digest
    // of each of its records: a used-sector one stays under 2.5 % of the full image. A
    // sector-by-sector one keeps a reference with a 16-byte MD5 for every block of the
    // disk, free space included, while the full image packs that zeroed free space to
    // almost nothing: on this mostly empty 64 MiB disk it stays under 5 % of it.
    EXPECT_LT(SizeOf(dir / "same.kzi") * (kind == ImageKindUsedSectors ? 40 : 20), SizeOf(dir / "full.kzi"));

    ChangeVolumes(7);
    ASSERT_EQ(Incremental(dir / "full.kzi", dir / "changed.kzi", kind), 0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ASSERT_EQ(Full(kind, dir / "full-changed.kzi"), 0u);
    EXPECT_LT(SizeOf(dir / "changed.kzi"), SizeOf(dir / "full-changed.kzi"));
    // an incremental image carries the digests of its records: its data is checked too
    EXPECT_EQ(engine->ValidateImage(kFileDevice, Text(dir / "changed.kzi"), 1, {}), 0u);
    EXPECT_FALSE(image_test::StoredRecords(dir / "changed.kzi").empty());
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

// A restore of a chain whose files cannot all be read fails before it writes anything: the
// target keeps every byte (the zeroed disk, so any block written would show). The chain is
// an enciphered full image, a split first incremental and a second one; each case breaks
// one file of it, and the client answers no to every request.
TEST_F(ImageIncrementalTest, ABrokenChainLeavesTheTargetUntouched)
{
    const fs::path dir = *home / "broken";
    fs::create_directories(dir);
    const basement::CUString password(u"Kette 71");
    ASSERT_EQ(Full(ImageKindUsedSectors, dir / "full.kzi", encryption::EncryptionAES256, password), 0u);
    ChangeVolumes(23);
    ASSERT_EQ(
        engine->CreateIncrementalImage(kFileDevice, Text(dir / "full.kzi"), password, 1, encryption::EncryptionAES256,
            kFileDevice, Text(dir / "first.kzi"), Parameter(ImageKindUsedSectors, false), password, {}, 1, 0),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ASSERT_TRUE(fs::exists(dir / "first(1).kzi"));
    ChangeVolumes(29);
    ASSERT_EQ(Incremental(dir / "first.kzi", dir / "second.kzi", ImageKindUsedSectors, encryption::EncryptionAES256,
                  password, password),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode();

    struct Case
    {
        const char* name;
        const char* file; // the file of the chain the case breaks
        std::function<void(const fs::path&)> breakIt;
    };
    const fs::path aside = *home / "aside.kzi";
    const auto moveAway = [&](const fs::path& f) { fs::rename(f, aside); };
    const auto flipHeaderByte = [&](const fs::path& f) {
        fs::copy_file(f, aside);
        WriteRange(f, 0, std::string(1, static_cast<char>(ReadRange(f, 0, 1)[0] ^ 0xFF)));
    };
    const auto foreignImage = [&](const fs::path& f) {
        fs::rename(f, aside);
        ASSERT_EQ(Full(ImageKindUsedSectors, f), 0u);
    };
    const Case cases[] = {
        { "the middle image missing", "first.kzi", moveAway },
        { "the full image missing", "full.kzi", moveAway },
        { "a split part of the middle image missing", "first(1).kzi", moveAway },
        { "a bad header in the full image", "full.kzi", flipHeaderByte },
        { "another image under the full image's name", "full.kzi", foreignImage },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path broken = dir / c.file;
        c.breakIt(broken);
        image_test::CopyOver(zeroed, target);
        Refresh();
        const std::string before = ReadRange(target, 0, testing_support::kFixtureDiskBytes);
        client.answers.clear();
        EXPECT_NE(RestoreVolumes(dir / "second.kzi", ImageKindUsedSectors, password), 0u);
        EXPECT_TRUE(ReadRange(target, 0, testing_support::kFixtureDiskBytes) == before);
        // the engine tool, which answers no to every request
        const auto tool = RunTool({ std::getenv("HALVARD_TEST_ENGINE_TOOL"), "restore", (dir / "second.kzi").string(),
                                      "--disk", target, "--password-stdin" },
            "Kette 71\n");
        EXPECT_EQ(tool.exitCode, 1) << tool.output;
        EXPECT_TRUE(ReadRange(target, 0, testing_support::kFixtureDiskBytes) == before) << tool.output;
        fs::remove(broken);
        fs::rename(aside, broken);
    }
    // a wrong password for the chain, declined when asked again
    const std::string before = ReadRange(target, 0, testing_support::kFixtureDiskBytes);
    EXPECT_NE(RestoreVolumes(dir / "second.kzi", ImageKindUsedSectors, basement::CUString(u"falsch")), 0u);
    EXPECT_TRUE(ReadRange(target, 0, testing_support::kFixtureDiskBytes) == before);
    // the whole chain restores
    ExpectRestoresTheDisk(dir / "second.kzi", ImageKindUsedSectors, "broken", password);
}

// A chain of three files (full -> first -> second), plain and enciphered with AES 256: one
// byte changed in any file of it, in its header, in a block's data or in its trailer, and
// the check of the last file fails, whether the password is asked for or offered, and a
// restore of the last file refuses before it writes: the target keeps every byte.
TEST_F(ImageIncrementalTest, ADamagedFileOfAChainFailsItsCheckAndItsRestore)
{
    struct Chain
    {
        const char* name;
        uint16_t encryption;
    };
    const Chain chains[] = { { "plain", 0 }, { "aes", encryption::EncryptionAES256 } };
    uint32_t seed = 41;
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        const fs::path dir = *home / (std::string("damaged-") + chain.name);
        fs::create_directories(dir);
        const basement::CUString password = chain.encryption ? basement::CUString(u"Kette 89") : basement::CUString();
        const std::u16string typed = chain.encryption ? u"Kette 89" : u"";
        image_test::CopyOver(pristine, disk);
        Refresh();
        ASSERT_EQ(Full(ImageKindUsedSectors, dir / "full.kzi", chain.encryption, password), 0u);
        ChangeVolumes(seed++);
        ASSERT_EQ(Incremental(
                      dir / "full.kzi", dir / "first.kzi", ImageKindUsedSectors, chain.encryption, password, password),
            0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        ChangeVolumes(seed++);
        ASSERT_EQ(Incremental(dir / "first.kzi", dir / "second.kzi", ImageKindUsedSectors, chain.encryption, password,
                      password),
            0u)
            << basement::CErrorInformation::GetInstance().GetCode();

        // the check asks for the password of an enciphered chain as a restore does, once
        client.answers = { { 1, typed } };
        client.asked.clear();
        ASSERT_EQ(engine->ValidateImage(kFileDevice, Text(dir / "second.kzi"), 1, {}), 0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        const auto asked = std::count_if(client.asked.begin(), client.asked.end(),
            [](const auto& a) { return a.first == basement::RequestPassword; });
        EXPECT_EQ(asked, chain.encryption ? 1 : 0);
        ASSERT_EQ(engine->ValidateImageWithPassword(kFileDevice, Text(dir / "second.kzi"), 1, {}, password), 0u);

        CImageInformation info;
        ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "second.kzi"), &info), 0u);
        std::set<uint32_t> restored;
        for (uint32_t partition : kVolumePartitions)
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == image_test::FixturePartition(partition).startSector * 512)
                    restored.insert(v->GetObjectNumber());
        for (const char* file : { "full.kzi", "first.kzi", "second.kzi" }) {
            const fs::path path = dir / file;
            const std::string bytes = ReadRange(path, 0, fs::file_size(path));
            // a block of a restored volume with data behind its header
            std::vector<image_test::StoredRecord> records = image_test::StoredRecords(path);
            std::erase_if(
                records, [&](const image_test::StoredRecord& r) { return !restored.count(r.object) || r.size < 64; });
            ASSERT_FALSE(records.empty()) << file;
            const image_test::StoredRecord& record = records[records.size() / 2];
            const uint64_t headerEnd = 16 + rtl::GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 16);
            const struct
            {
                const char* where;
                uint64_t at;
            } places[] = {
                { "header", headerEnd / 2 },
                { "data", record.offset + record.size / 2 },
                // a byte of the last run's offset in the trailer
                { "trailer", bytes.size() - 17 - 4 },
            };
            for (const auto& place : places) {
                SCOPED_TRACE(std::string(file) + ", " + place.where + " byte " + std::to_string(place.at));
                WriteRange(path, place.at, std::string(1, static_cast<char>(bytes[place.at] ^ 0x10)));
                client.answers = { { 1, typed }, { 1, typed }, { 1, typed } };
                EXPECT_LT(static_cast<int32_t>(engine->ValidateImage(kFileDevice, Text(dir / "second.kzi"), 1, {})), 0);
                client.answers.clear();
                EXPECT_LT(static_cast<int32_t>(engine->ValidateImageWithPassword(
                              kFileDevice, Text(dir / "second.kzi"), 1, {}, password)),
                    0);
                client.answers.clear();
                EXPECT_LT(static_cast<int32_t>(RestoreVolumes(dir / "second.kzi", ImageKindUsedSectors, password)), 0);
                EXPECT_TRUE(image_test::SameRange(zeroed, 0, target, 0, testing_support::kFixtureDiskBytes));
                WriteRange(path, place.at, std::string(1, bytes[place.at]));
            }
        }
        // the mended chain restores
        ExpectRestoresTheDisk(dir / "second.kzi", ImageKindUsedSectors, std::string("damaged-") + chain.name, password);
    }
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

// A chain enciphered with one password (AES 256) restores with that password alone: the
// parent's password is the one given for the incremental image, no one is asked for it.
TEST_F(ImageIncrementalTest, AnEncipheredChainRestoresWithItsPassword)
{
    const fs::path dir = *home / "enciphered";
    fs::create_directories(dir);
    const basement::CUString password(u"Kette 53");
    ASSERT_EQ(Full(ImageKindUsedSectors, dir / "full.kzi", encryption::EncryptionAES256, password), 0u);
    ChangeVolumes(17);
    ASSERT_EQ(Incremental(dir / "full.kzi", dir / "inc.kzi", ImageKindUsedSectors, encryption::EncryptionAES256,
                  password, password),
        0u)
        << basement::CErrorInformation::GetInstance().GetCode();
    ExpectRestoresTheDisk(dir / "inc.kzi", ImageKindUsedSectors, "enciphered", password);
}

// Every incremental image carries the digests of its records, also over a parent made
// without them: a byte changed in any record of a plain or an enciphered incremental image,
// a reference to the parent's block included, is found by validation and by a restore, at
// 50 places each, the digest named for a byte of the stored data. A plain one carries
// XXH3-128 digests, an enciphered one SHA2-256 digests.
TEST_F(ImageIncrementalTest, DigestsFindEveryChangedBlockOfAnIncrementalImage)
{
    struct DigestCase
    {
        const char* name;
        uint16_t encryption;
        uint16_t parentChecksum;
        uint16_t digests; // of the incremental image
    };
    const DigestCase cases[] = {
        { "plain", 0, 0, checksum::CheckSumXXH3_128 },
        { "enciphered", encryption::EncryptionAES256, checksum::CheckSumSHA256, checksum::CheckSumSHA256 },
    };
    constexpr int kOffsets = 50;
    std::mt19937_64 random(0x1c4e3e17);
    uint32_t seed = 19;
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = *home / (std::string("digests-") + c.name);
        fs::create_directories(dir);
        const basement::CUString password = c.encryption ? basement::CUString(u"Kette 53") : basement::CUString();
        image_test::CopyOver(pristine, disk);
        Refresh();
        ASSERT_EQ(engine->CreateImage(ImageKindUsedSectors, 1, c.encryption, c.parentChecksum, kFileDevice,
                      Text(dir / "full.kzi"), Parameter(ImageKindUsedSectors, true), password, {}, 0, 0),
            0u);
        ChangeVolumes(seed++);
        ASSERT_EQ(
            Incremental(dir / "full.kzi", dir / "inc.kzi", ImageKindUsedSectors, c.encryption, password, password), 0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        ASSERT_EQ(engine->ValidateImageWithPassword(kFileDevice, Text(dir / "inc.kzi"), 1, {}, password), 0u);
        ASSERT_EQ(RestoreVolumes(dir / "inc.kzi", ImageKindUsedSectors, password), 0u)
            << basement::CErrorInformation::GetInstance().GetCode();
        // the records of the volumes the restore writes back
        CImageInformation info;
        ASSERT_EQ(engine->GetImageInformation(kFileDevice, Text(dir / "inc.kzi"), &info), 0u);
        EXPECT_EQ(info.GetChecksum(), c.digests);
        std::set<uint32_t> restored;
        for (uint32_t partition : kVolumePartitions)
            for (const auto& v : info.GetVolumes())
                if (v->GetPartitionOffset() == image_test::FixturePartition(partition).startSector * 512)
                    restored.insert(v->GetObjectNumber());
        std::vector<image_test::StoredRecord> records = image_test::StoredRecords(dir / "inc.kzi");
        std::erase_if(records, [&](const image_test::StoredRecord& r) { return !restored.count(r.object); });
        ASSERT_GT(records.size(), 20u);

        for (int i = 0; i < kOffsets; ++i) {
            const image_test::FlippedByte flipped(records, random);
            SCOPED_TRACE(flipped.Where());
            EXPECT_LT(static_cast<int32_t>(
                          engine->ValidateImageWithPassword(kFileDevice, Text(dir / "inc.kzi"), 1, {}, password)),
                0);
            if (flipped.InData()) {
                EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeBlockDigest);
            }
            EXPECT_LT(static_cast<int32_t>(RestoreVolumes(dir / "inc.kzi", ImageKindUsedSectors, password)), 0);
            if (flipped.InData()) {
                EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), CodeBlockDigest);
            }
        }
        EXPECT_EQ(engine->ValidateImageWithPassword(kFileDevice, Text(dir / "inc.kzi"), 1, {}, password), 0u);
    }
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
