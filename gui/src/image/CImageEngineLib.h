#pragma once
// The local engine: the factories of codecs, devices and image kinds, their display
// names, the engine plug-ins, and the objects of the running operation.
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/SectorImageKinds.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/storage/storage/CStorage.h"
#include "gui/src/storage/windows_system/DeviceRegistration.h"

#include <string>

namespace image {

// The entry point a plug-in exports: it may register further keys in the groups of the
// list it is given, and must not keep the list after it returns.
using SetFactoryRoutine = void (*)(basement::FactoryGroupList* groups);

class CImageEngineLib : public CImageEngine
{
public:
    CImageEngineLib();
    ~CImageEngineLib() override;

    native::NTSTATUS Initialize(basement::CInterfaceParameter* parameter) override;
    void LoadPlugins() override;

    native::NTSTATUS CreateImage(uint16_t kind, uint16_t compression, uint16_t encryption, uint16_t checksum,
        uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB, int32_t liveVolume) override;
    // Opens the image, takes its password and checks the parameter against its kind
    // before the writer restores.
    native::NTSTATUS RestoreImage(uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter,
        basement::CUString password) override;
    // Reads every object with data (or those listed) block by block and checks the image.
    native::NTSTATUS ValidateImage(
        uint16_t deviceKind, basement::CUString path, int32_t openByName, std::vector<uint32_t> objects) override;
    // The password is offered for the image and its chain while ValidateImage runs; a wrong
    // one is passed over (the check then asks as it would without it).
    native::NTSTATUS ValidateImageWithPassword(uint16_t deviceKind, basement::CUString path, int32_t openByName,
        std::vector<uint32_t> objects, basement::CUString password) override;
    native::NTSTATUS MeasureChangedData(uint16_t deviceKind, basement::CUString path, basement::CUString password,
        uint32_t options, int32_t openByName) override;
    native::NTSTATUS ConvertImage(uint16_t compression, uint16_t encryption, uint16_t deviceKind,
        basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB) override;
    native::NTSTATUS CreateIncrementalImage(uint16_t parentDeviceKind, basement::CUString parentPath,
        basement::CUString parentPassword, uint16_t compression, uint16_t encryption, uint16_t deviceKind,
        basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB, int32_t liveVolume) override;
    // The header, objects and segment flags of an image.
    native::NTSTATUS GetImageInformation(
        uint16_t deviceKind, basement::CUString path, CImageInformation* information) override;
    // *encrypted := 1 when the image's header names an encryption
    native::NTSTATUS IsImageEncrypted(uint16_t deviceKind, basement::CUString path, int32_t* encrypted) override;
    // 0 for an image without encryption, else the password test against the header
    native::NTSTATUS CheckImagePassword(
        uint16_t deviceKind, basement::CUString path, basement::CUString password) override;
    // A wrong password ends with 0xC0000001, whatever the test said.
    native::NTSTATUS MountImage(uint16_t deviceKind, basement::CUString path, basement::CUString password,
        CBaseImageParameter* parameter) override;
    // Releases the virtual disks of the drives through the mount driver; the last drive's
    // status (0 for none), or the open status of the driver's control device.
    native::NTSTATUS UnmountImages(std::vector<storage::CDrive*> drives) override;
    native::NTSTATUS CopyDrives(uint16_t kind, CBaseImageParameter* parameter, int32_t liveVolume) override;

    // The password map entry of an image's first file name, made empty when missing.
    std::u16string& GetPasswordEntry(const std::u16string& fileName);
    const PasswordMap& GetPasswords() const { return passwords; }
    // For an encrypted header the password must pass its test (code 115 when not); it then
    // becomes the entry of the image's first file. A header without encryption changes nothing.
    native::NTSTATUS AcceptImagePassword(
        const HeaderRecord& header, const basement::CUString& path, const basement::CUString& password);
    // A split size in MiB as bytes; 0 or less means one file (all ones).
    static uint64_t SplitSizeBytes(int64_t mebibytes);

    native::NTSTATUS CreateImageParameter(uint16_t kind, CBaseImageParameter** out) override;
    native::NTSTATUS ReleaseImageParameter(CBaseImageParameter** parameter) override;
    storage::CStorage* GetStorage() override { return storage; }

