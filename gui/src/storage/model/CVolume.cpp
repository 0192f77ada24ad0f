/*
 * Implements the volume model: copying, comparing and exporting a volume as a plain record. As
 * with the drive, texts and lists live in members, and the raw pointers of the VolumeData base are
 * cleared whenever values are copied, so two objects never share export buffers. Extents are
 * borrowed from the drive and are not deleted here.
 */
#include "gui/src/storage/model/CVolume.h"

#include "platform/native/TaskMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace storage {

namespace {

void ClearExportFields(VolumeData& v)
{
    v.label = v.deviceName = UNICODE_STRING {};
    v.mountPointCount = v.secondMountPointCount = v.extentCount = 0;
    v.mountPoints = v.secondMountPoints = nullptr;
    v.extents = nullptr;
}
} // namespace

CVolume::CVolume()
    : VolumeData {}
{
}

// The extent list is not taken over: a copy starts without extents, though sizes and flags still
// describe the original.
CVolume::CVolume(const CVolume& o)
    : VolumeData(o)
    , mountPoints(o.mountPoints)
    , labelText(o.labelText)
    , deviceNameText(o.deviceNameText)
    , secondMountPoints(o.secondMountPoints)
{
    ClearExportFields(*this);
}

CVolume::~CVolume()
{
    // the extents belong to their drive
    extentList.clear();
}

void CVolume::CopyPlainValues(const VolumeData& o)
{
    // Cleared in a local copy, so the source stays untouched and its pointers never reach this
    // object.
    VolumeData values = o;
    ClearExportFields(values);
    static_cast<VolumeData&>(*this) = values;
}

// Extents and second mount points stay as they are in this object.
void CVolume::CopyValues(const CVolume& o)
{
    if (this == &o)
        return;
    CopyPlainValues(o);
    mountPoints = o.mountPoints;
    labelText.Assign(o.labelText);
    deviceNameText.Assign(o.deviceNameText);
}

// Mount points and extents are not compared, so volumes that differ only there count as equal.
bool CVolume::IsEqual(const CVolume& o) const
{
    return size == o.size && totalClusters == o.totalClusters && freeClusters == o.freeClusters
        && clusterSize == o.clusterSize && usedBytes == o.usedBytes && flags == o.flags
        && bootIndicator == o.bootIndicator && partitionType == o.partitionType && fileSystem == o.fileSystem
        && serialNumber == o.serialNumber && creationTime == o.creationTime && partitionNumber == o.partitionNumber
        && driveLetter == o.driveLetter && labelText.IsEqual(o.labelText) && deviceNameText.IsEqual(o.deviceNameText);
}

static NTSTATUS ExportMountPoints(const MountPointList& list, uint32_t& count, MountPointData*& array, bool taskMemory)
{
    count = 0;
    array = nullptr;
    auto* mem
        = static_cast<MountPointData*>(native::AllocateExportMemory(list.size() * sizeof(MountPointData), taskMemory));
    if (!mem)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    // Every entry is made empty before the first export, so after a failure the entries not
    // reached hold no stray pointers.
    for (size_t i = 0; i < list.size(); ++i)
        new (&mem[i]) MountPointData {};
    array = mem;
    for (const auto& m : list) {
        NTSTATUS s = m.Export(&mem[count], taskMemory);
        // Counted before the status is checked. If the second of three fails, count is 2 and the
        // array is set, so the caller can free the strings that were copied.
        ++count; // the entry's strings belong to the caller either way
        if (s != native::STATUS_SUCCESS)
            return s;
    }
    return native::STATUS_SUCCESS;
}

// The steps run in order and stop at the first failure. What was exported until then stays in the
// record, with counts that match, for the caller to free.
NTSTATUS CVolume::Export(VolumeData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    *record = {};
    VolumeData values = *this;
    ClearExportFields(values);
    *record = values;
    NTSTATUS s = labelText.CopyTo(&record->label, taskMemory);
    if (s == native::STATUS_SUCCESS)
        s = deviceNameText.CopyTo(&record->deviceName, taskMemory);
    if (s == native::STATUS_SUCCESS)
        s = ExportMountPoints(mountPoints, record->mountPointCount, record->mountPoints, taskMemory);
    if (s == native::STATUS_SUCCESS)
        s = ExportMountPoints(secondMountPoints, record->secondMountPointCount, record->secondMountPoints, taskMemory);
    if (s != native::STATUS_SUCCESS)
        return s;
    auto* array = ExportRegions(extentList, taskMemory);
    if (!array)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    // Pointer and count are set together once the array exists, so a failed allocation leaves null
    // and 0.
    record->extents = array;
    record->extentCount = static_cast<uint32_t>(extentList.size());
    return native::STATUS_SUCCESS;
}

} // namespace storage
