// Locking a real block device: a loop device with a mounted ext4 file system refuses
// exclusive access; once unmounted it can be locked. Needs root and loop devices.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/tests/Tools.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/native/MountManager.h"
#include "platform/native/VolumeIdentity.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace windows_system;
using namespace storage_test;
using basement::CUString;

namespace {

// a loop device that goes with the test, and what the test mounted from it
struct LoopGuard
{
    std::string device;
    std::string mountPoint;
    testing_support::LoopDisk loop;
    ~LoopGuard()
    {
        if (!mountPoint.empty())
            loop.Mounted(mountPoint);
    }
    std::string Attach(const std::string& file)
    {
        const std::string why = loop.Attach(file);
        device = loop.Device();
        return why;
    }
};

// A 16 MiB ext4 image (mkfs options added) attached to a loop device and mounted at
// <dir>/mnt; the guard undoes both. An empty text when it worked, else what failed.
std::string MountedExtLoop(
    const testing_support::TempDir& dir, const std::vector<std::string>& mkfsOptions, LoopGuard& guard)
{
    const std::string img = (dir / "vol.img").string();
    if (RunTool({ "truncate", "-s", "16M", img }).exitCode != 0)
        return "truncate failed";
    std::vector<std::string> mkfs = { "mkfs.ext4", "-q" };
    mkfs.insert(mkfs.end(), mkfsOptions.begin(), mkfsOptions.end());
    mkfs.push_back(img);
    if (RunTool(mkfs).exitCode != 0)
        return "mkfs.ext4 failed";
    if (std::string why = guard.Attach(img); !why.empty())
        return why;
    const std::string mp = (dir / "mnt").string();
    std::filesystem::create_directory(mp);
    if (mount(guard.device.c_str(), mp.c_str(), "ext4", 0, nullptr) != 0)
        return "ext4 cannot be mounted here";
    guard.mountPoint = mp;
    return {};
}

TEST(LoopLock, MountedLoopRefusesTheLock)
{
    if (!HaveLoop())
        GTEST_SKIP() << "needs root and loop devices";
    if (!HaveTool("mkfs.ext4") || !HaveTool("losetup"))
        GTEST_SKIP() << "e2fsprogs or losetup missing";
    testing_support::TempDir dir("halvard-test-lock");
    LoopGuard guard;
    if (std::string why = MountedExtLoop(dir, {}, guard); !why.empty())
        GTEST_SKIP() << why;
    const std::string mp = guard.mountPoint;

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

    // the runs of a file on the mounted volume come through its mount point
    {
        std::string data(50000, 'm');
        std::ofstream((mp + "/m.dat").c_str(), std::ios::binary) << data;
    }
    sync();
    MaskList masks = { CUString(u"m.dat") };
    ByteRunList runs;
    CSearchResult group;
    group.masks = &masks, group.runs = &runs;
    SearchResultList groups = { &group };
    ASSERT_EQ(vol.GetFileClusterRuns(groups), 0u);
    ASSERT_FALSE(runs.empty());
    std::string back(50000, '\0');
    int fd = open(guard.device.c_str(), O_RDONLY);
    ASSERT_EQ(pread(fd, back.data(), back.size(), static_cast<off_t>(runs[0].start)), 50000);
    close(fd);
    EXPECT_EQ(back, std::string(50000, 'm'));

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

TEST(LoopLock, BlockDeviceBitmaps)
{
    if (!HaveLoop())
        GTEST_SKIP() << "needs root and loop devices";
    if (!HaveTool("mkfs.fat") || !HaveTool("losetup") || !HaveTool("fsck.fat"))
        GTEST_SKIP() << "dosfstools or losetup missing";
    testing_support::TempDir dir("halvard-test-bitmap");
    // a device without a file system we read: every cluster counts as used
    std::string raw = (dir / "raw.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "4M", raw }).exitCode, 0);
    LoopGuard rawLoop;
    ASSERT_EQ(rawLoop.Attach(raw), "");
    {
        CNativeFileSystem vol;
        ASSERT_EQ(vol.Open(Wide(rawLoop.device).c_str(), native::GENERIC_READ | native::SYNCHRONIZE, 3, 0x20), 0u);
        EXPECT_EQ(vol.GetFileSystemKind(), FileSystemRaw);
        uint64_t units = vol.GetAllocationUnits();
        EXPECT_EQ(units * vol.GetBytesPerSector(), 4u << 20);
        std::vector<uint8_t> bits(units / 8 + 1);
        ASSERT_EQ(vol.GetVolumeBitmap(units, bits.data(), 0), 0u);
        uint64_t start = 0, length = 0;
        vol.GetNextUsedClusterRun(&start, &length);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(length, units);
        EXPECT_EQ(vol.GetAvailableSpace(), 0u);
    }
    // FAT on a block device: the same facts as on the image file
    std::string fat = (dir / "fat.img").string();
    ASSERT_EQ(RunTool({ "mkfs.fat", "-C", "-F", "16", fat, "16384" }).exitCode, 0);
    auto tree = dir / "tree";
    std::filesystem::create_directories(tree);
    std::string data(100000, 'q');
    std::ofstream((tree / "q.bin").string(), std::ios::binary) << data;
    ASSERT_EQ(RunTool({ "mcopy", "-i", fat, (tree / "q.bin").string(), "::/" }).exitCode, 0);
    LoopGuard fatLoop;
    ASSERT_EQ(fatLoop.Attach(fat), "");
    ToolResult fsck = RunTool({ "fsck.fat", "-v", "-n", fat });
    auto slash = fsck.output.rfind('/');
    uint64_t used = std::strtoull(fsck.output.c_str() + fsck.output.rfind(' ', slash) + 1, nullptr, 10);
    CNativeFileSystem vol;
    ASSERT_EQ(vol.Open(Wide(fatLoop.device).c_str(), native::GENERIC_READ | native::SYNCHRONIZE, 3, 0x20), 0u);
    EXPECT_EQ(vol.GetFileSystemKind(), FileSystemFat);
    uint64_t units = vol.GetAllocationUnits();
    std::vector<uint8_t> bits(units / 8 + 1);
    ASSERT_EQ(vol.GetVolumeBitmap(units, bits.data(), 0), 0u);
    uint64_t start = 0, length = 0, sum = 0;
    for (;;) {
        vol.GetNextUsedClusterRun(&start, &length);
        if (!length)
            break;
        sum += length;
        start += length;
    }
    EXPECT_EQ(sum, used);
    // the runs of a file on the unmounted device
    MaskList masks = { CUString(u"q.bin") };
    ByteRunList runs;
    CSearchResult group;
    group.masks = &masks, group.runs = &runs;
    SearchResultList groups = { &group };
    ASSERT_EQ(vol.GetFileClusterRuns(groups), 0u);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0].length, data.size());
    std::string back(data.size(), '\0');
    int fd = open(fatLoop.device.c_str(), O_RDONLY);
    ASSERT_EQ(
        pread(fd, back.data(), back.size(), static_cast<off_t>(runs[0].start)), static_cast<ssize_t>(back.size()));
    close(fd);
    EXPECT_EQ(back, data);
}

} // namespace

