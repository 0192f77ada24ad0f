// Drive copy through the engine between two disk files: the whole fixture disk onto a blank
// one, a volume onto the volume at the same place of a second disk, and the linkages the
// copy refuses.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/tests/CreateFixture.h"
#include "gui/src/image/tests/MemoryDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

class ImageCopyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-copy");
        disk = image_test::MakeCreateFixture(*home, why);
        if (!disk.empty() && !testing_support::HaveTool("e2fsck")) {
            why = "e2fsck missing";
            disk.clear();
        }
        if (disk.empty())
            return;
        target = (*home / "target.img").string();
        std::ofstream(*home / "catalog.ini") << "[disk0]\npath=" << disk << "\n[disk1]\npath=" << target << "\n";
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
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    // a blank target of the fixture's size, with the fixture's partition table or none
    void MakeTarget(bool withTable)
    {
        std::ofstream(target, std::ios::binary | std::ios::trunc).close();
        fs::resize_file(target, testing_support::kFixtureDiskBytes);
        if (withTable) {
            const auto dump = RunTool({ "sfdisk", "-d", disk });
            ASSERT_EQ(dump.exitCode, 0);
            std::string table;
            for (size_t at = 0; at < dump.output.size();) {
                const size_t end = dump.output.find('\n', at);
                std::string line = dump.output.substr(at, end - at);
                at = end == std::string::npos ? dump.output.size() : end + 1;
                // the device names are the source's; sfdisk takes the places without them
                if (line.rfind("label-id", 0) == 0 || line.rfind("device", 0) == 0)
                    continue;
                if (const size_t colon = line.find(" : "); colon != std::string::npos)
                    line = line.substr(colon + 3);
                table += line + "\n";
            }
            ASSERT_EQ(RunTool({ "sfdisk", "-q", target }, table).exitCode, 0);
        }
        engine->GetDrives(true);
    }
    storage::CDrive* Drive(uint32_t number)
    {
        storage::CDrive* d = nullptr;
        EXPECT_TRUE(engine->FindDriveByNumber(&d, number));
        return d;
    }
    storage::CVolume* Volume(const std::string& file, uint32_t partition)
    {
        storage::CVolume* v = nullptr;
        const std::string name = file + ":" + std::to_string(partition);
        EXPECT_TRUE(engine->FindVolumeByDeviceName(&v, basement::CUString(Wide(name).c_str()))) << name;
        return v;
    }
    native::NTSTATUS Copy(const std::vector<CTargetSourceLinkage>& linkages)
    {
        CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(ImageKindForensic, &p), 0u);
        dynamic_cast<CSectorImageParameter*>(p)->linkages = linkages;
        const native::NTSTATUS st = engine->CopyDrives(ImageKindForensic, p, 0);
        code = basement::CErrorInformation::GetInstance().GetCode();
        engine->ReleaseImageParameter(&p);
        return st;
    }
    static CTargetSourceLinkage VolumeLinkage(storage::CVolume* source, storage::CVolume* to)
    {
        CTargetSourceLinkage l;
        l.liveVolumes = { source };
        l.targetVolume = to;
        return l;
    }
    static std::string Partition(const std::string& file, uint32_t number)
    {
        const auto& p = image_test::FixturePartition(number);
        return ReadRange(file, p.startSector * 512, p.sectors * 512);
    }

    static inline std::unique_ptr<testing_support::TempDir> home;
    static inline std::string disk, target, why;
    CImageEngineLib* engine = nullptr;
    image_test::ScriptedClient client;
    int32_t code = 0;
};

// The whole disk onto a blank one: the same partition table and every byte.
TEST_F(ImageCopyTest, AWholeDiskBecomesTheSameDisk)
{
    MakeTarget(false);
    CTargetSourceLinkage l;
    l.liveDrive = Drive(0);
    l.targetDrives = { Drive(1) };
    ASSERT_EQ(Copy({ l }), 0u) << code;
    auto places = [](const std::string& file) {
        std::string out = RunTool({ "sfdisk", "-d", file }).output;
        std::string places;
        for (size_t at = out.find(": start="); at != std::string::npos; at = out.find(": start=", at + 1))
            places += out.substr(at, out.find('\n', at) - at) + "\n";
        return places;
    };
    EXPECT_EQ(places(target), places(disk));
    EXPECT_FALSE(places(disk).empty());
    for (uint32_t n : { 1u, 2u, 5u, 6u })
        EXPECT_TRUE(Partition(target, n) == Partition(disk, n)) << n;
}

// A volume onto the volume at the same place of another disk: equal bytes and a clean
// file system; a linkage onto its own source goes with request 8, the other is copied.
TEST_F(ImageCopyTest, AVolumeIsCopiedAndOneOntoItsSourceIsDropped)
{
    MakeTarget(true);
    storage::CVolume* ext = Volume(disk, 2);
    storage::CVolume* fat = Volume(disk, 1);
    storage::CVolume* to = Volume(target, 2);
    ASSERT_TRUE(ext && fat && to);
    ASSERT_EQ(Copy({ VolumeLinkage(fat, ext), VolumeLinkage(ext, to) }), 0u) << code;
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].first, basement::RequestLinkageDropped);
    EXPECT_TRUE(Partition(target, 2) == Partition(disk, 2));
    const fs::path copy = *home / "ext.copy";
    std::ofstream(copy, std::ios::binary) << Partition(target, 2);
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", copy.string() }).exitCode, 0);
}

// Two linkages onto one target both go (request 9 each); with none left: code 4.
TEST_F(ImageCopyTest, TwoLinkagesOntoOneTargetAreBothDropped)
{
    MakeTarget(true);
    storage::CVolume* to = Volume(target, 2);
    ASSERT_NE(to, nullptr);
    const std::string before = Partition(target, 2);
    EXPECT_EQ(Copy({ VolumeLinkage(Volume(disk, 1), to), VolumeLinkage(Volume(disk, 2), to) }),
        native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(code, 4);
    ASSERT_EQ(client.asked.size(), 2u);
    EXPECT_EQ(client.asked[0].first, basement::RequestLinkageDropped2);
    EXPECT_EQ(client.asked[1].first, basement::RequestLinkageDropped2);
    EXPECT_TRUE(Partition(target, 2) == before);
}

} // namespace
