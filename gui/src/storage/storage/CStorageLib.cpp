/*
 * Implements the shared start-up and shut-down of the local storage, its cached drive and volume
 * lists, the lookups in them and the reading of disk signatures. The first CStorageLib sets up the
 * common state in CSMember and the last one releases it. The lists are filled on first use, by the
 * disk-management client if that works and from the native namespace otherwise, and a later
 * refresh merges into them. Finders return pointers into these lists, which stay owned by the
 * storage.
 */
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/storage/StorageFailure.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/functional/CDriveFunctional.h"
#include "gui/src/storage/functional/CVolumeFunctional.h"
#include "gui/src/storage/windows_system/CSystemObject.h"
#include "platform/imgmount/Identify.h"
#include "platform/native/MountManager.h"
#include "platform/native/NtFile.h"
#include "platform/native/ReadOnlyHold.h"
#include "platform/rtl/Endian.h"

#include <new>

namespace storage {

namespace {

using namespace native;

constexpr size_t kSectorSize = 512;
constexpr size_t kSignatureOffset = 440;

const basement::CUString& LocalStorageNameText()
{
    // Built on the first call, so the name is ready even if another static initializer asks for it
    // early.
    static const basement::CUString name(u"local storage");
    return name;
}

} // namespace

const basement::CUString& GetLocalStorageName()
{
    return LocalStorageNameText();
}

CStorage::CStaticMember& CStorage::CStaticMember::GetInstance()
{
    static CStaticMember instance;
    return instance;
}

CStorage* CreateStorageLib(basement::AllocateFunction allocateFn)
{
    // The object is a CStorageLib but is returned as its base, the type the factory is declared
    // with.
    return basement::CreateObject<CStorage, CStorageLib>(allocateFn);
}

basement::CInterfaceParameter* CreateStorageParameter(basement::AllocateFunction allocateFn)
{
    return basement::CreateObject<basement::CInterfaceParameter, CStorageParameter>(allocateFn);
}

bool RegisterLocalStorage()
{
    // a run that was killed while it read a mounted volume left it read-only: undone here
    native::ReadOnlyHold::Sweep();
    auto& statics = CStorage::CStaticMember::GetInstance();
    const UNICODE_STRING name = GetLocalStorageName().AsUnicodeString();
    statics.GetStorageFactory().Register(basement::InterfaceTypeLocal, name, &CreateStorageLib);
    return statics.GetParameterFactory().Register(basement::InterfaceTypeLocal, name, &CreateStorageParameter);
}

SystemVersion::SystemVersion()
{
    // Borrows the shared system object while a storage exists and makes its own otherwise, so the
    // version can be asked for at any time. A borrowed pointer is valid only until
    // CSMember::Release, so keep a SystemVersion short-lived.
    if (CStorageLib::CSMember::GetInstance().systemObject) {
        used_ = CStorageLib::CSMember::GetInstance().systemObject.get();
    } else {
        own_ = std::make_unique<windows_system::CNativeSystemObject>();
        used_ = own_.get();
    }
}

// Defined here because destroying a unique_ptr needs the complete type of the system object.
SystemVersion::~SystemVersion() = default;

CStorageLib::CSMember& CStorageLib::CSMember::GetInstance()
{
    static CSMember instance;
    return instance;
}

NTSTATUS CStorageLib::CSMember::Initialize()
{
    systemObject = std::make_unique<windows_system::CNativeSystemObject>();
    savedErrorMode = 0; // no critical-error boxes to suppress here
    // disks of the image mount service answer its identification on their handles
    imgmount::InstallIdentify();
    // a missing library leaves formatting and checking unsuccessful, nothing else
    LoadFmifs(true);
    return STATUS_SUCCESS;
}

void CStorageLib::CSMember::Release()
{
    ldmClient = false;
    // The client uses the database service, so it has to go first.
    client.reset();
    databaseService.reset();
    if (changeEvent)
        NtClose(changeEvent);
    // Set to null so that a later round of set-up and release does not close the same handle
    // twice.
    changeEvent = nullptr;
    LoadFmifs(false);
    systemObject.reset();
}

// Records the failure in the process-wide error information and gives the status back unchanged,
// so a caller can report and return in one statement.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    constexpr int32_t kStorageLibFile = 1;
    basement::CErrorInformation::GetInstance().Set(status, basement::ModuleStorage, kStorageLibFile, line, code);
    return status;
}

