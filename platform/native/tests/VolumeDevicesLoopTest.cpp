// The volumes of the catalog's loop disks next to other loops of the machine. Needs root
// and loop devices; skips elsewhere.
#include "platform/native/DeviceCatalog.h"
#include "platform/native/DeviceNamespace.h"
#include "platform/native/MountManager.h"
#include "platform/native/VolumeIdentity.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace native;

namespace {

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

// The fixture disk on a loop device whose partitions the kernel did not add (they are
// "<loop>:<K>" then), and a loop over a deleted copy of the same disk, whose partitions
// carry the same ids: a letter goes to the catalog's partition, and the deleted copy is no
// disk of the machine.
TEST(VolumeDevicesLoop, ACatalogLoopWithoutPartitionDevicesBesideALoopOverADeletedCopy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    testing_support::TempDir dir;
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    HALVARD_SKIP_UNLESS(!disk.empty(), why);
    testing_support::LoopDisk catalogLoop;
    if (const std::string w = catalogLoop.Attach(disk); !w.empty())
        GTEST_SKIP() << w;
    const std::string loop = catalogLoop.Device();
    const auto state = dir.path() / "state";
    std::filesystem::create_directories(state);
    setenv("HALVARD_STATE_DIR", state.c_str(), 1);
    setenv("HALVARD_DEVICE_CATALOG", dir.writeFile("catalog.ini", "[disk0]\npath=" + loop + "\n").c_str(), 1);
    unsetenv("HALVARD_RUNTIME_DIR");

    // the letter goes to the window of the catalog's disk
    const std::string window = loop + ":2";
    ASSERT_FALSE(std::filesystem::exists(loop + "p2"));
    {
        VolumeSources sources;
        MountManager manager(sources.Table(), sources.Volumes());
        EXPECT_EQ(manager.ChangeDriveLetter(Wide(window), 0, u'K'), STATUS_SUCCESS) << manager.LastFailure();
        char16_t letter = 0;
        EXPECT_EQ(manager.QueryDriveLetter(Wide(window), letter), STATUS_SUCCESS);
        EXPECT_EQ(letter, u'K');
        EXPECT_EQ(sources.Volumes().DeviceOf("PARTUUID=1234abcd-02"), window);
    }

    // a copy of the disk on a loop with its partitions, its file deleted
    const std::string copy = (dir.path() / "copy.img").string();
    ASSERT_TRUE(testing_support::CopySparseFile(disk, copy));
    testing_support::LoopDisk stale;
    ASSERT_EQ(stale.Attach(copy, true, "p2"), "");
    std::filesystem::remove(copy);
    ASSERT_EQ(VolumeIdentityOf(stale.Device() + "p2"), "PARTUUID=1234abcd-02");
    {
        VolumeSources sources;
        MountManager manager(sources.Table(), sources.Volumes());
        EXPECT_EQ(sources.Volumes().DeviceOf("PARTUUID=1234abcd-02"), window);
        EXPECT_EQ(manager.ChangeDriveLetter(Wide(window), u'K', u'L'), STATUS_SUCCESS) << manager.LastFailure();
    }

    // the machine's own disks: the catalog's loop, and the deleted copy marked as such (it
    // may hold the last copy of the file's data), whose volumes are not found by their ids
    const auto disks = SysfsCatalog().Disks();
    auto find = [&](const std::string& path) {
        return std::find_if(disks.begin(), disks.end(), [&](const CatalogDisk& d) { return d.path == path; });
    };
    ASSERT_NE(find(loop), disks.end());
    EXPECT_FALSE(find(loop)->backingDeleted);
    const auto copyDisk = find(stale.Device());
    ASSERT_NE(copyDisk, disks.end());
    EXPECT_TRUE(copyDisk->backingDeleted);
    EXPECT_NE(copyDisk->model.find("Datei gelöscht: " + copy), std::string::npos) << copyDisk->model;
    unsetenv("HALVARD_DEVICE_CATALOG");
    const auto devices = DeviceNamespace::VolumeDevices();
    for (const std::string& d : devices) {
        EXPECT_NE(d, stale.Device());
        EXPECT_NE(d.rfind(stale.Device() + "p", 0), 0u) << d;
        EXPECT_NE(d.rfind(stale.Device() + ":", 0), 0u) << d;
    }
    unsetenv("HALVARD_STATE_DIR");
}
