/*
 * Answers and changes drive letters by handing each request to a mount manager built for that one
 * call. The functions turn caller pointers and byte lengths into strings, run the request, and
 * pass the status through Recorded or InvalidParameter, which write failures to the process-wide
 * error record. No volume data is kept here between calls.
 */
#include "gui/src/storage/windows_system/DriveLetters.h"

#include "gui/src/basement/CErrorInformation.h"

namespace windows_system {

namespace {

constexpr int32_t kUnitMountManager = 9;

std::u16string Text(const WCHAR* text)
{
    // A std::u16string must not be built from a null pointer, so null becomes the empty string and
    // the manager decides on the status.
    return text ? std::u16string(text) : std::u16string();
}

// records a failure of the manager and passes its status on
NTSTATUS Recorded(NTSTATUS status, const native::MountManager& manager, int32_t line)
{
    // Success leaves the record as it was, so an earlier error stays in it. LastFailure is read
    // here in the body, after the manager call in the caller's argument list has run.
    if (status != native::STATUS_SUCCESS)
        basement::CErrorInformation::GetInstance().Set(
            status, basement::ModuleWindowsSystem, kUnitMountManager, line, manager.LastFailure());
    return status;
}

NTSTATUS InvalidParameter(int32_t line)
{
    basement::CErrorInformation::GetInstance().Set(native::STATUS_INVALID_PARAMETER, basement::ModuleWindowsSystem,
        kUnitMountManager, line, basement::ErrorInvalidParameter);
    return native::STATUS_INVALID_PARAMETER;
}

} // namespace

NTSTATUS QueryDriveLetter(const UNICODE_STRING* device, uint16_t* letter)
{
    if (!device || !letter)
        return InvalidParameter(__LINE__);
    native::VolumeSources s;
    native::MountManager manager(s.Table(), s.Volumes());
    char16_t found = 0;
    // Length counts bytes, so 46 gives 23 characters; the name needs no closing zero.
    const std::u16string name = device->Buffer ? std::u16string(device->Buffer, device->Length / 2) : std::u16string();
    NTSTATUS status = manager.QueryDriveLetter(name, found);
    *letter = found;
    return Recorded(status, manager, __LINE__);
}

NTSTATUS GetDriveLetter(const WCHAR* device, uint16_t* letter)
{
    std::u16string name = Text(device);
    // u only points into name, which therefore has to live until the query returns. A null letter
    // is caught and recorded by QueryDriveLetter.
    UNICODE_STRING u { static_cast<uint16_t>(name.size() * 2), static_cast<uint16_t>(name.size() * 2), name.data() };
    return QueryDriveLetter(&u, letter);
}

NTSTATUS DeleteDriveLetter(WCHAR letter)
{
    native::VolumeSources s;
    native::MountManager manager(s.Table(), s.Volumes());
    return Recorded(manager.DeleteDriveLetter(letter), manager, __LINE__);
}

NTSTATUS CreateDriveLetter(WCHAR letter, const WCHAR* guidPath)
{
    native::VolumeSources s;
    native::MountManager manager(s.Table(), s.Volumes());
    return Recorded(manager.CreateDriveLetter(letter, Text(guidPath)), manager, __LINE__);
}

NTSTATUS QueryVolumeGuidPath(const WCHAR* devicePath, uint32_t capacity, WCHAR* out)
{
    if (!devicePath || !out)
        return InvalidParameter(__LINE__);
    native::VolumeSources s;
    native::MountManager manager(s.Table(), s.Volumes());
    std::u16string path;
    NTSTATUS status = manager.QueryVolumeGuidPath(devicePath, capacity, path);
    if (status == native::STATUS_SUCCESS) {
        // copy adds no zero, so it is set by hand: a path of 49 characters takes 50 in out. On
        // failure out stays untouched.
        path.copy(out, path.size());
        out[path.size()] = 0;
    }
    return Recorded(status, manager, __LINE__);
}

NTSTATUS ChangeDriveLetter(const WCHAR* devicePath, WCHAR previous, WCHAR newLetter)
{
    if (!devicePath)
        return InvalidParameter(__LINE__);
    native::VolumeSources s;
    native::MountManager manager(s.Table(), s.Volumes());
    return Recorded(manager.ChangeDriveLetter(devicePath, previous, newLetter), manager, __LINE__);
}

} // namespace windows_system
