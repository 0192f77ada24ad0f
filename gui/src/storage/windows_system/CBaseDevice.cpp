/*
 * Drives a disk, volume or file through one native handle and holds what an open learns about it:
 * path, parameters, sector counts and geometry. Create and Open both run OpenHandle, which asks
 * the derived class for the object path and, once the handle is stored, for the layout. Read and
 * Write transfer through that handle and keep position in step, while ioStatus holds the outcome
 * of the last transfer. A volume lock lives as long as the handle at most, since Close unlocks
 * first. The end of the file holds the size rules that depend on the kind of file system.
 */
#include "gui/src/storage/windows_system/CBaseDevice.h"

#include "gui/src/storage/windows_system/CSystemObject.h"
#include "gui/src/storage/windows_system/NativeCommon.h"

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

// Brings the parameters to the state of a closed device. The size needs its own marker because 0
// is a size that a create can ask for.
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

// The size follows from the layout read at open, so it is 0 after Close. With 8000 sectors of 512
// bytes it is 4096000.
uint64_t CBaseDevice::GetSize()
{
    return sectorCount * bytesPerSector;
}

// ---------------------------------------------------------------------------------------
// Opening, reading, writing, locking and control codes through the native handle: the
// same for the native device and the native file system.

using namespace native;
using basement::ModuleWindowsSystem;

// Shared body of Create and Open. A device that is already open is refused, so a handle is not
// overwritten while in use. The path is released on each failure after it was built, and kept
// after success because Delete needs it, also once Close has run.
NTSTATUS CBaseDevice::OpenHandle(const WCHAR* name, bool create, uint32_t access, uint32_t attributes, uint32_t share,
    uint32_t disposition, uint32_t options, const int64_t* allocationSize)
{
    position = 0;
    if (IsOpen())
        return STATUS_UNSUCCESSFUL;
    NTSTATUS s = BuildNtPath(name, ntPath);
    if (s != STATUS_SUCCESS) {
        ntPath.Release();
        return s;
    }
    UNICODE_STRING path = detail::View(ntPath);
    HANDLE h = nullptr;
    ioStatus = IO_STATUS_BLOCK {};
    s = create ? NtCreateFile(&h, access, &path, &ioStatus, allocationSize, attributes, share, disposition, options)
               : NtOpenFile(&h, access, &path, &ioStatus, share, options);
    s = detail::Settle(s, ioStatus);
    // The call can report success while the status block carries an error; the error in the block
    // then decides.
    if (s == STATUS_SUCCESS && ioStatus.Status != STATUS_SUCCESS)
        s = ioStatus.Status;
    if (s != STATUS_SUCCESS) {
        // A handle may have been handed out although the final status is an error, so it is closed
        // here before it is lost.
        if (h)
            NtClose(h);
        Record(s, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
        ntPath.Release();
        return s;
    }
    // From here on IsOpen is true. The handle is stored only after the status checks, and before
    // QueryLayout, whose queries go through it.
    handle = h;
    // An open has no attributes, disposition or allocation size, so those fields get 0, 0 and -1
    // whatever was passed.
    openParameters = DeviceOpenParameters { access, create ? attributes : 0, share, create ? disposition : 0, options,
        0, create && allocationSize ? *allocationSize : -1 };
    // The status of the layout query becomes the status of the whole create or open.
    return QueryLayout();
}

NTSTATUS CBaseDevice::Create(const WCHAR* name, uint32_t access, uint32_t attributes, uint32_t share,
    uint32_t disposition, uint32_t options, const int64_t* allocationSize)
{
    return OpenHandle(name, true, access, attributes, share, disposition, options, allocationSize);
}

NTSTATUS CBaseDevice::Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t options)
{
    return OpenHandle(name, false, access, 0, share, 0, options, nullptr);
}

