/*
 * Compares regions and turns a list of them into an array of plain records for the drive and
 * volume exports.
 */
#include "gui/src/storage/model/CRegion.h"

#include "platform/native/TaskMemory.h"

#include <cstring>

namespace storage {

CRegion::CRegion()
    : RegionData { 0, 0, 0, 0 }
{
}

CRegion::CRegion(uint64_t s, uint64_t l, uint16_t f, uint32_t d)
    : RegionData { s, l, f, d }
{
}

// Includes the links to volume and owner, so equal stretches held by two different drives are not
// equal.
bool CRegion::IsEqual(const CRegion& o) const
{
    return start == o.start && length == o.length && flags == o.flags && driveNumber == o.driveNumber
        && volume == o.volume && owner == o.owner;
}

// Ignores flags and links, which lets a region be found again after its marks changed.
bool CRegion::IsSameExtent(const CRegion& o) const
{
    return start == o.start && length == o.length && driveNumber == o.driveNumber;
}

// The caller owns the array. Volume and owner links are left out, and list entries must not be
// null.
RegionData* ExportRegions(const std::vector<CRegion*>& regions, bool taskMemory)
{
    auto* array
        = static_cast<RegionData*>(native::AllocateExportMemory(regions.size() * sizeof(RegionData), taskMemory));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < regions.size(); ++i) {
        std::memset(&array[i], 0, sizeof(RegionData));
        array[i].start = regions[i]->start;
        array[i].length = regions[i]->length;
        array[i].flags = regions[i]->flags;
        array[i].driveNumber = regions[i]->driveNumber;
    }
    return array;
}

} // namespace storage
