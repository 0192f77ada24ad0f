/*
 * Resolves segment file names to open devices for the readers built on this base. OpenImage turns
 * a path or a given segment into the next name to try, GetPartDevice answers from the current
 * device or the map, and OpenPartDevice creates a device for a name the map lacks. A null map
 * entry marks a name that gave no open device, so it is not tried again. SetEnvironment has to run
 * first with a nonzero option byte, since GetPartDevice refuses zero. OpenImage moves the current
 * device and name only after the segment's header has passed its checks.
 */
#include "gui/src/image/format/CBaseImageReader.h"

#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/HeaderChecks.h"
#include "gui/src/image/format/SegmentNames.h"

#include <cstring>

namespace image {

namespace {

constexpr int32_t kFileId = 35;
constexpr int32_t kCodeDeviceMissing = 119;
// an image of more segments than this is not taken for one; it stops a search through
// names the user keeps skipping
constexpr int kMaxParts = 100000;

} // namespace

CBaseImageReader::CBaseImageReader(uint16_t k)
    : kind(k)
{
}

CBaseImageReader::~CBaseImageReader()
{
    // Null entries have nothing to close. The current device gets no release of its own, because
    // OpenImage takes it from this map and a second release would free it twice.
    for (auto& [name, device] : partDevices) {
        if (!device)
            continue;
        device->Close();
        if (deviceFactory)
            deviceFactory->Destroy(device);
        else
            delete device;
    }
    partDevices.clear();
    for (auto& [name, password] : passwords)
        std::fill(password.begin(), password.end(), u'\0');
}

void CBaseImageReader::WipePasswords()
{
    // clear() alone would free the strings with their text still in memory, and explicit_bzero is
    // a write the compiler may not drop. Its length is in bytes, hence the factor for char16_t.
    for (auto& [name, password] : passwords)
        explicit_bzero(password.data(), password.size() * sizeof(char16_t));
    passwords.clear();
}

void CBaseImageReader::SetEnvironment(windows_system::CDeviceFactory* devices,
    compression::CompressionFactory* compressions, uint8_t readerOptions, encryption::EncryptionFactory* encryptions,
    const PasswordMap& given)
{
    deviceFactory = devices;
    compressionFactory = compressions;
    encryptionFactory = encryptions;
    options = readerOptions;
    passwords = given;
}

std::u16string CBaseImageReader::NameOf(const windows_system::CBaseDevice* device) const
{
    // The map is keyed by name, so this searches by pointer. A null device would match the first
    // name whose opening failed; OpenImage rules that out beforehand.
    for (const auto& [name, d] : partDevices)
        if (d == device)
            return name;
    return {};
}

native::NTSTATUS CBaseImageReader::GetPartDevice(const std::u16string& name, windows_system::CBaseDevice** device)
{
    if (options == 0 || !device)
        return RecordImageError(native::STATUS_INVALID_PARAMETER, kFileId, __LINE__, basement::ErrorInvalidParameter);
    *device = nullptr;
    // The current segment is handed back as it is, without the IsOpen test that kept devices go
    // through below.
    if (currentDevice && name == currentName) {
        *device = currentDevice;
        return native::STATUS_SUCCESS;
    }
    auto it = partDevices.find(name);
    if (it == partDevices.end())
        return OpenPartDevice(name, device);
    // Success with *device still null makes OpenImage try the following name when it looks for the
    // first segment, and fail when it needs the next one.
    if (!it->second)
        return native::STATUS_SUCCESS;
    // A kept device that was closed is reopened in place, so pointers to it stay valid. If that
    // fails, the entry stays and a later call tries again.
    if (!it->second->IsOpen()) {
        windows_system::DeviceOpenParameters parameters { kImageReadAccess, 0, kImageReadShare, 0, kImageReadOptions, 0,
            -1 };
        if (currentDevice)
            currentDevice->GetOpenParameters(&parameters);
        basement::CUString asked = ToCountedString(name);
        const native::NTSTATUS st = OpenImagePart(it->second, asked, parameters);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    *device = it->second;
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CBaseImageReader::OpenPartDevice(const std::u16string& name, windows_system::CBaseDevice** device)
{
    if (!device)
        return RecordImageError(native::STATUS_INVALID_PARAMETER, kFileId, __LINE__, basement::ErrorInvalidParameter);
    *device = nullptr;
    windows_system::DeviceOpenParameters parameters { kImageReadAccess, 0, kImageReadShare, 0, kImageReadOptions, 0,
        -1 };
    uint16_t deviceKind = windows_system::DeviceKindNativeFileSystem;
    if (currentDevice) {
        currentDevice->GetOpenParameters(&parameters);
        deviceKind = static_cast<uint16_t>(currentDevice->GetDeviceKind());
    }
    windows_system::CBaseDevice* d = deviceFactory ? deviceFactory->Create(deviceKind) : nullptr;
    if (!d)
        return RecordImageError(native::STATUS_UNSUCCESSFUL, kFileId, __LINE__, kCodeDeviceMissing);
    basement::CUString asked = ToCountedString(name);
    const native::NTSTATUS st = OpenImagePart(d, asked, parameters);
    if (st == native::STATUS_SUCCESS && d->IsOpen()) {
        partDevices[name] = d;
        *device = d;
        return st;
    }
    // Reached by a failed status and also by a success that left the device closed. The first
    // caller gets that status; later GetPartDevice calls for the name find the null entry and
    // return success without a device.
    partDevices[name] = nullptr;
    deviceFactory->Destroy(d);
    return st;
}

native::NTSTATUS CBaseImageReader::OpenImage(const std::u16string* path, windows_system::CBaseDevice** device)
{
    if (!device)
        return RecordImageError(native::STATUS_INVALID_PARAMETER, kFileId, __LINE__, basement::ErrorInvalidParameter);
    if (path) {
        // -1 means the path carries no segment number, and the name is then used unchanged.
        std::u16string name = GetPartNumber(*path) != -1 ? GetBaseImageName(*path) : *path;
        windows_system::CBaseDevice* d = nullptr;
        for (int tries = 0;; ++tries) {
            if (tries == kMaxParts)
                return RecordImageError(native::STATUS_UNSUCCESSFUL, kFileId, __LINE__, kCodeDeviceMissing);
            const native::NTSTATUS st = GetPartDevice(name, &d);
            if (st != native::STATUS_SUCCESS)
                return st;
            if (d)
                break;
            name = GetNextPartName(name);
        }
        HeaderRecord header;
        native::NTSTATUS st = ReadImageHeader(d, compressionFactory, &header);
        if (st != native::STATUS_SUCCESS)
            return st;
        // After passing over names the search may have landed on a later segment; only number 0 is
        // accepted as the start of an image.
        if (header.partNumber != 0)
            return RecordImageError(native::STATUS_UNSUCCESSFUL, kFileId, __LINE__, CodeForeignPart);
        currentDevice = d;
        currentName = name;
        *device = d;
        return native::STATUS_SUCCESS;
    }
    if (!*device)
        return RecordImageError(native::STATUS_INVALID_PARAMETER, kFileId, __LINE__, basement::ErrorInvalidParameter);
    const std::u16string name = *device == currentDevice ? currentName : NameOf(*device);
    HeaderRecord previous;
    native::NTSTATUS st = ReadImageHeader(*device, compressionFactory, &previous);
    if (st != native::STATUS_SUCCESS)
        return st;
    const std::u16string nextName = GetNextPartName(name);
    windows_system::CBaseDevice* next = nullptr;
    st = GetPartDevice(nextName, &next);
    if (st != native::STATUS_SUCCESS)
        return st;
    if (!next)
        return RecordImageError(native::STATUS_UNSUCCESSFUL, kFileId, __LINE__, kCodeDeviceMissing);
    HeaderRecord header;
    st = ReadImageHeader(next, compressionFactory, &header);
    if (st != native::STATUS_SUCCESS)
        return st;
    // A fitting name is not enough, so the two headers are compared. On failure *device and the
    // current segment stay at the segment before, because both are assigned last.
    st = CheckNextPart(previous, header);
    if (st != native::STATUS_SUCCESS)
        return st;
    currentDevice = next;
    currentName = nextName;
    *device = next;
    return native::STATUS_SUCCESS;
}

} // namespace image
