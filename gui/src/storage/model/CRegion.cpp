#include "gui/src/storage/model/CRegion.h"

namespace storage {

CRegion::CRegion()
    : RegionData { 0, 0, 0, 0 }
{
}

CRegion::CRegion(uint64_t s, uint64_t l, uint16_t f, uint32_t d)
    : RegionData { s, l, f, d }
{
}

bool CRegion::IsEqual(const CRegion& o) const
{
    return start == o.start && length == o.length && flags == o.flags && driveNumber == o.driveNumber
        && volume == o.volume && owner == o.owner;
}

bool CRegion::IsSameExtent(const CRegion& o) const
{
    return start == o.start && length == o.length && driveNumber == o.driveNumber;
}

} // namespace storage
