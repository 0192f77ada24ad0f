// The image read thread: the block records of the listed objects of each image, in
// object order, into the output queue without decoding them.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/ImageRead.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"

#include <algorithm>
#include <cstring>

namespace image {
namespace {

constexpr int32_t kSubMessageImageRead = 14;

// One stored object and its place in the object the blocks name. For a volume read as two regions
// of 100 and 50 bytes the offsets are 0 and 100, while diskStart is each region's own start.
struct ObjectToRead
{
    uint32_t id = 0;
    uint64_t size = 0;
    uint64_t diskStart = 0;
    uint64_t offset = 0; // position of the object within the blocks' object
};

// Lives across the passes of one thread, so finished keeps adding up from pass to pass and the
// coder sets in the parameter are built once per image.
class CImageObjectReader
{
public:
    explicit CImageObjectReader(ImageReadParameter* p)
        : p(p)
    {
    }
    NTSTATUS Pass();

private:
    // With partImage set the failure names partFile, which is empty when the device matched no
    // segment; otherwise it names file.
    NTSTATUS Fail(NTSTATUS status, int32_t line, int32_t code)
    {
        RecordThreadError(p->thread, status, FileImageRead, line, code);
        NameThreadFailure(p->thread, partImage ? partFile : file);
        return status;
    }
    NTSTATUS ReadEntry(ImageReadEntry& entry);
    NTSTATUS ReadImageObject(CSectorImageReader* reader, const std::vector<ObjectToRead>& ids, void* object,
        bool region, uint64_t totalSize);
    CoderSet* CodersOf(const CSectorImageObject* image)
    {
        // The blocks keep pointers to the set and to its name list. Both sit in std::map nodes,
        // which do not move when a further image is added, so blocks already queued stay valid.
        auto [it, added] = p->coderSets.try_emplace(image);
        if (added) {
            std::vector<std::u16string>& names = p->fileNames[image];
            for (const auto& segment : image->segments)
                names.push_back(GetFileNamePart(segment->name));
            it->second = { image->encryption, image->compression, &names };
        }
        return &it->second;
    }
    // Which file of the image the block was read from (the file a failure names): the
    // segment whose path the device has, looked up again only when the device changes.
    uint8_t PartOf(const CSectorImageObject* image, windows_system::CBaseDevice* device);

