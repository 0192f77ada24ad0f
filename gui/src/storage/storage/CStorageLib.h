#pragma once
// The local storage: the drives and volumes of this machine from the native device
// namespace (the disk-management service refuses dynamic disks here), kept in the order of
// DriveLess and VolumeLess and refreshed in place so that unchanged objects live on.
#include "gui/src/storage/storage/CStorage.h"

#include <memory>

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
    NTSTATUS CheckVolume(CVolume* volume, bool a, bool b, bool c, bool d) override;
    NTSTATUS SetActivePartition(CRegion* region) override;
    bool IsLdmAvailable() override;
    bool CanUseDynamicDisks() override;
    NTSTATUS GetDiskSignatures(SignatureList& signatures) override;
    void ClearLists() override;
    void RefreshVolumeFileSystem(CVolume* volume) override;

    // Enumeration and refresh. The lists given are filled; Refresh merges a new
    // enumeration into the storage's own lists and, with a drive given, answers the newly
    // appeared volume on it whose size lies within size +- size/98.
    static bool EnumerateWithLdm(DriveList& drives, VolumeList& volumes);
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

    // What all local storages of the process share.
    class CSMember
    {
    public:
        static CSMember& GetInstance();
        NTSTATUS Initialize();
        void Release();

        uint32_t savedErrorMode = 0;
        bool formatSucceeded = false;
        bool ldmClient = false; // a disk-management client is connected
        std::unique_ptr<windows_system::CNativeSystemObject> systemObject;
        uint32_t instanceCount = 0;
    };

private:
    // the first fill of both lists; false when nothing was found
    bool FillLists(DriveList& drives, VolumeList& volumes);
    void EnsureDrives();
    void EnsureVolumes();

    DriveList drives_;
    VolumeList volumes_;
};

// the order of the lists: hard disks of the three kinds by disk number, then CD/DVD
// drives, then floppies (kind 0 first); regions by drive, then start; volumes by their
// first region
bool DriveLess(const CDrive* a, const CDrive* b);
bool RegionLess(const CRegion* a, const CRegion* b);
bool VolumeLess(const CVolume* a, const CVolume* b);

} // namespace storage