CStorageLib::CStorageLib()
    : CStorage(basement::InterfaceTypeLocal)
{
    CSMember& shared = CSMember::GetInstance();
    shared.formatSucceeded = false;
    // The old count is tested: only the step from 0 to 1 initializes. With a second storage the
    // count goes from 1 to 2 and the shared state is left alone.
    if (shared.instanceCount++ == 0)
        shared.Initialize();
}

CStorageLib::~CStorageLib()
{
    CSMember& shared = CSMember::GetInstance();
    // The mirror of the constructor: with two storages the first destructor takes 2 to 1 and
    // releases nothing, the second takes 1 to 0 and releases.
    if (shared.instanceCount-- == 1)
        shared.Release();
    // The lists hold raw pointers, so they must be emptied by hand. This may run after the shared
    // state is gone, so destructors of drives and volumes must not depend on it.
    ClearLists();
}

NTSTATUS CStorageLib::Initialize(basement::CInterfaceParameter*)
{
    return STATUS_SUCCESS;
}

void CStorageLib::EnsureDrives()
{
    // An empty list counts as not yet filled, so on a machine where nothing was found each lookup
    // enumerates again.
    if (drives_.empty())
        GetDrives(false);
}

void CStorageLib::EnsureVolumes()
{
    if (volumes_.empty())
        GetVolumes(false);
}

namespace {

// The first item of the list that matches, given to `out` when it asks for it.
template<class T, class Match> bool FindFirst(const std::vector<T*>& list, T** out, Match match)
{
    // The list order decides between several matches: the earliest one wins.
    for (T* item : list)
        if (match(*item)) {
            if (out)
                *out = item;
            return true;
        }
    return false;
}

} // namespace

bool CStorageLib::FindVolumeByDeviceName(CVolume** out, basement::CUString deviceName)
{
    EnsureVolumes();
    return FindFirst(volumes_, out, [&](CVolume& v) { return v.GetDeviceName().IsEqual(deviceName); });
}

bool CStorageLib::FindVolumeByDriveLetter(CVolume** out, uint16_t letter)
{
    EnsureVolumes();
    // Accepts a lower-case letter as well: for 'c' (0x63) the second test compares with 0x43, 'C'.
    // The cast keeps the subtraction within 16 bits, the width of driveLetter.
    return FindFirst(volumes_, out,
        [letter](const CVolume& v) { return v.driveLetter == letter || v.driveLetter == uint16_t(letter - 0x20); });
}

bool CStorageLib::FindDriveByNumber(CDrive** out, uint32_t diskNumber)
{
    EnsureDrives();
    return FindFirst(drives_, out, [diskNumber](const CDrive& d) { return d.diskNumber == diskNumber; });
}

bool CStorageLib::FindDriveByName(CDrive** out, basement::CUString name)
{
    EnsureDrives();
    return FindFirst(drives_, out, [&](CDrive& d) { return d.GetDeviceName().IsEqual(name); });
}

static bool RegionAt(CDrive* drive, uint64_t start, CRegion** out)
{
    return FindFirst(drive->GetRegionList(), out, [start](const CRegion& r) { return r.start == start; });
}

bool CStorageLib::FindRegionOnDrive(CRegion** out, uint32_t diskNumber, uint64_t start)
{
    CDrive* drive = nullptr;
    // The order matters: RegionAt dereferences drive, which is set only when the first call
    // succeeds.
    return FindDriveByNumber(&drive, diskNumber) && RegionAt(drive, start, out);
}

bool CStorageLib::FindRegionOnDriveByName(CRegion** out, basement::CUString driveName, uint64_t start)
{
    CDrive* drive = nullptr;
    return FindDriveByName(&drive, driveName) && RegionAt(drive, start, out);
}

void CStorageLib::GetFreeDriveLetters(LetterList& letters)
{
    // a letter is in use while a present volume holds it in the letter table
    letters.clear();
    // Asks the system afresh instead of the cached volumes, so a letter taken since the last
    // refresh is seen.
    VolumeSources sources;
    for (char16_t c : sources.Table().FreeLetters(sources.Volumes().Present()))
        letters.push_back(c);
}

