/*
 * Gives the control codes their numeric values and the byte layouts of the records that travel
 * with them. AnswerDiskControl switches on the codes and fills or reads the records, mostly by
 * copying whole structs to and from the caller's buffers, so field order and size are part of the
 * interface. Variable-length answers are a fixed head followed directly by entries or text. The
 * style field at the start of a partition, layout or create record tells which half of its union
 * is valid.
 */
#pragma once
// Disk, storage and volume control codes that disks, partitions and volumes answer, with
// the records they exchange (little-endian, packed as the system code expects them).
#include "platform/native/NtTypes.h"

#include <cstdint>

namespace native {

constexpr uint32_t IOCTL_DISK_GET_PARTITION_INFO = 0x74004;
constexpr uint32_t IOCTL_DISK_GET_DRIVE_LAYOUT = 0x7400C;
constexpr uint32_t IOCTL_DISK_CONTROLLER_NUMBER = 0x70044;
constexpr uint32_t IOCTL_DISK_GET_PARTITION_INFO_EX = 0x70048;
constexpr uint32_t IOCTL_DISK_GET_DRIVE_LAYOUT_EX = 0x70050;
constexpr uint32_t IOCTL_DISK_GET_DRIVE_GEOMETRY_EX = 0x700A0;
constexpr uint32_t IOCTL_DISK_SET_DRIVE_LAYOUT_EX = 0x7C054;
constexpr uint32_t IOCTL_DISK_CREATE_DISK = 0x7C058;
constexpr uint32_t IOCTL_DISK_DELETE_DRIVE_LAYOUT = 0x7C100;
constexpr uint32_t IOCTL_DISK_UPDATE_PROPERTIES = 0x70140;
constexpr uint32_t IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x2D1080;
constexpr uint32_t IOCTL_STORAGE_QUERY_PROPERTY = 0x2D1400;
constexpr uint32_t IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x560000;
constexpr uint32_t IOCTL_SCSI_GET_ADDRESS = 0x41018;
constexpr uint32_t IOCTL_ATA_PASS_THROUGH = 0x4D02C;

// partition styles
constexpr uint32_t PARTITION_STYLE_MBR = 0, PARTITION_STYLE_GPT = 1, PARTITION_STYLE_RAW = 2;
// StorageDeviceProperty, PropertyStandardQuery
constexpr uint32_t StorageDeviceProperty = 0, PropertyStandardQuery = 0;

#pragma pack(push, 1)
// Raw bytes instead of split integer fields, so copying never changes the byte order.
struct GUID_BYTES
{
    uint8_t bytes[16];
};
struct PARTITION_INFORMATION_MBR
{
    uint8_t PartitionType;
    uint8_t BootIndicator;
    uint8_t RecognizedPartition;
    uint8_t Reserved;
    uint32_t HiddenSectors;
};
struct PARTITION_INFORMATION_GPT
{
    GUID_BYTES PartitionType;
    GUID_BYTES PartitionId;
    uint64_t Attributes;
    // UTF-16 units. A full 36-unit name has no terminator, so readers must stop at the array's
    // end.
    char16_t Name[36];
};
struct PARTITION_INFORMATION_EX // 144 bytes
{
    uint32_t PartitionStyle;
    // Written-out padding: with packing on, it is what puts StartingOffset at byte 8.
    uint32_t Reserved0;
    int64_t StartingOffset;
    int64_t PartitionLength;
    uint32_t PartitionNumber;
    uint8_t RewritePartition;
    uint8_t Reserved1[3];
    // The fixed part before this is 32 bytes and the GPT half takes 16 + 16 + 8 + 72 = 112, which
    // makes 144. MBR records have the same size although they use only 8 bytes here, so entries
    // can be stepped over without looking at the style.
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
};
struct DRIVE_LAYOUT_INFORMATION_GPT
{
    GUID_BYTES DiskId;
    int64_t StartingUsableOffset;
    int64_t UsableLength;
    uint32_t MaxPartitionCount;
    uint32_t Reserved;
};
struct DRIVE_LAYOUT_INFORMATION_EX // 48 bytes, then the entries
{
    uint32_t PartitionStyle;
    uint32_t PartitionCount;
    // The GPT half sets the size, 8 + 40 = 48, so the entries start at byte 48 for MBR disks as
    // well.
    union {
        uint32_t MbrSignature;
        DRIVE_LAYOUT_INFORMATION_GPT Gpt;
    };
};
struct CREATE_DISK // 24 bytes
{
    uint32_t PartitionStyle;
    union {
        uint32_t MbrSignature;
        struct
        {
            GUID_BYTES DiskId;
            uint32_t MaxPartitionCount;
        } Gpt;
    };
};
struct PARTITION_INFORMATION // the older form, MBR disks only
{
    int64_t StartingOffset;
    int64_t PartitionLength;
    uint32_t HiddenSectors;
    uint32_t PartitionNumber;
    uint8_t PartitionType;
    uint8_t BootIndicator;
    uint8_t RecognizedPartition;
    uint8_t RewritePartition;
    uint8_t Padding[4]; // the record keeps its 8-byte alignment
};
struct DRIVE_LAYOUT_INFORMATION_HEAD // the older form: 8 bytes, then the entries
{
    uint32_t PartitionCount;
    uint32_t Signature;
};
struct DISK_GEOMETRY_EX_HEAD // DISK_GEOMETRY, then the disk size
{
    int64_t Cylinders;
    uint32_t MediaType;
    uint32_t TracksPerCylinder;
    uint32_t SectorsPerTrack;
    uint32_t BytesPerSector;
    int64_t DiskSize;
};
struct STORAGE_DEVICE_NUMBER
{
    uint32_t DeviceType;
    uint32_t DeviceNumber;
    uint32_t PartitionNumber;
};
struct STORAGE_PROPERTY_QUERY
{
    uint32_t PropertyId;
    uint32_t QueryType;
    uint8_t AdditionalParameters[4];
};
struct STORAGE_DEVICE_DESCRIPTOR // 36 bytes, then the texts its offsets name
{
    uint32_t Version;
    // Length of the full record including the text, which can exceed what was copied into a short
    // buffer.
    uint32_t Size;
    uint8_t DeviceType;
    uint8_t DeviceTypeModifier;
    uint8_t RemovableMedia;
    uint8_t CommandQueueing;
    // The offsets count from the start of the descriptor; 0 means the text is not given.
    uint32_t VendorIdOffset;
    uint32_t ProductIdOffset;
    uint32_t ProductRevisionOffset;
    uint32_t SerialNumberOffset;
    uint32_t BusType;
    uint32_t RawPropertiesLength;
};
struct DISK_EXTENT // 24 bytes
{
    uint32_t DiskNumber;
    // Keeps the 64-bit offsets at a multiple of 8 within the record.
    uint32_t Reserved;
    int64_t StartingOffset;
    int64_t ExtentLength;
};
struct VOLUME_DISK_EXTENTS_HEAD // 8 bytes, then the extents
{
    uint32_t NumberOfDiskExtents;
    uint32_t Reserved;
};
struct SCSI_ADDRESS
{
    uint32_t Length;
    uint8_t PortNumber;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
};
#pragma pack(pop)

// Adding or resizing a field shifts what callers read and, for entry records, the step from one
// entry to the next; these checks turn such a change into a build error.
static_assert(sizeof(PARTITION_INFORMATION_EX) == 144);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_EX) == 48);
static_assert(sizeof(CREATE_DISK) == 24);
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 36);
static_assert(sizeof(DISK_EXTENT) == 24);
static_assert(sizeof(PARTITION_INFORMATION) == 32);

// the older partition record in the extended form (MBR style)
inline PARTITION_INFORMATION_EX ExtendedForm(const PARTITION_INFORMATION& p)
{
    // Starts zeroed because the older record has nothing for the reserved bytes or the rest of the
    // GPT-sized union. The copy is lossless, and OlderForm in DiskControl.cpp takes the same
    // fields back.
    PARTITION_INFORMATION_EX e {};
    e.PartitionStyle = PARTITION_STYLE_MBR;
    e.StartingOffset = p.StartingOffset;
    e.PartitionLength = p.PartitionLength;
    e.PartitionNumber = p.PartitionNumber;
    e.RewritePartition = p.RewritePartition;
    e.Mbr.PartitionType = p.PartitionType;
    e.Mbr.BootIndicator = p.BootIndicator;
    e.Mbr.RecognizedPartition = p.RecognizedPartition;
    e.Mbr.HiddenSectors = p.HiddenSectors;
    return e;
}

} // namespace native
