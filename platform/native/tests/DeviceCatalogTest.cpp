/*
 * Checks how disks are listed from a catalog file and from a sysfs tree, both built in a temporary
 * folder, so that the disks need not exist. The first test covers the file's syntax and defaults,
 * the second how bus, model and backing file follow from folders and links, and the third how loop
 * devices backed by the runtime folder are added behind the file's disks. Environment variables
 * belong to the whole process, so the tests that set one unset it again.
 */
#include "platform/native/DeviceCatalog.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace native;

TEST(DeviceCatalog, FixtureFileListsOnlyItsDisks)
{
    testing_support::TempDir dir;
    const std::string img = dir.writeFile("d0.img", "").string();
    // disk0's value ends before the blanks and the semicolon. The other sections cover a disk
    // without a path, blanks round the equals sign, a disk name without a number and a section of
    // another kind.
    const std::string catalog = dir.writeFile("catalog.ini",
                                       "; disks of one test\n"
                                       "[disk0]\npath="
                                           + img
                                           + "   ; heads=255 and sectors_per_track=63 unless given\n"
                                             "[disk1]\nheads=4\n"
                                             "[disk2]\npath = "
                                           + img
                                           + "\nheads=16\nsectors_per_track=32\n"
                                             "[diskX]\npath=/nowhere\n"
                                             "[other]\npath=/nowhere\n")
                                    .string();
    FixtureCatalog fixture(catalog);
    const auto disks = fixture.Disks();
    ASSERT_EQ(disks.size(), 2u); // disk1 has no path
    EXPECT_EQ(disks[0].number, 0u);
    EXPECT_EQ(disks[0].path, img);
    EXPECT_TRUE(disks[0].isFile);
    EXPECT_EQ(disks[0].busType, BusFileBackedVirtual);
    EXPECT_EQ(disks[0].heads, 255u);
    EXPECT_EQ(disks[0].sectorsPerTrack, 63u);
    // The number comes from the section name and not from the position, so leaving out disk1 does
    // not renumber disk2.
    EXPECT_EQ(disks[1].number, 2u);
    EXPECT_EQ(disks[1].heads, 16u);
    EXPECT_EQ(disks[1].sectorsPerTrack, 32u);

    // With the variable set, SystemDeviceCatalog has to list the disks of the fixture file, which
    // shows here by the same count of two.
    setenv("HALVARD_DEVICE_CATALOG", catalog.c_str(), 1);
    EXPECT_EQ(SystemDeviceCatalog()->Disks().size(), 2u);
    unsetenv("HALVARD_DEVICE_CATALOG");
}

