/*
 * Turns image drives, regions and volumes into records and back, copies them, and exports them for
 * a receiver. A drive owns its regions and deletes them, while a volume only points at regions
 * that belong to drives, and each region points back at its drive and its volume. Loading runs
 * through MakeImageObjects, which builds the drives with their regions first so that volumes can
 * find regions by object number. Saving runs through AssembleObjectTable, which sorts and numbers
 * the objects and joins their records into one block, and GetObjectTableBlock then lays that block
 * out as bytes. The object number set while serializing is shared state: volume records, file
 * lists and start records read it later.
 */
#include "gui/src/image/format/ImageObjects.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/FormatSupport.h"

#include "platform/native/TaskMemory.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace image {

namespace {

constexpr int32_t kFileId = 32;

// The line comes in as a parameter so that the recorded place is the failing call and not this
// helper.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

// The buffer comes without a length, so the caller must provide room for a whole start record.
native::NTSTATUS FillStartRecord(uint8_t* buffer, uint16_t type, uint32_t number)
{
    if (!buffer)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    std::vector<uint8_t> r;
    AppendStartRecord(r, { type, number });
    std::copy(r.begin(), r.end(), buffer);
    return native::STATUS_SUCCESS;
}

// Each 64-bit value is split into two 32-bit halves: 0x0000000500000010 becomes low 0x10 and high
// 5. FromEntries joins them again.
std::vector<MountPointEntry> ToEntries(const storage::MountPointList& list)
{
    std::vector<MountPointEntry> out;
    for (const auto& m : list)
        out.push_back({ static_cast<uint32_t>(m.value), static_cast<uint32_t>(m.value >> 32), TextOf(m.GetName()) });
    return out;
}

// Appends to the list without clearing it. The high half is widened before the shift, because
// shifting a 32-bit value by 32 is undefined. The name length is passed in bytes, two per
// character unit, so a name of 3 units gives 6.
void FromEntries(const std::vector<MountPointEntry>& entries, storage::MountPointList& list)
{
    for (const auto& e : entries)
        list.emplace_back(
            (static_cast<uint64_t>(e.high) << 32) | e.low, e.name.c_str(), static_cast<uint32_t>(e.name.size() * 2));
}

// DriveLess treats these kinds as one group ordered by disk number alone.
bool IsDisk(uint8_t kind)
{
    return kind >= 1 && kind <= 3;
}

// the region array of an export, allocated for the receiver
native::NTSTATUS ExportRegions(
    const std::vector<CImageRegion*>& regions, bool taskMemory, uint32_t& count, ImageRegionEntry*& array)
{
    // Both outputs are reset before the allocation, so after a failure the record shows no regions
    // instead of stale values.
    count = 0;
    array = nullptr;
    const size_t bytes = regions.size() * sizeof(ImageRegionEntry);
    void* memory = native::AllocateExportMemory(bytes, taskMemory);
    if (!memory)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    array = static_cast<ImageRegionEntry*>(memory);
    for (size_t i = 0; i < regions.size(); ++i)
        array[i] = { regions[i]->start, regions[i]->length, regions[i]->flags, regions[i]->driveNumber,
            regions[i]->GetObjectNumber() };
    count = static_cast<uint32_t>(regions.size());
    return native::STATUS_SUCCESS;
}

// taskMemory must be the same value the export was made with, as it selects the allocator. Pointer
// and count are cleared together so the record never claims entries that are gone.
void FreeRegions(ImageRegionEntry*& array, uint32_t& count, bool taskMemory)
{
    native::FreeExportMemory(array, taskMemory);
    array = nullptr;
    count = 0;
}

// the object number and regions, then the storage model's share of the record
template<class Object, class Record>
native::NTSTATUS ExportWithRegions(
    const Object& object, Record* record, bool taskMemory, uint32_t number, const std::vector<CImageRegion*>& regions)
{
    if (!record)
        return native::STATUS_INVALID_PARAMETER;
    record->objectNumber = number;
    const native::NTSTATUS st = ExportRegions(regions, taskMemory, record->imageRegionCount, record->imageRegions);
    if (st != native::STATUS_SUCCESS)
        return st;
    return object.Export(record, taskMemory);
}

// The region array is released here because the storage model's own release, chosen by the cast to
// Base, handles just the base part of the record.
template<class Base, class Record> void FreeWithRegions(Record& record, bool taskMemory)
{
    FreeRegions(record.imageRegions, record.imageRegionCount, taskMemory);
    storage::FreeExport(static_cast<Base&>(record), taskMemory);
}

} // namespace

