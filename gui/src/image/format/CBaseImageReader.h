#pragma once
// The base of every image reader: finds, opens and keeps the segment files of an image and
// checks that they belong together; and the base of the image parameters.
#include "gui/src/image/format/ImageFileAccess.h"

#include <map>
#include <string>

namespace image {

enum ReaderOptions : uint8_t {
    ReaderSetUp = 1,
    ReaderFollowParents = 2,
    ReaderReturnDigests = 4,
    ReaderNoPasswords = 8,
};

using PasswordMap = std::map<std::u16string, std::u16string>;

class CBaseImageReader
{
public:
    explicit CBaseImageReader(uint16_t kind);
    virtual ~CBaseImageReader();
    CBaseImageReader(const CBaseImageReader&) = delete;
    CBaseImageReader& operator=(const CBaseImageReader&) = delete;

    virtual native::NTSTATUS Initialize(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, uint8_t options, bool openByName, const PasswordMap& passwords)
        = 0;
    // the device of a segment file: the current one, one kept, or newly opened; a segment whose
    // opening failed before gives status 0 and no device
    virtual native::NTSTATUS GetPartDevice(const std::u16string& name, windows_system::CBaseDevice** device);
    // with a path: the first segment of that image (a segment number in the path is dropped;
    // segments the user skips are passed over); without: the segment after *device, which must
    // continue the same image
    virtual native::NTSTATUS OpenImage(const std::u16string* path, windows_system::CBaseDevice** device);
    virtual native::NTSTATUS OpenPartDevice(const std::u16string& name, windows_system::CBaseDevice** device);
    virtual native::NTSTATUS Validate() = 0;
    virtual native::NTSTATUS OpenParentImages() = 0;
    virtual void GetPasswords(PasswordMap& out) const { out = passwords; }
    virtual uint16_t GetKind() const { return kind; }

    const std::u16string& GetCurrentPartName() const { return currentName; }
    windows_system::CBaseDevice* GetCurrentPartDevice() const { return currentDevice; }

protected:
    void SetEnvironment(windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
        uint8_t options, const PasswordMap& passwords);
    // the name a device was kept under (empty when unknown)
    std::u16string NameOf(const windows_system::CBaseDevice* device) const;

    uint16_t kind;
    windows_system::CDeviceFactory* deviceFactory = nullptr;
    compression::CompressionFactory* compressionFactory = nullptr;
    uint8_t options = 0;
    windows_system::CBaseDevice* currentDevice = nullptr;
    std::u16string currentName;
    std::map<std::u16string, windows_system::CBaseDevice*> partDevices; // null: opening failed
    PasswordMap passwords;
};

class CBaseImageParameter
{
public:
    explicit CBaseImageParameter(uint16_t k)
        : kind(k)
    {
    }
    virtual ~CBaseImageParameter() = default;
    virtual native::NTSTATUS Check() = 0;
    virtual native::NTSTATUS Export(void* record) = 0;
    virtual uint16_t GetKind() const { return kind; }

protected:
    uint16_t kind;
    uint16_t reserved = 0;
};

} // namespace image
