/*
 * Holds a mount place as path, name and a number, and exports them as a plain record. Made from a
 * path, it opens that place and takes the volume serial number as its value; otherwise the value
 * is given.
 */
#include "gui/src/storage/model/CMountPoint.h"

#include "platform/native/NtFile.h"

#include <cstring>

namespace storage {

// The value starts at 0 and each early return leaves it so, which makes 0 the sign that the serial
// number could not be read.
CMountPoint::CMountPoint(const basement::WCHAR* path, const basement::WCHAR* name)
    : MountPointData { 0, {}, {} }
    , pathText(path)
    , nameText(name)
{
    if (pathText.IsEmpty())
        return;
    std::u16string nt;
    if (!native::DosPathNameToNtPathName(std::u16string(pathText.Buffer), nt))
        return;
    basement::CUString ntText(nt.c_str());
    UNICODE_STRING u = ntText.AsUnicodeString();
    native::HANDLE h = nullptr;
    native::IO_STATUS_BLOCK iosb {};
    NTSTATUS s = native::NtOpenFile(&h, 0x80100000u, &u, &iosb, 7, 0x60);
    if (s == native::STATUS_FILE_IS_A_DIRECTORY) // a mount place here is a folder
        s = native::NtOpenFile(&h, 0x80100000u, &u, &iosb, 7, 0x20);
    if (s != native::STATUS_SUCCESS)
        return;
    alignas(8) uint8_t buffer[260];
    if (native::NtQueryVolumeInformationFile(h, &iosb, buffer, sizeof buffer, native::FileFsVolumeInformation)
        == native::STATUS_SUCCESS) {
        native::FILE_FS_VOLUME_INFORMATION vi;
        // Only the head before the label is needed, so the struct is filled just that far.
        std::memcpy(&vi, buffer, offsetof(native::FILE_FS_VOLUME_INFORMATION, VolumeLabel));
        value = vi.VolumeSerialNumber;
    }
    native::NtClose(h);
}

CMountPoint::CMountPoint(uint64_t v, const basement::WCHAR* name, uint32_t nameLengthBytes)
    : MountPointData { v, {}, {} }
{
    // The length is in bytes: 7 bytes give 3 characters and the odd one is dropped. Anything under
    // 2 leaves the name empty.
    if (name && nameLengthBytes >= 2)
        nameText.Append(name, nameLengthBytes / 2);
}

CMountPoint::CMountPoint(const CMountPoint& o)
    : MountPointData { o.value, {}, {} }
    , pathText(o.pathText)
    , nameText(o.nameText)
{
}

CMountPoint& CMountPoint::operator=(const CMountPoint& o)
{
    value = o.value;
    pathText.Assign(o.pathText);
    nameText.Assign(o.nameText);
    return *this;
}

// If the name fails to copy, the path already in the record remains for the caller to free.
NTSTATUS CMountPoint::Export(MountPointData* record, bool taskMemory) const
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    *record = {};
    record->value = value;
    NTSTATUS s = pathText.CopyTo(&record->path, taskMemory);
    if (s != native::STATUS_SUCCESS)
        return s;
    return nameText.CopyTo(&record->name, taskMemory);
}

} // namespace storage
