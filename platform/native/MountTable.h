#pragma once
// Mounted file systems of this process's view (/proc/self/mountinfo).
#include <string>
#include <sys/types.h>
#include <vector>

namespace native {

struct MountEntry
{
    unsigned major = 0, minor = 0;
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

std::vector<MountEntry> ReadMountTable();
// first mount point of a block device; empty when it is not mounted
std::string MountPointOfDevice(dev_t rdev);
// the mount point that holds a path (longest prefix on a component boundary)
std::string MountPointOfPath(const std::string& path);

} // namespace native
