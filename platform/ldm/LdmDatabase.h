#pragma once
// The on-disk database of a dynamic disk: the private header (in sector 6 of an MBR disk
// whose partition table holds a type 0x42 entry, in the last sector of the metadata
// partition of a GPT disk), the table of contents, the volume-manager
// header and its records (disk group, disks, volumes, components, partitions). Every disk
// of a group carries the whole group's records; the partitions of one disk are the extents
// of the group's volumes that lie on it. Numbers on disk are big-endian; sizes are sectors.
#include <cstdint>
#include <string>
#include <vector>

namespace ldm {

constexpr uint64_t kPrivateHeaderSector = 6;
constexpr uint8_t kDynamicPartitionType = 0x42;
// the GPT partition types of a dynamic disk: the database, and the area the volumes use
inline constexpr char kMetadataPartitionGuid[] = "5808C8AA-7E8F-42E0-85D2-E1E90434CFB3";
inline constexpr char kDataPartitionGuid[] = "AF9B60A0-1431-4F62-BC68-3311714A69AD";

struct DbDisk
{
    uint64_t id = 0;
    std::string name; // "Disk1"
    std::string guid; // as text, lower case
};

struct DbVolume
{
    uint64_t id = 0;
    std::string name; // "Volume1"
    std::string kind; // "gen" or "raid5"
    uint64_t size = 0;
    uint8_t partitionType = 0;
    std::string driveHint; // "E:" when the record names one
};

struct DbComponent
{
    uint64_t id = 0;
    std::string name;
    uint8_t layout = 0; // 1 striped, 2 concatenated, 3 striped with parity
    uint64_t children = 0, volumeId = 0, stripeSize = 0, columns = 0;
};

struct DbPartition
{
    uint64_t id = 0;
    std::string name; // "Disk1-01"
    uint64_t start = 0; // in the disk's data area
    uint64_t volumeOffset = 0, size = 0;
    uint64_t componentId = 0, diskId = 0;
};

// Volume layouts in the disk-management service's numbering.
enum class VolumeLayout : uint32_t {
    Unknown = 0,
    Simple = 2,
    Spanned = 3,
    Mirrored = 4,
    Striped = 5,
    StripedWithParity = 6,
};

struct Database
{
    std::string diskGuid; // this disk's, from its private header
    bool gpt = false; // the disk has a GUID partition table
    std::string groupName, groupGuid;
    uint64_t dataStart = 0, dataSize = 0; // the data area of this disk
    uint64_t configStart = 0, configSize = 0;
    std::vector<DbDisk> disks;
    std::vector<DbVolume> volumes;
    std::vector<DbComponent> components;
    std::vector<DbPartition> partitions;

    // the record of the disk this database was read from; null when the group lists none
    const DbDisk* ThisDisk() const;
    VolumeLayout LayoutOf(const DbVolume& volume) const;
    // the partitions of a volume, in their order within it
    std::vector<DbPartition> PartitionsOf(const DbVolume& volume) const;
};

// Reads the database of a disk (a device or an image file). False with a reason when the
// disk is not dynamic or its database cannot be read: a wrong magic, a header out of the
// disk's bounds (its data and database areas outside the disk or overlapping), an
// unfinished update or a record that overruns its slot. A damaged private header or table
// of contents is read from its copy (an MBR disk's last sector; the database's end).
bool ReadDatabase(const std::string& path, Database& out, std::string& why);

} // namespace ldm