// The volumes of the machine as the drive letters see them: a mounted loop device is
// present under its file system's uuid, and its letter leads to its mount point.
TEST(LoopLock, SystemVolumesAndDriveLetterPaths)
{
    if (!HaveLoop())
        GTEST_SKIP() << "needs root and loop devices";
    if (!HaveTool("mkfs.ext4") || !HaveTool("losetup"))
        GTEST_SKIP() << "e2fsprogs or losetup missing";
    testing_support::TempDir dir("halvard-test-letters");
    const std::string uuid = "5e1f2a3b-0000-4c4c-8d8d-123456789abc";
    LoopGuard guard;
    if (std::string why = MountedExtLoop(dir, { "-U", uuid }, guard); !why.empty())
        GTEST_SKIP() << why;
    const std::string mp = guard.mountPoint;

    auto volumes = native::SystemVolumeDirectory();
    const std::string identity = "UUID=" + uuid;
    EXPECT_EQ(volumes->IdentityOfDevice(guard.device), identity);
    EXPECT_EQ(volumes->Present().count(identity), 1u);
    EXPECT_EQ(volumes->MountPointOf(identity), mp);
    EXPECT_EQ(native::DosPath::VolumeOf(mp + "/lost+found"), identity);

    native::LetterTable table((dir / "state").string());
    native::MountManager manager(table, *volumes);
    ASSERT_EQ(manager.CreateDriveLetter(u'R', native::VolumeGuidPath(identity)), native::STATUS_SUCCESS);
    char16_t letter = 0;
    EXPECT_EQ(manager.QueryDriveLetter(Wide(guard.device), letter), native::STATUS_SUCCESS);
    EXPECT_EQ(letter, u'R');
    std::string linux;
    EXPECT_EQ(native::DosPath::ToLinux(u"R:\\Temp1321", table, *volumes, linux), native::STATUS_SUCCESS);
    EXPECT_EQ(linux, mp + "/Temp1321");

    // the letter names the volume's device and the paths below its mount point
    native::SetVolumeSources(&table, volumes.get());
    std::string path;
    EXPECT_TRUE(native::ObjectNameToPath(u"\\??\\R:", path));
    EXPECT_EQ(path, guard.device);
    EXPECT_TRUE(native::ObjectNameToPath(u"\\??\\R:\\lost+found", path));
    EXPECT_EQ(path, mp + "/lost+found");
    native::SetVolumeSources(nullptr, nullptr);

    ASSERT_EQ(umount2(mp.c_str(), 0), 0);
    guard.mountPoint.clear();
    EXPECT_EQ(native::DosPath::ToLinux(u"R:\\Temp1321", table, *volumes, linux), native::STATUS_OBJECT_PATH_NOT_FOUND);
}
