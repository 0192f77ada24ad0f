#pragma once
// Mounted file systems of this process's view.
#include <istream>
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
    std::string options; // per-mount options ("rw,relatime", ...)

    bool ReadOnly() const;
};

std::vector<MountEntry> ReadMountTable();
// the mounts listed in a file of the mountinfo form; an empty name reads this process's table
std::vector<MountEntry> ReadMountTable(const std::string& file);
// the mounts of a text in the mountinfo form
std::vector<MountEntry> ParseMountTable(std::istream& in);
// first mount point of a block device; empty when it is not mounted
std::string MountPointOfDevice(dev_t rdev);
// the mount that holds an absolute path (longest mount point on a component boundary; of
// two mounts on one point the later, visible one); false when none does
bool MountOfPath(const std::string& path, MountEntry& out);
// the mount point that holds a path; empty when none does
std::string MountPointOfPath(const std::string& path);

} // namespace native
