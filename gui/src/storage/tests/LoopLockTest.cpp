// Locking a real block device: a loop device with a mounted ext4 file system refuses
// exclusive access; once unmounted it can be locked. Needs root and loop devices.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/tests/Tools.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace windows_system;
using namespace storage_test;

namespace {

bool HaveLoop() {
    if (geteuid() != 0)
        return false;
    int fd = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    int n = ioctl(fd, LOOP_CTL_GET_FREE);
    close(fd);
    return n >= 0;
}

struct LoopGuard {
    std::string device;
    std::string mountPoint;
    ~LoopGuard() {
        if (!mountPoint.empty())
            umount2(mountPoint.c_str(), 0);
        if (!device.empty())
            RunTool({"losetup", "-d", device});
    }
};

TEST(LoopLock, MountedLoopRefusesTheLock) {
    if (!HaveLoop())
        GTEST_SKIP() << "needs root and loop devices";
    if (!HaveTool("mkfs.ext4") || !HaveTool("losetup"))
        GTEST_SKIP() << "e2fsprogs or losetup missing";
    testing_support::TempDir dir("halvard-test-lock");
    std::string img = (dir / "vol.img").string();
    ASSERT_EQ(RunTool({"truncate", "-s", "16M", img}).exitCode, 0);
    ASSERT_EQ(RunTool({"mkfs.ext4", "-q", img}).exitCode, 0);
    LoopGuard guard;
    ToolResult attach = RunTool({"losetup", "-f", "--show", img});
    ASSERT_EQ(attach.exitCode, 0) << attach.output;
    guard.device = attach.output.substr(0, attach.output.find('\n'));
    std::string mp = (dir / "mnt").string();
    std::filesystem::create_directory(mp);
    if (mount(guard.device.c_str(), mp.c_str(), "ext4", 0, nullptr) != 0)
        GTEST_SKIP() << "ext4 cannot be mounted here";
    guard.mountPoint = mp;

    auto& record = basement::CErrorInformation::GetInstance();
    CNativeFileSystem vol;
    ASSERT_EQ(vol.Open(Wide(guard.device).c_str(), native::GENERIC_READ | native::SYNCHRONIZE, 3, 0x20), 0u);
    record.Reset();
    EXPECT_EQ(vol.LockVolume(false), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(record.GetCode(), 107);
    EXPECT_FALSE(vol.IsLocked());
    record.Reset();
    EXPECT_NE(vol.LockVolume(true), 0u); // nothing is force-unmounted
    EXPECT_EQ(record.GetCode(), 2);
    EXPECT_FALSE(vol.IsLocked());
    EXPECT_EQ(access((mp + "/lost+found").c_str(), F_OK), 0); // still mounted

    ASSERT_EQ(umount2(mp.c_str(), 0), 0);
    guard.mountPoint.clear();
    EXPECT_EQ(vol.LockVolume(false), 0u);
    EXPECT_TRUE(vol.IsLocked());
    // while locked the volume cannot be mounted
    EXPECT_NE(mount(guard.device.c_str(), mp.c_str(), "ext4", MS_RDONLY, nullptr), 0);
    EXPECT_EQ(vol.UnlockVolume(), 0u);
    EXPECT_FALSE(vol.IsLocked());
    vol.Close();
    record.Reset();
}

} // namespace