    // Storage operations passed to the engine's storage; those that change or scan
    // volumes reset the error record and the cancel state first.
    native::NTSTATUS WipeArea(
        storage::CDrive* drive, storage::CVolume* volume, storage::CRegion* region, uint8_t fill) override;
    storage::DriveList& GetDrives(bool refresh) override;
    void GetFreeDriveLetters(storage::LetterList& letters) override;
    bool FindVolumeByDeviceName(storage::CVolume** out, basement::CUString deviceName) override;
    bool FindVolumeByDriveLetter(storage::CVolume** out, uint16_t letter) override;
    bool FindDriveByNumber(storage::CDrive** out, uint32_t diskNumber) override;
    bool FindDriveByName(storage::CDrive** out, basement::CUString name) override;
    bool FindRegionOnDrive(storage::CRegion** out, uint32_t diskNumber, uint64_t start) override;
    bool FindRegionOnDriveByName(storage::CRegion** out, basement::CUString driveName, uint64_t start) override;
    native::NTSTATUS CheckVolume(storage::CVolume* volume, bool a, bool b, bool c, bool d) override;

    // Gives every object of the running operation back to its factory, closes the
    // image files and forgets the passwords.
    void ReleaseOperationObjects();

    // The folder plug-ins are loaded from: HALVARD_PLUGIN_DIR when set, else the
    // installed engine folder.
    static std::string PluginFolder();

protected:
    struct Plugin
    {
        void* module;
        // the keys the plug-in added, removed again when it is unloaded: their names and
        // create routines live in the plug-in's memory
        std::vector<std::pair<basement::RegistryGuid, uint32_t>> keys;
    };

    // what every image operation does first
    void Prologue();
    // the reader of the opened image's kind; null with code 109 and the objects released
    CBaseImageReader* ReaderOfKind(uint16_t kind);
    // the sector image writer of the kind; null with code 109 and the objects released
    CSectorImage* WriterOfKind(uint16_t kind);
    // Opens the image and takes its password: the open or password status, 0 on success
    // (on failure the objects are released).
    native::NTSTATUS OpenWithPassword(
        uint16_t deviceKind, const basement::CUString& path, const basement::CUString& password);
    // The encryption object of the key with the password, then the compression object:
    // codes 116 and 117 with the objects released.
    // the encryption, compression and checksum objects of an operation that writes an image
    // (codes 116, 117, 118 when a key names no implementation)
    native::NTSTATUS MakeCoders(
        uint16_t encryption, uint16_t compression, const basement::CUString& password, uint16_t checksum = 0);
    // Deletes the segments of a failed write, the record locked so that it keeps the first cause.
    void DeleteFailedWrite(const basement::CUString& lastPart, uint16_t deviceKind);
    // The image's header and a reader of its kind; on failure both are released.
    native::NTSTATUS OpenReader(uint16_t deviceKind, const basement::CUString& path);

    void UnloadPlugins();
    void UnregisterBuiltIns();
    void WipePasswords();

    CBaseImage* writer = nullptr;
    CBaseImageReader* reader = nullptr;
    compression::CBaseCompression* compressionObject = nullptr;
    encryption::CBaseEncryption* encryptionObject = nullptr;
    checksum::CBaseCheckSum* checksumObject = nullptr;
    windows_system::CBaseDevice* targetFileDevice = nullptr;
    HeaderRecord header;
    // first file name of an image (no folder) to its password; wiped when emptied
    PasswordMap passwords;
    // the password ValidateImageWithPassword offers for the validation it runs; wiped after it
    basement::CUString offeredPassword;
    basement::ResourceDefinitionList resourceDefinitions;
    encryption::EncryptionFactory encryptionFactory { true };
    compression::CompressionFactory compressionFactory { true };
    checksum::CheckSumFactory checksumFactory { true };
    windows_system::CDeviceFactory deviceFactory { true };
    ImageFactory imageFactory { true };
    ImageReaderFactory imageReaderFactory { false };
    ImageParameterFactory imageParameterFactory { true };
    // opens, creates and deletes the image files; holds the device of the image read or
    // created
    CImageFileAccess fileAccess { &deviceFactory, &compressionFactory };
    std::vector<Plugin> plugins; // newest first
    basement::FactoryGroupList groups; // newest first
};

// Registers "local engine" under interface type 1 in the engine factory and the engine
// parameter factory; the result of the second registration.
bool RegisterLocalEngine();

} // namespace image
