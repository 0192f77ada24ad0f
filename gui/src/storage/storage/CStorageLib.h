#pragma once
// The local storage: the drives and volumes of this machine from the native device
// namespace (the disk-management service refuses dynamic disks here), kept in the order of
// DriveLess and VolumeLess and refreshed in place so that unchanged objects live on.
#include "gui/src/storage/storage/CStorage.h"
#include "gui/src/storage/storage/PartitionTable.h"
#include "gui/src/storage/volumeclient/CVolumeClient.h"
#include "gui/src/storage/volumeclient/LdmDatabaseService.h"
#include "platform/fmifs/Library.h"

#include <functional>
#include <memory>
#include <vector>

namespace storage {

class CStorageLib : public CStorage
{
public:
    CStorageLib();
    ~CStorageLib() override;
    CStorageLib(const CStorageLib&) = delete;
    CStorageLib& operator=(const CStorageLib&) = delete;

    NTSTATUS Initialize(basement::CInterfaceParameter* parameter) override;
    bool FindVolumeByDeviceName(CVolume** out, basement::CUString deviceName) override;
    bool FindVolumeByDriveLetter(CVolume** out, uint16_t letter) override;
    bool FindDriveByNumber(CDrive** out, uint32_t diskNumber) override;
    bool FindDriveByName(CDrive** out, basement::CUString name) override;
    bool FindRegionOnDrive(CRegion** out, uint32_t diskNumber, uint64_t start) override;
    bool FindRegionOnDriveByName(CRegion** out, basement::CUString driveName, uint64_t start) override;
    void GetFreeDriveLetters(LetterList& letters) override;
    DriveList& GetDrives(bool refresh) override;
    VolumeList& GetVolumes(bool refresh) override;
    NTSTATUS SetVolumeLabel(CVolume* volume, basement::CUString label) override;
    NTSTATUS WipeArea(CDrive* drive, CVolume* volume, CRegion* region, uint8_t fill) override;
    NTSTATUS ClearDrive(CDrive* drive) override;
    NTSTATUS InitializeDiskMbr(CDrive* drive) override;
    NTSTATUS InitializeDiskGpt(CDrive* drive) override;
    NTSTATUS RevertDiskToBasic(CDrive* drive) override;
    NTSTATUS SetDriveLetter(CVolume* volume, uint16_t letter) override;
    NTSTATUS CreatePartition(
        CRegion* freeRegion, uint64_t length, uint8_t partitionType, uint16_t letter, CVolume** created) override;
    NTSTATUS DeletePartition(CRegion* region, CRegion** freed) override;
    NTSTATUS GrowPartition(CVolume* volume, uint64_t bytes) override;
    NTSTATUS FormatVolume(CVolume* volume, bool quick, bool compress, bool third, uint16_t fileSystem,
        uint32_t clusterSize, const basement::WCHAR* label) override;
    NTSTATUS CheckVolume(CVolume* volume, bool fix, bool verbose, bool onlyIfDirty, bool scan) override;
    NTSTATUS SetActivePartition(CRegion* region) override;
    bool IsLdmAvailable() override;
    bool CanUseDynamicDisks() override;
    NTSTATUS GetDiskSignatures(SignatureList& signatures) override;
    void ClearLists() override;
    void RefreshVolumeFileSystem(CVolume* volume) override;

    // The dynamic-disk operations: only through the disk-management client, none on this
    // system's own service (0xC0000001 without a client).
    NTSTATUS ConvertDiskToDynamic(CDrive* drive) override;
    NTSTATUS CreateVolumeOnDisk(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created) override;
    NTSTATUS CreateStripedVolume(
        CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created) override;
    NTSTATUS CreateMirroredVolume(
        CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created) override;
    NTSTATUS CreateSpannedVolume(const std::vector<std::pair<CDrive*, uint64_t>>& parts, uint64_t total,
        uint16_t letter, CVolume** created) override;
    NTSTATUS CreateRaid5Volume(const std::vector<CDrive*>& drives, uint64_t sizePerDisk, uint64_t total,
        uint16_t letter, CVolume** created) override;
    NTSTATUS DeleteVolume(CVolume* volume) override;
    NTSTATUS ExtendVolume(
        CVolume* volume, uint64_t bytes, const std::vector<std::pair<CDrive*, uint64_t>>& parts) override;
    NTSTATUS SendLdmDiskRequest(CDrive* drive) override;
    NTSTATUS SendLdmVolumeRequest(CVolume* volume) override;

    // The client's object for a storage object; false when the client lists none.
    bool FindLdmDisk(const CDrive* drive, volumeclient::CDisk& out);
    bool FindLdmRegion(const CRegion* region, volumeclient::CRegion& out);
    bool FindLdmVolume(const CVolume* volume, volumeclient::CVolume& out);
    bool FindLdmPartitionOfVolume(const CVolume* volume, volumeclient::CRegion& out);

