/*
 * Prepares what a sector image needs around its data: the object table block, the index interval
 * of each object and the live volume on which the image file lies. BuildObjectTable obtains the
 * header compression, adjusts volume sizes and hands the lists to AssembleObjectTable; the result
 * stays in objectTable, from which GetObjectTableBlock copies. ComputeIndexIntervals reads the
 * same volume sizes, so it sees an enlarged volume only when BuildObjectTable ran before it.
 */
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"
#include "platform/native/MountManager.h"
#include "platform/native/VolumeIdentity.h"

#include <algorithm>

namespace image {

namespace {

constexpr int32_t kFileId = 36;
constexpr int32_t kWriterFileId = 13;
constexpr uint64_t kBytesPerEntryStep = 8388608;
constexpr uint64_t kLeastInterval = 0x100000;
constexpr int64_t kLeastSplitInterval = 0x40000;
constexpr uint64_t kPipelineBlock = 0x10000;
// a segment file keeps room for about this many index points
constexpr int64_t kIndexPointsPerPart = 20;

} // namespace

CSectorImage::CSectorImage(uint16_t k)
    : CBaseImage(k)
{
}

native::NTSTATUS CSectorImage::BuildObjectTable(std::vector<CImageDrive*>* drives, std::vector<CImageVolume*>* volumes,
    storage::CStorage* storage, bool keepNumbers)
{
    if (!drives || !volumes || (drives->empty() && volumes->empty()))
        return RecordImageError(native::STATUS_INVALID_PARAMETER, kFileId, __LINE__, basement::ErrorInvalidParameter);
    // Cleared before anything can fail, so a missing header compression leaves an empty table and
    // not the block of an earlier build.
    objectTable = {};
    const native::NTSTATUS st = GetHeaderCompression();
    if (st != native::STATUS_SUCCESS)
        return st;
    for (CImageVolume* v : *volumes) {
        if (storage)
            storage->RefreshVolumeFileSystem(v);
        // A partition is imaged to the end of its extent: the size its file system names
        // leaves out what lies behind the last cluster (the end of a FAT data area, the
        // NTFS backup boot sector).
        auto& regions = v->GetImageRegions();
        // Taking the maximum never shrinks a volume, and one spread over several regions keeps its
        // own size.
        if (regions.size() == 1 && (regions.front()->flags & storage::RegionPartition))
            v->size = std::max(v->size, regions.front()->length);
    }
    std::vector<std::u16string> masks;
    for (const auto& m : excludeMasks)
        masks.push_back(TextOf(m));
    return AssembleObjectTable(
        *drives, *volumes, masks, fileList1, fileList2, headerCompression, objectTable, keepNumbers);
}

native::NTSTATUS CSectorImage::GetObjectTableBlock(std::vector<uint8_t>& out) const
{
    // The qualifier is needed: the member of the same name hides the namespace function.
    return image::GetObjectTableBlock(objectTable, out);
}

uint64_t CSectorImage::ComputeIndexInterval(uint64_t splitSize, uint64_t objectSize, uint64_t reserved)
{
    // Dividing by 8 MiB limits an object to about 8,388,608 index entries. Testing the remainder
    // rounds up without an addition that could overflow near the top of the range.
    uint64_t n = objectSize / kBytesPerEntryStep + (objectSize % kBytesPerEntryStep != 0);
    if (n < kLeastInterval)
        n = kLeastInterval;
    const auto split = static_cast<int64_t>(splitSize);
    if (split > 0) {
        // Signed on purpose: a split size below the reserved bytes gives a negative value, which
        // the minimum then lifts to 256 KiB.
        int64_t m = (split - static_cast<int64_t>(reserved)) / kIndexPointsPerPart;
        if (m < kLeastSplitInterval)
            m = kLeastSplitInterval;
        if (n > static_cast<uint64_t>(m))
            n = static_cast<uint64_t>(m);
    }
    // A 16 TiB object gives 2 MiB unsplit. With a 10 MiB split and 1 MiB reserved the cap is
    // 9437184 / 20 = 471859, rounded down to 458752, seven blocks of 64 KiB. The minimums above
    // keep the result from reaching zero.
    return n / kPipelineBlock * kPipelineBlock;
}

native::NTSTATUS CSectorImage::ComputeIndexIntervals(const std::vector<CImageDrive*>* drives,
    const std::vector<CImageVolume*>* volumes, int64_t reserved, std::map<uint32_t, uint64_t>& out) const
{
    const bool none = (!drives || drives->empty()) && (!volumes || volumes->empty());
    if (none || reserved <= 0)
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
    const auto reservedBytes = static_cast<uint64_t>(reserved);
    // Entries already in out are kept unless their number comes up again, and volumes are entered
    // after regions, so a shared number would end with the volume's interval.
    if (drives)
        for (const CImageDrive* d : *drives)
            for (const CImageRegion* r : d->GetImageRegions())
                out[r->GetObjectNumber()] = ComputeIndexInterval(splitSize, r->length, reservedBytes);
    if (volumes)
        for (const CImageVolume* v : *volumes)
            out[v->GetObjectNumber()] = ComputeIndexInterval(splitSize, v->size, reservedBytes);
    return native::STATUS_SUCCESS;
}

storage::CVolume* CSectorImage::FindImageFileVolume(const std::vector<storage::CDrive*>* drives,
    const std::vector<storage::CVolume*>* volumes, const std::vector<storage::CRegion*>* regions) const
{
    if (!imageDevice || imageDevice->GetDeviceKind() != windows_system::DeviceKindNativeFileSystem)
        return nullptr;
    // The volume is found from the open handle, not from a file name; an empty identity would
    // match nothing useful, so the search ends here.
    const std::string holder = native::DosPath::VolumeOf(native::PathOfHandle(imageDevice->GetHandle()));
    if (holder.empty())
        return nullptr;
    auto holds = [&holder](storage::CVolume* v) {
        if (!v)
            return false;
        const std::u16string name = TextOf(v->GetDeviceName());
        std::string path;
        // A device name that cannot be turned into a path counts as no match, and the search goes
        // on with the next volume.
        return native::ObjectNameToPath(name, path) && native::VolumeIdentityOf(path) == holder;
    };
    if (drives)
        for (storage::CDrive* d : *drives)
            for (storage::CVolume* v : d->GetVolumeList())
                if (holds(v))
                    return v;
    if (regions)
        for (storage::CRegion* r : *regions)
            if (holds(r->GetVolume()))
                return r->GetVolume();
    if (volumes)
        for (storage::CVolume* v : *volumes)
            if (holds(v))
                return v;
    return nullptr;
}

} // namespace image
