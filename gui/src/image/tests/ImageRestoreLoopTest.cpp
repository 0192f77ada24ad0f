// Restore onto a disk on a loop device: a copy of the fixture disk whose partitions hold
// other bytes, attached with its partitions. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/tests/CreateFixture.h"
#include "gui/src/image/tests/MemoryDevice.h"
#include "testing/HostFacilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <unistd.h>

using namespace image;
using image_test::ReadRange;
using image_test::Wide;
using testing_support::RunTool;

namespace {

namespace fs = std::filesystem;

struct LoopedDisk
{
    std::string device, mountPoint;
    ~LoopedDisk()
    {
        if (!mountPoint.empty())
            umount2(mountPoint.c_str(), 0);
        if (!device.empty()) {
            RunTool({ "partx", "--delete", device });
            RunTool({ "losetup", "-d", device });
        }
    }
    std::string Attach(const std::string& disk)
    {
        const auto attached = RunTool({ "losetup", "-f", "--show", disk });
        if (attached.exitCode != 0)
            return "no loop device: " + attached.output;
        device = attached.output.substr(0, attached.output.find('\n'));
        if (RunTool({ "partx", "--add", device }).exitCode != 0)
            return "partx cannot add the partitions";
        for (int i = 0; i < 50 && !fs::exists(device + "p6"); ++i)
            usleep(100000);
        return fs::exists(device + "p6") ? std::string() : "no partition devices";
    }
};

class ImageRestoreLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
        std::string why;
        disk = image_test::MakeCreateFixture(dir, why);
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        const std::string copy = (dir / "other.img").string();
        fs::copy_file(disk, copy);
        for (const auto& p : testing_support::MbrFixturePartitions())
            if (p.type != 0x05)
                image_test::WriteRange(copy, p.startSector * 512, std::string(p.sectors * 512, '\xA5'));
        why = looped.Attach(copy);
        HALVARD_SKIP_UNLESS(why.empty(), why);
        std::ofstream(dir / "catalog.ini") << "[disk0]\npath=" << disk << "\n[disk1]\npath=" << looped.device << "\n";
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        RegisterLocalEngine();
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 2u);
        source = drives[0];
        second = drives[1];
        image = dir / "disk.kzi";
        CBaseImageParameter* p = nullptr;
        ASSERT_EQ(engine->CreateImageParameter(ImageKindForensic, &p), 0u);
        dynamic_cast<CSectorImageParameter*>(p)->SetSourceLists({ source }, {}, {});
        ASSERT_EQ(engine->CreateImage(ImageKindForensic, 1, 0, 1, windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), p, {}, {}, 0, 0),
            0u);
        engine->ReleaseImageParameter(&p);
    }
    void TearDown() override
    {
        if (parameter)
            engine->ReleaseImageParameter(&parameter);
        CImageEngine::ReleaseInstance();
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
    }

    // the image volumes of the partitions onto the looped disk's volumes at the same places
    native::NTSTATUS Restore(const std::vector<uint32_t>& numbers)
    {
        CImageInformation info;
        EXPECT_EQ(engine->GetImageInformation(windows_system::DeviceKindNativeFileSystem,
                      basement::CUString(Wide(image.string()).c_str()), &info),
            0u);
        EXPECT_EQ(engine->CreateImageParameter(ImageKindForensic, &parameter), 0u);
        auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
        for (uint32_t n : numbers) {
            const uint64_t at = image_test::FixturePartition(n).startSector * 512;
            for (const auto& v : info.GetVolumes())
                for (storage::CVolume* target : second->GetVolumeList())
                    if (v->GetPartitionOffset() == at && !target->GetRegionList().empty()
                        && target->GetRegionList().front()->start == at) {
                        CTargetSourceLinkage l;
                        l.targetVolume = target;
                        l.sourceVolumes.push_back(v->GetObjectNumber());
                        p->linkages.push_back(l);
                    }
        }
        EXPECT_EQ(p->linkages.size(), numbers.size());
        return engine->RestoreImage(windows_system::DeviceKindNativeFileSystem,
            basement::CUString(Wide(image.string()).c_str()), parameter, {});
    }

    std::string Partition(uint32_t number) const
    {
        const auto& p = image_test::FixturePartition(number);
        return ReadRange(looped.device + "p" + std::to_string(number), 0, p.sectors * 512);
    }

    testing_support::TempDir dir { "halvard-test-restore-loop" };
    LoopedDisk looped;
    std::string disk;
    fs::path image;
    image_test::ScriptedClient client;
    CImageEngineLib* engine = nullptr;
    CBaseImageParameter* parameter = nullptr;
    storage::CDrive* source = nullptr;
    storage::CDrive* second = nullptr;
};

// Every file-system volume comes back byte for byte onto the partitions of the loop device.
TEST_F(ImageRestoreLoop, RestoresOntoTheLoopedPartitions)
{
    ASSERT_EQ(Restore({ 1, 2, 6 }), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    for (uint32_t number : { 1u, 2u, 6u }) {
        SCOPED_TRACE("partition " + std::to_string(number));
        const auto& p = image_test::FixturePartition(number);
        EXPECT_TRUE(Partition(number) == ReadRange(disk, p.startSector * 512, p.sectors * 512));
    }
    EXPECT_EQ(RunTool({ "e2fsck", "-fn", looped.device + "p2" }).exitCode, 0);
}

// A mounted target volume is not written: message 505, and its bytes stay as they were.
TEST_F(ImageRestoreLoop, AMountedTargetIsRefused)
{
    // a file system the kernel mounts, on the target partition first
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", looped.device + "p2" }).exitCode, 0);
    engine->GetDrives(true);
    const fs::path at = dir / "mnt";
    fs::create_directories(at);
    // read-only, so that the kernel itself writes nothing there
    ASSERT_EQ(mount((looped.device + "p2").c_str(), at.c_str(), "ext4", MS_RDONLY, nullptr), 0);
    looped.mountPoint = at.string();
    const std::string before = Partition(2);
    EXPECT_NE(Restore({ 2 }), 0u);
    EXPECT_TRUE(
        std::any_of(client.notified.begin(), client.notified.end(), [](const auto& n) { return n.message == 505; }));
    // read while still mounted: unmounting writes on its own
    EXPECT_TRUE(Partition(2) == before);
}

// The image file on one of the targets: request 6, and "yes" restores the other one.
TEST_F(ImageRestoreLoop, TheImagesOwnVolumeIsLeftOut)
{
    ASSERT_EQ(RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", looped.device + "p2" }).exitCode, 0);
    const fs::path at = dir / "mnt";
    fs::create_directories(at);
    ASSERT_EQ(mount((looped.device + "p2").c_str(), at.c_str(), "ext4", 0, nullptr), 0);
    looped.mountPoint = at.string();
    fs::copy_file(image, at / "disk.kzi");
    image = at / "disk.kzi";
    engine->GetDrives(true);
    client.answers.push_back({ 1, u"" });
    ASSERT_EQ(Restore({ 1, 2 }), 0u) << basement::CErrorInformation::GetInstance().GetCode();
    EXPECT_TRUE(std::any_of(client.asked.begin(), client.asked.end(),
        [](const auto& a) { return a.first == basement::RequestRestoreOnlyOthers; }));
    const auto& fat = image_test::FixturePartition(1);
    EXPECT_TRUE(Partition(1) == ReadRange(disk, fat.startSector * 512, fat.sectors * 512));
    EXPECT_TRUE(fs::exists(image)); // its volume was not written
}

} // namespace