TEST(DeviceCatalog, SysfsDisksWithTheirBus)
{
    namespace fs = std::filesystem;
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "sys";
    fs::create_directories(root / "block");
    // name, device folder below sys/devices
    const std::pair<const char*, const char*> devices[] = {
        { "sda", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda" },
        { "sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb" },
        { "nvme0n1", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1" },
        { "sr0", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0" },
        { "loop0", "virtual/block/loop0" },
        { "loop1", "virtual/block/loop1" },
        { "loop2", "virtual/block/loop2" },
        { "ram0", "virtual/block/ram0" },
    };
    // Each name in block is a relative link into devices, so the bus can be told from the folders
    // the target passes through, such as ata1, usb2 or nvme.
    for (const auto& [name, folder] : devices) {
        fs::create_directories(root / "devices" / folder);
        fs::create_directory_symlink(fs::path("../devices") / folder, root / "block" / name);
    }
    // The padding blanks and the line end have to go before vendor and model are joined: "ATA
    // " and "Fake Disk 1TB   " become "ATA Fake Disk 1TB". The disks without these files show
    // their kernel name as the model.
    dir.writeFile(
        "sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/device/vendor", "ATA     \n");
    dir.writeFile("sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/device/model",
        "Fake Disk 1TB   \n");
    dir.writeFile("sys/devices/virtual/block/loop0/loop/backing_file", "/data/d.img\n");
    dir.writeFile("sys/devices/virtual/block/loop2/loop/backing_file", "/data/d1.img (deleted)\n");

    SysfsCatalog catalog(root.string(), "/dev");
    const auto disks = catalog.Disks();
    struct Want
    {
        const char* path;
        uint32_t bus;
        const char* model;
    };
    // in name order; loop1 has nothing behind it, ram0 is no disk; loop2's file is deleted,
    // which its name says: it may hold the last copy of that file's data
    const Want want[] = {
        { "/dev/loop0", BusFileBackedVirtual, "loop0" },
        { "/dev/loop2", BusFileBackedVirtual, "loop2 (Datei gelöscht: /data/d1.img)" },
        { "/dev/nvme0n1", BusNvme, "nvme0n1" },
        { "/dev/sda", BusSata, "ATA Fake Disk 1TB" },
        { "/dev/sdb", BusUsb, "sdb" },
        { "/dev/sr0", BusAtapi, "sr0" },
    };
    ASSERT_EQ(disks.size(), std::size(want));
    for (size_t i = 0; i < disks.size(); ++i) {
        // Here a number is the position in the list, so the dropped loop1 and ram0 leave no gap.
        EXPECT_EQ(disks[i].number, i);
        EXPECT_EQ(disks[i].path, want[i].path);
        EXPECT_EQ(disks[i].busType, want[i].bus) << want[i].path;
        EXPECT_EQ(disks[i].model, want[i].model);
    }
    EXPECT_EQ(disks[0].backingFile, "/data/d.img");
    EXPECT_FALSE(disks[0].backingDeleted);
    EXPECT_TRUE(disks[1].backingDeleted);
    EXPECT_TRUE(disks[5].isCdRom);
}

TEST(DeviceCatalog, TheMountServicesDisksFollowTheListedOnes)
{
    namespace fs = std::filesystem;
    testing_support::TempDir dir;
    const std::string img = dir.writeFile("d0.img", "").string();
    const fs::path runtime = dir.path() / "runtime";
    fs::create_directories(runtime / "vdisk");
    const fs::path root = dir.path() / "sys";
    // loop2: a disk of the service; loop3: a loop of something else; loop4: the service's,
    // but listed by the catalog itself; loop5: a folder that only begins like the runtime one;
    // loop6: a disk of a service whose file is gone
    const std::pair<const char*, std::string> loops[] = {
        { "loop6", (runtime / "vdisk/disk5").string() + " (deleted)" },
        { "loop2", (runtime / "vdisk/disk1").string() },
        { "loop3", "/data/other.img" },
        { "loop4", (runtime / "vdisk/disk2").string() },
        { "loop5", runtime.string() + "-old/vdisk/disk3" },
    };
    for (const auto& [name, backing] : loops)
        dir.writeFile(std::string("sys/block/") + name + "/loop/backing_file", backing + "\n");
    // Numbers 0 and 3 leave a gap, so that a number behind the highest can be told from the next
    // free one and from the count: loop2 has to become 4, not 1 or 2.
    const std::string catalog
        = dir.writeFile("catalog.ini", "[disk0]\npath=" + img + "\n[disk3]\npath=/dev/loop4\n").string();

    FixtureCatalog without(catalog, root.string(), "/dev");
    unsetenv("HALVARD_RUNTIME_DIR");
    EXPECT_EQ(without.Disks().size(), 2u) << "no runtime folder, no service disks";

    setenv("HALVARD_RUNTIME_DIR", runtime.c_str(), 1);
    const auto disks = FixtureCatalog(catalog, root.string(), "/dev").Disks();
    unsetenv("HALVARD_RUNTIME_DIR");
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[1].path, "/dev/loop4");
    EXPECT_EQ(disks[2].path, "/dev/loop2");
    EXPECT_EQ(disks[2].number, 4u);
    EXPECT_EQ(disks[2].busType, BusFileBackedVirtual);
    // The disk is opened as the device /dev/loop2 and not as its backing file, so isFile is false
    // although the bus type says file-backed.
    EXPECT_FALSE(disks[2].isFile);
    EXPECT_EQ(disks[2].backingFile, (runtime / "vdisk/disk1").string());
}