    ImageReadParameter* p;
    // what a failure names: the file of the block read last (partImage set), else 'file'
    std::u16string file;
    const CSectorImageObject* partImage = nullptr;
    windows_system::CBaseDevice* partDevice = nullptr;
    uint8_t part = kNoPart;
    std::u16string partFile;
    CProgressReporter reporter;
    uint64_t finished = 0;
};

// Apart from its result this sets partImage and partFile, and so decides which file a later Fail
// names. The loop stops below kNoPart, so that an index can neither overflow the byte nor be taken
// for "no part".
uint8_t CImageObjectReader::PartOf(const CSectorImageObject* image, windows_system::CBaseDevice* device)
{
    if (image == partImage && device == partDevice)
        return part;
    partImage = image;
    partDevice = device;
    part = kNoPart;
    // the files of one image lie side by side: their names tell them apart
    const std::u16string name = device ? GetFileNamePart(TextOf(device->GetNtPath())) : std::u16string();
    for (size_t i = 0; i < image->segments.size() && i < kNoPart && !name.empty(); ++i)
        if (GetFileNamePart(image->segments[i]->name) == name)
            part = static_cast<uint8_t>(i);
    partFile = part != kNoPart ? GetFileNamePart(image->segments[part]->name) : std::u16string();
    return part;
}

// Reads the listed objects back to back as blocks of one object. A queue entry is taken first
// because ReadBlock fills its buffer directly; the descriptor is filled next and committed last,
// so a record that fails a check is never committed. Only a complete run adds to finished.
NTSTATUS CImageObjectReader::ReadImageObject(
    CSectorImageReader* reader, const std::vector<ObjectToRead>& ids, void* object, bool region, uint64_t totalSize)
{
    const uint16_t kind = region ? BlockOptionRegion : BlockOptionVolume;
    uint64_t objectRead = 0;
    for (const ObjectToRead& o : ids) {
        uint64_t interval = 0;
        if (NTSTATUS s = reader->GetObjectInterval(o.id, &interval))
            return Fail(s, __LINE__, PipelineNoCounterpart);
        uint64_t at = 0;
        while (at < o.size) {
            NTSTATUS st = 0;
            BlockDescriptor* d = WaitForWriteEntry(p->output, p->thread, FileImageRead, &st);
            if (!d)
                return st;
            BlockReadResult r;
            // The result is looked at even on failure: with holder and device known, PartOf finds
            // the segment to name; with the holder alone, a name is given only if the image has a
            // single segment.
            if ((st = reader->ReadBlock(o.id, at, &r, EntryBuffer(d), p->output->GetBufferSize())) != 0) {
                // the file of the record that could not be read, where the reader found it
                partImage = nullptr;
                if (r.holder && r.device)
                    PartOf(r.holder, r.device);
                else if (r.holder)
                    file = r.holder->segments.size() == 1 ? GetFileNamePart(r.holder->firstPartName) : std::u16string();
                return Fail(st, __LINE__, PipelineSystemCall);
            }
            // the record must start where the last one ended and stay inside the object
            if (r.blockPosition != at || r.length == 0 || r.length > o.size - at)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, PipelineRecordTooLarge);
            *d = {};
            // The position counts within the blocks' object, the disk offset from the object's own
            // start. In a second region with offset 100, a record at 20 gets position 120 but disk
            // offset start + 20.
            d->position = o.offset + at;
            d->diskOffset = o.diskStart + at;
            d->interval = interval;
            d->object = object;
            d->coderSet = r.holder ? CodersOf(r.holder) : nullptr;
            d->part = r.holder ? PartOf(r.holder, r.device) : kNoPart;
            // Position 0 occurs once per object read: the first record of a second region has that
            // region's offset as its position and does not get the first-block flag.
            d->options = static_cast<uint16_t>(kind | (d->position == 0 ? BlockOptionFirstBlock : 0));
            d->recordFlags = r.flags;
            d->generation = (r.flags & BlockRecordReference) ? static_cast<int8_t>(r.flags) : 0;
            // length is what the record covers in the object and moves the loop on; storedLength
            // is what its data takes in the image. They differ for a compressed record, for
            // example.
            d->length = static_cast<uint32_t>(r.length);
            d->storedLength = r.dataLength;
            // the decoder checks the record against the digest the image stores for it
            if (r.digest) {
                // A size of 0 means the digest kind is unknown, and one above BlockDigestRoom
                // would make the copy below run past the descriptor's digest field.
                const uint32_t size = checksum::BlockDigestSize(r.digestKind);
                if (!size || size > BlockDigestRoom)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, PipelineDigestFailed);
                d->digestKind = static_cast<uint8_t>(r.digestKind);
                std::memcpy(d->digest, r.digest, size);
            }
            p->output->Commit();
            at += r.length;
            objectRead += r.length;
            // The first percentage covers the objects finished so far plus this one, the second
            // this object alone. A true result from Report ends the read at once, without a call
            // to Fail.
            if (p->total
                && reporter.Report(ProgressPercent(finished + objectRead, *p->total), kSubMessageImageRead,
                    ProgressPercent(objectRead, totalSize), p->thread, FileImageRead, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
        }
        if (at != o.size)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, PipelineObjectShort);
    }
    finished += objectRead;
    return 0;
}

// Decides for each listed number what is really read: a region may be skipped, read alone or
// replaced by its whole volume, and a volume is read as one object or put together from its
// regions. Numbers are handled in list order, and the first failure ends the entry.
NTSTATUS CImageObjectReader::ReadEntry(ImageReadEntry& entry)
{
    CSectorImageReader* reader = entry.reader;
    if (!reader || !reader->GetCurrentImageObject())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
    const CSectorImageObject* image = reader->GetCurrentImageObject();
    // until a block tells its file, a failure names the image's only one
    partImage = nullptr;
    file = image->segments.size() == 1 ? GetFileNamePart(image->firstPartName) : std::u16string();
    auto listed
        = [&entry](uint32_t id) { return std::find(entry.items.begin(), entry.items.end(), id) != entry.items.end(); };
    for (uint32_t id : entry.items) {
        if (IsPipelineCancelled(p->thread, FileImageRead, __LINE__))
            return native::STATUS_UNSUCCESSFUL;
        CImageVolume* volume = nullptr;
        CImageRegion* region = nullptr;
        if (reader->FindObject(id, &volume, &region, nullptr) != 0 || (!volume && !region))
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineNoCounterpart);
        if (region) {
            if (region->flags & storage::RegionExtended)
                continue;
            CImageVolume* owner = region->GetImageVolume();
            if (region->flags & (storage::RegionDynamicExtent | storage::RegionPartition)) {
                if (!owner)
                    return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, PipelineRegionWithoutVolume);
                // Without this the region's data would go out twice, once alone and once with its
                // listed volume.
                if (listed(owner->GetObjectNumber()))
                    continue; // the volume brings it
            }
            // The image holds the data under the volume's number here, so the whole volume is read
            // and the blocks name the volume instead of the region.
            if (owner && !p->wholeObject && image->HasData(owner->GetObjectNumber())) {
                const ObjectToRead o { owner->GetObjectNumber(), owner->size, owner->GetPartitionOffset(), 0 };
                if (NTSTATUS s = ReadImageObject(reader, { o }, owner, false, owner->size))
                    return s;
                continue;
            }
            const ObjectToRead o { id, region->length, region->start, 0 };
            if (NTSTATUS s = ReadImageObject(reader, { o }, region, true, region->length))
                return s;
            continue;
        }
        if (!p->wholeObject && image->HasData(id)) {
            const ObjectToRead o { id, volume->size, volume->GetPartitionOffset(), 0 };
            if (NTSTATUS s = ReadImageObject(reader, { o }, volume, false, volume->size))
                return s;
            continue;
        }
        // region by region, as one volume whose size is the sum of its regions
        auto stand = std::make_unique<CInternalVolume>(*volume);
        SumRegionLengths(*stand);
        // Progress was counted with the volume's stated size. If that is 260 and the regions add
        // up to 300, the total grows by 40; a smaller sum leaves it alone, which also keeps the
        // unsigned difference from wrapping.
        if (stand->size > volume->size && p->total)
            *p->total += stand->size - volume->size;
        std::vector<ObjectToRead> ids;
        uint64_t offset = 0;
        for (CImageRegion* r : volume->GetImageRegions()) {
            ids.push_back({ r->GetObjectNumber(), r->length, r->start, offset });
            offset += r->length;
        }
        CInternalVolume* object = stand.get();
        // Handed to the parameter before the first block is queued, because blocks hold the raw
        // pointer and may still be in use after this function has returned, also with an error.
        p->temporaries.push_back(std::move(stand));
        if (NTSTATUS s = ReadImageObject(reader, ids, object, false, object->size))
            return s;
    }
    return 0;
}

