// Image creation: the choice of what is imaged, the image objects and their object table,
// and the chain of source read, coding and image write. The writer operations that later
// builds add end here as not supported.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/ImageOutput.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <algorithm>

namespace image {

namespace {

constexpr int32_t kWriterFileId = 13;
constexpr uint32_t kQueueEntries = 32;

struct Selection
{
    std::vector<storage::CDrive*> drives;
    std::vector<storage::CVolume*> volumes;
    std::vector<storage::CRegion*> regions;
};

// The selection without the volume that holds the image file; false when nothing is left.
// A drive keeps its whole self while none of its volumes is that volume (a drive without
// volumes too); else only its other volumes are imaged.
bool LeaveOutVolume(const CSectorImageParameter& p, const storage::CVolume* holder, Selection& out)
{
    bool left = false;
    for (storage::CDrive* d : p.sourceDrives) {
        std::vector<storage::CVolume*> others;
        for (storage::CVolume* v : d->GetVolumeList())
            if (v != holder)
                others.push_back(v);
        if (others.size() == d->GetVolumeList().size()) {
            out.drives.push_back(d);
            left = true;
        } else if (!others.empty()) {
            out.volumes.insert(out.volumes.end(), others.begin(), others.end());
            left = true;
        }
    }
    for (storage::CVolume* v : p.sourceVolumes)
        if (v != holder) {
            out.volumes.push_back(v);
            left = true;
        }
    for (storage::CRegion* r : p.sourceRegions)
        if (r->GetVolume() && r->GetVolume() != holder) {
            out.regions.push_back(r);
            left = true;
        }
    return left;
}

// the bytes the source reader is expected to read: unallocated regions of the drives and
// the volumes, by their used bytes where a used-sector image reads only those
uint64_t TotalToRead(uint16_t kind, const std::vector<CImageDrive*>& drives, const std::vector<CImageVolume*>& volumes)
{
    uint64_t total = 0;
    for (const CImageDrive* d : drives)
        for (const CImageRegion* r : d->GetImageRegions())
            if (!(r->flags & (storage::RegionDynamicExtent | storage::RegionPartition | storage::RegionExtended)))
                total += r->length;
    for (const CImageVolume* v : volumes)
        total += kind == ImageKindUsedSectors && ReadsUsedSectors(v->fileSystem) ? v->usedBytes : v->size;
    return total;
}

} // namespace

native::NTSTATUS CSectorImage::CreateImage(checksum::CBaseCheckSum* checksum, encryption::CBaseEncryption* encryption,
    compression::CBaseCompression* compression, CBaseImageParameter* parameter, windows_system::CBaseDevice* target,
    compression::CompressionFactory* compressions, storage::CStorage* storage, const basement::CUString& comment,
    uint64_t split, int32_t liveVolume)
{
    checksumObject = checksum;
    SetEncryption(encryption);
    SetDataCompression(compression);
    SetImageDevice(target);
    SetCompressionFactory(compressions);
    SetComment(comment);
    SetSplitSize(split);
    fileList1.clear();
    fileList2.clear();
    lastPartName = basement::CUString();

    auto* p = dynamic_cast<CSectorImageParameter*>(parameter);
    if (!p || !target || !target->IsOpen())
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);

    storage::CVolume* holder = FindImageFileVolume(&p->sourceDrives, &p->sourceVolumes, &p->sourceRegions);
    Selection kept;
    if (!holder || (kind == ImageKindUsedSectors && liveVolume == 0)) {
        kept = { p->sourceDrives, p->sourceVolumes, p->sourceRegions };
    } else {
        if (!LeaveOutVolume(*p, holder, kept))
            return RecordImageError(
                native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
        // a yes/no question: the answer's text is not used
        basement::WCHAR answer[2] {};
        uint32_t answerSize = 2;
        if (basement::CCommuncation::GetInstance().Request(
                basement::RequestSkipImageVolume, holder->GetDeviceName().c_str(), answer, &answerSize)
            == 0)
            return RecordImageError(native::STATUS_UNSUCCESSFUL, kWriterFileId, __LINE__, basement::ErrorCancelled);
    }

    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
    struct Objects
    {
        std::vector<CImageDrive*>* d;
        std::vector<CImageVolume*>* v;
        ~Objects() { DeleteImageObjects(d, v); }
    } objects { &drives, &volumes };

    native::NTSTATUS st
        = BuildImageObjects(&kept.drives, &kept.volumes, &kept.regions, false, storage, drives, volumes);
    if (st != native::STATUS_SUCCESS)
        return st;
    std::vector<CFileInImageInfo> changeData;
    PrepareChangeDataFiles(changeData, volumes, storage, holder);
    if ((st = BuildObjectTable(&drives, &volumes, storage)) != native::STATUS_SUCCESS)
        return st;

    uint32_t headerLength = 0;
    if ((st = GetHeaderRecordLength(&headerLength)) != native::STATUS_SUCCESS)
        return st;
    IntervalMap intervals;
    const int64_t reserved = int64_t { headerLength } + objectTable.blockLength;
    if ((st = ComputeIndexIntervals(&drives, &volumes, reserved, intervals)) != native::STATUS_SUCCESS)
        return st;
    uint64_t total = TotalToRead(kind, drives, volumes);

    // the digest of every block record goes into the image when a checksum was chosen
    uint16_t digestKind = 0;
    if (!BlockDigestKindOf(checksum, encryption, &digestKind))
        return RecordImageError(native::STATUS_UNSUCCESSFUL, kWriterFileId, __LINE__, CodeChecksumMissing);
    CImageOutput output(this, target, encryption, compression, split, kQueueEntries, digestKind);
    SourceReadParameter source;
    source.output = output.Input();
    source.preferLock = liveVolume != 0;
    source.kind = kind;
    source.drives = &drives;
    source.volumes = &volumes;
    source.intervals = &intervals;
    source.total = &total;
    source.excludeMasks = excludeMasks;
    if (compression)
        source.noCompressionMasks = noCompressMasks;
    // the image's own file, when it lies on a volume being imaged, stays out of the image
    for (const CFileInImageInfo& f : fileList2)
        if (f.volume)
            source.announced.push_back({ f.name, f.volume });

    CPipeline pipeline;
    return output.Run(pipeline, pipeline.Add(&SourceReadThread, &source), lastPartName);
}

native::NTSTATUS CSectorImage::CheckThreadExit(native::NTSTATUS waitResult,
    const std::vector<windows_system::CThreadObject*>& threads, const native::HANDLE* handles, uint32_t count,
    bool* finished)
{
    return image::CheckThreadExit(waitResult, threads, handles, count, finished);
}

} // namespace image
