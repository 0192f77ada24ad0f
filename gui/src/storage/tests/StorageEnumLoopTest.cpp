// The MBR fixture attached to a loop device, its partitions added to the kernel with partx:
// the storage sees it as it sees the image file; a mounted volume gets the first letter
// from D. Needs root and loop devices.
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>

using namespace storage;
using testing_support::TempDir;

namespace {

// undoes the mount, the kernel's partitions and the loop, also when the test dies
struct LoopGuard
{
    std::string device, mountPoint;
    testing_support::LoopDisk loop;
    ~LoopGuard()
    {
        if (!mountPoint.empty())
            loop.Mounted(mountPoint);
    }
};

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
    ASSERT_EQ(guard.loop.Attach(mbr, true, "p6"), "");
    guard.device = guard.loop.Device();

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
