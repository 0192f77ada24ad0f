/*
 * Sets the contract between callers and a storage: lists and finders hand out raw pointers, and
 * the changing operations take such pointers back and answer an NTSTATUS. Operations a storage
 * must supply are pure virtual, while a group of dynamic-disk requests has bodies that simply
 * refuse. Storages and their parameters are made by two factories, keyed by interface type and
 * kept in one shared object. RegisterLocalStorage has to run before the local storage can be
 * created through them.
 */
#pragma once
// The storage interface: the drives, regions and volumes of this machine, lookups in them
// and the operations that change them; and its one implementation, the local storage.
#include "gui/src/basement/CInterface.h"
#include "gui/src/storage/model/CDrive.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace windows_system {
class CNativeSystemObject;
}

namespace storage {

using DriveList = std::vector<CDrive*>;
using LetterList = std::vector<uint16_t>;
using SignatureList = std::vector<uint32_t>;

class CStorage : public basement::CInterface
{
public:
    // The refusing defaults share this general failure code, so a caller cannot tell a missing
    // feature from another failure by the status alone; CanUseDynamicDisks is there to ask
    // beforehand.
    static constexpr NTSTATUS kNoDynamicDisks = native::STATUS_UNSUCCESSFUL;

    explicit CStorage(basement::_InterfaceType type)
        : interfaceType(type)
    {
    }
    // Virtual through the base, so deleting a storage by its CStorage pointer, the type the
    // factory hands out, also runs the destructor of the implementation.
    ~CStorage() override = default;

    virtual uint32_t IsInitialized() { return state; }
    // The finders answer whether something matched. In the local storage out may be null for a
    // mere test of existence, and it keeps its old value when nothing matches, so check the result
    // before using the pointer.
    virtual bool FindVolumeByDeviceName(CVolume** out, basement::CUString deviceName) = 0;
    virtual bool FindVolumeByDriveLetter(CVolume** out, uint16_t letter) = 0;
    virtual bool FindDriveByNumber(CDrive** out, uint32_t diskNumber) = 0;
    virtual bool FindDriveByName(CDrive** out, basement::CUString name) = 0;
    // The local storage compares start for equality: an offset in the middle of a region finds
    // nothing.
    virtual bool FindRegionOnDrive(CRegion** out, uint32_t diskNumber, uint64_t start) = 0;
    virtual bool FindRegionOnDriveByName(CRegion** out, basement::CUString driveName, uint64_t start) = 0;
    virtual void GetFreeDriveLetters(LetterList& letters) = 0;
    // Gives the storage's own list by reference, not a copy. The local storage deletes the drives
    // itself, so callers must neither delete them nor keep pointers past a ClearLists.
    virtual DriveList& GetDrives(bool refresh) = 0;
    virtual VolumeList& GetVolumes(bool refresh) = 0;
    virtual NTSTATUS SetVolumeLabel(CVolume* volume, basement::CUString label) = 0;
    virtual NTSTATUS WipeArea(CDrive* drive, CVolume* volume, CRegion* region, uint8_t fill) = 0;
    virtual NTSTATUS ClearDrive(CDrive* drive) = 0;
    virtual NTSTATUS InitializeDiskMbr(CDrive* drive) = 0;
    virtual NTSTATUS InitializeDiskGpt(CDrive* drive) = 0;
    virtual NTSTATUS RevertDiskToBasic(CDrive* drive) = 0;
    virtual NTSTATUS SetDriveLetter(CVolume* volume, uint16_t letter) = 0;
    virtual NTSTATUS CreatePartition(
        CRegion* freeRegion, uint64_t length, uint8_t partitionType, uint16_t letter, CVolume** created)
        = 0;
    virtual NTSTATUS DeletePartition(CRegion* region, CRegion** freed) = 0;
    virtual NTSTATUS GrowPartition(CVolume* volume, uint64_t bytes) = 0;
    virtual NTSTATUS FormatVolume(CVolume* volume, bool quick, bool compress, bool third, uint16_t fileSystem,
        uint32_t clusterSize, const basement::WCHAR* label)
        = 0;
    virtual NTSTATUS CheckVolume(CVolume* volume, bool fix, bool verbose, bool onlyIfDirty, bool scan) = 0;
    virtual NTSTATUS SetActivePartition(CRegion* region) = 0;
    // The dynamic-disk operations; a storage without dynamic disks answers 0xC0000001.
    virtual NTSTATUS ConvertDiskToDynamic(CDrive*) { return kNoDynamicDisks; }
    // The parameters are unnamed because the default ignores them. It does not write the CVolume**
    // either, so a caller should set its pointer to null before the call.
    virtual NTSTATUS CreateVolumeOnDisk(CDrive*, uint64_t, uint16_t, CVolume**) { return kNoDynamicDisks; }
    virtual NTSTATUS CreateStripedVolume(CDrive*, CDrive*, uint64_t, uint16_t, CVolume**) { return kNoDynamicDisks; }
    virtual NTSTATUS CreateMirroredVolume(CDrive*, CDrive*, uint64_t, uint16_t, CVolume**) { return kNoDynamicDisks; }
    virtual NTSTATUS CreateSpannedVolume(
        const std::vector<std::pair<CDrive*, uint64_t>>&, uint64_t, uint16_t, CVolume**)
    {
        return kNoDynamicDisks;
    }
    virtual NTSTATUS CreateRaid5Volume(const std::vector<CDrive*>&, uint64_t, uint64_t, uint16_t, CVolume**)
    {
        return kNoDynamicDisks;
    }
    virtual NTSTATUS DeleteVolume(CVolume*) { return kNoDynamicDisks; }
    virtual NTSTATUS ExtendVolume(CVolume*, uint64_t, const std::vector<std::pair<CDrive*, uint64_t>>&)
    {
        return kNoDynamicDisks;
    }
    virtual NTSTATUS SendLdmDiskRequest(CDrive*) { return kNoDynamicDisks; }
    virtual NTSTATUS SendLdmVolumeRequest(CVolume*) { return kNoDynamicDisks; }
    virtual bool IsLdmAvailable() = 0;
    virtual bool CanUseDynamicDisks() = 0;
    virtual NTSTATUS GetDiskSignatures(SignatureList& signatures) = 0;
    // In the local storage this deletes all drives and volumes, which ends the life of every
    // pointer got from a list or a finder. The next GetDrives or GetVolumes fills the lists anew.
    virtual void ClearLists() = 0;
    virtual void RefreshVolumeFileSystem(CVolume* volume) = 0;

