// The image object model of the sources a user selected: image drives, regions and
// volumes copied from the live storage objects, each once, and linked to one another.
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace image {
namespace {

constexpr int32_t kWriterFileId = 13;
constexpr int32_t kCodeObjectNotOnSystem = 150;
constexpr uint16_t kSystemArea = storage::RegionTableTrack | storage::RegionSystemArea | storage::RegionGptReserved;
constexpr uint16_t kVolumeRegion = storage::RegionDynamicExtent | storage::RegionPartition;
// the most of a disk's start in front of its first region an image keeps
constexpr uint64_t kMaxDiskHead = 1 << 20;

void AddVolumeToDrive(CImageDrive* drive, CImageVolume* volume)
{
    auto& list = drive->GetImageVolumes();
    if (std::find(list.begin(), list.end(), volume) == list.end())
        list.push_back(volume);
}

// the order the image numbers volumes in: by disk and place on it, those without a
// region last; the live objects' addresses never decide
bool PlacedBefore(const storage::CVolume* a, const storage::CVolume* b)
{
    const auto& ra = a->GetRegionList();
    const auto& rb = b->GetRegionList();
    if (ra.empty() || rb.empty())
        return !ra.empty() && rb.empty();
    const storage::CRegion* x = ra.front();
    const storage::CRegion* y = rb.front();
    const uint32_t dx = x->GetOwner() ? x->GetOwner()->diskNumber : x->driveNumber;
    const uint32_t dy = y->GetOwner() ? y->GetOwner()->diskNumber : y->driveNumber;
    return dx != dy ? dx < dy : x->start < y->start;
}

// sorts objects by less, those alike in the order they were met; std::sort rather than a
// stable sort, which takes its buffer from the non-throwing allocator and quietly does
// without it when none is had
template<class T, class Less> void SortKeepingTies(std::vector<std::pair<T*, size_t>>& list, Less less)
{
    std::sort(list.begin(), list.end(), [&less](const auto& a, const auto& b) {
        if (less(a.first, b.first) || less(b.first, a.first))
            return less(a.first, b.first);
        return a.second < b.second;
    });
}

// the live objects of one build and their copies
class CModelBuilder
{
public:
    explicit CModelBuilder(uint16_t kind)
        : kind(kind)
    {
    }

    CImageVolume* VolumeOf(storage::CVolume* live)
    {
        auto it = volumes.find(live);
        if (it != volumes.end())
            return it->second;
        auto* v = new (std::nothrow) CImageVolume(*live);
        if (!v)
            return Failed<CImageVolume>();
        volumes.emplace(live, v);
        volumeOrder.emplace_back(live, volumeOrder.size());
        return v;
    }

    // the image drive of a live drive; a new one brings the drive's system areas along
    CImageDrive* DriveWithSystemAreas(storage::CDrive* live)
    {
        if (auto it = drives.find(live); it != drives.end())
            return it->second;
        CImageDrive* drive = NewDrive(live);
        if (!drive)
            return nullptr;
        for (storage::CRegion* r : live->GetRegionList()) {
            if (!(r->flags & kSystemArea) || regions.count(r))
                continue;
            CImageVolume* volume
                = (r->flags & storage::RegionPartition) && r->GetVolume() ? VolumeOf(r->GetVolume()) : nullptr;
            AddRegion(r, drive, volume);
        }
        return drive;
    }

    CImageDrive* PlainDrive(storage::CDrive* live)
    {
        auto it = drives.find(live);
        return it != drives.end() ? it->second : NewDrive(live);
    }

    // a copy of the live region on the drive (and the volume, when given)
    CImageRegion* AddRegion(storage::CRegion* live, CImageDrive* drive, CImageVolume* volume)
    {
        auto* region = new (std::nothrow) CImageRegion(*live);
        if (!region)
            return Failed<CImageRegion>();
        drive->AddImageRegion(region);
        regions.emplace(live, region);
        if (volume) {
            region->SetImageVolume(volume);
            volume->AddImageRegion(region);
            AddVolumeToDrive(drive, volume);
        }
        return region;
    }

    void Region(storage::CRegion* live)
    {
        if (regions.count(live) || !live->GetOwner())
            return;
        CImageVolume* volume = live->GetVolume() ? VolumeOf(live->GetVolume()) : nullptr;
        if (CImageDrive* drive = DriveWithSystemAreas(live->GetOwner()); drive && !regions.count(live))
            AddRegion(live, drive, volume);
    }

    void Volume(storage::CVolume* live)
    {
        if (volumes.count(live))
            return;
        CImageVolume* volume = VolumeOf(live);
        if (!volume)
            return;
        for (storage::CRegion* r : live->GetRegionList()) {
            if (regions.count(r) || !r->GetOwner())
                continue;
            if (CImageDrive* drive = DriveWithSystemAreas(r->GetOwner()); drive && !regions.count(r))
                AddRegion(r, drive, volume);
        }
    }

    // A selected drive brings all its regions, also when a volume or region selected
    // before has already given it an image drive.
    void Drive(storage::CDrive* live)
    {
        if (!selectedDrives.insert(live).second)
            return;
        for (storage::CVolume* lv : live->GetVolumeList()) {
            if (volumes.count(lv))
                continue;
            CImageVolume* volume = VolumeOf(lv);
            if (!volume)
                continue;
            for (storage::CRegion* r : lv->GetRegionList()) {
                if (regions.count(r) || !r->GetOwner())
                    continue;
                // a drive image keeps only the pieces of a spanned volume on that drive
                if (kind == ImageKindForensicDrive && r->GetOwner() != live)
                    continue;
                if (CImageDrive* drive = PlainDrive(r->GetOwner()))
                    AddRegion(r, drive, volume);
            }
        }
        CImageDrive* drive = PlainDrive(live);
        if (!drive)
            return;
        for (storage::CRegion* r : live->GetRegionList())
            if (!regions.count(r) && !(r->flags & kVolumeRegion))
                AddRegion(r, drive, nullptr);
        AddDiskHead(live, drive);
    }

    // The start of a partitioned disk in front of its first region (partitions aligned
    // to 1 MiB leave it out of the region list): boot code, disk signature, the GUID
    // partition table and what boot loaders keep behind them. A whole-drive restore gives
    // the target the disk's identity from it.
    void AddDiskHead(storage::CDrive* live, CImageDrive* drive)
    {
        if (live->kind != storage::DriveKindMbr && live->kind != storage::DriveKindGpt)
            return;
        uint64_t first = live->size;
        for (const storage::CRegion* r : live->GetRegionList())
            first = std::min(first, r->start);
        if (first == 0 || first == live->size)
            return;
        const uint16_t flags
            = live->kind == storage::DriveKindGpt ? storage::RegionGptReserved : storage::RegionTableTrack;
        auto* region = new (std::nothrow)
            CImageRegion(storage::CRegion(0, std::min(first, kMaxDiskHead), flags, live->diskNumber));
        if (!region) {
            Failed<CImageRegion>();
            return;
        }
        drive->AddImageRegion(region);
    }

    bool OutOfMemory() const { return outOfMemory; }

    // Drives in disk order, volumes in the order of their places: the same selection
    // gives the same object numbers in every run.
    void Collect(std::vector<CImageDrive*>& outDrives, std::vector<CImageVolume*>& outVolumes)
    {
        SortKeepingTies(
            driveOrder, [](const storage::CDrive* a, const storage::CDrive* b) { return DriveLess(*a, *b); });
        for (const auto& [live, met] : driveOrder)
            outDrives.push_back(drives.at(live));
        SortKeepingTies(volumeOrder, PlacedBefore);
        for (const auto& [live, met] : volumeOrder)
            outVolumes.push_back(volumes.at(live));
        drives.clear();
        volumes.clear();
        driveOrder.clear();
        volumeOrder.clear();
    }

    ~CModelBuilder()
    {
        // only what was not handed out: a build that stopped early
        for (auto& [live, drive] : drives)
            delete drive;
        for (auto& [live, volume] : volumes)
            delete volume;
    }

private:
    CImageDrive* NewDrive(storage::CDrive* live)
    {
        auto* drive = new (std::nothrow) CImageDrive(*live);
        if (!drive)
            return Failed<CImageDrive>();
        drives.emplace(live, drive);
        driveOrder.emplace_back(live, driveOrder.size());
        return drive;
    }

    // notes that an object could not be had; the build then stops and fails
    template<class T> T* Failed()
    {
        outOfMemory = true;
        return nullptr;
    }

    uint16_t kind;
    bool outOfMemory = false;
    std::set<storage::CDrive*> selectedDrives;
    std::map<storage::CRegion*, CImageRegion*> regions;
    std::map<storage::CDrive*, CImageDrive*> drives;
    std::map<storage::CVolume*, CImageVolume*> volumes;
    // the live objects and the order they were first met in
    std::vector<std::pair<storage::CDrive*, size_t>> driveOrder;
    std::vector<std::pair<storage::CVolume*, size_t>> volumeOrder;
};

// the live drive stands for the image drive: alike in name, kind, bus and number, and in
// size within 1 %; a virtual disk of the mount driver never stands for one
bool SameDrive(const storage::CDrive* live, const CImageDrive* image)
{
    if (!live || !image || live->virtualDisk)
        return false;
    const uint64_t tolerance = image->size / 100;
    const uint64_t difference = live->size > image->size ? live->size - image->size : image->size - live->size;
    return live->GetDisplayName().IsEqual(image->GetDisplayName()) && difference <= tolerance
        && live->kind == image->kind && live->busType == image->busType && live->diskNumber == image->diskNumber;
}

// The live volume an image volume was taken from: the same volume, or one whose single
// partition the image holds to its end (the object table records that length as the size).
bool IsImagedVolume(const storage::CVolume& live, const CImageVolume& image)
{
    if (IsSameVolume(live, image))
        return true;
    const auto& regions = live.GetRegionList();
    if (regions.size() != 1 || !(regions.front()->flags & storage::RegionPartition))
        return false;
    return live.serialNumber == image.serialNumber && live.creationTime == image.creationTime
        && live.fileSystem == image.fileSystem && std::max(live.size, regions.front()->length) == image.size;
}

} // namespace

native::NTSTATUS CSectorImage::BindImageObjectsToStorage(
    std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes, storage::CStorage* storage)
{
    if (!storage)
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
    storage::DriveList& liveDrives = storage->GetDrives(false);
    storage::VolumeList& liveVolumes = storage->GetVolumes(false);
    if (volumes) {
        for (storage::CVolume* lv : liveVolumes) {
            if (LiesOnVirtualDisk(*lv))
                continue;
            auto match = std::find_if(
                volumes->begin(), volumes->end(), [lv](const CImageVolume* iv) { return IsImagedVolume(*lv, *iv); });
            if (match == volumes->end())
                continue;
            CImageVolume* iv = *match;
            bool bound = false;
            for (const storage::CRegion* lr : lv->GetRegionList()) {
                for (CImageRegion* ir : iv->GetImageRegions()) {
                    if (!SameDrive(lr->GetOwner(), ir->GetImageOwner()))
                        continue;
                    if (iv->GetDeviceName().IsEmpty()) {
                        iv->GetDeviceName() = lv->GetDeviceName();
                        iv->freeClusters = lv->freeClusters;
                        iv->usedBytes = lv->usedBytes;
                    }
                    if (ir->GetImageOwner()->GetDeviceName().IsEmpty())
                        ir->GetImageOwner()->GetDeviceName() = lr->GetOwner()->GetDeviceName();
                    bound = true;
                    break;
                }
                if (bound)
                    break;
            }
        }
    }
    if (drives)
        for (storage::CDrive* ld : liveDrives)
            for (CImageDrive* id : *drives)
                if (SameDrive(ld, id)) {
                    if (id->GetDeviceName().IsEmpty())
                        id->GetDeviceName() = ld->GetDeviceName();
                    break;
                }
    if (drives)
        for (const CImageDrive* id : *drives)
            if (id->GetDeviceName().IsEmpty())
                return RecordImageError(
                    native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, kCodeObjectNotOnSystem);
    if (volumes)
        for (const CImageVolume* iv : *volumes)
            if (iv->GetDeviceName().IsEmpty())
                return RecordImageError(
                    native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, kCodeObjectNotOnSystem);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImage::BuildImageObjects(const std::vector<storage::CDrive*>* drives,
    const std::vector<storage::CVolume*>* volumes, const std::vector<storage::CRegion*>* regions, bool buildTable,
    storage::CStorage* storage, std::vector<CImageDrive*>& outDrives, std::vector<CImageVolume*>& outVolumes)
{
    const bool none = (!drives || drives->empty()) && (!volumes || volumes->empty()) && (!regions || regions->empty());
    if (none)
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
    // An object that cannot be had fails the whole build: an image without it would
    // silently lack data the user selected. What was built so far goes with the builder.
    CModelBuilder builder(GetKind());
    if (regions)
        for (size_t i = 0; i < regions->size() && !builder.OutOfMemory(); ++i)
            builder.Region((*regions)[i]);
    if (volumes)
        for (size_t i = 0; i < volumes->size() && !builder.OutOfMemory(); ++i)
            builder.Volume((*volumes)[i]);
    if (drives)
        for (size_t i = 0; i < drives->size() && !builder.OutOfMemory(); ++i)
            builder.Drive((*drives)[i]);
    if (builder.OutOfMemory())
        return RecordImageError(
            native::STATUS_INSUFFICIENT_RESOURCES, kWriterFileId, __LINE__, basement::ErrorNoMemory);
    builder.Collect(outDrives, outVolumes);
    return buildTable ? BuildObjectTable(&outDrives, &outVolumes, storage) : native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImage::CloneImageDrive(const CImageDrive* drive, CImageDrive** out)
{
    if (!drive || !out)
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
    *out = nullptr;
    std::unique_ptr<CImageDrive> copy(new (std::nothrow) CImageDrive(*drive));
    if (!copy)
        return RecordImageError(
            native::STATUS_INSUFFICIENT_RESOURCES, kWriterFileId, __LINE__, basement::ErrorNoMemory);
    // the copy starts without the original's regions and volumes
    copy->DeleteImageRegions();
    copy->GetImageVolumes().clear();
    std::vector<std::unique_ptr<CImageVolume>> made;
    for (const CImageRegion* r : drive->GetImageRegions()) {
        if (!(r->flags & kSystemArea))
            continue;
        auto* region = new (std::nothrow) CImageRegion(*r);
        if (!region)
            return RecordImageError(
                native::STATUS_INSUFFICIENT_RESOURCES, kWriterFileId, __LINE__, basement::ErrorNoMemory);
        region->SetImageVolume(nullptr);
        copy->AddImageRegion(region);
        if ((r->flags & storage::RegionPartition) && r->GetImageVolume()) {
            auto* volume = new (std::nothrow) CImageVolume(*r->GetImageVolume());
            if (!volume)
                return RecordImageError(
                    native::STATUS_INSUFFICIENT_RESOURCES, kWriterFileId, __LINE__, basement::ErrorNoMemory);
            made.emplace_back(volume);
            volume->GetImageRegions().clear();
            region->SetImageVolume(volume);
            volume->AddImageRegion(region);
            AddVolumeToDrive(copy.get(), volume);
        }
    }
    // the new volumes belong to whoever takes the drive, through its volume list
    for (auto& v : made)
        v.release();
    *out = copy.release();
    return native::STATUS_SUCCESS;
}

void CSectorImage::DeleteImageObjects(std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes)
{
    if (drives) {
        for (CImageDrive* d : *drives) {
            d->DeleteImageRegions();
            delete d;
        }
        drives->clear();
    }
    if (volumes) {
        for (CImageVolume* v : *volumes)
            delete v;
        volumes->clear();
    }
}

} // namespace image
