#pragma once
// Drives, regions and volumes as an image holds them: built from live storage objects or
// from object-table records, numbered and written back as records, and the assembly of
// the object-table block from them.
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/storage/model/CDrive.h"
#include "gui/src/storage/model/CRegion.h"
#include "gui/src/storage/model/CVolume.h"

#include <vector>

namespace image {

class CImageDrive;
class CImageVolume;

// One region of an exported image drive or volume.
struct ImageRegionEntry
{
    uint64_t start;
    uint64_t length;
    uint16_t flags;
    uint32_t driveNumber;
    uint32_t objectNumber;
};

// Flat records handed to the engine's clients: the storage model's record, then the
// object number and the image regions.
struct ImageDriveData : storage::DriveData
{
    uint32_t objectNumber;
    uint32_t imageRegionCount;
    ImageRegionEntry* imageRegions;
};
struct ImageVolumeData : storage::VolumeData
{
    uint32_t objectNumber;
    uint32_t imageRegionCount;
    ImageRegionEntry* imageRegions;
};
// Frees the region array of an export (allocated as taskMemory says) and the base record.
void FreeImageExport(ImageDriveData& record, bool taskMemory);
void FreeImageExport(ImageVolumeData& record, bool taskMemory);

class CImageRegion : public storage::CRegion
{
public:
    explicit CImageRegion(const storage::CRegion& live);
    CImageRegion(const CImageRegion& other);
    CImageRegion(const RegionRecord& record, uint32_t driveNumber);
    ~CImageRegion() override = default;

    // the 28-byte region record; stores the number in the region
    virtual native::NTSTATUS Serialize(std::vector<uint8_t>* out, uint32_t objectNumber);
    // 10-byte start record of a run of this region
    virtual native::NTSTATUS WriteStartRecord(uint8_t* buffer) const;
    virtual uint32_t GetObjectNumber() const { return objectNumber; }

    CImageVolume* GetImageVolume() const { return imageVolume; }
    void SetImageVolume(CImageVolume* v) { imageVolume = v; }
    CImageDrive* GetImageOwner() const { return imageOwner; }
    void SetImageOwner(CImageDrive* d) { imageOwner = d; }

private:
    CImageVolume* imageVolume = nullptr; // not owned
    CImageDrive* imageOwner = nullptr; // not owned
    uint32_t objectNumber = 0;
};

class CImageDrive : public storage::CDrive
{
public:
    explicit CImageDrive(const storage::CDrive& live);
    CImageDrive(const CImageDrive& other);
    explicit CImageDrive(const DriveRecord& record);
    ~CImageDrive() override;

    // image regions by start, equal starts keep their order
    void SortRegions() override;
    virtual native::NTSTATUS Serialize(std::vector<uint8_t>* out, uint32_t objectNumber);
    virtual uint32_t GetObjectNumber() const { return objectNumber; }
    virtual void DeleteImageRegions();
    virtual native::NTSTATUS ExportImageDrive(ImageDriveData* record, bool taskMemory) const;

    // takes the region over and makes this drive its owner
    void AddImageRegion(CImageRegion* region);
    std::vector<CImageRegion*>& GetImageRegions() { return imageRegions; }
    const std::vector<CImageRegion*>& GetImageRegions() const { return imageRegions; }
    std::vector<CImageVolume*>& GetImageVolumes() { return imageVolumes; }

private:
    std::vector<CImageRegion*> imageRegions; // owned
    std::vector<CImageVolume*> imageVolumes; // not owned
    uint32_t objectNumber = 0;
};

class CImageVolume : public storage::CVolume
{
public:
    explicit CImageVolume(const storage::CVolume& live);
    CImageVolume(const CImageVolume& other);
    explicit CImageVolume(const VolumeRecord& record);
    ~CImageVolume() override = default;

    // the volume record; region numbers are those of the image regions in list order
    virtual native::NTSTATUS Serialize(std::vector<uint8_t>* out, uint32_t objectNumber);
    virtual native::NTSTATUS WriteStartRecord(uint8_t* buffer) const;
    // start of the one region of a basic-disk partition (flag 8), else 0
    virtual uint64_t GetPartitionOffset() const;
    virtual uint32_t GetObjectNumber() const { return objectNumber; }
    virtual std::vector<CImageRegion*>& GetImageRegions() { return imageRegions; }
    virtual uint32_t GetImageRegionCount() const { return static_cast<uint32_t>(imageRegions.size()); }
    virtual native::NTSTATUS ExportImageVolume(ImageVolumeData* record, bool taskMemory) const;

