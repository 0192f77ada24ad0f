#pragma once
// The engine interface through which the application reaches images: the one engine
// instance, the display names of the registered implementations and the file masks of
// new images. The local engine implements the operations.
#include "gui/src/basement/CInterface.h"
#include "gui/src/storage/storage/CStorage.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace image {

class CBaseImageParameter;
class CImageInformation;

// Registry GUIDs compared bytewise, as the display-name map orders its groups.
struct RegistryGuidLess
{
    bool operator()(const basement::RegistryGuid& a, const basement::RegistryGuid& b) const;
};

using ImplementationNames = std::map<uint16_t, basement::CUString>;
using DisplayNameMap = std::map<basement::RegistryGuid, ImplementationNames, RegistryGuidLess>;
using MaskList = std::vector<basement::CUString>;

class CImageEngine : public basement::CInterface
{
public:
    explicit CImageEngine(basement::_InterfaceType type);
    ~CImageEngine() override;
    CImageEngine(const CImageEngine&) = delete;
    CImageEngine& operator=(const CImageEngine&) = delete;

    // The operations after those of basement::CInterface, in this order (the application
    // calls them through this interface); the local engine supplies every one.
    virtual int32_t IsInitialized() { return initialized; }
    virtual void LoadPlugins() = 0;
    // Kind, the compression, encryption and checksum keys (0: none), the device kind of
    // the image file, the first file's path, the parameter, the password, the comment, the
    // split size in MiB (0 or less: one file) and the live-volume flag.
    virtual native::NTSTATUS CreateImage(uint16_t kind, uint16_t compression, uint16_t encryption, uint16_t checksum,
        uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB, int32_t liveVolume)
        = 0;
    virtual native::NTSTATUS RestoreImage(
        uint16_t deviceKind, basement::CUString path, CBaseImageParameter* parameter, basement::CUString password)
        = 0;
    virtual native::NTSTATUS ValidateImage(
        uint16_t deviceKind, basement::CUString path, int32_t openByName, std::vector<uint32_t> objects)
        = 0;
    // ValidateImage with the password the caller already holds for the image (the restore's,
    // the new image's), so that its check does not ask for it again; an engine without
    // password handling validates as ValidateImage does.
    virtual native::NTSTATUS ValidateImageWithPassword(uint16_t deviceKind, basement::CUString path, int32_t openByName,
        std::vector<uint32_t> objects, basement::CUString password)
    {
        (void)password;
        return ValidateImage(deviceKind, path, openByName, std::move(objects));
    }
    virtual native::NTSTATUS MeasureChangedData(
        uint16_t deviceKind, basement::CUString path, basement::CUString password, uint32_t options, int32_t openByName)
        = 0;
    virtual native::NTSTATUS ConvertImage(uint16_t compression, uint16_t encryption, uint16_t deviceKind,
        basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB)
        = 0;
    virtual native::NTSTATUS CreateIncrementalImage(uint16_t parentDeviceKind, basement::CUString parentPath,
        basement::CUString parentPassword, uint16_t compression, uint16_t encryption, uint16_t deviceKind,
        basement::CUString path, CBaseImageParameter* parameter, basement::CUString password,
        basement::CUString comment, int64_t splitMiB, int32_t liveVolume)
        = 0;
    virtual native::NTSTATUS GetImageInformation(
        uint16_t deviceKind, basement::CUString path, CImageInformation* information)
        = 0;
    virtual native::NTSTATUS IsImageEncrypted(uint16_t deviceKind, basement::CUString path, int32_t* encrypted) = 0;
    virtual native::NTSTATUS CheckImagePassword(
        uint16_t deviceKind, basement::CUString path, basement::CUString password)
        = 0;
    virtual native::NTSTATUS MountImage(
        uint16_t deviceKind, basement::CUString path, basement::CUString password, CBaseImageParameter* parameter)
        = 0;
    virtual native::NTSTATUS UnmountImages(std::vector<storage::CDrive*> drives) = 0;
    virtual native::NTSTATUS CopyDrives(uint16_t kind, CBaseImageParameter* parameter, int32_t liveVolume) = 0;
    virtual native::NTSTATUS WipeArea(
        storage::CDrive* drive, storage::CVolume* volume, storage::CRegion* region, uint8_t fill)
        = 0;
    virtual storage::CStorage* GetStorage() = 0;
    virtual storage::DriveList& GetDrives(bool refresh) = 0;
    virtual void GetFreeDriveLetters(storage::LetterList& letters) = 0;
    virtual bool FindVolumeByDeviceName(storage::CVolume** out, basement::CUString deviceName) = 0;
    virtual bool FindVolumeByDriveLetter(storage::CVolume** out, uint16_t letter) = 0;
    virtual bool FindDriveByNumber(storage::CDrive** out, uint32_t diskNumber) = 0;
    virtual bool FindDriveByName(storage::CDrive** out, basement::CUString name) = 0;
    virtual bool FindRegionOnDrive(storage::CRegion** out, uint32_t diskNumber, uint64_t start) = 0;
    virtual bool FindRegionOnDriveByName(storage::CRegion** out, basement::CUString driveName, uint64_t start) = 0;
    virtual native::NTSTATUS CheckVolume(storage::CVolume* volume, bool a, bool b, bool c, bool d) = 0;
    virtual native::NTSTATUS CreateImageParameter(uint16_t kind, CBaseImageParameter** out) = 0;
    virtual native::NTSTATUS ReleaseImageParameter(CBaseImageParameter** parameter) = 0;

