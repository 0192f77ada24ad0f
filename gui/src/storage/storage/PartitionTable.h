#pragma once
// The native partition-table editing of the local storage: the drive layout of an open
// disk read into one record, the entry a partition uses or will use, and its edits.
#include "platform/native/DiskControl.h"

#include <cstdint>
#include <vector>

namespace storage {

struct NativeLayout
{
    native::DRIVE_LAYOUT_INFORMATION_EX head {};
    std::vector<native::PARTITION_INFORMATION_EX> entries;
    bool IsMbr() const { return head.PartitionStyle == native::PARTITION_STYLE_MBR; }
    bool IsGpt() const { return head.PartitionStyle == native::PARTITION_STYLE_GPT; }
};

// the geometry values the table edits use
struct TableGeometry
{
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerTrack = 63;
    uint32_t tracksPerCylinder = 255;
    uint64_t diskSize = 0;
    uint64_t Track() const { return uint64_t(bytesPerSector) * sectorsPerTrack; }
    uint64_t Cylinder() const { return Track() * tracksPerCylinder; }
};

// The place of a new partition in a layout, or of an existing one.
struct LayoutSlot
{
    size_t index = 0; // the entry that holds (or will hold) the partition
    uint32_t newNumber = 0; // create mode: the number the new partition gets
    // create mode, a logical partition: the record in front of it goes here; insertGroup
    // when a new extended boot record is needed behind the group of index - 4
    bool insertGroup = false;
    uint64_t recordStart = 0;
    uint64_t start = 0, length = 0; // the partition's own extent (behind its record)
};

bool IsEmptyEntry(const NativeLayout& layout, const native::PARTITION_INFORMATION_EX& e);

} // namespace storage
