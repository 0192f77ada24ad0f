#pragma once
// What a sector image operation is told: the live sources of a new image, the image
// objects to process with their drive letters, convert descriptions and the restore
// mappings of image objects (or live sources) to targets; each writable into a flat record
// for another component.
#include "gui/src/basement/CUString.h"
#include "gui/src/image/format/CBaseImageReader.h"
#include "gui/src/image/format/ImageObjects.h"

#include <map>
#include <vector>

namespace image {

// ---- flat records ----
// Every array, text and detail record of an export comes from the export's allocator:
// CoTaskMemAlloc when taskMemory is set, else malloc. FreeSectorImageParameterExport gives
// all of it back.

struct ObjectLetterEntry
{
    uint32_t object;
    uint16_t letter;
};

// A live letter: the volume is exported into a record of its own (one VolumeData).
struct LiveLetterEntry
{
    storage::VolumeData* volume;
    uint16_t letter;
};

struct ConvertInfoData
{
    uint16_t deviceKind;
    native::UNICODE_STRING source;
    native::UNICODE_STRING password;
    uint32_t objectCount;
    uint32_t* objects;
};

struct LinkageData
{
    uint32_t targetDriveCount;
    storage::DriveData* targetDrives;
    storage::VolumeData* targetVolume;
    storage::RegionData* targetRegion;
    uint32_t sourceDrive;
    uint32_t sourceRegionCount;
    uint32_t* sourceRegions;
    uint32_t sourceVolumeCount;
    uint32_t* sourceVolumes;
    uint32_t imageLetterCount;
    ObjectLetterEntry* imageLetters;
    storage::DriveData* liveDrive;
    uint32_t liveRegionCount;
    storage::RegionData* liveRegions;
    uint32_t liveVolumeCount;
    storage::VolumeData* liveVolumes;
    uint32_t liveLetterCount;
    LiveLetterEntry* liveLetters;
};

// The detail record of a sector image parameter; the export allocates it and puts it into
// the head record's detail reference.
struct SectorImageParameterData
{
    uint32_t driveCount;
    storage::DriveData* drives;
    uint32_t regionCount;
    storage::RegionData* regions;
    uint32_t volumeCount;
    storage::VolumeData* volumes;
    uint32_t objectCount;
    uint32_t* objects;
    uint32_t letterCount;
    ObjectLetterEntry* letters;
    uint32_t convertCount;
    ConvertInfoData* converts;
    uint32_t linkageCount;
    LinkageData* linkages;
};

void FreeConvertInfoExport(ConvertInfoData& record, bool taskMemory);
void FreeLinkageExport(LinkageData& record, bool taskMemory);
// frees the detail record of a head record and everything below it
void FreeSectorImageParameterExport(BaseImageParameterData& record, bool taskMemory);

// ---- objects ----

// One convert or merge source: device kind, source image path and password, the objects.
class CConvertInfo
{
public:
    CConvertInfo() = default;
    CConvertInfo(uint16_t kind, const basement::CUString& source, const basement::CUString& password,
        const std::vector<uint32_t>* objects);
    CConvertInfo(const CConvertInfo&) = default;
    CConvertInfo& operator=(const CConvertInfo&) = default;
    virtual ~CConvertInfo();
    // sets the three values and appends the numbers of the list
    void Set(uint16_t kind, const basement::CUString& source, const basement::CUString& password,
        const std::vector<uint32_t>* objects);
    void AssignObjects(const std::vector<uint32_t>& numbers);
    virtual native::NTSTATUS Export(ConvertInfoData* record, bool taskMemory) const;

    uint16_t deviceKind = 0;
    basement::CUString sourcePath;
    basement::CUString sourcePassword; // wiped when the description goes
    std::vector<uint32_t> objects;
};

// One restore or copy mapping from a source (image objects or live storage) to a target.
class CTargetSourceLinkage
{
public:
    CTargetSourceLinkage() = default;
    CTargetSourceLinkage(const CTargetSourceLinkage&) = default;
    CTargetSourceLinkage& operator=(const CTargetSourceLinkage&) = default;
    virtual ~CTargetSourceLinkage() = default;

    void Clear();
    bool AddTargetDrive(storage::CDrive* drive);
    // refused (false, nothing changed) while a source drive is set
    bool SetTargetVolume(storage::CVolume* volume);
    bool SetTargetRegion(storage::CRegion* region);
    // refused while a target volume or region is set
    bool SetSourceDrive(const CImageDrive& drive);
    bool AddSourceObject(const CImageRegion& region);
    // the letter is kept only when it is 'A'-'Z' or 'a'-'z'
    bool AddSourceVolume(const CImageVolume& volume, uint16_t letter);
    // sets the letter of the volume without a range test
    void SetDriveLetter(const CImageVolume& volume, uint16_t letter);
    // a target, and an image or live source that fits it (a whole drive only onto drives)
    bool IsValid() const;
    virtual native::NTSTATUS Export(LinkageData* record, bool taskMemory) const;

    std::vector<storage::CDrive*> targetDrives; // not owned
    storage::CVolume* targetVolume = nullptr;
    storage::CRegion* targetRegion = nullptr;
    uint32_t sourceDrive = 0;
    std::vector<uint32_t> sourceRegions;
    std::vector<uint32_t> sourceVolumes;
    std::map<uint32_t, uint16_t> imageLetters;
    storage::CDrive* liveDrive = nullptr;
    std::vector<storage::CRegion*> liveRegions;
    std::vector<storage::CVolume*> liveVolumes;
    std::map<storage::CVolume*, uint16_t> liveLetters;
};

class CSectorImageParameter : public CBaseImageParameter
{
public:
    explicit CSectorImageParameter(uint16_t kind);
    ~CSectorImageParameter() override = default;

    // the three source lists become copies of the given lists (references, not objects)
    void SetSourceLists(const std::vector<storage::CDrive*>& drives, const std::vector<storage::CVolume*>& volumes,
        const std::vector<storage::CRegion*>& regions);
    void AddObject(const CImageDrive& drive);
    // the letter is kept only when it is 'A'-'Z' or 'a'-'z', replacing an earlier one
    void AddObjectWithDriveLetter(const CImageVolume& volume, uint16_t letter);
    void AddConvertInfo(const CConvertInfo& info);
    void AddLinkages(const std::vector<CTargetSourceLinkage>& linkages);

    // the head record and a detail record allocated as the arrays are
    native::NTSTATUS Export(BaseImageParameterData* record, bool taskMemory) const override;
    // kind and options of the record are taken when take is set; the lists are not read
    // back, so the result is always 0xC000000D
    native::NTSTATUS Import(const BaseImageParameterData* record, bool take) override;

    std::vector<storage::CDrive*> sourceDrives; // not owned
    std::vector<storage::CRegion*> sourceRegions;
    std::vector<storage::CVolume*> sourceVolumes;
    std::vector<uint32_t> objects;
    std::map<uint32_t, uint16_t> driveLetters;
    std::vector<CConvertInfo> convertInfos;
    std::vector<CTargetSourceLinkage> linkages;
};

using CUsedSectorImageParameter = OfImageKind<CSectorImageParameter, ImageKindUsedSectors>;
using CForensicSectorImageParameter = OfImageKind<CSectorImageParameter, ImageKindForensic>;
using CForensicSectorImageDriveParameter = OfImageKind<CSectorImageParameter, ImageKindForensicDrive>;

} // namespace image