    // Enumeration and refresh. The lists given are filled; Refresh merges a new
    // enumeration into the storage's own lists and, with a drive given, answers the newly
    // appeared volume on it whose size lies within size +- size/98.
    static bool EnumerateWithLdm(DriveList& drives, VolumeList& volumes);
    // the dynamic disks' extents and volumes from the client, over the native drives
    static void AddDynamicVolumes(DriveList& drives, VolumeList& volumes);
    // the whole picture from a client whose service lists every disk: a drive per disk, its
    // regions, the volumes of partitions outside the service's volumes, and those volumes
    static void ScanThroughClient(DriveList& drives, VolumeList& volumes);
    static bool EnumerateNative(DriveList& drives, VolumeList& volumes);
    static void AddFloppyDrives(DriveList& drives, VolumeList& volumes);
    static void CompleteRegions(DriveList& drives, VolumeList& volumes);
    static void SortLists(DriveList& drives, VolumeList& volumes);
    NTSTATUS Refresh(CVolume** appeared, const CDrive* drive, uint64_t size);

    // The object folder "\Device\Harddisk<N>": the whole disk's name and (when names is
    // given) the names of its partitions.
    static NTSTATUS ReadDiskDirectory(
        const basement::CUString& directory, basement::CUString& wholeDisk, std::vector<basement::CUString>* names);
    // A native partition entry: start, length, MBR type (0 on GPT disks and for gaps), number.
    struct PartitionEntry
    {
        uint64_t start;
        uint64_t length;
        uint8_t type;
        uint32_t number;
    };
    static NTSTATUS ReadPartitionEntries(const CDrive& drive, std::vector<PartitionEntry>& entries);
    // The MBR disk's extended partition as a new region (flags 0x08); *out null when none.
    static NTSTATUS FindExtendedPartition(const basement::CUString& driveName, uint32_t diskNumber, CRegion** out);
    // A region for the client's region of that id: flags by its type (volume flags added
    // to volumeFlags), start and length confirmed or corrected by a native entry of a
    // fitting type within a 98th (at least a track); null when the client has no such region.
    static CRegion* CreateRegionFromLdm(uint64_t regionId, uint32_t diskNumber, uint16_t& volumeFlags,
        const std::vector<PartitionEntry>& entries, const CDrive& drive);
    // A volume over the regions with the client's file system of that id (its kind from
    // the file system's name, its access paths as mount points); null when the client has
    // no such file system.
    static CVolume* CreateVolumeFromLdm(const RegionList& regions, uint64_t fileSystemId, uint16_t volumeFlags,
        uint64_t size, uint16_t letter, const basement::CUString& deviceName);
    // The device name of the client's volume of that id; for a region its disk's name,
    // "\Partition" and the region's partition number; else empty.
    static basement::CUString GetLdmObjectName(uint64_t id);

    // Native partition-table editing on an open disk device (read/write). The length of a
    // partition end moves to the next multiple of unit above it (an end on a multiple moves
    // a whole unit further).
    static void AlignPartitionEnd(uint32_t unit, uint64_t start, uint64_t& length);
    static NTSTATUS ReadTableGeometry(native::HANDLE device, TableGeometry& geometry);
    static NTSTATUS AlignToDeviceCylinder(native::HANDLE device, uint64_t start, uint64_t* length);
    // The entry the partition at offset uses, or (create mode) the one a new partition of
    // the length given will use: an empty entry only, and only where the partition lies in
    // free space; code 4 and 0xC0000001 when there is none, STATUS_INVALID_PARAMETER
    // without a device.
    static NTSTATUS FindLayoutSlotEx(
        native::HANDLE device, uint64_t offset, uint64_t length, bool create, NativeLayout& layout, LayoutSlot& slot);
    static NTSTATUS CreatePartitionNative(native::HANDLE device, uint64_t start, uint64_t length, uint8_t type);
    // a logical partition's record leaves the chain; the one before links where it linked
    static NTSTATUS DeletePartitionNative(native::HANDLE device, uint64_t start);
    // the partition becomes the one active entry
    static NTSTATUS SetActivePartitionNative(native::HANDLE device, uint64_t start);
    // the entry grows by bytes when nothing lies in the way; the file system is not grown
    static NTSTATUS GrowPartitionNative(native::HANDLE device, uint64_t start, uint64_t bytes);
    // Boot code and a new signature into an empty first sector of the disk.
    NTSTATUS WriteBootCode(const basement::CUString& driveName);
    // The whole blocks of a wipe and the rest, each through write; progress (message 10)
    // at most once a second; a client's cancel ends it with 0xC0000001, code 6.
    static NTSTATUS WipeBlocks(uint64_t length, uint32_t blockSize, const std::function<NTSTATUS(uint32_t)>& write,
        const std::function<uint64_t()>& nowMs);
    // 0xC0000043 (code 107) when someone holds the volume, or any volume of the drive
    static NTSTATUS CheckNotInUse(const CVolume* volume);
    static NTSTATUS CheckDriveNotInUse(const CDrive* drive);