NTSTATUS CImageObjectReader::Pass()
{
    for (ImageReadEntry& entry : *p->list)
        if (NTSTATUS s = ReadEntry(entry))
            return s;
    return 0;
}

} // namespace

// Checks the parameter, then runs passes over the list until one fails or no further pass is
// wanted. With both pass events set, the other side may change the list between passes, and an
// empty list after the wait ends the thread normally.
uint32_t ImageReadThread(void* arg)
{
    auto* p = static_cast<ImageReadParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, false, true, FileImageRead);
    if (st)
        return st;
    if (!p->list) {
        RecordThreadError(p->thread, native::STATUS_INVALID_PARAMETER, FileImageRead, __LINE__, PipelineBadParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    if (p->kind < ImageKindUsedSectors || p->kind > ImageKindForensicDrive) {
        RecordThreadError(p->thread, native::STATUS_UNSUCCESSFUL, FileImageRead, __LINE__, PipelineUnknownImageKind);
        return native::STATUS_UNSUCCESSFUL;
    }
    CImageObjectReader reader(p);
    for (;;) {
        if ((st = reader.Pass()) != 0)
            return st;
        // The consumer is woken and passBytes cleared before the wait for the next pass, so that
        // both are done when the other side learns that this pass has ended.
        p->output->WakeConsumer();
        if (p->passBytes)
            *p->passBytes = 0;
        if (!p->passDone || !p->nextPass)
            return 0;
        if ((st = WaitForNextPass(p->passDone, p->nextPass, p->thread, FileImageRead)) != 0)
            return st;
        // Tested only after a wait: a list that is empty at the start gives a pass without work,
        // and the thread still waits for the next one.
        if (p->list->empty())
            return 0;
    }
}

} // namespace image
