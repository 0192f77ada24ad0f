#pragma once
// Mounts the volumes of virtual disks for reading only (ro, nosuid, nodev, noexec) and
// unmounts them again. ext2/3/4 and xfs go without journal recovery; FAT and NTFS go through
// the kernel when it has the type, else through halvard-fatfs or ntfs-3g; btrfs and unknown
// types stay unmounted. Unmounting is never forced or lazy: a volume in use stays. Needs root.
#include "platform/imgmount/Protocol.h"
#include "platform/imgmount/fat/FatMount.h"

#include <string>

namespace imgmount {

class VolumeMounter
{
public:
    struct Tools
    {
        // the FAT file system of this system (fat/main.cpp), a path or a name on the PATH
        std::string fatfs = fat::kFatProgram;
        std::string ntfs3g = "ntfs-3g";
        std::string kernelTypes; // a list of the types the kernel mounts; empty: the running kernel's
    };

    VolumeMounter() = default;
    explicit VolumeMounter(Tools tools);

    // The options of a kernel mount of a type: ext2/3/4 and xfs without journal recovery;
    // FAT with its short names as stored (not upper-cased), UTF-8 long names and its times
    // taken as they are stored (no time-zone shift); exFAT with UTF-8 names.
    static std::string KernelOptions(const std::string& type);
    // the file system type libblkid finds on a device ("ext4", "vfat", "ntfs", ...); empty
    // when none
    static std::string ProbeType(const std::string& device);
    // Mounts device at folder (made when missing). STATUS_UNRECOGNIZED_VOLUME for a type that
    // is not mounted; type gets the type found.
    NTSTATUS Mount(const std::string& device, const std::string& folder, std::string* type = nullptr) const;
    // Unmounts folder and removes it; STATUS_SHARING_VIOLATION while the volume is in use.
    static NTSTATUS Unmount(const std::string& folder);

private:
    bool KernelHas(const std::string& type) const;
    NTSTATUS RunTool(const std::string& tool, const std::string& device, const std::string& folder) const;

    Tools tools_;
};

} // namespace imgmount