DriveList& CStorageLib::GetDrives(bool refresh)
{
    // A first fill is already current, so refresh matters only when there is something to merge
    // into. The merge keeps unchanged objects, and with them the callers' pointers, alive.
    if (drives_.empty() && volumes_.empty())
        FillLists(drives_, volumes_);
    else if (refresh)
        Refresh(nullptr, nullptr, 0);
    return drives_;
}

VolumeList& CStorageLib::GetVolumes(bool refresh)
{
    // One call serves both lists, since drives and volumes are always filled and refreshed
    // together.
    GetDrives(refresh);
    return volumes_;
}

bool CStorageLib::FillLists(DriveList& drives, VolumeList& volumes)
{
    if (!EnumerateWithLdm(drives, volumes)) {
        // A failed attempt may have left some objects behind; they are deleted so that the native
        // enumeration starts from empty lists. Volumes go first because they point to regions they
        // do not own.
        for (CVolume* v : volumes)
            delete v;
        for (CDrive* d : drives)
            delete d;
        volumes.clear();
        drives.clear();
        if (!EnumerateNative(drives, volumes))
            return false;
    }
    // These steps follow whichever enumeration worked, and the regions are completed last so that
    // floppy drives are covered too.
    AddFloppyDrives(drives, volumes);
    CompleteRegions(drives, volumes);
    return true;
}

void CStorageLib::ClearLists()
{
    // Volumes are deleted before drives, as in FillLists. With both lists empty the next GetDrives
    // runs a full enumeration.
    while (!volumes_.empty()) {
        delete volumes_.front();
        volumes_.erase(volumes_.begin());
    }
    while (!drives_.empty()) {
        delete drives_.front();
        drives_.erase(drives_.begin());
    }
}

void CStorageLib::RefreshVolumeFileSystem(CVolume* volume)
{
    if (volume)
        RefreshVolumeFacts(*volume);
}

bool CStorageLib::IsLdmAvailable()
{
    return CSMember::GetInstance().ldmClient;
}

bool CStorageLib::CanUseDynamicDisks()
{
    // With a client, the answer is yes only if it does not run on our own database service and its
    // version is supported. Without one, the system family decides.
    CSMember& shared = CSMember::GetInstance();
    // the service that reads the dynamic disks' databases changes none of them
    if (shared.client)
        return !shared.databaseService && shared.client->IsVersionSupported();
    SystemVersion system;
    return system->IsServer2003Family();
}

NTSTATUS CStorageLib::GetDiskSignatures(SignatureList& signatures)
{
    signatures.clear();
    EnsureDrives();
    std::vector<uint8_t> sector;
    // Turns a failed allocation into a status, so no exception leaves a method whose callers
    // expect an NTSTATUS.
    try {
        sector.assign(kSectorSize, 0);
    } catch (...) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS result = STATUS_SUCCESS;
    for (CDrive* d : drives_) {
        // a disk with a master boot record: its first track, or any MBR or dynamic disk
        // (partitions aligned to 1 MiB leave no first-track region)
        bool hasTable = d->kind == DriveKindMbr || d->kind == DriveKindDynamic;
        // Compares the whole flags value, so a region that carries a further flag besides
        // RegionTableTrack does not count.
        for (const CRegion* r : d->GetRegionList())
            hasTable = hasTable || r->flags == RegionTableTrack;
        if (!hasTable)
            continue;
        HANDLE h = nullptr;
        result = OpenDrive(*d, &h);
        // No handle is open at this point, so the loop can move on without closing one; a disk
        // that cannot be opened does not keep the others from being read.
        if (result != STATUS_SUCCESS)
            continue;
        IO_STATUS_BLOCK iosb {};
        const uint64_t at = 0;
        result = NtReadFile(h, &iosb, sector.data(), kSectorSize, &at);
        // A read may succeed with fewer bytes than asked for. The buffer is reused from disk to
        // disk, so without the length check a short read could yield the signature of the disk
        // before.
        if (result == STATUS_SUCCESS && iosb.Information == kSectorSize) {
            // Four bytes from offset 440, lowest first: 78 56 34 12 gives 0x12345678.
            signatures.push_back(rtl::GetLe32(sector.data() + kSignatureOffset));
        } else if (result == STATUS_SUCCESS) {
            result = STATUS_END_OF_FILE;
        }
        // Reached after good, short and failed reads alike, so each opened drive is closed before
        // the next one.
        NtClose(h);
    }
    return result;
}

} // namespace storage
