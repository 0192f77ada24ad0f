#pragma once
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/model/CVolume.h"

namespace storage {

// A volume of the running system, filled from its device when it is made.
class CVolumeFunctional : public CVolume
{
public:
    // A volume named by its device; region is the extended partition that may enclose it
    // (a logical drive's only extent then gets the 0x0800 mark).
    CVolumeFunctional(const basement::CUString& deviceName, const CRegion* region);
    // A volume whose sizes the disk-management service gave; the details are asked from
    // the device.
    CVolumeFunctional(const RegionList& extents, uint64_t size, uint64_t totalClusters, uint64_t freeClusters,
        uint32_t clusterSize, uint16_t flags, uint16_t fileSystem, const basement::CUString& deviceName,
        const MountPointList* mountPoints, uint16_t driveLetter, const MountPointList* secondMountPoints);
    ~CVolumeFunctional() override;
};

// Serial number, creation time, label, partition data and (for basic volumes) sizes.
void QueryVolumeDetails(CVolume& volume, HANDLE handle);
// The volume's extents as regions appended to its extent list; the status of the request.
NTSTATUS QueryVolumeExtents(CVolume& volume, HANDLE handle);
// Re-reads file system, sizes and drive letter of a live volume.
void RefreshVolumeFacts(CVolume& volume);

// The kind of a file-system name as the live volumes report them: the names of the
// model, and "ext3"/"ext4" as EXT, "ext2" as EXT2.
FileSystemKind LiveFileSystemKind(const std::u16string& name);

} // namespace storage
