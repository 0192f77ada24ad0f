// The image write thread: coded blocks into segment files. Each segment starts with the
// header and object-table blocks and carries per object its start record, its block
// records and its offset index record; the trailer ends it. A segment ends at an interval
// boundary or before a start record, when the size limit or the free space of the target
// would be passed.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/image/format/SegmentNames.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>

namespace image {
namespace {

constexpr uint32_t kRecordBufferSize = BlockEntryBufferSize + 9;
constexpr uint64_t kLowFreeSpace = 1u << 20;
constexpr uint32_t kFolderAnswerChars = 260;
constexpr int32_t kRequestNewMedium = 3;
constexpr int32_t kRequestOtherFolder = 4;

bool IsWholeIntervalGap(const BlockDescriptor* d, uint64_t objectSize)
{
    return d->recordFlags == BlockRecordGap && d->position % d->interval == 0
        && (d->length == d->interval || d->position + d->length == objectSize);
}

class CImageStream
{
public:
    CImageStream(ImageWriteParameter* p)
        : p(p)
        , writer(p->target->GetHandle(), p->target->GetBytesPerSector())
        , device(p->target)
        , name(p->targetName)
        , digestSize(checksum::BlockDigestSize(p->digestKind))
        , frame(p->digestKind)
    {
    }

    NTSTATUS Run();

private:
    NTSTATUS Fail(NTSTATUS status, int32_t line, int32_t code)
    {
        RecordThreadError(p->thread, status, FileImageWrite, line, code);
        NameThreadFailure(p->thread, GetFileNamePart(TextOf(name)));
        return status;
    }
    NTSTATUS Put(const void* data, uint32_t length, bool final, int32_t line)
    {
        const NTSTATUS s = writer.Write(data, length, final);
        return s ? Fail(s, line, PipelineSystemCall) : 0;
    }
    // bytes of the segment's frame: all but the block records and the digest record
    NTSTATUS PutFrame(const void* data, uint32_t length, int32_t line)
    {
        frame.Add(static_cast<const uint8_t*>(data), length);
        return Put(data, length, false, line);
    }
    void TakeSizeLimit()
    {
        limit = SegmentSizeLimit(
            p->splitSize == ~uint64_t { 0 } ? 0 : p->splitSize, device->GetMaxFileSize(), device->GetBytesPerSector());
    }
    NTSTATUS WritePartHeader(bool nextPart);
    NTSTATUS ChangeObject(const BlockDescriptor* d);
    NTSTATUS WriteObjectIndex(uint64_t covered);
    void PadOffsets();
    NTSTATUS CheckPartLimit(uint64_t estimate, uint64_t reached);
    NTSTATUS ClosePart(uint64_t reached, bool last);
    NTSTATUS OpenNextPart(uint64_t freeBytes, bool removable);
    NTSTATUS WriteBlock(BlockDescriptor* d);
    // what the digests of a stretch of records need: an entry per block record
    uint64_t DigestBytes(uint64_t bytes) const { return digestSize ? (bytes / 65536 + 1) * (8 + digestSize) : 0; }
    // the digest run the segment still needs, with its place in the trailer
    uint64_t PendingDigestRun() const
    {
        return digestSize ? DigestRunSize(digests.size() / (8 + digestSize), digestSize) + 8 : 0;
    }
    // the digest run with the frame digest, then the trailer
    NTSTATUS WriteDigestRunAndTrailer(bool last);

    ImageWriteParameter* p;
    CImageFileWriter writer;
    windows_system::CBaseDevice* device;
    basement::CUString name; // of the current segment file
    uint64_t limit = 0;

    // the current object
    const void* object = nullptr;
    bool region = false;
    uint64_t size = 0, interval = 0, segmentStart = 0;
    uint8_t marker[kStartRecordSize] {};
    bool markerChecked = false; // the first interval after the start record was checked with it
    uint64_t headerBytes = 0; // stream bytes of the current segment's header and object table
    windows_system::DeviceOpenParameters creation {}; // of the first segment file

