#pragma once
// Facts of block devices as the kernel's block layer publishes them under /sys.
#include <string>
#include <sys/types.h>
#include <vector>

namespace native {

// Whether a block device holds removable media: its own "removable" flag, or its disk's when
// it is a partition. False for a device the kernel does not list. sysRoot names another tree
// of the same form (tests).
bool DeviceRemovable(dev_t device, const std::string& sysRoot = "/sys");
// The same for a device node ("/dev/sdb1"); false for anything that is no block device.
bool DeviceRemovable(const std::string& devicePath, const std::string& sysRoot = "/sys");
// The kernel names of a disk's partitions ("sdb1", "sdb2"), sorted; empty for a disk without
// partitions or a name the kernel does not list.
std::vector<std::string> PartitionNames(const std::string& diskName, const std::string& sysRoot = "/sys");

} // namespace native