    basement::_InterfaceType GetInterfaceType() const { return interfaceType; }

    // the storage factory and its parameter factory
    class CStaticMember
    {
    public:
        static CStaticMember& GetInstance();
        basement::CFactory<CStorage, basement::_InterfaceType>& GetStorageFactory() { return storageFactory; }
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType>& GetParameterFactory()
        {
            return parameterFactory;
        }

    private:
        // Both factories get their entry under the same type and name, so one interface type leads
        // to a storage and to the parameter that fits it.
        basement::CFactory<CStorage, basement::_InterfaceType> storageFactory;
        basement::CFactory<basement::CInterfaceParameter, basement::_InterfaceType> parameterFactory;
    };

protected:
    // Set once by the constructor; there is a getter but no public way to change it afterwards.
    basement::_InterfaceType interfaceType;
    uint32_t state = 0;
};

// Carries no settings of its own: it only fixes the interface type to local, the same type
// CStorageLib passes to its base and both creators are registered under.
class CStorageParameter : public basement::CInterfaceParameter
{
public:
    CStorageParameter()
        : CInterfaceParameter(basement::InterfaceTypeLocal)
    {
    }
};

// "local storage"
const basement::CUString& GetLocalStorageName();
// registers the local storage and its parameter under interface type 1; called at
// start-up, it first undoes the read-only holds of runs that ended without releasing them
bool RegisterLocalStorage();
// The two creators are registered as function pointers, so their signatures must keep the form the
// factories expect. The memory comes through allocateFn.
CStorage* CreateStorageLib(basement::AllocateFunction allocateFn);
basement::CInterfaceParameter* CreateStorageParameter(basement::AllocateFunction allocateFn);

} // namespace storage