    // A non-zero type other than the current engine's deletes that engine first; a
    // missing engine of a non-zero type is created through the engine factory. Type 0
    // returns the current engine, whatever its type. Null when the type is not registered.
    static CImageEngine* GetInstance(basement::_InterfaceType type);
    static void ReleaseInstance();
    static basement::_InterfaceType GetCurrentInterfaceType();

    // the key-to-name map of a group; null before the first Initialize or without the group
    const ImplementationNames* FindImplementations(const basement::RegistryGuid& guid) const;
    // the display name of one key of a group; null when group or key is absent
    const basement::CUString* FindImplementationName(const basement::RegistryGuid& guid, uint16_t key) const;

    void AddExcludeMask(const basement::CUString& mask) { excludeMasks.push_back(mask); }
    void AddNoCompressMask(const basement::CUString& mask) { noCompressMasks.push_back(mask); }
    void ClearExcludeMasks() { excludeMasks.clear(); }
    void ClearNoCompressMasks() { noCompressMasks.clear(); }
    const MaskList& GetExcludeMasks() const { return excludeMasks; }
    const MaskList& GetNoCompressMasks() const { return noCompressMasks; }

    basement::_InterfaceType GetInterfaceType() const { return interfaceType; }

    // the engine factory and the engine parameter factory, keyed by interface type
    class CStaticMember
    {
    public:
        static CStaticMember& GetInstance();
        ~CStaticMember();
        basement::CFactory<CImageEngine, basement::_InterfaceType>& GetEngineFactory() { return engineFactory; }
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType>& GetParameterFactory()
        {
            return parameterFactory;
        }

        CImageEngine* engine = nullptr;

    private:
        CStaticMember() = default;
        basement::CFactory<CImageEngine, basement::_InterfaceType> engineFactory;
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType> parameterFactory;
    };

protected:
    // Lists the names of every group's factory, in list order, into a fresh display-name map.
    void RebuildDisplayNames(const basement::FactoryGroupList& groups);

    storage::CStorage* storage = nullptr;
    basement::_InterfaceType interfaceType;
    DisplayNameMap displayNames;
    int32_t initialized = 0;
    MaskList excludeMasks;
    MaskList noCompressMasks;
};

// What the application hands to Initialize: the localized display names it knows.
class CImageEngineParameter : public basement::CInterfaceParameter
{
public:
    CImageEngineParameter()
        : CInterfaceParameter(basement::InterfaceTypeLocal)
    {
    }

    // empties the list, then copies every given definition in order
    void SetResourceDefinitions(const basement::ResourceDefinitionList* definitions);
    const basement::ResourceDefinitionList& GetResourceDefinitions() const { return definitions; }

private:
    basement::ResourceDefinitionList definitions;
};

} // namespace image
