// Creation rules around the volume that holds the image file, with the fixture disk on a
// loop device and its ext4 volume mounted, and files left out of a used-sector image of
// the mounted volume. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/tests/CreateFixture.h"
#include "gui/src/image/tests/MemoryDevice.h"
#include "platform/volfilter/Router.h"
#include "testing/HostFacilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace image;
using image_test::Wide;

namespace {

namespace fs = std::filesystem;
const basement::CUString kComment(u"Regeln");

// the fixture disk on a loop device with its partitions, the ext4 one mounted; undone in
// reverse order
struct LoopedDisk
{
    std::string device, mountPoint;
    ~LoopedDisk()
    {
        if (!mountPoint.empty())
            umount2(mountPoint.c_str(), 0);
        if (!device.empty()) {
            testing_support::RunTool({ "partx", "--delete", device });
            testing_support::RunTool({ "losetup", "-d", device });
        }
    }
    std::string Attach(const std::string& disk, const fs::path& mountAt)
    {
        const auto attached = testing_support::RunTool({ "losetup", "-f", "--show", disk });
        if (attached.exitCode != 0)
            return "no loop device: " + attached.output;
        device = attached.output.substr(0, attached.output.find('\n'));
        if (testing_support::RunTool({ "partx", "--add", device }).exitCode != 0)
            return "partx cannot add the partitions";
        const std::string ext = device + "p2";
        for (int i = 0; i < 50 && !fs::exists(ext); ++i)
            usleep(100000);
        fs::create_directories(mountAt);
        if (mount(ext.c_str(), mountAt.c_str(), "ext4", 0, nullptr) != 0)
            return "ext4 cannot be mounted here";
        mountPoint = mountAt.string();
        return {};
    }
};

class ImageCreateLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        volfilter::Router::Install();
        std::string why;
        const std::string disk = image_test::MakeCreateFixture(dir, why);
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        why = looped.Attach(disk, dir / "mnt");
        HALVARD_SKIP_UNLESS(why.empty(), why);
        // only the looped disk is seen
        std::ofstream(dir / "catalog.ini") << "[disk0]\npath=" << looped.device << "\n";
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        RegisterLocalEngine();
        engine = CImageEngine::GetInstance(basement::InterfaceTypeLocal);
        ASSERT_NE(engine, nullptr);
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        drive = drives.front();
        ASSERT_TRUE(engine->FindVolumeByDeviceName(&ext, basement::CUString(Wide(looped.device + "p2").c_str())));
    }
    void TearDown() override
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        CImageEngine::ReleaseInstance();
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        unsetenv("HALVARD_HOLD_DIR");
    }

    native::NTSTATUS Create(uint16_t kind, const fs::path& out, const std::vector<storage::CDrive*>& drives,
        const std::vector<storage::CVolume*>& volumes, int32_t liveVolume = 0)
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        EXPECT_EQ(engine->CreateImageParameter(kind, &parameter), 0u);
        dynamic_cast<CSectorImageParameter*>(parameter)->SetSourceLists(drives, volumes, {});
        return engine->CreateImage(kind, 0, 0, 0, windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(out.string()).c_str()), parameter, basement::CUString(), kComment, 0, liveVolume);
    }

    int Asked(int32_t type) const
    {
        return static_cast<int>(
            std::count_if(client.asked.begin(), client.asked.end(), [type](const auto& a) { return a.first == type; }));
    }

    testing_support::TempDir dir { "halvard-test-create-loop" };
    LoopedDisk looped;
    image_test::ScriptedClient client;
    CImageEngine* engine = nullptr;
    CBaseImageParameter* parameter = nullptr;
    storage::CDrive* drive = nullptr;
    storage::CVolume* ext = nullptr;
};

// A forensic image written onto a source volume asks whether to go on without that
// volume; "no" ends the operation before any stage ran and leaves no file.
TEST_F(ImageCreateLoop, AForensicImageOntoASourceVolumeAsksFirst)
{
    const fs::path image = fs::path(looped.mountPoint) / "disk.kzi";
    client.answers.push_back({ 0, u"" });
    EXPECT_EQ(Create(ImageKindForensic, image, { drive }, {}), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorCancelled);
    EXPECT_EQ(Asked(basement::RequestSkipImageVolume), 1);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(client.notified.empty()) << "a stage ran";
}