    // What all local storages of the process share.
    class CSMember
    {
    public:
        static CSMember& GetInstance();
        NTSTATUS Initialize();
        void Release();

        // loads (true) or releases (false) the format library and its entry points
        NTSTATUS LoadFmifs(bool load);

        uint32_t savedErrorMode = 0;
        bool formatSucceeded = false;
        std::unique_ptr<fmifs::Library> fmifs;
        decltype(&fmifs::Library::Chkdsk) chkdsk = nullptr;
        decltype(&fmifs::Library::FormatEx) formatEx = nullptr;
        decltype(&fmifs::Library::EnableVolumeCompression) enableVolumeCompression = nullptr;
        bool ldmClient = false; // a disk-management client is connected
        // the service that reads the dynamic disks' databases, when no other was set;
        // it outlives the client that uses it
        std::unique_ptr<volumeclient::LdmDatabaseService> databaseService;
        std::unique_ptr<volumeclient::CVolumeClient> client;
        native::HANDLE changeEvent = nullptr;
        std::unique_ptr<windows_system::CNativeSystemObject> systemObject;
        uint32_t instanceCount = 0;
    };

private:
    // the change protocol: the client's picture renewed, the change event reset, the
    // request, and after its success a wait of at most 3750 ms for the event
    template<class Request> uint32_t ChangeThroughClient(Request request);
    // the end of a dynamic-disk change: the lists rebuilt, the new volume looked for
    NTSTATUS AfterDynamicChange(CDrive* drive, uint64_t size, uint16_t letter, CVolume** created);
    // a volume over two dynamic disks (striped or mirrored): the checks, the disks looked up
    // with the client, the request through the change protocol and the new volume
    template<class Request>
    NTSTATUS CreateTwoDiskVolume(
        CDrive* first, CDrive* second, uint64_t size, uint16_t letter, CVolume** created, Request request);
    // a change of a volume the client lists, the lists rebuilt after it; a volume it does
    // not list is refused
    template<class Request> NTSTATUS ChangeListedVolume(CVolume* volume, Request request);
    // the change request on the client's object that `find` fills in; STATUS_UNSUCCESSFUL
    // when there is no client, it does not list the object or the request fails
    template<class Object, class Find, class Request> NTSTATUS ChangeListedObject(Find find, Request request);
    // ChangeListedObject on the client's disk of the drive
    template<class Request> NTSTATUS ChangeListedDisk(const CDrive* drive, Request request);

    // the first fill of both lists; false when nothing was found
    bool FillLists(DriveList& drives, VolumeList& volumes);
    void EnsureDrives();
    void EnsureVolumes();
    NTSTATUS InitializeDisk(CDrive* drive, bool gpt);

    DriveList drives_;
    VolumeList volumes_;
};

// the order of the lists: hard disks of the three kinds by disk number, then CD/DVD
// drives, then floppies (kind 0 first); regions by drive, then start; volumes by their
// first region
// The client-first path of CreatePartition: true when the client created the partition
// (the length capped at the client's free region); false leaves the native path to run.
bool CreatePartitionThroughClient(CStorageLib& lib, CRegion* region, uint64_t& length, uint8_t type);
// The client-first paths of the other changes: true when the client did the change; false
// (no client, no matching object, the request failed) leaves the native path to run.
bool DeletePartitionThroughClient(CStorageLib& lib, const CRegion* region);
bool SetActivePartitionThroughClient(CStorageLib& lib, const CRegion* region);
bool SetDriveLetterThroughClient(CStorageLib& lib, const CVolume* volume, uint16_t letter);
bool InitializeDiskThroughClient(CStorageLib& lib, const CDrive* drive, bool gpt);
bool RevertDiskThroughClient(CStorageLib& lib, const CDrive* drive);
// formatting without the change protocol; the client's file-system type by kind
bool FormatThroughClient(CStorageLib& lib, const CVolume* volume, bool quick, bool compress, bool third, uint16_t kind,
    uint32_t cluster, const std::u16string& label);

// The format library's callback: progress as message 11, tool lines as message 507, the
// success byte into the shared success flag. Always goes on: a tool cannot be cancelled.
bool FmifsCallback(uint32_t command, uint32_t subAction, void* argument);

// The device numbers the namespace has below 256: the hard disks' N of
// "\Device\Harddisk<N>" in order, and how many CD/DVD drives and floppies there are (their
// names are numbered from 0 without gaps). One read of the catalog instead of one per
// number tried.
struct DeviceNumbers
{
    std::vector<uint32_t> hardDisks;
    uint32_t cdRoms = 0, floppies = 0;
};
DeviceNumbers NamespaceNumbers();

bool DriveLess(const CDrive* a, const CDrive* b);
bool RegionLess(const CRegion* a, const CRegion* b);
bool VolumeLess(const CVolume* a, const CVolume* b);

} // namespace storage
