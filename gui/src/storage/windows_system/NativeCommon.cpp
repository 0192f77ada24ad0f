#include "gui/src/storage/windows_system/NativeCommon.h"

#include "gui/src/storage/windows_system/CSystemObject.h"

namespace windows_system::detail {

bool StartsWith(const WCHAR* s, const char16_t* prefix)
{
    if (!s)
        return false;
    for (size_t i = 0; prefix[i]; ++i)
        if (s[i] != prefix[i])
            return false;
    return true;
}

bool StartsWith(const CUString& s, const char16_t* prefix)
{
    return StartsWith(s.Buffer, prefix);
}

UNICODE_STRING View(const CUString& s)
{
    return s.AsUnicodeString();
}

void ConvertPath(const WCHAR* name, CUString& out)
{
    std::u16string nt;
    std::u16string in = name ? std::u16string(name) : std::u16string();
    if (native::DosPathNameToNtPathName(in, nt)) {
        out.Assign(nt.c_str());
        return;
    }
    if (!in.empty() && in[0] == u'\\') {
        out.Assign(u"\\Device\\LanmanRedirector");
        out.Append(name);
    } else {
        out.Assign(u"\\??\\");
        out.Append(name);
    }
}

NTSTATUS DeleteObject(CBaseDevice& device, const CUString& ntPath)
{
    if (device.IsOpen()) {
        NTSTATUS s = device.Close();
        if (s != native::STATUS_SUCCESS)
            return s;
    }
    if (ntPath.IsEmpty())
        return native::STATUS_SUCCESS;
    UNICODE_STRING name = View(ntPath);
    return native::NtDeleteFile(&name);
}

void MaskToNtPattern(CUString& mask, UNICODE_STRING* out)
{
    if (!out)
        return;
    *out = View(mask);
    if (!mask.Buffer)
        return;
    uint32_t n = mask.GetLengthInChars();
    if (n == 3 && mask.Buffer[0] == u'*' && mask.Buffer[1] == u'.' && mask.Buffer[2] == u'*') {
        out->Length = 2;
        return;
    }
    WCHAR* b = mask.Buffer;
    for (uint32_t i = 0; i < n; ++i) {
        if (b[i] == u'.' && i > 0 && b[i - 1] == u'*') {
            b[i - 1] = u'<';
        } else if (b[i] == u'?') {
            b[i] = u'>';
            if (i > 0 && b[i - 1] == u'.')
                b[i - 1] = u'"';
        } else if (b[i] == u'*') {
            if (i > 0 && b[i - 1] == u'.')
                b[i - 1] = u'"';
        }
    }
}

} // namespace windows_system::detail

// ---------------------------------------------------------------------------------------
// Reading, writing, locking and unlocking through the native handle: the same for the
// native device and the native file system.

namespace windows_system {

using namespace native;
using basement::ModuleWindowsSystem;

NTSTATUS CBaseDevice::NativeRead(native::IO_STATUS_BLOCK& ioStatus, void* buffer, uint32_t length, uint64_t* offset)
{
    ioStatus = IO_STATUS_BLOCK {};
    NTSTATUS s = detail::Settle(NtReadFile(handle, &ioStatus, buffer, length, offset), ioStatus);
    uint64_t moved = ioStatus.Information;
    if (s != STATUS_SUCCESS) {
        // a failed call still moves by the bytes it reports
        if (moved) {
            position = offset ? *offset + moved : position + moved;
            if (offset)
                *offset += moved;
        }
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
        return s;
    }
    if (moved == 0) {
        Record(STATUS_END_OF_FILE, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
        return STATUS_END_OF_FILE;
    }
    if (offset) {
        position = *offset + moved;
        *offset += moved;
    } else {
        position += moved;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CBaseDevice::NativeWrite(
    native::IO_STATUS_BLOCK& ioStatus, const void* buffer, uint32_t length, uint64_t* offset)
{
    ioStatus = IO_STATUS_BLOCK {};
    NTSTATUS s = detail::Settle(NtWriteFile(handle, &ioStatus, buffer, length, offset), ioStatus);
    uint64_t moved = ioStatus.Information;
    if (offset) {
        position = *offset + moved;
        *offset += moved;
    } else {
        position += moved;
    }
    if (s != STATUS_SUCCESS)
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
    return s;
}

NTSTATUS CBaseDevice::NativeLockVolume(bool force)
{
    if (IsLocked() || !IsOpen()) {
        Record(STATUS_INVALID_PARAMETER, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorLockVolume);
        return STATUS_INVALID_PARAMETER;
    }
    IO_STATUS_BLOCK iosb {};
    NtFlushBuffersFile(handle, &iosb);
    NTSTATUS s = NtFsControlFile(handle, &iosb, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0);
    if (s == STATUS_SUCCESS) {
        locked = 1;
    } else if (!force) {
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorVolumeInUse);
        return s;
    }
    // never forced: without exclusive access the dismount is refused
    CNativeSystemObject system;
    if (IsLocked() || system.IsNT4OrLater()) {
        NTSTATUS d = NtFsControlFile(handle, &iosb, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0);
        if (d != STATUS_SUCCESS) {
            UnlockVolume();
            Record(d, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
            return d;
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CBaseDevice::NativeUnlockVolume()
{
    if (!IsOpen()) {
        Record(STATUS_INVALID_PARAMETER, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorLockVolume);
        return STATUS_INVALID_PARAMETER;
    }
    IO_STATUS_BLOCK iosb {};
    NtFlushBuffersFile(handle, &iosb);
    if (!IsLocked())
        return STATUS_SUCCESS;
    NTSTATUS s = NtFsControlFile(handle, &iosb, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0);
    if (s != STATUS_SUCCESS) {
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
        return s;
    }
    locked = 0;
    return STATUS_SUCCESS;
}

} // namespace windows_system
