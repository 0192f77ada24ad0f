#include "gui/src/storage/windows_system/CNativeDevice.h"

#include "gui/src/storage/windows_system/CSystemObject.h"
#include "gui/src/storage/windows_system/NativeCommon.h"

#include <cstdlib>

namespace windows_system {

using namespace native;
using basement::ModuleWindowsSystem;

CNativeDevice::CNativeDevice()
    : CBaseDevice(DeviceKindNativeDevice)
{
    openParameters.allocationSize = 0;
}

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

NTSTATUS CNativeDevice::OpenCommon(const WCHAR* name, bool create, uint32_t access, uint32_t attributes, uint32_t share,
    uint32_t disposition, uint32_t options, const int64_t* allocationSize)
{
    position = 0;
    if (IsOpen())
        return STATUS_UNSUCCESSFUL;
    BuildNtPath(name, ntPath);
    UNICODE_STRING path = detail::View(ntPath);
    HANDLE h = nullptr;
    ioStatus = IO_STATUS_BLOCK {};
    NTSTATUS s = create
        ? NtCreateFile(&h, access, &path, &ioStatus, allocationSize, attributes, share, disposition, options)
        : NtOpenFile(&h, access, &path, &ioStatus, share, options);
    s = detail::Settle(s, ioStatus);
    if (s != STATUS_SUCCESS) {
        if (h)
            NtClose(h);
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
        ntPath.Release();
        return s;
    }
    handle = h;
    openParameters = DeviceOpenParameters { access, create ? attributes : 0, share, create ? disposition : 0, options,
        0, create && allocationSize ? *allocationSize : -1 };
    return QueryDeviceLayout();
}

NTSTATUS CNativeDevice::Create(const WCHAR* name, uint32_t access, uint32_t attributes, uint32_t share,
    uint32_t disposition, uint32_t options, const int64_t* allocationSize)
{
    return OpenCommon(name, true, access, attributes, share, disposition, options, allocationSize);
}

NTSTATUS CNativeDevice::Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t options)
{
    return OpenCommon(name, false, access, 0, share, 0, options, nullptr);
}

NTSTATUS CNativeDevice::Close()
{
    if (!IsOpen())
        return STATUS_SUCCESS;
    if (IsLocked())
        UnlockVolume();
    NTSTATUS s = NtClose(handle);
    handle = nullptr;
    allocationUnits = 0;
    sectorCount = 0;
    sectorsPerAllocationUnit = 0;
    bytesPerSector = 0;
    position = 0;
    removable = 0;
    ClearOpenParameters();
    ioStatus = IO_STATUS_BLOCK {};
    return s;
}

NTSTATUS CNativeDevice::Read(void* buffer, uint32_t length, uint64_t* offset)
{
    return NativeRead(ioStatus, buffer, length, offset);
}

NTSTATUS CNativeDevice::Write(const void* buffer, uint32_t length, uint64_t* offset)
{
    return NativeWrite(ioStatus, buffer, length, offset);
}

NTSTATUS CNativeDevice::Delete()
{
    return detail::DeleteObject(*this, ntPath);
}

NTSTATUS CNativeDevice::LockVolume(bool force)
{
    return NativeLockVolume(force);
}

NTSTATUS CNativeDevice::UnlockVolume()
{
    return NativeUnlockVolume();
}

NTSTATUS CNativeDevice::DeviceIoControl(
    uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength)
{
    ioStatus = IO_STATUS_BLOCK {};
    if ((code >> 16) == 9)
        return NtFsControlFile(handle, &ioStatus, code, input, inputLength, output, outputLength);
    return NtDeviceIoControlFile(handle, &ioStatus, code, input, inputLength, output, outputLength);
}

uint64_t CNativeDevice::GetAvailableSpace()
{
    FILE_FS_FULL_SIZE_INFORMATION full {};
    IO_STATUS_BLOCK iosb {};
    if (NtQueryVolumeInformationFile(handle, &iosb, &full, sizeof full, FileFsFullSizeInformation) != STATUS_SUCCESS
        || iosb.Information < 32)
        return 0;
    return static_cast<uint64_t>(full.CallerAvailableAllocationUnits) * full.SectorsPerAllocationUnit
        * full.BytesPerSector;
}

void CNativeDevice::MaskToNtPattern(CUString& mask, UNICODE_STRING* out)
{
    detail::MaskToNtPattern(mask, out);
}

NTSTATUS CNativeDevice::QueryDeviceLayout()
{
    IO_STATUS_BLOCK iosb {};
    FILE_FS_SIZE_INFORMATION size {};
    if (NtQueryVolumeInformationFile(handle, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS
        && iosb.Information >= 24) {
        allocationUnits = static_cast<uint64_t>(size.TotalAllocationUnits);
        sectorsPerAllocationUnit = size.SectorsPerAllocationUnit;
        bytesPerSector = size.BytesPerSector;
        sectorCount = allocationUnits * sectorsPerAllocationUnit;
    }
    DISK_GEOMETRY geometry {};
    if (NtDeviceIoControlFile(handle, &iosb, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry)
        == STATUS_SUCCESS) {
        tracksPerCylinder = geometry.TracksPerCylinder;
        sectorsPerTrack = geometry.SectorsPerTrack;
    }
    uint32_t capacity = 8;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    NTSTATUS s;
    for (;;) {
        if (!buffer) {
            Record(STATUS_UNSUCCESSFUL, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorNoMemory);
            return STATUS_UNSUCCESSFUL;
        }
        s = NtQueryVolumeInformationFile(handle, &iosb, buffer, capacity, FileFsDeviceInformation);
        if (s != STATUS_BUFFER_OVERFLOW)
            break;
        capacity *= 2;
        auto* bigger = static_cast<uint8_t*>(std::realloc(buffer, capacity));
        if (!bigger)
            std::free(buffer);
        buffer = bigger;
    }
    if (s == STATUS_SUCCESS) {
        auto* d = reinterpret_cast<FILE_FS_DEVICE_INFORMATION*>(buffer);
        removable = d->DeviceType == FILE_DEVICE_CD_ROM || d->Characteristics == FILE_REMOVABLE_MEDIA
            || d->Characteristics == FILE_FLOPPY_DISKETTE;
    }
    std::free(buffer);
    return s;
}

} // namespace windows_system
