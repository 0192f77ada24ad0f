/*
 * Couples the flat VolumeData record with owned strings, two mount point lists and borrowed region
 * pointers. Callers get the lists and strings by reference and change them in place, so the volume
 * itself never notices a change. The regions belong to someone else and must stay alive for as
 * long as a volume lists them.
 */
#pragma once
#include "gui/src/storage/model/CMountPoint.h"
#include "gui/src/storage/model/CRegion.h"

#include <vector>

namespace storage {

using MountPointList = std::vector<CMountPoint>;
using RegionList = std::vector<CRegion*>;

// A volume: its values, mount places, label, object path and the regions it lives on.
class CVolume : public VolumeData
{
public:
    CVolume();
    CVolume(const CVolume& other);
    // Copying is possible only at construction; an existing volume takes over another's values
    // through CopyValues.
    CVolume& operator=(const CVolume&) = delete;
    virtual ~CVolume();

    virtual NTSTATUS Export(VolumeData* record, bool taskMemory) const;
    virtual RegionList& GetRegionList() { return extentList; }
    virtual const RegionList& GetRegionList() const { return extentList; }
    // Counts the pointers held now, not the inherited extentCount, which has a meaning only in an
    // exported record.
    virtual uint32_t GetRegionCount() const { return static_cast<uint32_t>(extentList.size()); }

    // values, the first mount point list, label and device name
    void CopyValues(const CVolume& other);
    bool IsEqual(const CVolume& other) const;

    MountPointList& GetMountPoints() { return mountPoints; }
    const MountPointList& GetMountPoints() const { return mountPoints; }
    MountPointList& GetSecondMountPoints() { return secondMountPoints; }
    const MountPointList& GetSecondMountPoints() const { return secondMountPoints; }
    basement::CUString& GetLabel() { return labelText; }
    const basement::CUString& GetLabel() const { return labelText; }
    basement::CUString& GetDeviceName() { return deviceNameText; }
    const basement::CUString& GetDeviceName() const { return deviceNameText; }

protected:
    void CopyPlainValues(const VolumeData& other);

    MountPointList mountPoints;
    basement::CUString labelText;
    basement::CUString deviceNameText;
    MountPointList secondMountPoints;
    RegionList extentList; // not owned
};

} // namespace storage