    std::vector<uint64_t> offsets, markers;
    uint32_t digestSize = 0; // of the block digests, 0: none
    std::vector<uint8_t> digests; // entries of the segment's digest record: file offset, digest
    checksum::CRunningDigest frame; // of the current segment's frame
};

NTSTATUS CImageStream::WritePartHeader(bool nextPart)
{
    std::vector<uint8_t> block;
    if (NTSTATUS s = p->writer->BuildHeaderBlock(nextPart, block))
        return Fail(s, __LINE__, PipelineHeaderBlock);
    if (NTSTATUS s = PutFrame(block.data(), static_cast<uint32_t>(block.size()), __LINE__))
        return s;
    if (NTSTATUS s = p->writer->GetObjectTableBlock(block))
        return Fail(s, __LINE__, PipelineObjectTable);
    return PutFrame(block.data(), static_cast<uint32_t>(block.size()), __LINE__);
}

void CImageStream::PadOffsets()
{
    if (!object || interval == 0)
        return;
    while (offsets.size() * interval + segmentStart < size)
        offsets.push_back(0);
}

NTSTATUS CImageStream::WriteObjectIndex(uint64_t covered)
{
    std::vector<uint8_t> record;
    if (NTSTATUS s = BuildOffsetIndexRecord(offsets, covered, interval, segmentStart, record))
        return Fail(s, __LINE__, PipelineIndexOrTrailer);
    offsets.clear();
    return PutFrame(record.data(), static_cast<uint32_t>(record.size()), __LINE__);
}

NTSTATUS CImageStream::ChangeObject(const BlockDescriptor* d)
{
    if (object) {
        PadOffsets();
        if (!offsets.empty())
            if (NTSTATUS s = WriteObjectIndex(size - segmentStart))
                return s;
        object = nullptr;
    }
    const bool isRegion = (d->options & BlockOptionRegion) != 0;
    uint64_t objectSize = 0;
    NTSTATUS s;
    if (isRegion) {
        auto* r = static_cast<CImageRegion*>(d->object);
        objectSize = r->length;
        s = r->WriteStartRecord(marker);
    } else {
        auto* v = static_cast<CImageVolume*>(d->object);
        objectSize = v->size;
        s = v->WriteStartRecord(marker);
    }
    if (s)
        return Fail(s, __LINE__, PipelineBadParameter);
    // the start record is checked together with the object's first interval, so that a
    // segment never ends with a start record that no block follows
    const uint64_t first = std::min(d->interval, objectSize);
    if ((s = CheckPartLimit(kStartRecordSize + first + 9 * (first / 65536) + DigestBytes(first), 0)) != 0)
        return s;
    object = d->object;
    region = isRegion;
    size = objectSize;
    interval = d->interval;
    segmentStart = 0;
    markerChecked = true;
    markers.push_back(writer.StreamPosition() + writer.Fill());
    return PutFrame(marker, kStartRecordSize, __LINE__);
}

NTSTATUS CImageStream::CheckPartLimit(uint64_t estimate, uint64_t reached)
{
    const uint64_t fill = writer.Fill();
    const uint64_t pending = GetPendingIndexSize(offsets, markers) + PendingDigestRun();
    const uint64_t position = writer.StreamPosition();
    const bool overLimit = position + fill + estimate + 2 * pending > limit;
    // the free space is asked only when the segment could be near it
    const bool overSpace = !overLimit && estimate + fill + pending > device->GetAvailableSpace();
    if (!overLimit && !overSpace)
        return 0;
    // an empty segment cannot become smaller by ending it
    if (markers.empty() && offsets.empty() && position + fill == headerBytes)
        return 0;
    if (NTSTATUS s = ClosePart(reached, false))
        return s;
    TakeSizeLimit();
    if (NTSTATUS s = WritePartHeader(true))
        return s;
    headerBytes = writer.StreamPosition() + writer.Fill();
    if (object && reached < size) {
        markers.push_back(headerBytes);
        return PutFrame(marker, kStartRecordSize, __LINE__);
    }
    return 0;
}

NTSTATUS CImageStream::WriteDigestRunAndTrailer(bool last)
{
    if (!digestSize) {
        const std::vector<uint8_t> trailer = BuildPartTrailer(markers, last);
        return Put(trailer.data(), static_cast<uint32_t>(trailer.size()), true, __LINE__);
    }
    std::vector<uint8_t> run;
    const size_t frameDigest = AppendDigestRun(run, p->digestKind, digestSize, digests);
    digests.clear();
    markers.push_back(writer.StreamPosition() + writer.Fill());
    const std::vector<uint8_t> trailer = BuildPartTrailer(markers, last);
    // the frame ends with the run's start record, its index record and the trailer
    frame.Add(run.data(), kStartRecordSize);
    frame.Add(run.data() + frameDigest + digestSize, run.size() - frameDigest - digestSize);
    frame.Add(trailer.data(), trailer.size());
    frame.Finish(run.data() + frameDigest);
    if (NTSTATUS s = Put(run.data(), static_cast<uint32_t>(run.size()), false, __LINE__))
        return s;
    return Put(trailer.data(), static_cast<uint32_t>(trailer.size()), true, __LINE__);
}

NTSTATUS CImageStream::ClosePart(uint64_t reached, bool last)
{
    if (!offsets.empty())
        if (NTSTATUS s = WriteObjectIndex(reached - segmentStart))
            return s;
    if (NTSTATUS s = WriteDigestRunAndTrailer(last))
        return s;
    segmentStart = reached;
    if (device->GetDeviceKind() == windows_system::DeviceKindNativeFileSystem) {
        // the sector padding of the last write is cut off again
        const uint64_t end = writer.StreamPosition();
        if (NTSTATUS s = static_cast<windows_system::CBaseFileSystem*>(device)->SetInformation(
                &end, sizeof end, native::FileEndOfFileInformation))
            return Fail(s, __LINE__, PipelineSystemCall);
    }
    // the segment is done only with its data on the disk: a failed flush fails the write
    if (NTSTATUS s = writer.FlushDevice())
        return Fail(s, __LINE__, PipelineSystemCall);
    const uint64_t freeBytes = device->GetAvailableSpace();
    const bool removable = device->IsRemovableMedia();
    windows_system::DeviceOpenParameters parameters {};
    device->GetOpenParameters(&parameters);
    device->Close();
    offsets.clear();
    markers.clear();
    writer.SetDevice(nullptr);
    if (last)
        return 0;
    creation = parameters;
    if (creation.disposition == native::FILE_OPEN || creation.disposition == native::FILE_OVERWRITE)
        creation.disposition = native::FILE_CREATE; // the first file was opened, not created
    return OpenNextPart(freeBytes, removable);
}

NTSTATUS CImageStream::OpenNextPart(uint64_t freeBytes, bool removable)
{
    name = GetNextPartName(name);
    bool ask = freeBytes < kLowFreeSpace;
    for (;;) {
        if (ask) {
            std::vector<char16_t> answer(kFolderAnswerChars, u'\0');
            uint32_t chars = kFolderAnswerChars;
            const int32_t type = removable ? kRequestNewMedium : kRequestOtherFolder;
            if (basement::CCommuncation::GetInstance().Request(type, name.c_str(), answer.data(), &chars) == 0)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, PipelineCancelled);
            std::u16string folder(answer.data(), std::min<size_t>(chars, answer.size()));
            folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
            if (!removable && !folder.empty())
                name = JoinFolderAndFileName(basement::CUString(folder.c_str(), folder.size()), name);
        }
        const int64_t* allocation = creation.allocationSize >= 0 ? &creation.allocationSize : nullptr;
        const NTSTATUS s = device->Create(name.c_str(), creation.access, creation.attributes, creation.share,
            creation.disposition, creation.options, allocation);
        if (s == native::STATUS_SUCCESS)
            break;
        ask = true;
    }
    // the operation deletes the segments written, from the last one back, when it fails
    p->targetName = name;
    writer.SetDevice(device->GetHandle());
    return 0;
}

NTSTATUS CImageStream::WriteBlock(BlockDescriptor* d)
{
    if (!(d->options & (BlockOptionRegion | BlockOptionVolume)) || !d->object || d->interval == 0)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadRecordHeader);
    const bool isRegion = (d->options & BlockOptionRegion) != 0;
    if (d->object != object || isRegion != region)
        if (NTSTATUS s = ChangeObject(d))
            return s;
    if (!IsValidBlockRecordHeader(RecordHeader(d)))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadRecordHeader);
    const bool startsInterval = (d->position - segmentStart) % interval == 0;
    if (startsInterval) {
        if (markerChecked)
            markerChecked = false;
        else if (NTSTATUS s = CheckPartLimit(interval + 9 * (interval / 65536) + DigestBytes(interval), d->position))
            return s;
    }
    if (startsInterval && IsWholeIntervalGap(d, size)) {
        offsets.push_back(0);
    } else {
        uint32_t header = 0, bytes = 0;
        BlockRecordLayout(d, &header, &bytes);
        if (header + bytes > kRecordBufferSize)
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineRecordTooLarge);
        const uint64_t at = writer.StreamPosition() + writer.Fill();
        if (startsInterval)
            offsets.push_back(at);
        if (digestSize) {
            if (d->digestKind != p->digestKind)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, PipelineDigestFailed);
            for (int i = 0; i < 8; ++i)
                digests.push_back(static_cast<uint8_t>(at >> (8 * i)));
            digests.insert(digests.end(), d->digest, d->digest + digestSize);
        }
        // the header into the stream buffer, the data from the block's own buffer, which
        // the writer keeps until it has left (the entry gets another in its place)
        if (NTSTATUS s = Put(RecordHeader(d), header, false, __LINE__))
            return s;
        if (bytes)
            if (NTSTATUS s = writer.WriteBlockBuffer(reinterpret_cast<BlockEntry*>(d)->buffer, bytes))
                return Fail(s, __LINE__, PipelineSystemCall);
    }
    if (offsets.empty() || (offsets.size() - 1) * interval + segmentStart != d->position / interval * interval)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineIndexOutOfStep);
    return 0;
}