// ---- regions ----

CImageRegion::CImageRegion(const storage::CRegion& live)
    : storage::CRegion(live.start, live.length, live.flags, live.driveNumber)
{
}

// The copy still points at the original's volume and drive. Whoever copies must set them anew, as
// the CImageDrive copy does for the owner.
CImageRegion::CImageRegion(const CImageRegion& other)
    : storage::CRegion(other.start, other.length, other.flags, other.driveNumber)
    , imageVolume(other.imageVolume)
    , imageOwner(other.imageOwner)
    , objectNumber(other.objectNumber)
{
}

// Volume and owner stay unset here; MakeImageObjects links them once the drive and the volume
// exist.
CImageRegion::CImageRegion(const RegionRecord& record, uint32_t driveNumber)
    : storage::CRegion(record.offset, record.length, record.flags, driveNumber)
    , objectNumber(record.objectNumber)
{
}

// The number is kept in the object as well as written, because volume records and the region's
// start record refer to it afterwards.
native::NTSTATUS CImageRegion::Serialize(std::vector<uint8_t>* out, uint32_t number)
{
    if (!out)
        return native::STATUS_INVALID_PARAMETER;
    objectNumber = number;
    *out = SerializeRegionRecord({ number, start, length, flags });
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CImageRegion::WriteStartRecord(uint8_t* buffer) const
{
    return FillStartRecord(buffer, RecordRegionStart, objectNumber);
}

// ---- drives ----

CImageDrive::CImageDrive(const storage::CDrive& live)
    : storage::CDrive(live)
{
    // the base copy shares the live lists; an image drive keeps its own
    regionList.clear();
    volumeList.clear();
}

CImageDrive::CImageDrive(const CImageDrive& other)
    : storage::CDrive(other)
    , imageRegions(other.imageRegions)
    , imageVolumes(other.imageVolumes)
    , objectNumber(other.objectNumber)
{
    regionList.clear();
    volumeList.clear();
    // the regions are owned: the copy gets its own
    for (auto& r : imageRegions) {
        // The member list was first copied as plain pointers to the other drive's regions. Each is
        // replaced in place, so order and object numbers stay the same; without this both
        // destructors would delete the same regions. The volume list stays shared, and those
        // volumes still list the original's regions.
        r = new CImageRegion(*r);
        r->SetImageOwner(this);
    }
}

CImageDrive::CImageDrive(const DriveRecord& r)
{
    sectorCount = r.sectorCount;
    bytesPerSector = r.bytesPerSector;
    bytesPerCylinder = r.bytesPerCylinder;
    bytesPerTrack = r.bytesPerTrack;
    kind = r.kind;
    diskNumber = r.diskNumber;
    controllerNumber = r.controller;
    busType = r.busType;
    lun = r.dynamicValue1;
    port = r.dynamicValue2;
    // The size is not stored in the record but derived: 1000 sectors of 512 bytes give 512000.
    size = r.sectorCount * r.bytesPerSector;
    removable = 0;
    virtualDisk = 0;
    virtualDiskNumber = 0;
    alignmentUnit = 0;
    if (!r.description.empty())
        displayNameText = basement::CUString(r.description.c_str(), r.description.size());
    objectNumber = r.objectNumber;
}

CImageDrive::~CImageDrive()
{
    DeleteImageRegions();
}

void CImageDrive::SortRegions()
{
    // Regions with the same start keep their present order, so repeated sorting gives the same
    // numbering.
    std::stable_sort(imageRegions.begin(), imageRegions.end(),
        [](const CImageRegion* a, const CImageRegion* b) { return a->start < b->start; });
}

// Writes the drive alone; AssembleObjectTable serializes its regions separately, right after it.
native::NTSTATUS CImageDrive::Serialize(std::vector<uint8_t>* out, uint32_t number)
{
    if (!out)
        return native::STATUS_INVALID_PARAMETER;
    objectNumber = number;
    *out = SerializeDriveRecord({ number, sectorCount, bytesPerSector, bytesPerCylinder, bytesPerTrack, kind,
        diskNumber, controllerNumber, busType, lun, port, TextOf(displayNameText) });
    return native::STATUS_SUCCESS;
}

// The region lists of volumes are not touched here, so they must not be followed for these regions
// afterwards.
void CImageDrive::DeleteImageRegions()
{
    for (auto* r : imageRegions)
        delete r;
    imageRegions.clear();
}

native::NTSTATUS CImageDrive::ExportImageDrive(ImageDriveData* record, bool taskMemory) const
{
    return ExportWithRegions(*this, record, taskMemory, objectNumber, imageRegions);
}

void FreeImageExport(ImageDriveData& record, bool taskMemory)
{
    FreeWithRegions<storage::DriveData>(record, taskMemory);
}

// Takes ownership of the region. Duplicates are not looked for, and a region added twice would be
// deleted twice.
void CImageDrive::AddImageRegion(CImageRegion* region)
{
    if (!region)
        return;
    region->SetImageOwner(this);
    imageRegions.push_back(region);
}

// ---- volumes ----

CImageVolume::CImageVolume(const storage::CVolume& live)
    : storage::CVolume(live)
{
    extentList.clear();
}

// The region pointers are shared with the original, and those regions still name the original as
// their volume. A caller wanting an independent volume clears the list and adds its own regions,
// as CloneImageDrive does.
CImageVolume::CImageVolume(const CImageVolume& other)
    : storage::CVolume(other)
    , imageRegions(other.imageRegions)
    , regionNumbers(other.regionNumbers)
    , objectNumber(other.objectNumber)
{
    extentList.clear();
}

CImageVolume::CImageVolume(const VolumeRecord& r)
{
    size = r.size;
    totalClusters = r.totalClusters;
    clusterSize = r.clusterSize;
    usedBytes = r.usedBytes;
    // Free clusters are total minus used, with used bytes rounded down to whole clusters: 1000
    // clusters of 4096 bytes with 1228800 bytes used give 1000 - 300 = 700. The zero test comes
    // first to avoid dividing by zero, and more used than total gives 0 instead of wrapping
    // around.
    freeClusters = r.clusterSize != 0 && r.usedBytes / r.clusterSize <= r.totalClusters
        ? r.totalClusters - r.usedBytes / r.clusterSize
        : 0;
    flags = r.flags;
    bootIndicator = r.boot;
    partitionType = r.partitionType;
    fileSystem = r.fileSystem;
    serialNumber = r.serial;
    creationTime = r.creationTime;
    driveLetter = r.letter;
    if (!r.label.empty())
        labelText = basement::CUString(r.label.c_str(), r.label.size());
    FromEntries(r.listA, mountPoints);
    FromEntries(r.listB, secondMountPoints);
    // These are numbers only; MakeImageObjects resolves them to region objects.
    regionNumbers = r.regions;
    objectNumber = r.objectNumber;
}

native::NTSTATUS CImageVolume::Serialize(std::vector<uint8_t>* out, uint32_t number)
{
    if (!out)
        return native::STATUS_INVALID_PARAMETER;
    objectNumber = number;
    VolumeRecord r;
    r.objectNumber = number;
    r.size = size;
    r.totalClusters = totalClusters;
    r.clusterSize = clusterSize;
    r.usedBytes = usedBytes;
    r.flags = flags;
    r.boot = bootIndicator;
    r.partitionType = partitionType;
    r.fileSystem = static_cast<uint8_t>(fileSystem);
    r.serial = serialNumber;
    r.creationTime = creationTime;
    r.letter = driveLetter;
    // The regions must have their final numbers by now, so they have to be serialized before the
    // volume.
    for (const auto* region : imageRegions)
        r.regions.push_back(region->GetObjectNumber());
    r.label = TextOf(labelText);
    r.listA = ToEntries(mountPoints);
    r.listB = ToEntries(secondMountPoints);
    *out = SerializeVolumeRecord(r);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CImageVolume::WriteStartRecord(uint8_t* buffer) const
{
    return FillStartRecord(buffer, RecordVolumeStart, objectNumber);
}

native::NTSTATUS CImageVolume::ExportImageVolume(ImageVolumeData* record, bool taskMemory) const
{
    return ExportWithRegions(*this, record, taskMemory, objectNumber, imageRegions);
}

void FreeImageExport(ImageVolumeData& record, bool taskMemory)
{
    FreeWithRegions<storage::VolumeData>(record, taskMemory);
}

// Gives a start only when there is exactly one region and the flag is set; a volume spread over
// two regions has no single offset and gives 0.
uint64_t CImageVolume::GetPartitionOffset() const
{
    return (flags & 8) != 0 && imageRegions.size() == 1 ? imageRegions[0]->start : 0;
}

// ---- redirected copies ----

void CInternalDrive::ApplyRedirect()
{
    // An empty redirect name leaves the device name as it was.
    if (redirectName.Buffer && redirectName.Length > 0)
        GetDeviceName() = redirectName;
}

void CInternalVolume::ApplyRedirect()
{
    if (redirectName.Buffer && redirectName.Length > 0)
        GetDeviceName() = redirectName;
}

// Overwrites the volume's size: regions of 300 and 200 bytes give 500, and no regions give 0.
void SumRegionLengths(CImageVolume& volume)
{
    uint64_t sum = 0;
    for (const CImageRegion* r : volume.GetImageRegions())
        sum += r->length;
    volume.size = sum;
}

// ---- reading and building the table ----

void MakeImageObjects(const ObjectTable& table, std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes)
{
    std::map<uint32_t, CImageRegion*> byNumber;
    for (const auto& d : table.drives) {
        auto* drive = new CImageDrive(d.drive);
        for (const auto& r : d.regions) {
            auto* region = new CImageRegion(r, d.drive.diskNumber);
            drive->AddImageRegion(region);
            // If a number occurs twice, emplace keeps the first region and volumes are linked to
            // that one.
            byNumber.emplace(r.objectNumber, region);
        }
        drives.push_back(drive);
    }
    for (const auto& v : table.volumes) {
        auto* volume = new CImageVolume(v);
        for (uint32_t n : volume->GetRegionNumbers()) {
            auto it = byNumber.find(n);
            // A number without a region is skipped, so a volume can end up with fewer regions than
            // numbers.
            if (it == byNumber.end())
                continue;
            CImageRegion* region = it->second;
            volume->AddImageRegion(region);
            region->SetImageVolume(volume);
            auto& onDrive = region->GetImageOwner()->GetImageVolumes();
            // A volume with several regions on one drive is listed there once.
            if (std::find(onDrive.begin(), onDrive.end(), volume) == onDrive.end())
                onDrive.push_back(volume);
        }
        volumes.push_back(volume);
    }
}

// Disk number 2 of kind 3 comes before disk number 5 of kind 1, since kinds 1 to 3 compare by
// number. Because these kinds are adjacent, comparing the rest by kind keeps the order consistent,
// as sorting requires.
bool DriveLess(const storage::CDrive& a, const storage::CDrive& b)
{
    if ((IsDisk(a.kind) && IsDisk(b.kind)) || a.kind == b.kind)
        return a.diskNumber < b.diskNumber;
    return a.kind < b.kind;
}

native::NTSTATUS AssembleObjectTable(std::vector<CImageDrive*>& drives, std::vector<CImageVolume*>& volumes,
    const std::vector<std::u16string>& excludeMasks, const std::vector<CFileInImageInfo>& fileList1,
    const std::vector<CFileInImageInfo>& fileList2, compression::CBaseCompression* compressor, ObjectTableBlock& out,
    bool keepNumbers)
{
    if (drives.empty() && volumes.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // Sorting comes before numbering because the numbers follow this order. The caller's own lists
    // are reordered.
    for (auto* d : drives)
        d->SortRegions();
    std::stable_sort(
        drives.begin(), drives.end(), [](const CImageDrive* a, const CImageDrive* b) { return DriveLess(*a, *b); });
    out = {};
    std::vector<uint8_t> stream;
    std::vector<uint8_t> record;
    uint32_t counter = 0;
    // New numbers start at 1 and run through all objects: drives with 2 and 1 regions and one
    // volume get drive 1, regions 2 and 3, drive 4, region 5, volume 6.
    auto numberOf = [&](uint32_t own) { return keepNumbers ? own : ++counter; };
    auto append = [&] { stream.insert(stream.end(), record.begin(), record.end()); };
    for (auto* d : drives) {
        d->Serialize(&record, numberOf(d->GetObjectNumber()));
        append();
        for (auto* r : d->GetImageRegions()) {
            r->Serialize(&record, numberOf(r->GetObjectNumber()));
            append();
        }
    }
    for (auto* v : volumes) {
        v->Serialize(&record, numberOf(v->GetObjectNumber()));
        append();
    }
    if (!excludeMasks.empty()) {
        record = SerializeMaskList(excludeMasks, RecordMaskList);
        append();
    }
    if (!fileList1.empty() || !fileList2.empty()) {
        ObjectTable files;
        // The lists cross over: fileList2 fills table A and fileList1 fills table B.
        files.hasTableA = !fileList2.empty();
        files.hasTableB = !fileList1.empty();
        auto entries = [](const std::vector<CFileInImageInfo>& list) {
            std::vector<FileListEntry> e;
            // A linked volume's number is read here, after the loop above has assigned it; the
            // stored volumeNumber serves only files without a volume object.
            for (const auto& f : list)
                e.push_back({ f.name, f.volume ? f.volume->GetObjectNumber() : f.volumeNumber, f.size });
            return e;
        };
        files.tableA = entries(fileList2);
        files.tableB = entries(fileList1);
        record = SerializeFileLists(files);
        append();
    }
    out.uncompressedLength = static_cast<uint32_t>(stream.size());
    out.type = 2;
    if (compressor != nullptr && !stream.empty()) {
        // The packed buffer is no larger than the input, since a result that does not shrink the
        // data is not used anyway.
        std::vector<uint8_t> packed(stream.size());
        uint32_t len = static_cast<uint32_t>(packed.size());
        if (compressor->Compress(stream.data(), static_cast<uint32_t>(stream.size()), packed.data(), &len)
                == compression::CompressionOk
            && len < stream.size()) {
            packed.resize(len);
            out.data = std::move(packed);
            out.compression = compressor->GetType();
        }
    }
    // Compression type 0 marks raw data, which is also the fallback when compressing failed or
    // gained nothing.
    if (out.compression == 0)
        out.data = std::move(stream);
    // The 12 bytes are the header GetObjectTableBlock writes: 4 for the block length, 2 each for
    // type and compression, 4 for the uncompressed length. 500 data bytes give 512.
    out.blockLength = static_cast<uint32_t>(out.data.size() + 12);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS GetObjectTableBlock(const ObjectTableBlock& block, std::vector<uint8_t>& out)
{
    if (block.type != 2)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    out.clear();
    out.reserve(block.blockLength);
    // Fields are written byte by byte, lowest first, whatever the machine's own order: 0x200
    // becomes 00 02 00 00.
    for (uint32_t v : { block.blockLength })
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    for (uint16_t v : { block.type, block.compression })
        for (int i = 0; i < 2; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(block.uncompressedLength >> (8 * i)));
    out.insert(out.end(), block.data.begin(), block.data.end());
    return native::STATUS_SUCCESS;
}

// Label, letter and device name are not compared, so changing them keeps the match, while any
// change of size breaks it.
bool IsSameVolume(const storage::CVolume& a, const storage::CVolume& b)
{
    return a.serialNumber == b.serialNumber && a.creationTime == b.creationTime && a.size == b.size
        && a.fileSystem == b.fileSystem;
}

// One region on a virtual disk is enough. Regions without an owner are passed over, and a volume
// without regions gives false.
bool LiesOnVirtualDisk(const storage::CVolume& live)
{
    for (const storage::CRegion* r : live.GetRegionList())
        if (r->GetOwner() && r->GetOwner()->virtualDisk)
            return true;
    return false;
}

} // namespace image
