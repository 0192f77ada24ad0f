#pragma once
// Code sets and flat records of the storage model.
#include "gui/src/basement/CUString.h"

#include <cstdint>

namespace storage {

using basement::NTSTATUS;
using basement::UNICODE_STRING;

enum DriveKind : uint8_t {
    DriveKindUnknown = 0,
    DriveKindMbr = 1,
    DriveKindGpt = 2,
    DriveKindDynamic = 3,
    DriveKindCdDvd = 4,
    DriveKindFloppy = 5,
};

enum FileSystemKind : uint16_t {
    FileSystemUnknown = 0,
    FileSystemRaw = 1,
    FileSystemNtfs = 2,
    FileSystemFat = 3,
    FileSystemFat32 = 4,
    FileSystemCdfs = 5,
    FileSystemUdf = 6,
    FileSystemExt = 7,
    FileSystemExt2 = 8,
};

// the kind of a file-system name, compared without regard to case
FileSystemKind FileSystemKindFromName(const basement::WCHAR* name, size_t chars);

enum RegionFlags : uint16_t {
    RegionFree = 0x0001,
    RegionDynamicExtent = 0x0002,
    RegionPartition = 0x0004,
    RegionExtended = 0x0008,
    RegionTableTrack = 0x0010,
    RegionSystemArea = 0x0020,
    RegionGptReserved = 0x0040,
    RegionUnusableGap = 0x0080,
    RegionInExtended = 0x0800,
};

enum VolumeFlags : uint16_t {
    VolumeSystem = 0x0001,
    VolumeActive = 0x0002,
    VolumeDynamic = 0x0004,
    VolumeBasic = 0x0008,
    VolumeStriped = 0x0010,
    VolumeMirrored = 0x0020,
    VolumeSpanned = 0x0040,
    VolumeEfiOrReserved = 0x0100,
};

struct RegionData
{
    uint64_t start;
    uint64_t length;
    uint16_t flags;
    uint32_t driveNumber;
};

struct MountPointData
{
    uint64_t value;
    UNICODE_STRING path; // export only
    UNICODE_STRING name; // export only
};

struct DriveData
{
    uint64_t size;
    uint32_t bytesPerTrack;
    uint32_t bytesPerCylinder;
    uint32_t bytesPerSector;
    uint64_t sectorCount;
    uint64_t alignmentUnit;
    uint8_t removable;
    uint8_t virtualDisk;
    uint32_t virtualDiskNumber;
    uint8_t kind;
    uint32_t diskNumber;
    uint32_t controllerNumber;
    uint8_t busType;
    uint32_t lun;
    uint32_t port;
    UNICODE_STRING deviceName; // export only
    UNICODE_STRING displayName; // export only
    UNICODE_STRING thirdName; // export only
    uint32_t regionCount; // export only
    RegionData* regions; // export only
};

struct VolumeData
{
    uint64_t size;
    uint64_t totalClusters;
    uint64_t freeClusters;
    uint32_t clusterSize;
    uint64_t usedBytes;
    uint16_t flags;
    uint8_t bootIndicator;
    uint8_t partitionType;
    uint16_t fileSystem;
    uint32_t serialNumber;
    uint64_t creationTime;
    uint32_t partitionNumber;
    uint16_t driveLetter;
    UNICODE_STRING label; // export only
    UNICODE_STRING deviceName; // export only
    uint32_t mountPointCount; // export only
    MountPointData* mountPoints; // export only
    uint32_t secondMountPointCount; // export only
    MountPointData* secondMountPoints; // export only
    uint32_t extentCount; // export only
    RegionData* extents; // export only
};

// Frees what an export put into a record (strings and arrays), the way it was allocated.
void FreeExport(MountPointData& record, bool taskMemory);
void FreeExport(DriveData& record, bool taskMemory);
void FreeExport(VolumeData& record, bool taskMemory);

// the alignment unit of a drive: bytes per cylinder rounded up to a multiple of 1 MiB
uint64_t AlignmentUnitOf(uint64_t bytesPerCylinder);

} // namespace storage
