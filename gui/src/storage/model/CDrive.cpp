/*
 * Implements the drive model: it keeps the regions and volumes of a drive in order, answers
 * questions about its MBR layout, and exports it as a plain record. Names live in string members,
 * while the raw name and region pointers of the DriveData base are meant for exported records and
 * are kept null in the object. Questions about what follows what depend on list order, so
 * SortRegions should run after regions are added.
 */
#include "gui/src/storage/model/CDrive.h"

#include "platform/native/TaskMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace storage {

namespace {

// Drops the pointers without freeing them, so it suits only a copy whose buffers belong elsewhere
// or buffers already freed.
void ClearExportFields(DriveData& d)
{
    d.deviceName = d.displayName = d.thirdName = UNICODE_STRING {};
    d.regionCount = 0;
    d.regions = nullptr;
}

bool ByStart(const CRegion* a, const CRegion* b)
{
    return a->start < b->start;
}

} // namespace

CDrive::CDrive()
    : DriveData {}
{
}

CDrive::CDrive(const CDrive& o)
    : DriveData(o)
    , deviceNameText(o.deviceNameText)
    , displayNameText(o.displayNameText)
    , thirdNameText(o.thirdNameText)
    , volumeList(o.volumeList)
    , regionList(o.regionList)
{
    // The base copy took over the other record's raw pointers. Left in place, DeleteChildren would
    // free the same name and region buffers a second time.
    ClearExportFields(*this);
}

CDrive::~CDrive()
{
    DeleteChildren();
}

void CDrive::AddRegion(CRegion* region)
{
    if (!region)
        return;
    region->SetOwner(this);
    regionList.push_back(region);
}

// Leaves the drive empty but usable, since list and pointers are reset afterwards. Pointers to its
// regions held elsewhere, such as in a volume's extent list, dangle from then on.
void CDrive::DeleteChildren()
{
    for (CRegion* r : regionList)
        delete r;
    regionList.clear();
    // export-only buffers, should any have been set on the object itself
    std::free(deviceName.Buffer);
    std::free(displayName.Buffer);
    std::free(thirdName.Buffer);
    std::free(regions);
    ClearExportFields(*this);
}

void CDrive::SortRegions()
{
    std::stable_sort(regionList.begin(), regionList.end(), ByStart);
    // Each volume's extents are sorted before the volumes themselves, because the volume order
    // below looks at the front extent.
    for (CVolume* v : volumeList)
        if (v)
            std::stable_sort(v->GetRegionList().begin(), v->GetRegionList().end(), ByStart);
    // volumes by their first extent; volumes without extents last
    std::stable_sort(volumeList.begin(), volumeList.end(), [](const CVolume* a, const CVolume* b) {
        // Null volumes count as having no extents. First extents at 500, none and 100 end up as
        // 100, 500, none.
        bool ea = !a || a->GetRegionList().empty(), eb = !b || b->GetRegionList().empty();
        if (ea || eb)
            return !ea && eb;
        return a->GetRegionList().front()->start < b->GetRegionList().front()->start;
    });
}

uint32_t CDrive::CountPrimaryPartitions() const
{
    if (kind != DriveKindMbr)
        return 0;
    uint32_t n = 0;
    // A logical drive inside the extended partition carries RegionInExtended as well and is left
    // out.
    for (const CRegion* r : regionList)
        if ((r->flags & RegionPartition) && !(r->flags & RegionInExtended))
            ++n;
    return n;
}

bool CDrive::HasExtendedPartition() const
{
    if (kind != DriveKindMbr)
        return false;
    for (const CRegion* r : regionList)
        if (r->flags & (RegionExtended | RegionInExtended))
            return true;
    return false;
}

// Searches by list position, not by offset: it finds the given extent first, then the next track
// behind it. The result is null if the extent is not listed or no track follows.
CRegion* CDrive::GetTableTrackAfter(const CRegion& region) const
{
    if (kind != DriveKindMbr)
        return nullptr;
    bool found = false;
    for (CRegion* r : regionList) {
        if (!found) {
            found = r->IsSameExtent(region);
            continue;
        }
        // Compared as a whole value, so a region with further flag bits does not match.
        if (r->flags == RegionTableTrack)
            return r;
    }
    return nullptr;
}

// On failure the record keeps whatever was already copied, and the caller has to free it. Volumes
// are not exported.
NTSTATUS CDrive::Export(DriveData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    *record = {};
    DriveData values = *this;
    ClearExportFields(values);
    *record = values;
    NTSTATUS s = deviceNameText.CopyTo(&record->deviceName, taskMemory);
    if (s == native::STATUS_SUCCESS)
        s = displayNameText.CopyTo(&record->displayName, taskMemory);
    if (s == native::STATUS_SUCCESS)
        s = thirdNameText.CopyTo(&record->thirdName, taskMemory);
    if (s != native::STATUS_SUCCESS)
        return s;
    // No regions means success with a null array and a count of 0, with no memory requested.
    if (regionList.empty())
        return native::STATUS_SUCCESS;
    auto* array = ExportRegions(regionList, taskMemory);
    if (!array) {
        record->regionCount = 0;
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    record->regions = array;
    record->regionCount = static_cast<uint32_t>(regionList.size());
    return native::STATUS_SUCCESS;
}

bool CDrive::IsEqual(const CDrive& o) const
{
    return size == o.size && bytesPerTrack == o.bytesPerTrack && bytesPerCylinder == o.bytesPerCylinder
        && bytesPerSector == o.bytesPerSector && sectorCount == o.sectorCount && alignmentUnit == o.alignmentUnit
        && removable == o.removable && virtualDisk == o.virtualDisk && virtualDiskNumber == o.virtualDiskNumber
        && kind == o.kind && diskNumber == o.diskNumber && controllerNumber == o.controllerNumber
        && busType == o.busType && lun == o.lun && port == o.port && deviceNameText.IsEqual(o.deviceNameText)
        && displayNameText.IsEqual(o.displayNameText) && thirdNameText.IsEqual(o.thirdNameText);
}

// A looser test than IsEqual: sizes, kind and the other two names may differ, so a drive is still
// recognised after its layout or capacity changes.
bool CDrive::IsSameDevice(const CDrive& o) const
{
    return diskNumber == o.diskNumber && controllerNumber == o.controllerNumber && busType == o.busType && lun == o.lun
        && port == o.port && displayNameText.IsEqual(o.displayNameText);
}

} // namespace storage