// Only the volume that holds the image file is selected: nothing is left, no question.
TEST_F(ImageCreateLoop, OnlyTheImagesOwnVolumeIsRefused)
{
    const fs::path image = fs::path(looped.mountPoint) / "own.kzi";
    EXPECT_EQ(Create(ImageKindForensic, image, {}, { ext }), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorInvalidParameter);
    EXPECT_EQ(Asked(basement::RequestSkipImageVolume), 0);
    EXPECT_FALSE(fs::exists(image));
}

// A used-sector image without the live-volume flag images the volume it is written onto,
// without a question.
TEST_F(ImageCreateLoop, AUsedSectorImageOntoItsSourceAsksNothing)
{
    const fs::path image = fs::path(looped.mountPoint) / "used.kzi";
    EXPECT_EQ(Create(ImageKindUsedSectors, image, {}, { ext }), 0u);
    EXPECT_EQ(Asked(basement::RequestSkipImageVolume), 0);
    EXPECT_EQ(engine->ValidateImage(
                  windows_system::DeviceKindNativeFileSystem, basement::CUString(Wide(image.string()).c_str()), 1, {}),
        0u);
}

// The client cancels at the first progress report while the mounted volume is read:
// code 6, every stage has ended (the volume's read-only hold is given back, so it is
// writable again) and no file is left.
TEST_F(ImageCreateLoop, CancelJoinsTheStagesAndLeavesNoFile)
{
    client.notifyAnswer = 1;
    const fs::path out = dir / "cancelled";
    fs::create_directories(out);
    EXPECT_EQ(Create(ImageKindUsedSectors, out / "disk.kzi", {}, { ext }, 1), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(basement::CErrorInformation::GetInstance().GetCode(), basement::ErrorCancelled);
    EXPECT_FALSE(client.notified.empty()) << "a stage ran";
    EXPECT_TRUE(fs::is_empty(out));
    struct statvfs facts
    {
    };
    ASSERT_EQ(statvfs(looped.mountPoint.c_str(), &facts), 0);
    EXPECT_EQ(facts.f_flag & ST_RDONLY, 0u) << "the volume is still held read-only";
    std::ofstream(fs::path(looped.mountPoint) / "after-cancel.txt") << "written";
    EXPECT_TRUE(fs::exists(fs::path(looped.mountPoint) / "after-cancel.txt"));
}

// The swap file of a mounted volume stays out of a used-sector image; the marker file is in.
TEST_F(ImageCreateLoop, ExcludedFilesStayOut)
{
    engine->ClearExcludeMasks();
    engine->AddExcludeMask(basement::CUString(u"*.swp"));
    const fs::path image = dir / "excluded.kzi";
    ASSERT_EQ(Create(ImageKindUsedSectors, image, {}, { ext }), 0u);
    engine->ClearExcludeMasks();
    const std::string bytes = image_test::ReadRange(image, 0, fs::file_size(image));
    EXPECT_TRUE(image_test::Contains(bytes, image_test::kMarkerText));
    EXPECT_FALSE(image_test::Contains(bytes, image_test::kSwapText));

    // read back, the swap file's blocks are gaps (zero) where the volume holds its pages
    std::vector<image_test::RestoredObject> restored;
    const fs::path out = dir / "restored";
    fs::create_directories(out);
    ASSERT_EQ(image_test::RestoreObjects(image, ImageKindUsedSectors, u"", out, 0, restored), 0u);
    const auto volume = std::find_if(restored.begin(), restored.end(), [](const auto& o) { return !o.region; });
    ASSERT_NE(volume, restored.end());
    const std::string source = image_test::ReadRange(looped.device + "p2", 0, volume->length);
    const std::string back = image_test::ReadRange(volume->file, 0, volume->length);
    ASSERT_EQ(back.size(), source.size());
    EXPECT_TRUE(image_test::Contains(source, image_test::kSwapText));
    EXPECT_FALSE(image_test::Contains(back, image_test::kSwapText));
    EXPECT_TRUE(image_test::Contains(back, image_test::kMarkerText));
    const size_t swapAt = source.find(image_test::kSwapText);
    EXPECT_EQ(back.substr(swapAt, 4096), std::string(4096, '\0'));
}

} // namespace
