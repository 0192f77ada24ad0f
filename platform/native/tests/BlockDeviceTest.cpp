#include "platform/native/BlockDevice.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace fs = std::filesystem;

// A sysfs tree of the kernel's form: /dev/block/M:m links to the device's folder, a
// partition's folder lies in its disk's and has no "removable" of its own.
TEST(BlockDevice, RemovableIsTheDisksFlagForAPartition)
{
    testing_support::TempDir sys;
    sys.writeFile("devices/usb/block/sdb/removable", "1\n");
    sys.writeFile("devices/usb/block/sdb/sdb1/partition", "1\n");
    sys.writeFile("devices/ata/block/sda/removable", "0\n");
    sys.writeFile("devices/ata/block/sda/sda2/partition", "2\n");
    fs::create_directories(sys / "dev/block");
    const auto link = [&](const char* number, const char* target) {
        fs::create_directory_symlink(fs::path("../../devices") / target, sys / "dev/block" / number);
    };
    link("8:16", "usb/block/sdb");
    link("8:17", "usb/block/sdb/sdb1");
    link("8:0", "ata/block/sda");
    link("8:2", "ata/block/sda/sda2");

    struct Case
    {
        unsigned major, minor;
        bool removable;
    };
    const Case cases[] = {
        { 8, 16, true }, // a removable disk
        { 8, 17, true }, // its partition
        { 8, 0, false }, // a fixed disk
        { 8, 2, false }, // its partition
        { 8, 99, false }, // a device the kernel does not list
    };
    for (const Case& c : cases)
        EXPECT_EQ(native::DeviceRemovable(makedev(c.major, c.minor), sys.str()), c.removable)
            << c.major << ":" << c.minor;
    // a path that is no block device
    EXPECT_FALSE(native::DeviceRemovable(std::string("/dev/null"), sys.str()));
    EXPECT_FALSE(native::DeviceRemovable(std::string("/nowhere/sdz"), sys.str()));

    // the partitions of a disk, by the kernel's names
    fs::create_directories(sys / "class/block");
    fs::create_directory_symlink(fs::path("../../devices/usb/block/sdb"), sys / "class/block/sdb");
    fs::create_directory_symlink(fs::path("../../devices/ata/block/sda"), sys / "class/block/sda");
    sys.writeFile("devices/usb/block/sdb/sdb2/partition", "2\n");
    sys.writeFile("devices/usb/block/sdb/holders/.keep", "");
    EXPECT_EQ(native::PartitionNames("sdb", sys.str()), (std::vector<std::string> { "sdb1", "sdb2" }));
    EXPECT_EQ(native::PartitionNames("sda", sys.str()), (std::vector<std::string> { "sda2" }));
    EXPECT_TRUE(native::PartitionNames("sdz", sys.str()).empty());
    EXPECT_TRUE(native::PartitionNames("", sys.str()).empty());
}
