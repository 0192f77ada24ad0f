// Drive copy: live drives and volumes written straight onto other drives and volumes,
// without an image file, one linkage after the other through source read and target write.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/TargetPlacement.h"
#include "gui/src/image/TargetWrite.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <algorithm>
#include <memory>

namespace image {

namespace {

constexpr uint32_t kQueueEntries = 32;
constexpr uint32_t kOptionFill = 0x2;
constexpr uint64_t kCopyInterval = 0x100000;
constexpr int32_t kMessageNotActive = 508;

void Ask(int32_t type, const basement::CUString& what)
{
    // the client is told; its answer does not change the course
    basement::WCHAR answer[2] {};
    uint32_t size = 2;
    basement::CCommuncation::GetInstance().Request(type, what.c_str(), answer, &size);
}

bool HoldsVolume(const storage::CDrive* drive, const storage::CVolume* volume)
{
    const auto& list = drive->GetVolumeList();
    return std::find(list.begin(), list.end(), volume) != list.end();
}

// The live volumes and drives a linkage writes.
struct Targets
{
    std::vector<const storage::CVolume*> volumes;
    std::vector<const storage::CDrive*> drives;
};

Targets TargetsOf(const CTargetSourceLinkage& l)
{
    Targets t;
    if (l.targetVolume)
        t.volumes.push_back(l.targetVolume);
    for (const storage::CDrive* d : l.targetDrives) {
        t.drives.push_back(d);
        for (const storage::CVolume* v : d->GetVolumeList())
            t.volumes.push_back(v);
    }
    if (l.targetRegion && l.targetRegion->GetVolume())
        t.volumes.push_back(l.targetRegion->GetVolume());
    return t;
}

// Whether the linkage's target is a source of the given linkage: the same volume, a
// volume of its source drive, or its source drive itself.
bool WritesSourceOf(const CTargetSourceLinkage& writer, const CTargetSourceLinkage& source)
{
    const Targets t = TargetsOf(writer);
    for (const storage::CVolume* v : t.volumes) {
        for (const storage::CVolume* s : source.liveVolumes)
            if (s == v)
                return true;
        for (const storage::CRegion* r : source.liveRegions)
            if (r->GetVolume() == v)
                return true;
        if (source.liveDrive && HoldsVolume(source.liveDrive, v))
            return true;
    }
    for (const storage::CDrive* d : t.drives) {
        if (source.liveDrive == d)
            return true;
        for (const storage::CVolume* s : source.liveVolumes)
            if (HoldsVolume(d, s))
                return true;
    }
    if (writer.targetRegion)
        for (const storage::CRegion* r : source.liveRegions)
            if (r == writer.targetRegion)
                return true;
    return false;
}

bool HoldsRunningSystem(const CTargetSourceLinkage& l)
{
    for (const storage::CVolume* v : TargetsOf(l).volumes)
        if (v->flags & storage::VolumeSystem)
            return true;
    return false;
}

basement::CUString NameOf(const CTargetSourceLinkage& l)
{
    if (l.targetVolume)
        return l.targetVolume->GetDeviceName();
    if (!l.targetDrives.empty())
        return l.targetDrives.front()->GetDeviceName();
    if (l.targetRegion && l.targetRegion->GetOwner())
        return l.targetRegion->GetOwner()->GetDeviceName();
    return basement::CUString();
}

// A target volume of the source's size is written as it is: the same size, or a single
// partition as long as the source's single partition.
bool SameSize(const storage::CVolume& target, const storage::CVolume& source)
{
    if (target.size == source.size)
        return true;
    const auto& sources = source.GetRegionList();
    const auto& targets = target.GetRegionList();
    return sources.size() == 1 && targets.size() == 1 && (targets.front()->flags & storage::RegionPartition)
        && (sources.front()->flags & storage::RegionPartition) && sources.front()->length == targets.front()->length;
}

// The target side of one copy linkage, from live sources into the two maps.
class CCopyTarget : public CTargetPreparation
{
public:
    CCopyTarget(
        CTargetSourceLinkage& linkage, storage::CStorage* storage, CopyVolumeMap& volumes, CopyRegionMap& regions)
        : CTargetPreparation(linkage, storage)
        , volumes(volumes)
        , regions(regions)
    {
    }

