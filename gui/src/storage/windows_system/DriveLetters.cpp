#include "gui/src/storage/windows_system/DriveLetters.h"

#include "gui/src/basement/CErrorInformation.h"

#include <memory>
#include <mutex>

namespace windows_system {

namespace {

constexpr int32_t kUnitMountManager = 9;

std::mutex g_lock;
native::LetterTable* g_table = nullptr;
native::VolumeDirectory* g_volumes = nullptr;

// The mount manager over the set sources, or the state folder's table and this machine's
// volumes.
struct Sources
{
    std::unique_ptr<native::LetterTable> ownTable;
    std::unique_ptr<native::VolumeDirectory> ownVolumes;
    native::LetterTable* table;
    native::VolumeDirectory* volumes;

    Sources()
    {
        std::lock_guard<std::mutex> g(g_lock);
        table = g_table;
        volumes = g_volumes;
        if (!table) {
            ownTable = std::make_unique<native::LetterTable>();
            table = ownTable.get();
        }
        if (!volumes) {
            ownVolumes = native::SystemVolumeDirectory();
            volumes = ownVolumes.get();
        }
    }
};

std::u16string Text(const WCHAR* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// records a failure of the manager and passes its status on
NTSTATUS Recorded(NTSTATUS status, const native::MountManager& manager, int32_t line)
{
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

void SetDriveLetterSources(native::LetterTable* table, native::VolumeDirectory* volumes)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_table = table;
    g_volumes = volumes;
}

NTSTATUS QueryDriveLetter(const UNICODE_STRING* device, uint16_t* letter)
{
    if (!device || !letter)
        return InvalidParameter(__LINE__);
    Sources s;
    native::MountManager manager(*s.table, *s.volumes);
    char16_t found = 0;
    const std::u16string name = device->Buffer ? std::u16string(device->Buffer, device->Length / 2) : std::u16string();
    NTSTATUS status = manager.QueryDriveLetter(name, found);
    *letter = found;
    return Recorded(status, manager, __LINE__);
}

NTSTATUS GetDriveLetter(const WCHAR* device, uint16_t* letter)
{
    std::u16string name = Text(device);
    UNICODE_STRING u { static_cast<uint16_t>(name.size() * 2), static_cast<uint16_t>(name.size() * 2), name.data() };
    return QueryDriveLetter(&u, letter);
}

NTSTATUS DeleteDriveLetter(WCHAR letter)
{
    Sources s;
    native::MountManager manager(*s.table, *s.volumes);
    return Recorded(manager.DeleteDriveLetter(letter), manager, __LINE__);
}

NTSTATUS CreateDriveLetter(WCHAR letter, const WCHAR* guidPath)
{
    Sources s;
    native::MountManager manager(*s.table, *s.volumes);
    return Recorded(manager.CreateDriveLetter(letter, Text(guidPath)), manager, __LINE__);
}

NTSTATUS QueryVolumeGuidPath(const WCHAR* devicePath, uint32_t capacity, WCHAR* out)
{
    if (!devicePath || !out)
        return InvalidParameter(__LINE__);
    Sources s;
    native::MountManager manager(*s.table, *s.volumes);
    std::u16string path;
    NTSTATUS status = manager.QueryVolumeGuidPath(devicePath, capacity, path);
    if (status == native::STATUS_SUCCESS) {
        path.copy(out, path.size());
        out[path.size()] = 0;
    }
    return Recorded(status, manager, __LINE__);
}

NTSTATUS ChangeDriveLetter(const WCHAR* devicePath, WCHAR previous, WCHAR newLetter)
{
    if (!devicePath)
        return InvalidParameter(__LINE__);
    Sources s;
    native::MountManager manager(*s.table, *s.volumes);
    return Recorded(manager.ChangeDriveLetter(devicePath, previous, newLetter), manager, __LINE__);
}

} // namespace windows_system
