/*
 * Opens a whole device by its object path and reads its sector layout, while CBaseDevice does the
 * transfers and locking.
 */
#include "gui/src/storage/windows_system/CNativeDevice.h"

#include "gui/src/storage/windows_system/NativeCommon.h"

namespace windows_system {

using namespace native;

CNativeDevice::CNativeDevice()
    : CBaseDevice(DeviceKindNativeDevice)
{
    openParameters.allocationSize = 0;
}

// The base destructor closes nothing, so the handle must be given back here, after the lock that
// depends on it.
CNativeDevice::~CNativeDevice()
{
    if (IsLocked())
        UnlockVolume();
    if (IsOpen())
        Close();
    ntPath.Release();
}

NTSTATUS CNativeDevice::BuildNtPath(const WCHAR* name, CUString& out)
{
    if (detail::StartsWith(name, u"\\Device\\")) {
        out.Assign(name);
        return STATUS_SUCCESS;
    }
    detail::ConvertPath(name, out);
    return STATUS_SUCCESS;
}

NTSTATUS CNativeDevice::QueryDeviceLayout()
{
    QuerySizeAndGeometry();
    return QueryRemovable();
}

} // namespace windows_system