    void AddImageRegion(CImageRegion* region) { imageRegions.push_back(region); }
    const std::vector<uint32_t>& GetRegionNumbers() const { return regionNumbers; }

private:
    std::vector<CImageRegion*> imageRegions; // not owned: the regions belong to their drives
    std::vector<uint32_t> regionNumbers; // only while read from a record
    uint32_t objectNumber = 0;
};

// An image drive that can be redirected to another device: a copy of the drive whose
// device name becomes the redirect name once the source is open.
class CInternalDrive : public CImageDrive
{
public:
    explicit CInternalDrive(const CImageDrive& drive)
        : CImageDrive(drive)
    {
    }
    ~CInternalDrive() override = default;
    // the redirect name, when there is one, becomes the device name
    void ApplyRedirect();
    basement::CUString redirectName;
};

// An image volume that can be redirected likewise.
class CInternalVolume : public CImageVolume
{
public:
    explicit CInternalVolume(const CImageVolume& volume)
        : CImageVolume(volume)
    {
    }
    ~CInternalVolume() override = default;
    void ApplyRedirect();
    basement::CUString redirectName;
};

// The same volume: equal serial number, creation time, size and file system.
bool IsSameVolume(const storage::CVolume& a, const storage::CVolume& b);
// The live volume lies, with any of its regions, on a virtual disk of the mount service.
bool LiesOnVirtualDisk(const storage::CVolume& live);

// Sets the volume's size to the sum of its image regions' lengths.
void SumRegionLengths(CImageVolume& volume);

// Drives, regions and volumes of a read object table, linked: each region belongs to the
// drive before it; a volume's region numbers become its regions, the region's volume and
// the volume an image volume of the region's drive. Numbers naming no region are dropped.
// The caller owns the objects (drives delete their regions).
void MakeImageObjects(const ObjectTable& table, std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes);

// One entry of a file list: a writer's entry names its volume by its image volume or by a
// number; an entry read from an image carries the number and gets the volume when the
// image object is finished.
class CFileInImageInfo
{
public:
    CFileInImageInfo() = default;
    CFileInImageInfo(const std::u16string& n, uint32_t number, uint64_t s)
        : name(n)
        , size(s)
        , volumeNumber(number)
    {
    }
    CFileInImageInfo(const std::u16string& n, const CImageVolume* v, uint64_t s)
        : name(n)
        , size(s)
        , volume(v)
    {
    }
    virtual ~CFileInImageInfo() = default;
    CFileInImageInfo(const CFileInImageInfo&) = default;
    CFileInImageInfo& operator=(const CFileInImageInfo&) = default;
    void Reset() { *this = CFileInImageInfo(); }

    std::u16string name;
    uint64_t size = 0;
    uint32_t volumeNumber = 0;
    const CImageVolume* volume = nullptr; // not owned
};

// The object-table block as the writer keeps it: stored data and the 12-byte header.
struct ObjectTableBlock
{
    std::vector<uint8_t> data;
    uint32_t uncompressedLength = 0;
    uint32_t blockLength = 0;
    uint16_t type = 0;
    uint16_t compression = 0;
};

// Storage drive order: disks (kinds 1-3) by disk number, other kinds after them by kind,
// equal kinds by disk number.
bool DriveLess(const storage::CDrive& a, const storage::CDrive& b);

// Sorts each drive's regions and the drives, numbers drives, regions and volumes 1, 2, 3
// ... in record order (keepNumbers: each keeps the number it has, as the objects of an
// image that refers to its parent's objects by number must) and assembles the block; the
// stream is compressed with compressor when that succeeds and shrinks it, else stored
// with id 0. 0xC000000D (code 4) when both lists are empty.
native::NTSTATUS AssembleObjectTable(std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes,
    const std::vector<std::u16string>& excludeMasks, const std::vector<CFileInImageInfo>& fileList1,
    const std::vector<CFileInImageInfo>& fileList2, compression::CBaseCompression* compressor, ObjectTableBlock& out,
    bool keepNumbers = false);
// The whole block: header and stored data. 0xC000000D (code 4) when none was built.
native::NTSTATUS GetObjectTableBlock(const ObjectTableBlock& block, std::vector<uint8_t>& out);

} // namespace image