// Closing a closed device is a success and changes nothing. The layout values are cleared whatever
// NtClose returns, so sizes of the old device cannot be taken for those of the next one.
NTSTATUS CBaseDevice::Close()
{
    if (!IsOpen())
        return STATUS_SUCCESS;
    // Unlocking needs the handle, so it has to come before NtClose.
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

// A transfer with an offset also moves position, to the end of that transfer: 512 bytes read at
// offset 4096 leave both at 4608. Success means that at least one byte arrived.
NTSTATUS CBaseDevice::Read(void* buffer, uint32_t length, uint64_t* offset)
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
    // A call that succeeds without moving a byte is turned into end of file, so a loop that reads
    // until an error comes to an end.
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

// Unlike Read, this advances by the reported bytes before it looks at the status, and zero bytes
// are not an error. After a failure the offset shows how far the write came.
NTSTATUS CBaseDevice::Write(const void* buffer, uint32_t length, uint64_t* offset)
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

// Flushes, locks and then dismounts the volume. With force set, a refused lock is passed over
// without an error record and the dismount decides; without it, a refused lock ends the call.
// After a forced success IsLocked can therefore still be false.
NTSTATUS CBaseDevice::LockVolume(bool force)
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
            // The unlock comes before Record because it may record an error of its own, and the
            // dismount's status is the one to be left standing.
            UnlockVolume();
            Record(d, ModuleWindowsSystem, kUnitNativeDevice, __LINE__, basement::ErrorSystemCall);
            return d;
        }
    }
    return STATUS_SUCCESS;
}

// Flushes even when no lock is held, and then returns success. The locked mark is dropped only
// once the unlock has succeeded, so a failed call can be repeated.
NTSTATUS CBaseDevice::UnlockVolume()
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

NTSTATUS CBaseDevice::Delete()
{
    return detail::DeleteObject(*this, ntPath);
}

// The status comes back as the native call gives it, with no error record made here.
NTSTATUS CBaseDevice::DeviceIoControl(
    uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength)
{
    ioStatus = IO_STATUS_BLOCK {};
    // The upper 16 bits of a control code are its device type: FSCTL_LOCK_VOLUME is 0x00090018,
    // and shifted right by 16 it gives 9.
    if ((code >> 16) == 9)
        return NtFsControlFile(handle, &ioStatus, code, input, inputLength, output, outputLength);
    return NtDeviceIoControlFile(handle, &ioStatus, code, input, inputLength, output, outputLength);
}

// Free space that the caller may use, in bytes. A failed or short answer gives 0, the same value
// as a full volume.
uint64_t CBaseDevice::GetAvailableSpace()
{
    FILE_FS_FULL_SIZE_INFORMATION full {};
    IO_STATUS_BLOCK iosb {};
    if (NtQueryVolumeInformationFile(handle, &iosb, &full, sizeof full, FileFsFullSizeInformation) != STATUS_SUCCESS
        || iosb.Information < sizeof full)
        return 0;
    return static_cast<uint64_t>(full.CallerAvailableAllocationUnits) * full.SectorsPerAllocationUnit
        * full.BytesPerSector;
}

void CBaseDevice::MaskToNtPattern(CUString& mask, UNICODE_STRING* out)
{
    detail::MaskToNtPattern(mask, out);
}

// The two queries stand alone: a device that answers only one of them still gets those values, and
// a failed query leaves its fields as they were. For 1000 allocation units of 8 sectors,
// sectorCount becomes 8000.
void CBaseDevice::QuerySizeAndGeometry()
{
    IO_STATUS_BLOCK iosb {};
    FILE_FS_SIZE_INFORMATION size {};
    if (NtQueryVolumeInformationFile(handle, &iosb, &size, sizeof size, FileFsSizeInformation) == STATUS_SUCCESS
        && iosb.Information >= sizeof size) {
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
}

NTSTATUS CBaseDevice::QueryRemovable()
{
    FILE_FS_DEVICE_INFORMATION device {};
    IO_STATUS_BLOCK iosb {};
    NTSTATUS s = NtQueryVolumeInformationFile(handle, &iosb, &device, sizeof device, FileFsDeviceInformation);
    // the characteristics are compared whole, not bit by bit
    if (s == STATUS_SUCCESS)
        removable = device.DeviceType == FILE_DEVICE_CD_ROM || device.Characteristics == FILE_REMOVABLE_MEDIA
            || device.Characteristics == FILE_FLOPPY_DISKETTE;
    return s;
}

// The NTFS limit is 16 TiB less 64 KiB, the FAT limit 4 GiB less one byte. Any other kind gives 0,
// which here means no known limit.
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

// On FAT kinds a value of 0 is read as a 32-bit count that wrapped and becomes 0x100000000, or 4
// GiB. Positive values, and all values on other kinds, pass through. FileRuns also sends its
// cluster numbers through here.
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

// Lengths are in bytes: the 14 characters of "Windows Device" give Length 28 and MaximumLength 30
// with the terminator. The text is not copied, so it must outlive the result, and the cast does
// not make it writable.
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
