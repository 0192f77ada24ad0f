// Creation rules around the volume that holds the image file, with the fixture disk on a
// loop device and its ext4 volume mounted, and files left out of a used-sector image of
// the mounted volume. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/testing/LoopFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

using namespace image;
using image_test::Wide;

namespace {

namespace fs = std::filesystem;
const basement::CUString kComment(u"Regeln");

class ImageCreateLoop : public image_test::LoopedFixtureTest
{
protected:
    ImageCreateLoop()
        : LoopedFixtureTest("halvard-test-create-loop")
    {
    }
    // only the looped disk is seen
    void SetUp() override { SetUpLooped(); }
    void TearDown() override
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        LoopedFixtureTest::TearDown();
    }

    native::NTSTATUS Create(uint16_t kind, const fs::path& out, const std::vector<storage::CDrive*>& drives,
        const std::vector<storage::CVolume*>& volumes, int32_t liveVolume = 0)
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        EXPECT_EQ(engine->CreateImageParameter(kind, &parameter), 0u);
        dynamic_cast<CSectorImageParameter*>(parameter)->SetSourceLists(drives, volumes, {});
        // with the default checksum of new plain images: every block gets its digest
        return engine->CreateImage(kind, 0, 0, checksum::CheckSumXXH3_128, windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(out.string()).c_str()), parameter, basement::CUString(), kComment, 0, liveVolume);
    }

    CBaseImageParameter* parameter = nullptr;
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
