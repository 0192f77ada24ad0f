/*
 * Turns free-space information into byte ranges that need no reading, then streams an object from
 * a device into an output queue, block by block. SkipRangesFromBitmap builds the ranges, while
 * NormalizeRanges and ClipRanges bring a list into sorted, disjoint and bounded form.
 * ReadObjectRange walks such a list with a cursor that only moves forward, so order matters to it.
 * On success the committed entries, data and gaps alike, cover the object from 0 to its length in
 * order.
 */
#include "gui/src/image/SourceRead.h"

#include "platform/native/NtFile.h"

#include <algorithm>

namespace image {
namespace {

constexpr uint32_t kMaxBlock = 65536;

// bytes of [start, end) that lie in the ranges
uint64_t Covered(const RangeList& ranges, uint64_t start, uint64_t end)
{
    uint64_t n = 0;
    for (const auto& r : ranges) {
        // Stopping here relies on ranges sorted by start; overlapping ranges would count their
        // shared bytes twice.
        if (r.start >= end)
            break;
        const uint64_t a = std::max(r.start, start), b = std::min(r.End(), end);
        if (a < b)
            n += b - a;
    }
    return n;
}

NTSTATUS Fail(const ObjectRangeRead& r, NTSTATUS status, int32_t line, int32_t code)
{
    RecordThreadError(r.thread, status, FileSourceRead, line, code);
    return status;
}

} // namespace

void NormalizeRanges(RangeList& ranges)
{
    // Sorting must come before merging, since each range is compared only with the last merged
    // one.
    std::erase_if(ranges, [](const ByteRange& r) { return r.length == 0; });
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    RangeList merged;
    for (const auto& r : ranges) {
        // Touching ranges merge too: [0,10) and [10,20) become [0,20). The max keeps the longer
        // end when one range lies inside another.
        if (!merged.empty() && r.start <= merged.back().End()) {
            merged.back().length = std::max(merged.back().End(), r.End()) - merged.back().start;
            continue;
        }
        merged.push_back(r);
    }
    ranges = std::move(merged);
}

void ClipRanges(RangeList& ranges, uint64_t limit)
{
    // Dropping ranges at or past the limit first keeps the subtraction below positive. With limit
    // 100, [90,120) gets length 10.
    std::erase_if(ranges, [limit](const ByteRange& r) { return r.start >= limit; });
    for (auto& r : ranges)
        if (r.End() > limit)
            r.length = limit - r.start;
}

// Returns the number of bytes to be read and appends the free stretches to skip, which is not
// cleared first. Offsets in skip include dataOffset; the area before the first cluster counts as
// used.
uint64_t SkipRangesFromBitmap(const NextUsedRun& nextRun, uint64_t clusterSize, uint64_t clusterCount,
    uint64_t volumeSize, uint64_t dataOffset, RangeList& skip)
{
    uint64_t used = dataOffset;
    // Without a cluster size nothing can be skipped, so the whole volume counts as used.
    if (clusterSize == 0)
        return volumeSize;
    uint64_t cluster = 0;
    while (cluster * clusterSize < volumeSize) {
        const uint64_t was = cluster;
        uint64_t run = 0;
        // The walker moves cluster to the next used run and sets its length; the clusters it
        // jumped over are free. A zero run ends the walk.
        nextRun(&cluster, &run);
        if (cluster < was)
            cluster = was; // a walker never moves back
        used += run * clusterSize;
        // a bitmap may name more clusters than the file system has: what lies past the
        // last cluster (the NTFS backup boot sector) is never skipped
        const uint64_t skipTo = clusterCount ? std::min(cluster, clusterCount) : cluster;
        if (skipTo > was)
            skip.push_back({ dataOffset + was * clusterSize, (skipTo - was) * clusterSize });
        if (run == 0) {
            // With dataOffset 0, 10 clusters of 4096 and a volume of 41472 bytes, dataEnd is 40960
            // and 512 tail bytes are added.
            const uint64_t dataEnd = dataOffset + clusterCount * clusterSize;
            if (cluster >= clusterCount && volumeSize > dataEnd)
                used += volumeSize - dataEnd; // the tail past the last cluster is read
            break;
        }
        cluster += run;
    }
    return used;
}

NTSTATUS ReadObjectRange(const ObjectRangeRead& r)
{
    // A zero interval would divide by zero below, and each entry must hold a full block because
    // the device reads straight into it.
    if (!r.output || !r.thread || r.interval == 0 || r.output->GetBufferSize() < kMaxBlock)
        return Fail(r, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
    const uint16_t kind = r.region ? BlockOptionRegion : BlockOptionVolume;
    const uint64_t L = r.length, I = r.interval;
    size_t k = 0;
    uint64_t l = 0;

    // Queues an entry that stands for skipped bytes and carries no data. It does not move l; the
    // callers do.
    auto gap = [&](uint64_t at, uint64_t length) -> NTSTATUS {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForWriteEntry(r.output, r.thread, FileSourceRead, &st);
        if (!d)
            return st;
        *d = {};
        d->position = at;
        d->interval = I;
        d->object = r.object;
        d->options = static_cast<uint16_t>(kind | (at == 0 ? BlockOptionFirstBlock : 0));
        d->recordFlags = BlockRecordGap;
        d->length = static_cast<uint32_t>(length);
        r.output->Commit();
        return 0;
    };

    while (l < L) {
        // No block crosses an interval boundary: with an interval of 100000, the reads are 65536
        // and then 34464 bytes.
        const uint64_t intervalEnd = std::min(L, (l / I + 1) * I);
        uint64_t C = std::min<uint64_t>(kMaxBlock, intervalEnd - l);
        if (r.skip) {
            // Since l only grows, ranges that end at or before it are never needed again.
            while (k < r.skip->size() && (*r.skip)[k].End() <= l)
                ++k;
            if (k < r.skip->size()) {
                const ByteRange& S = (*r.skip)[k];
                const uint64_t sEnd = std::min(S.End(), L);
                if (S.start > l && S.start < l + C) {
                    // Shortens the read to end where the skip range starts; the next pass then
                    // emits the gap.
                    C = S.start - l;
                } else if (l >= S.start) {
                    const bool atBoundary = l % I == 0;
                    // With interval 100 and skip range [50,330) in a longer object, bytes 0 to 50
                    // are read, then gaps follow at 50 (length 50), 100 and 200 (100 each) and 300
                    // (30). This branch emits the last one.
                    if (atBoundary && (sEnd <= intervalEnd || intervalEnd == L)) {
                        if (NTSTATUS st = gap(l, sEnd - l))
                            return st;
                        l = sEnd;
                    } else if (atBoundary) {
                        // Only whole intervals are emitted here; the rest of the range starts on a
                        // boundary and is left to the next pass.
                        const uint64_t boundary = sEnd / I * I;
                        for (; l < boundary; l += I)
                            if (NTSTATUS st = gap(l, I))
                                return st;
                    } else {
                        // Off a boundary, a gap may begin only at the start of its range.
                        // Overlapping ranges can break this: after [0,10), a range [5,20) would be
                        // entered at 10.
                        if (l != S.start)
                            return Fail(r, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineSkipNotAligned);
                        const uint64_t to = std::min(sEnd, intervalEnd);
                        if (NTSTATUS st = gap(l, to - l))
                            return st;
                        l = to;
                    }
                    continue;
                }
            }
        }

        // the entry's own buffer takes the read, so the data is not copied again
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForWriteEntry(r.output, r.thread, FileSourceRead, &st);
        if (!d)
            return st;
        const uint64_t offset = r.base + l;
        native::IO_STATUS_BLOCK iosb {};
        st = native::NtReadFile(r.device, &iosb, EntryBuffer(d), static_cast<uint32_t>(C), &offset);
        // A short read counts as a failure, reported as end of file.
        if (st != native::STATUS_SUCCESS || iosb.Information != C)
            return Fail(
                r, st != native::STATUS_SUCCESS ? st : native::STATUS_END_OF_FILE, __LINE__, PipelineSystemCall);
        ReleaseBefore(r.device, r.protection, offset);
        *d = {}; // the descriptor only: the entry keeps its buffer
        // position is relative to the object, while diskOffset adds the base and the start on the
        // disk.
        d->position = l;
        d->diskOffset = offset + r.diskStart;
        d->interval = I;
        d->object = r.object;
        d->options = static_cast<uint16_t>(kind | (l == 0 ? BlockOptionFirstBlock : 0));
        // Half the block is enough: 32768 covered bytes of 65536 set the flag.
        if (r.noCompression && 2 * Covered(*r.noCompression, l, l + C) >= C)
            d->options |= BlockOptionNoCompression;
        d->recordFlags = BlockRecordPlain;
        d->length = static_cast<uint32_t>(C);
        d->storedLength = static_cast<uint32_t>(C);
        r.output->Commit();
        l += C;
        // Only bytes really read count as progress, gaps do not. A true result from Report ends
        // the read, after this block is already committed.
        if (r.progress) {
            ReadProgress& p = *r.progress;
            p.objectRead += C;
            p.threadRead += C;
            if (p.reporter.Report(ProgressPercent(p.finishedBytes + p.objectRead, p.total), p.subMessage,
                    ProgressPercent(p.objectRead, p.objectSize), r.thread, FileSourceRead, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
        }
    }
    // Moves this object's bytes into the finished total, so the next object starts from zero
    // without the overall percentage dropping. Early returns skip this step.
    if (r.progress) {
        r.progress->finishedBytes += r.progress->objectRead;
        r.progress->objectRead = 0;
    }
    return 0;
}

} // namespace image
