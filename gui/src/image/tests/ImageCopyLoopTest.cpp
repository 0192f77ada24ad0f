// Incremental images and drive copy around a mounted volume: the fixture disk on a loop
// device with its ext4 volume mounted. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/testing/LoopFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;

namespace {

namespace fs = std::filesystem;
constexpr uint16_t kFileDevice = windows_system::DeviceKindNativeFileSystem;

basement::CUString Text(const std::string& s)
{
    return basement::CUString(Wide(s).c_str());
}

// the error record's code and place
std::string Why()
{
    const auto& e = basement::CErrorInformation::GetInstance();
    return "code " + std::to_string(e.GetCode()) + " file " + std::to_string(e.GetFile()) + " line "
        + std::to_string(e.GetLine());
}

class ImageCopyLoop : public image_test::LoopedFixtureTest
{
protected:
    ImageCopyLoop()
        : LoopedFixtureTest("halvard-test-copy-loop")
    {
    }
    void SetUp() override
    {
        // a second disk file with the same contents, as a copy source
        SetUpLooped([this](const std::string& disk) {
            second = (dir / "second.img").string();
            fs::copy_file(disk, second);
            return std::vector<std::string> { second };
        });
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(engine->FindVolumeByDeviceName(&secondExt, Text(second + ":2")));
    }
    void TearDown() override
    {
        for (CBaseImageParameter* p : parameters)
            engine->ReleaseImageParameter(&p);
        LoopedFixtureTest::TearDown();
    }

    CSectorImageParameter* Parameter(uint16_t kind)
    {
        CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(kind, &p), 0u);
        parameters.push_back(p);
        return dynamic_cast<CSectorImageParameter*>(p);
    }
    native::NTSTATUS Full(
        const fs::path& out, const std::vector<storage::CDrive*>& drives, const std::vector<storage::CVolume*>& volumes)
    {
        CSectorImageParameter* p = Parameter(ImageKindForensic);
        p->SetSourceLists(drives, volumes, {});
        return engine->CreateImage(ImageKindForensic, 1, 0, 0, kFileDevice, Text(out.string()), p, {}, {}, 0, 0);
    }
    native::NTSTATUS Incremental(const fs::path& parent, const fs::path& out, int32_t liveVolume)
    {
        return engine->CreateIncrementalImage(kFileDevice, Text(parent.string()), {}, 1, 0, kFileDevice,
            Text(out.string()), Parameter(ImageKindForensic), {}, {}, 0, liveVolume);
    }
    std::string second;
    std::vector<CBaseImageParameter*> parameters;
    storage::CVolume* secondExt = nullptr;
};

// An incremental image written onto one of its parent's volumes asks first; "yes" leaves
// out only that volume: the new image holds no such volume (nothing that would restore as
// zeros), the others restore as they are. Onto the parent's only volume: code 4 and no file.
TEST_F(ImageCopyLoop, AnIncrementalOntoAParentVolume)
{
    const fs::path whole = dir / "whole.kzi";
    ASSERT_EQ(Full(whole, { drive }, {}), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    const fs::path onto = fs::path(looped.mountPoint) / "inc.kzi";
    client.answers.push_back({ 1, u"" });
    ASSERT_EQ(Incremental(whole, onto, 1), 0u) << Why();
    EXPECT_EQ(Asked(basement::RequestSkipImageVolume), 1);
    // a parent is looked for beside its incremental image
    fs::copy_file(whole, fs::path(looped.mountPoint) / "whole.kzi");
    // an incremental image carries the digests of its records: its data is checked too
    EXPECT_EQ(engine->ValidateImage(kFileDevice, Text(onto.string()), 1, {}), 0u) << Why();
    const fs::path out = dir / "restored";
    fs::create_directories(out);
    std::vector<image_test::RestoredObject> restored;
    ASSERT_EQ(
        image_test::RestoreObjects(onto, ImageKindForensic, u"", out, testing_support::kFixtureDiskBytes, restored),
        0u);
    const auto& fat = image_test::FixturePartition(1);
    const auto& extPartition = image_test::FixturePartition(2);
    bool fatRestored = false;
    for (const auto& r : restored) {
        if (r.region)
            continue;
        EXPECT_NE(r.start, extPartition.startSector * 512) << "object " << r.number;
        if (r.start == fat.startSector * 512) {
            fatRestored = true;
            EXPECT_TRUE(ReadRange(r.file, 0, r.length) == ReadRange(looped.device + "p1", 0, r.length));
        }
    }
    EXPECT_TRUE(fatRestored);

    const fs::path alone = dir / "ext-alone.kzi";
    ASSERT_EQ(Full(alone, {}, { ext }), 0u);
    const fs::path refused = fs::path(looped.mountPoint) / "refused.kzi";
    EXPECT_EQ(Incremental(alone, refused, 1), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);
    EXPECT_FALSE(fs::exists(refused));
}

// A mounted target volume is not written: message 505, its bytes stay.
TEST_F(ImageCopyLoop, AMountedTargetIsRefused)
{
    const auto& p = image_test::FixturePartition(2);
    // what the volume itself still has to write since it was mounted goes to the disk first
    if (const int fd = ::open(looped.mountPoint.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    const std::string before = ReadRange(looped.device + "p2", 0, p.sectors * 512);
    CSectorImageParameter* parameter = Parameter(ImageKindForensic);
    CTargetSourceLinkage l;
    l.liveVolumes = { secondExt };
    l.targetVolume = ext;
    parameter->linkages = { l };
    EXPECT_NE(engine->CopyDrives(ImageKindForensic, parameter, 0), 0u);
    EXPECT_TRUE(
        std::any_of(client.notified.begin(), client.notified.end(), [](const auto& n) { return n.message == 505; }));
    EXPECT_TRUE(ReadRange(looped.device + "p2", 0, p.sectors * 512) == before);
}

} // namespace
