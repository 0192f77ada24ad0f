#pragma once
// The base of every image reader: finds, opens and keeps the segment files of an image and
// checks that they belong together; and the base of the image parameters.
#include "gui/src/image/encryption/Encryption.h"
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

class CBaseImageObject;
class CImageInformation;

class CBaseImageReader
{
public:
    explicit CBaseImageReader(uint16_t kind);
    virtual ~CBaseImageReader();
    CBaseImageReader(const CBaseImageReader&) = delete;
    CBaseImageReader& operator=(const CBaseImageReader&) = delete;

    // sets the reader up and reads the image of device (its first segment when openByName)
    virtual native::NTSTATUS Initialize(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, uint8_t options, bool openByName,
        encryption::EncryptionFactory* encryptions, const PasswordMap& passwords)
        = 0;
    // the device of a segment file: the current one, one kept, or newly opened; a segment whose
    // opening failed before gives status 0 and no device
    virtual native::NTSTATUS GetPartDevice(const std::u16string& name, windows_system::CBaseDevice** device);
    // with a path: the first segment of that image (a segment number in the path is dropped;
    // segments the user skips are passed over); without: the segment after *device, which must
    // continue the same image
    virtual native::NTSTATUS OpenImage(const std::u16string* path, windows_system::CBaseDevice** device);
    virtual native::NTSTATUS OpenPartDevice(const std::u16string& name, windows_system::CBaseDevice** device);
    // reads the objects (all when the list is empty) block by block and checks the structure
    virtual native::NTSTATUS Validate(windows_system::CBaseDevice* device, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, bool openByName, const std::vector<uint32_t>& objects)
        = 0;
    virtual native::NTSTATUS OpenParentImages() = 0;
    virtual void GetPasswords(PasswordMap& out) const { out = passwords; }
    // the ciphers and the passwords known before a validation sets the reader up: the
    // passwords are tried before the client is asked
    void OfferKeys(encryption::EncryptionFactory* encryptions, const PasswordMap& given)
    {
        encryptionFactory = encryptions;
        passwords = given;
    }
    // overwrites and forgets the passwords held; images opened later are asked for theirs
    void WipePasswords();
    // the header, objects and segment flags of the segment file of device
    virtual native::NTSTATUS FillImageInformation(windows_system::CBaseDevice* device,
        windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
        CImageInformation* information)
        = 0;
    virtual uint16_t GetKind() const { return kind; }
    virtual native::NTSTATUS ReadImageFile(
        windows_system::CBaseDevice* device, bool openByName, CBaseImageObject* object)
        = 0;

    const std::u16string& GetCurrentPartName() const { return currentName; }
    windows_system::CBaseDevice* GetCurrentPartDevice() const { return currentDevice; }

protected:
    void SetEnvironment(windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
        uint8_t options, encryption::EncryptionFactory* encryptions, const PasswordMap& passwords);
    // the name a device was kept under (empty when unknown)
    std::u16string NameOf(const windows_system::CBaseDevice* device) const;

    uint16_t kind;
    windows_system::CDeviceFactory* deviceFactory = nullptr;
    compression::CompressionFactory* compressionFactory = nullptr;
    encryption::EncryptionFactory* encryptionFactory = nullptr;
    uint8_t options = 0;
    windows_system::CBaseDevice* currentDevice = nullptr;
    std::u16string currentName;
    std::map<std::u16string, windows_system::CBaseDevice*> partDevices; // null: opening failed
    PasswordMap passwords;
};

// The flat head of every image parameter: kind, option word and the kind's detail record.
struct BaseImageParameterData
{
    uint16_t kind;
    uint8_t options; // bits 0x1, 0x2, 0x4, 0x10, 0x20 as the operations read them
    void* detail;
};

// The base of the image parameters: kind and options; the kinds write and read the flat record.
class CBaseImageParameter : public BaseImageParameterData
{
public:
    explicit CBaseImageParameter(uint16_t k)
        : BaseImageParameterData { k, 0, nullptr }
    {
    }
    virtual ~CBaseImageParameter() = default;
    virtual native::NTSTATUS Export(BaseImageParameterData* record, bool taskMemory) const = 0;
    virtual native::NTSTATUS Import(const BaseImageParameterData* record, bool take) = 0;
    virtual uint16_t GetKind() const { return kind; }
};

} // namespace image
