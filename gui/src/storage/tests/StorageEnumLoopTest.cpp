// The MBR fixture attached to a loop device, its partitions added to the kernel with partx:
// the storage sees it as it sees the image file; a mounted volume gets the first letter
// from D. Needs root and loop devices.
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/mount.h>
#include <thread>

using namespace storage;
using testing_support::RunTool;
using testing_support::TempDir;

namespace {

// undoes the mount, the kernel's partitions and the loop
struct LoopGuard
{
    std::string device, mountPoint;
    ~LoopGuard()
    {
        if (!mountPoint.empty())
            umount2(mountPoint.c_str(), 0);
        if (!device.empty()) {
            RunTool({ "partx", "--delete", device });
            RunTool({ "losetup", "-d", device });
        }
    }
};

bool WaitFor(const std::string& node)
{
    for (int i = 0; i < 50; ++i) {
        if (std::filesystem::exists(node))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
}

} // namespace

TEST(StorageEnumLoop, AttachedFixtureEnumeratesLikeItsFile)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs root and loop devices");
    HALVARD_SKIP_UNLESS(testing_support::HaveTool("partx"), "partx missing");
    TempDir dir;
    std::string why;
    const std::string mbr = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!mbr.empty(), why);

    std::string fileForm;
    {
        test_support::FixtureCatalog catalog;
        catalog.Use(dir, { mbr });
        CStorageLib lib;
        fileForm = test_support::Picture(lib);
    }

    LoopGuard guard;
    const auto attach = RunTool({ "losetup", "-f", "--show", mbr });
    ASSERT_EQ(attach.exitCode, 0) << attach.output;
    guard.device = attach.output.substr(0, attach.output.find('\n'));
    auto added = RunTool({ "partx", "--add", guard.device });
    if (added.exitCode != 0) {
        // partitions left on the device by an earlier user while tests run side by side
        RunTool({ "partx", "--delete", guard.device });
        added = RunTool({ "partx", "--add", guard.device });
    }
    ASSERT_EQ(added.exitCode, 0) << added.output;
    ASSERT_TRUE(WaitFor(guard.device + "p6"));

    TempDir loopHome;
    std::string loopForm;
    {
        test_support::FixtureCatalog catalog;
        catalog.Use(loopHome, { guard.device });
        CStorageLib lib;
        loopForm = test_support::Picture(lib);
        CVolume* v = nullptr;
        ASSERT_TRUE(
            lib.FindVolumeByDeviceName(&v, basement::CUString(test_support::Wide(guard.device + "p2").c_str())));
    }
    EXPECT_EQ(loopForm, fileForm);
    EXPECT_NE(fileForm.find("kind 1 "), std::string::npos) << fileForm;
    EXPECT_NE(fileForm.find(" label FIXEXT "), std::string::npos) << fileForm;

    // mounted, the ext volume gets D on first sight; the unmounted ones get none
    HALVARD_SKIP_UNLESS(testing_support::HaveKernelFs("ext4"), "the kernel cannot mount ext4");
    const std::string mountPoint = (loopHome.path() / "mnt").string();
    std::filesystem::create_directories(mountPoint);
    ASSERT_EQ(mount((guard.device + "p2").c_str(), mountPoint.c_str(), "ext4", MS_RDONLY, nullptr), 0);
    guard.mountPoint = mountPoint;
    test_support::FixtureCatalog catalog;
    catalog.Use(loopHome, { guard.device });
    CStorageLib lib;
    for (CVolume* v : lib.GetVolumes(false)) {
        SCOPED_TRACE(test_support::Narrow(v->GetDeviceName()));
        EXPECT_EQ(v->driveLetter, test_support::Narrow(v->GetDeviceName()) == guard.device + "p2" ? u'D' : 0);
    }
}
