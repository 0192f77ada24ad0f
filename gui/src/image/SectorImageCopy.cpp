// Drive copy: live drives and volumes written straight onto other drives and volumes,
// without an image file, one linkage after the other through source read and target write.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/SourceRead.h"
#include "gui/src/image/TargetWrite.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <algorithm>
#include <memory>

namespace image {

namespace {

constexpr int32_t kWriterFileId = 13;
constexpr uint32_t kQueueEntries = 32;
constexpr uint32_t kOptionFill = 0x2;
constexpr uint64_t kCopyInterval = 0x100000;
constexpr int32_t kCodeTargetTooSmall = 144;
constexpr int32_t kCodeCopyNotSupported = 149;

native::NTSTATUS Fail(native::NTSTATUS status, int line, int32_t code)
{
    return RecordImageError(status, kWriterFileId, line, code);
}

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

// The objects one linkage reads, redirected onto its target, and what they own.
struct CopyObjects
{
    std::vector<CImageDrive*> built;
    std::vector<CImageVolume*> builtVolumes;
    std::vector<CImageDrive*> drives; // CInternalDrive, owned
    std::vector<CImageVolume*> volumes; // CInternalVolume, owned
    IntervalMap intervals;
    ~CopyObjects()
    {
        CSectorImage::DeleteImageObjects(&built, &builtVolumes);
        CSectorImage::DeleteImageObjects(&drives, &volumes);
    }
};

} // namespace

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
            total += l.liveDrive->size;
        for (const storage::CVolume* v : l.liveVolumes)
            total += !fill && kind == ImageKindUsedSectors && ReadsUsedSectors(v->fileSystem) ? v->usedBytes : v->size;
        for (const storage::CRegion* r : l.liveRegions)
            total += r->length;
    }

    uint64_t written = 0;
    for (const CTargetSourceLinkage& l : kept) {
        CopyObjects o;
        if (l.liveDrive) {
            // a whole drive goes sector by sector, its partition table with it, onto the
            // first target drive, which must be as large
            storage::CDrive* target = l.targetDrives.empty() ? nullptr : l.targetDrives.front();
            if (!target || target->size < l.liveDrive->size)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
            std::vector<storage::CDrive*> drives { l.liveDrive };
            if (native::NTSTATUS st
                = BuildImageObjects(&drives, nullptr, nullptr, false, storage, o.built, o.builtVolumes))
                return st;
            // one region over the whole disk: the partition tables, the gaps between the
            // partitions and the partitions themselves come as they are
            for (CImageDrive* d : o.built) {
                if (d->GetImageRegions().empty())
                    continue;
                auto copy = std::unique_ptr<CInternalDrive>(new (std::nothrow) CInternalDrive(*d));
                auto* whole = copy ? new (std::nothrow) CImageRegion(*d->GetImageRegions().front()) : nullptr;
                if (!whole)
                    return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
                copy->DeleteImageRegions();
                copy->GetImageVolumes().clear();
                whole->SetImageVolume(nullptr);
                whole->start = 0;
                whole->length = d->size;
                whole->flags = 0;
                copy->AddImageRegion(whole);
                o.intervals[whole->GetObjectNumber()] = kCopyInterval;
                copy->redirectName = target->GetDeviceName();
                o.drives.push_back(copy.release());
            }
        } else if (l.targetVolume && l.liveVolumes.size() == 1) {
            storage::CVolume* source = l.liveVolumes.front();
            if (l.targetVolume->size < source->size)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeTargetTooSmall);
            std::vector<storage::CVolume*> volumes { source };
            if (native::NTSTATUS st
                = BuildImageObjects(nullptr, &volumes, nullptr, false, storage, o.built, o.builtVolumes))
                return st;
            for (CImageVolume* v : o.builtVolumes) {
                auto* copy = new (std::nothrow) CInternalVolume(*v);
                if (!copy)
                    return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
                o.volumes.push_back(copy);
                copy->redirectName = l.targetVolume->GetDeviceName();
                o.intervals[copy->GetObjectNumber()] = kCopyInterval;
            }
        } else {
            // into free space or from single regions: not supported by this writer
            return Fail(native::STATUS_NOT_SUPPORTED, __LINE__, kCodeCopyNotSupported);
        }
        CImageBlockQueue queue(kQueueEntries);
        SourceReadParameter read;
        read.output = &queue;
        read.preferLock = liveVolume != 0;
        read.kind = kind;
        read.drives = &o.drives;
        read.volumes = &o.volumes;
        read.intervals = &o.intervals;
        read.total = &total;
        read.excludeMasks = excludeMasks;
        TargetWriteParameter write;
        write.input = &queue;
        write.fill = fill;
        write.kind = read.kind;
        write.total = &total;
        write.done = &written;
        CPipeline pipeline;
        const int reading = pipeline.Add(&SourceReadThread, &read);
        pipeline.Add(&TargetWriteThread, &write, reading);
        if (native::NTSTATUS st = pipeline.Run())
            return st;
    }
    return native::STATUS_SUCCESS;
}

} // namespace image
