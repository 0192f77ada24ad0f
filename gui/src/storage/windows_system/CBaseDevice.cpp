#include "gui/src/storage/windows_system/CBaseDevice.h"

namespace windows_system {

CBaseDevice::CBaseDevice(DeviceKind kind)
    : deviceKind(kind)
{
}

CBaseDevice::~CBaseDevice() = default;

void CBaseDevice::Record(NTSTATUS status, int32_t module, int32_t unit, int32_t line, int32_t code)
{
    basement::CErrorInformation::GetInstance().Set(status, module, unit, line, code);
}

void CBaseDevice::ClearOpenParameters()
{
    openParameters = DeviceOpenParameters {};
    openParameters.allocationSize = -1;
}

NTSTATUS CBaseDevice::GetOpenParameters(DeviceOpenParameters* destination)
{
    if (!destination) {
        Record(native::STATUS_UNSUCCESSFUL, basement::ModuleStorage, kUnitBaseDevice, __LINE__,
            basement::ErrorNoOpenParameters);
        return native::STATUS_UNSUCCESSFUL;
    }
    *destination = openParameters;
    return native::STATUS_SUCCESS;
}

uint64_t CBaseDevice::GetSize()
{
    return sectorCount * bytesPerSector;
}

uint64_t CBaseFileSystem::GetMaxFileSize()
{
    switch (GetFileSystemKind()) {
    case FileSystemNtfs:
        return 0x00000FFFFFFF0000ULL;
    case FileSystemFat:
    case FileSystemFat32:
        return 0xFFFFFFFFULL;
    default:
        return 0;
    }
}

uint64_t CBaseFileSystem::NormalizeFileSize(int64_t value)
{
    uint32_t kind = GetFileSystemKind();
    if (kind == FileSystemFat || kind == FileSystemFat32) {
        if (value == 0)
            return 0x100000000ULL;
        if (value < 0)
            return 0xFFFFFFFFULL - static_cast<uint64_t>(value);
    }
    return static_cast<uint64_t>(value);
}

static UNICODE_STRING StaticName(const char16_t* text, uint16_t chars)
{
    UNICODE_STRING u;
    u.Buffer = const_cast<char16_t*>(text);
    u.Length = static_cast<uint16_t>(chars * 2);
    u.MaximumLength = static_cast<uint16_t>(chars * 2 + 2);
    return u;
}

UNICODE_STRING NativeFileSystemName()
{
    static const char16_t name[] = u"Windows FileSystem";
    return StaticName(name, sizeof name / 2 - 1);
}

UNICODE_STRING NativeDeviceName()
{
    static const char16_t name[] = u"Windows Device";
    return StaticName(name, sizeof name / 2 - 1);
}

} // namespace windows_system
