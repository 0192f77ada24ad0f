#pragma once
#include "gui/src/storage/model/StorageTypes.h"

#include <cstddef>
#include <vector>

namespace storage {

class CDrive;
class CVolume;

// A stretch of a drive: partition, extended container, table track or free space.
class CRegion : public RegionData
{
public:
    CRegion();
    CRegion(uint64_t start, uint64_t length, uint16_t flags, uint32_t driveNumber);
    virtual ~CRegion() = default;

    virtual CVolume* GetVolume() { return volume; }
    virtual const CVolume* GetVolume() const { return volume; }
    virtual CDrive* GetOwner() { return owner; }
    virtual const CDrive* GetOwner() const { return owner; }

    void SetVolume(CVolume* v) { volume = v; }
    void SetOwner(CDrive* d) { owner = d; }
    bool IsEqual(const CRegion& other) const;
    bool IsNotEqual(const CRegion& other) const { return !IsEqual(other); }
    bool IsSameExtent(const CRegion& other) const;

protected:
    CVolume* volume = nullptr; // not owned
    CDrive* owner = nullptr; // not owned
};

// The regions as plain records in one array of export memory (native::AllocateExportMemory);
// null when the memory cannot be had.
RegionData* ExportRegions(const std::vector<CRegion*>& regions, bool taskMemory);

} // namespace storage