NTSTATUS CImageStream::Run()
{
    TakeSizeLimit();
    if (NTSTATUS s = WritePartHeader(false))
        return s;
    headerBytes = writer.StreamPosition() + writer.Fill();
    bool ended = false;
    for (;;) {
        NTSTATUS st = 0;
        BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileImageWrite, &st);
        if (!d) {
            if (st)
                return st;
            PadOffsets();
            return ClosePart(object ? size : 0, true);
        }
        if (NTSTATUS s = WriteBlock(d))
            return s;
        p->input->Release();
    }
}

} // namespace

void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

uint32_t ImageWriteThread(void* arg)
{
    auto* p = static_cast<ImageWriteParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, false, FileImageWrite);
    if (st)
        return st;
    if (!p->target || !p->target->IsOpen() || !p->writer || p->targetName.IsEmpty()) {
        RecordThreadError(p->thread, native::STATUS_INVALID_PARAMETER, FileImageWrite, __LINE__, PipelineBadParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    const uint16_t kind = p->writer->GetKind();
    if (kind < ImageKindUsedSectors || kind > ImageKindForensicDrive) {
        RecordThreadError(p->thread, native::STATUS_UNSUCCESSFUL, FileImageWrite, __LINE__, PipelineUnknownImageKind);
        return native::STATUS_UNSUCCESSFUL;
    }
    IgnoreFileSizeSignal();
    CImageStream stream(p);
    return stream.Run();
}

} // namespace image
