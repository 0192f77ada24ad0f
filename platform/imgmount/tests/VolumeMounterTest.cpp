#include "platform/imgmount/VolumeMounter.h"
#include "platform/imgmount/FuseExport.h"
#include "platform/imgmount/LoopAttachment.h"
#include "platform/native/MountTable.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

bool HasOption(const std::string& options, const std::string& option)
{
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

} // namespace

TEST(VolumeMounter, MountsAVirtualVolumeForReadingOnly)
{
    if (getuid() != 0 || ::access("/dev/fuse", R_OK) != 0 || ::access("/dev/loop-control", R_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and /dev/loop-control";
    TempDir dir("imgvol");
    // an ext4 volume with a folder and a file
    dir.writeFile("tree/docs/note.txt", "Rechnung 4711\n");
    const std::string image = (dir.path() / "volume").string();
    ASSERT_EQ(
        std::system(("mkfs.ext4 -q -F -d " + (dir.path() / "tree").string() + " " + image + " 8M > /dev/null").c_str()),
        0);

    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(image, raw), 0u);
    VirtualDiskHost host;
    const uint32_t number = host.Add(std::move(raw));
    FuseExport fuse(host);
    ASSERT_EQ(fuse.Start((dir.path() / "vdisk").string()), native::STATUS_SUCCESS);
    LoopAttachment loop;
    ASSERT_EQ(loop.Attach(fuse.PathOf(number), number), native::STATUS_SUCCESS);

    EXPECT_EQ(VolumeMounter::ProbeType(loop.Device()), "ext4");
    const std::string folder = (dir.path() / "media/E").string();
    std::string type;
    ASSERT_EQ(VolumeMounter().Mount(loop.Device(), folder, &type), native::STATUS_SUCCESS);
    EXPECT_EQ(type, "ext4");
    const auto mounts = native::ReadMountTable();
    const auto it = std::find_if(mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == folder; });
    ASSERT_NE(it, mounts.end());
    EXPECT_EQ(it->fsType, "ext4");
    for (const char* option : { "ro", "nosuid", "nodev", "noexec" })
        EXPECT_TRUE(HasOption(it->options, option)) << it->options;

    // the files read back; nothing writes
    EXPECT_EQ(TempDir::readFile(folder + "/docs/note.txt"), "Rechnung 4711\n");
    EXPECT_EQ(::open((folder + "/neu.txt").c_str(), O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EROFS);

    // a volume in use stays mounted; free, it goes with its folder
    const int held = ::open((folder + "/docs/note.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(VolumeMounter::Unmount(folder), native::STATUS_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(folder + "/docs"));
    ::close(held);
    EXPECT_EQ(VolumeMounter::Unmount(folder), native::STATUS_SUCCESS);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(VolumeMounter, LeavesUnknownVolumesUnmounted)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root";
    TempDir dir("imgvol");
    const std::string image = dir.writeFile("blank", std::string(1 << 20, '\0')).string();
    const std::string folder = (dir.path() / "media/F").string();
    EXPECT_EQ(VolumeMounter::ProbeType(image), "");
    EXPECT_EQ(VolumeMounter().Mount(image, folder), native::STATUS_UNRECOGNIZED_VOLUME);
    EXPECT_FALSE(fs::exists(folder));
    // a FAT volume on a kernel without FAT and without the FAT program: not mounted either
    ASSERT_EQ(std::system(("mkfs.vfat " + image + " > /dev/null").c_str()), 0);
    VolumeMounter::Tools tools;
    tools.kernelTypes = dir.writeFile("filesystems", "\text4\n").string();
    tools.fatfs = "halvard-no-such-tool";
    std::string type;
    EXPECT_NE(VolumeMounter(tools).Mount(image, folder, &type), native::STATUS_SUCCESS);
    EXPECT_EQ(type, "vfat");
    EXPECT_FALSE(fs::exists(folder));
}

// Where the kernel mounts FAT itself, its names and times come as the volume stores them:
// short names in the case their flags give (not upper-cased), long names in UTF-8, times
// without a shift by the machine's time zone.
TEST(VolumeMounter, KernelOptionsShowNamesAndTimesAsStored)
{
    const struct
    {
        const char* type;
        std::vector<std::string> options;
    } cases[] = {
        { "vfat", { "shortname=mixed", "utf8=1", "tz=UTC" } },
        { "exfat", { "iocharset=utf8" } },
        { "ext4", { "norecovery" } },
        { "xfs", { "norecovery", "nouuid" } },
    };
    for (const auto& c : cases)
        for (const std::string& option : c.options)
            EXPECT_TRUE(HasOption(VolumeMounter::KernelOptions(c.type), option)) << c.type << ": " << option;
    EXPECT_EQ(VolumeMounter::KernelOptions("btrfs"), "");
}