    native::NTSTATUS Prepare()
    {
        volumes.clear();
        regions.clear();
        return Run();
    }

private:
    native::NTSTATUS OntoDrives() override;
    native::NTSTATUS OntoVolume() override;
    native::NTSTATUS OntoRegion(storage::CRegion* target) override;
    native::NTSTATUS PlaceVolume(
        storage::CDrive* drive, storage::CRegion* free, storage::CVolume* source, bool wholeDrive, bool afterTrack);
    native::NTSTATUS TakeVolume(storage::CVolume* target, storage::CVolume* source);

    CopyVolumeMap& volumes;
    CopyRegionMap& regions;
};

native::NTSTATUS CCopyTarget::OntoDrives()
{
    // the space the sources need: the used bytes of volumes, the length of regions
    uint64_t needed = 0;
    if (!l.liveVolumes.empty()) {
        for (const storage::CVolume* v : l.liveVolumes)
            needed += v->usedBytes;
    } else if (!l.liveRegions.empty()) {
        for (const storage::CRegion* r : l.liveRegions)
            needed += r->length;
    } else if (l.liveDrive) {
        needed = l.liveDrive->size;
    }
    // a whole drive brings its own partition table
    bool declined = false;
    if (native::NTSTATUS s = ClearTargetDrives(needed, !l.liveDrive, &declined);
        s != native::STATUS_SUCCESS || declined)
        return s;
    storage::CDrive* first = l.targetDrives.front();
    if (l.liveDrive)
        return native::STATUS_SUCCESS;
    if (!l.liveRegions.empty()) {
        // each region at its own offset of the cleared drive
        if (const storage::CDrive* owner = l.liveRegions.front()->GetOwner())
            if (native::NTSTATUS s = CSectorImage::ConvertTargetDiskKind(first, owner->kind, storage))
                return s;
        for (storage::CRegion* r : l.liveRegions) {
            if (r->start + r->length > first->size)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
            regions[r] = { first, r->start };
        }
        return native::STATUS_SUCCESS;
    }
    for (storage::CDrive* drive : l.targetDrives) {
        const storage::CVolume* v0 = l.liveVolumes.front();
        if (!v0->GetRegionList().empty() && v0->GetRegionList().front()->GetOwner())
            if (native::NTSTATUS s
                = CSectorImage::ConvertTargetDiskKind(drive, v0->GetRegionList().front()->GetOwner()->kind, storage))
                return s;
        for (storage::CVolume* v : l.liveVolumes) {
            storage::CRegion* free = FirstFreeRegion(drive);
            if (!free)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
            if (native::NTSTATUS s = PlaceVolume(drive, free, v, true, false))
                return s;
        }
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CCopyTarget::OntoVolume()
{
    storage::CVolume* target = l.targetVolume;
    storage::CRegion* region = l.liveRegions.empty() ? nullptr : l.liveRegions.front();
    storage::CVolume* volume = region || l.liveVolumes.empty() ? nullptr : l.liveVolumes.front();
    if (!region && !volume)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
    if (Capacity(*target) < (volume ? volume->size : region->length))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
    if (volume && SameSize(*target, *volume))
        return TakeVolume(target, volume);
    storage::CVolume* made = nullptr;
    storage::CRegion* freed = nullptr;
    uint16_t letter = 0;
    if (native::NTSTATUS s = ReplaceTargetVolume(volume ? volume->size : 0, volume == nullptr, &made, &freed, &letter))
        return s;
    if (made)
        return TakeVolume(made, volume);
    if (region) {
        l.targetRegion = freed;
        return OntoRegion(freed);
    }
    if (native::NTSTATUS s = PlaceVolume(freed->GetOwner(), freed, volume, false, true))
        return s;
    made = volumes[volume];
    if (letter && made && made->driveLetter != letter)
        return storage->SetDriveLetter(made, letter);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CCopyTarget::OntoRegion(storage::CRegion* target)
{
    if (l.liveRegions.empty() && l.liveVolumes.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetMissing);
    storage::CDrive* drive = target->GetOwner();
    if (!drive)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    if (!l.liveRegions.empty()) {
        // the regions one after the other from the start of the free region; nothing is
        // created
        uint64_t at = target->start;
        for (storage::CRegion* r : l.liveRegions) {
            if (at + r->length > target->start + target->length)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
            regions[r] = { drive, at };
            at += r->length;
        }
        return native::STATUS_SUCCESS;
    }
    if (target->length < l.liveVolumes.front()->size)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
    if (drive->kind != storage::DriveKindMbr && drive->kind != storage::DriveKindGpt
        && drive->kind != storage::DriveKindDynamic)
        return native::STATUS_SUCCESS;
    // each volume into the free space that is left there
    const uint64_t from = target->start;
    for (storage::CVolume* v : l.liveVolumes) {
        storage::CRegion* free = v == l.liveVolumes.front() ? target : FreeRegionFrom(drive, from);
        if (!free)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
        if (native::NTSTATUS s = PlaceVolume(drive, free, v, false, true))
            return s;
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CCopyTarget::PlaceVolume(
    storage::CDrive* drive, storage::CRegion* free, storage::CVolume* source, bool wholeDrive, bool afterTrack)
{
    if (storage::CRegion* single = WholeDriveRegion(drive); single && single == free && single->GetVolume())
        return TakeVolume(single->GetVolume(), source);
    if (source->GetRegionList().empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    storage::CVolume* made = nullptr;
    if (native::NTSTATUS s
        = MakeVolumeFor(drive, free, *source, source->GetRegionList().front()->length, wholeDrive, afterTrack, &made))
        return s;
    return TakeVolume(made, source);
}

native::NTSTATUS CCopyTarget::TakeVolume(storage::CVolume* target, storage::CVolume* source)
{
    volumes[source] = target;
    if (!MakeActive(target, source->bootIndicator, source->GetLabel()))
        basement::CCommuncation::GetInstance().Notify(kMessageNotActive, -1, -1, -1, nullptr);
    return CSectorImage::AssignCopiedDriveLetter(target, source, l.liveLetters, storage);
}

// The objects one linkage reads, redirected onto its targets, and what they own.
struct CopyObjects
{
    std::vector<CImageDrive*> built;
    std::vector<CImageVolume*> builtVolumes;
    std::vector<CImageDrive*> drives; // CInternalDrive, owned
    std::vector<CImageVolume*> volumes; // CInternalVolume, owned
    IntervalMap intervals;
    // a copy of v written onto the named target, in the copy's interval; null without memory
    CInternalVolume* AddVolume(const CImageVolume& v, const basement::CUString& targetName)
    {
        auto* copy = new (std::nothrow) CInternalVolume(v);
        if (!copy)
            return nullptr;
        volumes.push_back(copy);
        copy->redirectName = targetName;
        intervals[copy->GetObjectNumber()] = kCopyInterval;
        return copy;
    }
    ~CopyObjects()
    {
        CSectorImage::DeleteImageObjects(&built, &builtVolumes);
        CSectorImage::DeleteImageObjects(&drives, &volumes);
    }
};

// Whether a volume of a drive copied whole goes as a volume of its own: in a kind-1 copy,
// a partition whose file system names its used sectors; only those are copied.
bool CopiedAsVolume(uint16_t kind, uint32_t fileSystem, size_t regions, uint16_t firstRegionFlags)
{
    return kind == ImageKindUsedSectors && ReadsUsedSectors(fileSystem) && regions == 1
        && (firstRegionFlags & storage::RegionPartition);
}

// The bytes a whole-drive copy reads: the drive, less the unused sectors of each partition
// copied as a volume.
uint64_t WholeDriveBytes(uint16_t kind, const storage::CDrive& drive)
{
    uint64_t bytes = drive.size;
    for (const storage::CVolume* v : drive.GetVolumeList()) {
        const auto& regions = v->GetRegionList();
        if (regions.empty() || !CopiedAsVolume(kind, v->fileSystem, regions.size(), regions.front()->flags))
            continue;
        const uint64_t extent = std::min(v->size, regions.front()->length);
        bytes -= extent - std::min(extent, v->usedBytes);
    }
    return bytes;
}

// The whole source drive onto the first target drive at the same offsets: its partition
// tables, the gaps between the partitions and the partitions. Kind 2 sends the drive as one
// region from sector 0. Kind 1 sends each partition whose file system names its used
// sectors as a volume, placed on the target drive where the partition lies, and the rest
// of the drive as raw regions around them.
native::NTSTATUS WholeDriveObjects(CSectorImage& writer, const CTargetSourceLinkage& l, storage::CStorage* storage,
    CRegionPlacement& placement, CopyObjects& o)
{
    storage::CDrive* target = l.targetDrives.empty() ? nullptr : l.targetDrives.front();
    if (!target || target->size < l.liveDrive->size)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
    std::vector<storage::CDrive*> drives { l.liveDrive };
    if (native::NTSTATUS st
        = writer.BuildImageObjects(&drives, nullptr, nullptr, false, storage, o.built, o.builtVolumes))
        return st;
    for (CImageDrive* d : o.built) {
        if (d->GetImageRegions().empty())
            continue;
        // the partitions that go as volumes, and the drive's spans they bring
        std::vector<std::pair<uint64_t, uint64_t>> taken;
        for (CImageVolume* v : o.builtVolumes) {
            const auto& extents = v->GetImageRegions();
            if (extents.empty() || extents.front()->GetImageOwner() != d
                || !CopiedAsVolume(writer.GetKind(), v->fileSystem, extents.size(), extents.front()->flags))
                continue;
            CInternalVolume* copy = o.AddVolume(*v, target->GetDeviceName());
            if (!copy)
                return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
            // what lies behind the file system's end in the partition goes raw
            copy->size = std::min(copy->size, extents.front()->length);
            placement.Set(copy, extents.front()->start);
            taken.emplace_back(extents.front()->start, extents.front()->start + copy->size);
        }
        std::sort(taken.begin(), taken.end());
        taken.emplace_back(d->size, d->size);

        auto copy = std::unique_ptr<CInternalDrive>(new (std::nothrow) CInternalDrive(*d));
        if (!copy)
            return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        const CImageRegion& first = *d->GetImageRegions().front();
        copy->DeleteImageRegions();
        copy->GetImageVolumes().clear();
        uint64_t at = 0;
        for (const auto& [from, to] : taken) {
            if (from > at) {
                auto* raw = new (std::nothrow) CImageRegion(first);
                if (!raw)
                    return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
                raw->SetImageVolume(nullptr);
                raw->start = at;
                raw->length = from - at;
                raw->flags = 0;
                copy->AddImageRegion(raw);
                o.intervals[raw->GetObjectNumber()] = kCopyInterval;
            }
            at = std::max(at, to);
        }
        copy->redirectName = target->GetDeviceName();
        if (!copy->GetImageRegions().empty())
            o.drives.push_back(copy.release());
    }
    return native::STATUS_SUCCESS;
}

// The image objects of the linkage's volumes and regions, copied and redirected onto the
// targets the preparation mapped them to; each region's place goes to the write stage.
native::NTSTATUS MappedObjects(CSectorImage& writer, const CTargetSourceLinkage& l, storage::CStorage* storage,
    const CopyVolumeMap& volumeMap, const CopyRegionMap& regionMap, CRegionPlacement& placement, CopyObjects& o)
{
    std::vector<storage::CVolume*> sourceVolumes;
    for (storage::CVolume* v : l.liveVolumes)
        if (volumeMap.count(v))
            sourceVolumes.push_back(v);
    std::vector<storage::CRegion*> sourceRegions;
    for (storage::CRegion* r : l.liveRegions)
        if (regionMap.count(r))
            sourceRegions.push_back(r);
    if (sourceVolumes.empty() && sourceRegions.empty())
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    if (native::NTSTATUS st
        = writer.BuildImageObjects(nullptr, &sourceVolumes, &sourceRegions, false, storage, o.built, o.builtVolumes))
        return st;
    for (CImageVolume* v : o.builtVolumes) {
        const storage::CVolume* target = nullptr;
        for (const auto& [source, to] : volumeMap)
            if (source->GetDeviceName().IsEqual(v->GetDeviceName()))
                target = to;
        if (!target)
            continue;
        CInternalVolume* copy = o.AddVolume(*v, target->GetDeviceName());
        if (!copy)
            return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        // every sector of a partition goes, those past the end its file system names too
        // (NTFS keeps the copy of its boot sector there)
        const auto& extents = copy->GetImageRegions();
        if (writer.GetKind() != ImageKindUsedSectors && extents.size() == 1
            && (extents.front()->flags & storage::RegionPartition) && extents.front()->length > copy->size
            && Capacity(*target) >= extents.front()->length)
            copy->size = extents.front()->length;
    }
    for (CImageDrive* d : o.built) {
        // the source regions of the drive, without its system areas and volumes
        auto copy = std::unique_ptr<CInternalDrive>(new (std::nothrow) CInternalDrive(*d));
        if (!copy)
            return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
        std::vector<CImageRegion*> kept;
        for (CImageRegion* r : copy->GetImageRegions()) {
            const CopyRegionTarget* to = nullptr;
            if (!(r->flags & (kSystemAreaFlags | storage::RegionPartition | storage::RegionExtended)))
                for (const auto& [source, place] : regionMap)
                    if (source->start == r->start && source->length == r->length && source->flags == r->flags
                        && source->driveNumber == r->driveNumber)
                        to = &place;
            if (to) {
                kept.push_back(r);
                copy->redirectName = to->drive->GetDeviceName();
                placement.Set(r, to->start);
                o.intervals[r->GetObjectNumber()] = kCopyInterval;
            } else {
                delete r;
            }
        }
        copy->GetImageRegions() = kept;
        copy->GetImageVolumes().clear();
        if (!kept.empty())
            o.drives.push_back(copy.release());
    }
    if (o.drives.empty() && o.volumes.empty())
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, kCodeTargetMissing);
    return native::STATUS_SUCCESS;
}

} // namespace

native::NTSTATUS CSectorImage::PrepareCopyTarget(
    CTargetSourceLinkage& linkage, storage::CStorage* storage, CopyVolumeMap& volumes, CopyRegionMap& regions)
{
    return CCopyTarget(linkage, storage, volumes, regions).Prepare();
}

native::NTSTATUS CSectorImage::AssignCopiedDriveLetter(storage::CVolume* target, storage::CVolume* source,
    const std::map<storage::CVolume*, uint16_t>& letters, storage::CStorage* storage)
{
    const auto wanted = letters.find(source);
    if (wanted == letters.end() || !wanted->second)
        return native::STATUS_SUCCESS;
    storage::LetterList free;
    storage->GetFreeDriveLetters(free);
    if (std::find(free.begin(), free.end(), wanted->second) == free.end())
        return native::STATUS_SUCCESS;
    return storage->SetDriveLetter(target, wanted->second);
}

native::NTSTATUS CSectorImage::CopyDrives(
    CBaseImageParameter* parameter, storage::CStorage* storage, int32_t liveVolume)
{
    checksumObject = nullptr;
    SetEncryption(nullptr);
    SetDataCompression(nullptr);
    SetImageDevice(nullptr);
    SetComment(basement::CUString());
    SetSplitSize(~uint64_t { 0 });
    SetCompressionFactory(nullptr);
    fileList1.clear();
    fileList2.clear();

    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p || !storage)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const bool fill = kind == ImageKindUsedSectors && (p->options & kOptionFill);
    if (p->linkages.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    // A linkage that would overwrite its own source, the source of another linkage or the
    // running system goes (request 8).
    std::vector<CTargetSourceLinkage> kept;
    for (CTargetSourceLinkage& l : p->linkages) {
        // a source region that is a partition is copied as its volume
        std::vector<storage::CRegion*> raw;
        for (storage::CRegion* r : l.liveRegions)
            if ((r->flags & storage::RegionPartition) && r->GetVolume()) {
                if (std::find(l.liveVolumes.begin(), l.liveVolumes.end(), r->GetVolume()) == l.liveVolumes.end())
                    l.liveVolumes.push_back(r->GetVolume());
            } else if (!(r->flags & storage::RegionExtended)) {
                raw.push_back(r);
            }
        l.liveRegions = raw;
    }
    for (const CTargetSourceLinkage& l : p->linkages) {
        bool ownSource = HoldsRunningSystem(l) || (l.targetDrives.empty() && !l.targetVolume && !l.targetRegion);
        for (const CTargetSourceLinkage& other : p->linkages)
            ownSource = ownSource || WritesSourceOf(l, other);
        if (ownSource)
            Ask(basement::RequestLinkageDropped, NameOf(l));
        else
            kept.push_back(l);
    }
    // linkages that share a target all go (request 9 each)
    if (kept.size() > 1) {
        std::vector<CTargetSourceLinkage> alone;
        for (size_t i = 0; i < kept.size(); ++i) {
            bool shared = false;
            const Targets mine = TargetsOf(kept[i]);
            for (size_t j = 0; j < kept.size() && !shared; ++j) {
                if (i == j)
                    continue;
                const Targets theirs = TargetsOf(kept[j]);
                for (const storage::CVolume* v : mine.volumes)
                    shared
                        = shared || std::find(theirs.volumes.begin(), theirs.volumes.end(), v) != theirs.volumes.end();
                for (const storage::CDrive* d : mine.drives)
                    shared = shared || std::find(theirs.drives.begin(), theirs.drives.end(), d) != theirs.drives.end();
                shared = shared || (kept[i].targetRegion && kept[i].targetRegion == kept[j].targetRegion);
            }
            if (shared)
                Ask(basement::RequestLinkageDropped2, NameOf(kept[i]));
            else
                alone.push_back(kept[i]);
        }
        kept = std::move(alone);
    }
    if (kept.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    uint64_t total = 0;
    for (const CTargetSourceLinkage& l : kept) {
        if (l.liveDrive)
            total += fill ? l.liveDrive->size : WholeDriveBytes(kind, *l.liveDrive);
        for (const storage::CVolume* v : l.liveVolumes)
            total += !fill && kind == ImageKindUsedSectors && ReadsUsedSectors(v->fileSystem) ? v->usedBytes : v->size;
        for (const storage::CRegion* r : l.liveRegions)
            total += r->length;
    }

    // One read and one write stage over all linkages. The read stage reads the objects of
    // one linkage, sets the linkage-read event and waits for the next-linkage event; in
    // between the next target is made ready while the write stage still writes the last
    // one. Every linkage's objects live until the stages have ended.
    std::vector<std::unique_ptr<CopyObjects>> objects;
    std::vector<CImageDrive*> readDrives;
    std::vector<CImageVolume*> readVolumes;
    IntervalMap intervals;
    CRegionPlacement placement;
    size_t next = 0;
    auto takeNext = [&]() -> native::NTSTATUS {
        readDrives.clear();
        readVolumes.clear();
        if (next == kept.size())
            return native::STATUS_SUCCESS; // empty lists end the read stage
        CTargetSourceLinkage& l = kept[next++];
        auto o = std::make_unique<CopyObjects>();
        CopyVolumeMap volumeMap;
        CopyRegionMap regionMap;
        native::NTSTATUS st = PrepareCopyTarget(l, storage, volumeMap, regionMap);
        if (st == native::STATUS_SUCCESS)
            st = l.liveDrive ? WholeDriveObjects(*this, l, storage, placement, *o)
                             : MappedObjects(*this, l, storage, volumeMap, regionMap, placement, *o);
        if (st != native::STATUS_SUCCESS)
            return st;
        readDrives = o->drives;
        readVolumes = o->volumes;
        intervals.insert(o->intervals.begin(), o->intervals.end());
        objects.push_back(std::move(o));
        return native::STATUS_SUCCESS;
    };
    if (native::NTSTATUS st = takeNext()) {
        basement::CErrorInformation::GetInstance().Lock();
        return st;
    }
    CLinkageEvents events;
    if (native::NTSTATUS st = events.Create())
        return Fail(st, __LINE__, basement::ErrorSystemCall);

    uint64_t written = 0;
    // the read stage grows its total by what a volume holds beyond its recorded use; the
    // write stage keeps the first count, as it reads it while the other writes
    uint64_t readTotal = total;
    CImageBlockQueue queue(kQueueEntries);
    SourceReadParameter read;
    read.output = &queue;
    read.preferLock = liveVolume != 0;
    read.kind = kind;
    read.drives = &readDrives;
    read.volumes = &readVolumes;
    read.intervals = &intervals;
    read.total = &readTotal;
    read.excludeMasks = excludeMasks;
    read.passDone = events.linkageRead;
    read.nextPass = events.nextLinkage;
    TargetWriteParameter write;
    write.input = &queue;
    write.fill = fill;
    write.kind = read.kind;
    write.total = &total;
    write.done = &written;
    write.placement = &placement;
    CPipeline pipeline;
    const int reading = pipeline.Add(&SourceReadThread, &read);
    pipeline.Add(&TargetWriteThread, &write, reading);
    pipeline.Watch(reading, events.linkageRead, [&]() {
        const native::NTSTATUS st = takeNext();
        if (st == native::STATUS_SUCCESS)
            native::NtSetEvent(events.nextLinkage);
        return st;
    });
    return pipeline.Run();
}

} // namespace image