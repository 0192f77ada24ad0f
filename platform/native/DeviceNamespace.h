#pragma once
// The device names of the imaging system and the Linux objects behind them.
//
//   \Device\Harddisk<N>              the object folder of disk N of the device catalog
//   \Device\Harddisk<N>\Partition0   a link to the whole disk: its block device or image file
//   \Device\Harddisk<N>\Partition<K> a link to partition K (numbered as the kernel numbers
//                                    them, 5 and up for logical partitions): the kernel's
//                                    partition device, or "<disk>:<K>" when the kernel has none
//   \Device\CdRom<N>, \Device\Floppy<N>  the N-th CD/DVD drive or floppy drive of the catalog
//   <disk>:<K>                       a window of a disk (image file or block device) as partition K
//
// Extended partitions (containers) have no name of their own. Partition tables are read
// through the drive-layout readers, so a damaged table gives fewer partitions, never more.
#include "platform/native/DeviceCatalog.h"
#include "platform/native/NtTypes.h"
#include "platform/native/layout/DriveLayout.h"

#include <string>
#include <vector>

namespace native {

// What a device name or Linux path stands for.
struct DeviceTarget
{
    std::string path; // the block device or regular file to open
    bool window = false; // a stretch of path: [base, base + length)
    uint64_t base = 0;
    uint64_t length = 0;
    bool inCatalog = false; // the object is a disk of the catalog or a partition of one
    CatalogDisk disk; // that disk
    uint32_t partition = 0; // 0: the whole disk
};

// An entry of an object folder.
struct DirectoryEntry
{
    std::u16string name; // "Partition1"
    std::u16string type; // "SymbolicLink"
    std::u16string target; // what the link names
};

// One partition of a disk as the namespace numbers it.
struct NumberedPartition
{
    uint32_t number;
    layout::LayoutEntry entry;
};

namespace DeviceNamespace {

// The object a device name names ("\??\" in front allowed); false with why for names of
// this namespace that name nothing. Plain Linux paths resolve to themselves, described
// by their catalog disk when they belong to one.
bool Resolve(const std::u16string& name, DeviceTarget& target, NTSTATUS* why = nullptr);

// The catalog disk (and partition) a Linux path or window name belongs to; false when none.
bool Describe(const std::string& path, DeviceTarget& target);

// The entries of "\Device\Harddisk<N>" in order (Partition0 first); STATUS_OBJECT_NAME_NOT_FOUND
// when the catalog has no such hard disk, STATUS_OBJECT_PATH_NOT_FOUND for other folders.
NTSTATUS ListDirectory(const std::u16string& folder, std::vector<DirectoryEntry>& entries);

// The target of a link name ("\Device\Harddisk0\Partition1", "\Device\CdRom0"); false when
// the name is no link.
bool LinkTarget(const std::u16string& name, std::u16string& target);

// The partitions of a layout with the numbers the kernel gives them (MBR: 1-4 by slot,
// logical partitions from 5; GPT: table order), containers and empty entries left out.
std::vector<NumberedPartition> NumberPartitions(const layout::DriveLayout& layout);

// The layout of the disk a target belongs to (its whole disk); Raw when unreadable.
layout::DriveLayout LayoutOfDisk(const DeviceTarget& target);

// The catalog currently in force (HALVARD_DEVICE_CATALOG, else sysfs).
std::vector<CatalogDisk> CatalogDisks();

// The devices of the catalog that may hold a volume: each disk, then each of its
// partitions named as its Partition<K> link names it.
std::vector<std::string> VolumeDevices();

} // namespace DeviceNamespace

} // namespace native
