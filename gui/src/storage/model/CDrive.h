/*
 * Declares the drive as the root of the storage model: it deletes its regions, while volumes are
 * only pointed to and must be deleted elsewhere. A volume's extents are regions too, so they stay
 * usable only as long as the drive holding them. Most operations are virtual, so a derived drive
 * can replace them.
 */
#pragma once
#include "gui/src/storage/model/CRegion.h"
#include "gui/src/storage/model/CVolume.h"

#include <vector>

namespace storage {

using VolumeList = std::vector<CVolume*>;

// A drive: its values, names, the volumes on it (not owned) and its regions (owned).
class CDrive : public DriveData
{
public:
    CDrive();
    CDrive(const CDrive& other);
    // A memberwise assignment would overwrite regionList and lose the regions it held without
    // deleting them.
    CDrive& operator=(const CDrive&) = delete;
    virtual ~CDrive();

    virtual void SortRegions();
    virtual uint32_t CountPrimaryPartitions() const;
    virtual bool HasExtendedPartition() const;
    virtual CRegion* GetTableTrackAfter(const CRegion& region) const;
    virtual NTSTATUS Export(DriveData* record, bool taskMemory) const;
    virtual VolumeList& GetVolumeList() { return volumeList; }
    virtual const VolumeList& GetVolumeList() const { return volumeList; }
    // Gives the list itself. A region pushed in directly is deleted with the drive but gets no
    // owner link, which AddRegion sets.
    virtual RegionList& GetRegionList() { return regionList; }
    virtual const RegionList& GetRegionList() const { return regionList; }
    virtual uint64_t GetAlignmentUnit() const { return alignmentUnit; }
    virtual void DeleteChildren();

    bool IsEqual(const CDrive& other) const;
    bool IsSameDevice(const CDrive& other) const;
    // takes ownership of the region and makes this drive its owner
    void AddRegion(CRegion* region);

    basement::CUString& GetDeviceName() { return deviceNameText; }
    const basement::CUString& GetDeviceName() const { return deviceNameText; }
    basement::CUString& GetDisplayName() { return displayNameText; }
    const basement::CUString& GetDisplayName() const { return displayNameText; }
    basement::CUString& GetThirdName() { return thirdNameText; }
    const basement::CUString& GetThirdName() const { return thirdNameText; }

protected:
    basement::CUString deviceNameText;
    basement::CUString displayNameText;
    basement::CUString thirdNameText;
    VolumeList volumeList; // not owned
    RegionList regionList; // owned
};

} // namespace storage
