/*
 * Builds the tail of a pipeline that writes an image: a coding stage and a write stage joined by
 * writeQueue, with codeQueue as the entrance an earlier stage fills. The constructor wires both
 * parameter blocks, and Run hands their addresses to the pipeline, so the object must outlive the
 * run. Two helpers prepare the new image: one settles the digest kind, the other collects interval
 * and size per object.
 */
#include "gui/src/image/ImageOutput.h"

#include "platform/native/NtFile.h"

namespace image {

namespace {

constexpr uint32_t kRegionNoData = storage::RegionDynamicExtent | storage::RegionPartition | storage::RegionExtended;

} // namespace

CImageOutput::CImageOutput(CSectorImage* writer, windows_system::CBaseDevice* target,
    encryption::CBaseEncryption* encryption, compression::CBaseCompression* compression, uint64_t splitSize,
    uint32_t queueEntries, uint16_t digestKind)
    : codeQueue(queueEntries)
    , writeQueue(queueEntries)
{
    coder.input = &codeQueue;
    coder.output = &writeQueue;
    coder.encryption = encryption;
    coder.compression = compression;
    coder.encode = true;
    coder.digestKind = digestKind;
    write.input = &writeQueue;
    write.target = target;
    const std::string path = native::PathOfHandle(target->GetHandle());
    const std::u16string name(path.begin(), path.end());
    write.targetName = basement::CUString(name.c_str(), name.size());
    write.splitSize = splitSize;
    write.writer = writer;
    write.digestKind = digestKind;
}

NTSTATUS CImageOutput::Run(CPipeline& pipeline, int feeder, basement::CUString& lastPart)
{
    const int coding = pipeline.Add(&ProcessThread, &coder, feeder);
    pipeline.Add(&ImageWriteThread, &write, coding);
    const NTSTATUS st = pipeline.Run();
    // Read only after the pipeline has returned, since the write stage changes targetName while it
    // runs; it is handed out after a failed run too.
    lastPart = write.targetName;
    return st;
}

bool BlockDigestKindOf(
    const checksum::CBaseCheckSum* checksum, const encryption::CBaseEncryption* encryption, uint16_t* kind)
{
    *kind = checksum ? checksum->GetType() : 0;
    // The swap comes before the size lookup, so the result is judged for the digest the image will
    // carry, not for the one passed in.
    if (encryption && *kind == checksum::CheckSumXXH3_128)
        *kind = checksum::CheckSumSHA256;
    return *kind == 0 || checksum::BlockDigestSize(*kind) != 0;
}

ReblockMap ReblockTo(
    const std::vector<CImageDrive*>& drives, const std::vector<CImageVolume*>& volumes, const IntervalMap& intervals)
{
    // An object without an entry in intervals still gets into the map, with interval 0.
    auto intervalOf = [&intervals](uint32_t number) {
        const auto it = intervals.find(number);
        return it == intervals.end() ? uint64_t { 0 } : it->second;
    };
    ReblockMap reblock;
    for (CImageDrive* d : drives)
        for (CImageRegion* r : d->GetImageRegions())
            if (!(r->flags & kRegionNoData))
                reblock[r] = { intervalOf(r->GetObjectNumber()), r->length };
    for (CImageVolume* v : volumes)
        reblock[v] = { intervalOf(v->GetObjectNumber()), v->size };
    return reblock;
}

} // namespace image
