#include "gui/src/image/ProcessThread.h"

#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/OrderedWork.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/format/ImageRecords.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace image {
namespace {

bool IsData(uint8_t flags)
{
    return flags != BlockRecordGap && flags != BlockRecordAllZero && !(flags & BlockRecordReference);
}

// the object number of the block's region or volume, 0 when it has none
uint32_t ObjectNumberOf(const BlockDescriptor* d)
{
    if (!d->object)
        return 0;
    if (d->options & BlockOptionRegion)
        return static_cast<const CImageRegion*>(d->object)->GetObjectNumber();
    return static_cast<const CImageVolume*>(d->object)->GetObjectNumber();
}

bool RecordDigest(BlockDescriptor* d, uint16_t kind, uint8_t* out)
{
    uint32_t header = 0, bytes = 0;
    BlockRecordLayout(d, &header, &bytes);
    return checksum::BlockDigest(kind, RecordHeader(d), header, EntryBuffer(d), bytes, out);
}

} // namespace

int32_t DigestBlock(BlockDescriptor* d, uint16_t kind, NTSTATUS* status)
{
    d->digestKind = 0;
    if (!kind)
        return 0;
    if (!RecordDigest(d, kind, d->digest)) {
        *status = native::STATUS_UNSUCCESSFUL;
        return PipelineDigestFailed;
    }
    d->digestKind = static_cast<uint8_t>(kind);
    return 0;
}

int32_t CheckBlockDigest(BlockDescriptor* d, NTSTATUS* status)
{
    if (!d->digestKind)
        return 0;
    uint8_t digest[BlockDigestRoom];
    const uint32_t size = checksum::BlockDigestSize(d->digestKind);
    if (!size || !RecordDigest(d, d->digestKind, digest) || std::memcmp(digest, d->digest, size) != 0) {
        *status = native::STATUS_UNSUCCESSFUL;
        return PipelineDigestFailed;
    }
    d->digestKind = 0;
    return 0;
}

int32_t EncodeBlock(BlockDescriptor* d, const ProcessThreadParameter& p, uint8_t* work, NTSTATUS* status,
    basement::ErrorInformation* failure)
{
    if (!IsData(d->recordFlags))
        return 0;
    uint8_t* data = EntryBuffer(d);
    uint8_t flags = BlockRecordPlain;
    uint32_t stored = d->length;
    if (p.compression && !(d->options & BlockOptionNoCompression)) {
        uint32_t size = BlockEntryBufferSize;
        const int32_t r = p.compression->Compress(data, d->length, work, &size, failure);
        if (r == compression::CompressionOk) {
            flags |= BlockRecordCompressed;
            stored = size;
            std::memcpy(data, work, size);
        } else if (r == compression::CompressionAllZero) {
            flags = BlockRecordAllZero;
            stored = 0;
        } else if (r != compression::CompressionNoGain) {
            *status = native::STATUS_UNSUCCESSFUL;
            return PipelineCompressFailed;
        }
    }
    if (p.encryption && flags != BlockRecordAllZero) {
        uint32_t size = BlockEntryBufferSize;
        if (p.encryption->EncryptWithValue(data, stored, d->diskOffset, work, &size) != 0
            || size > BlockEntryBufferSize) {
            *status = native::STATUS_UNSUCCESSFUL;
            return PipelineEncipherFailed;
        }
        flags |= BlockRecordEnciphered;
        stored = size;
        std::memcpy(data, work, size);
    }
    d->recordFlags = flags;
    d->storedLength = stored;
    return 0;
}

int32_t DecodeBlockData(BlockDescriptor* d, CoderSet& last, uint8_t*& data, uint8_t*& work, NTSTATUS* status,
    basement::ErrorInformation* failure)
{
    if (d->coderSet)
        last = *d->coderSet;
    const uint8_t flags = d->recordFlags;
    if (flags == 0 || flags >= 0x80)
        return 0;
    if (last.encryption && flags != BlockRecordAllZero && (flags & BlockRecordEnciphered)) {
        uint32_t size = BlockEntryBufferSize;
        if (last.encryption->DecryptWithValue(data, d->storedLength, d->diskOffset, work, &size) != 0
            || size > BlockEntryBufferSize) {
            *status = native::STATUS_UNSUCCESSFUL;
            return PipelineDecipherFailed;
        }
        d->recordFlags &= static_cast<uint8_t>(~BlockRecordEnciphered);
        d->storedLength = size;
        std::swap(data, work);
    }
    if (last.compression) {
        if (d->recordFlags == BlockRecordAllZero) {
            if (d->length > BlockEntryBufferSize) {
                *status = native::STATUS_INSUFFICIENT_RESOURCES;
                return PipelineCompressFailed;
            }
            std::memset(data, 0, d->length);
            d->recordFlags = BlockRecordPlain;
            d->storedLength = d->length;
        } else if (d->recordFlags & BlockRecordCompressed) {
            uint32_t size = BlockEntryBufferSize;
            // a decoded block must come out at exactly its length
            if (last.compression->Decompress(data, d->storedLength, work, &size, d->length, failure) != 0
                || size != d->length) {
                *status = native::STATUS_UNSUCCESSFUL;
                return PipelineCompressFailed;
            }
            d->recordFlags &= static_cast<uint8_t>(~BlockRecordCompressed);
            d->storedLength = size;
            std::swap(data, work);
        }
    }
    return 0;
}

int32_t DecodeBlock(
    BlockDescriptor* d, CoderSet& last, uint8_t* work, NTSTATUS* status, basement::ErrorInformation* failure)
{
    uint8_t* const entry = EntryBuffer(d);
    uint8_t* data = entry;
    const int32_t r = DecodeBlockData(d, last, data, work, status, failure);
    if (r == 0 && data != entry)
        std::memcpy(entry, data, d->storedLength);
    return r;
}

namespace {

// One block under way between the input and the output, in the ring of the coding stage:
// the coding thread moves each input entry into the next free slot (descriptor copied,
// buffers exchanged), the helpers and the coding thread itself code the slots, and the
// coding thread moves the slots out to the output in the order they came in. A block goes
// on only once it is coded and, on the way out of an image, its digest has matched, so
// nothing behind a bad block is passed on.
// A slot keeps what went wrong with its block (code, status, a coder's error record, a
// digest that did not match) to itself: only the coding thread, when the block is the
// oldest one, reports it to the process-wide error record and the client. The helpers
// never touch either, so a later block's failure cannot stand for the first one, nor
// race with the thread that reads the record once the pipeline has ended.
struct CodingSlot
{
    CodingSlot() { entry.buffer = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize)); }
    ~CodingSlot() { std::free(entry.buffer); }
    CodingSlot(const CodingSlot&) = delete;
    CodingSlot& operator=(const CodingSlot&) = delete;

    BlockEntry entry {};
    CoderSet coders; // the coders that apply to the block (decode)
    int32_t code = 0;
    NTSTATUS status = native::STATUS_SUCCESS;
    basement::ErrorInformation failure {};
};

constexpr basement::ErrorInformation kNoFailure
    = { native::STATUS_SUCCESS, basement::ModuleNone, -1, -1, basement::ErrorNone };

// Coding that takes less than waking a helper does: a block stored as it is (to be stored
// so, or read so) whose record has no digest or an XXH3 one, which hashes 64 KiB in about a
// microsecond. The coding thread does such a block itself.
bool IsCheapCoding(const ProcessThreadParameter& p, const BlockDescriptor* d)
{
    const uint16_t digest = p.encode ? p.digestKind : d->digestKind;
    if (digest != 0 && digest != checksum::CheckSumXXH3_128)
        return false;
    if (p.encode)
        return !p.compression && !p.encryption;
    return !(d->recordFlags & (BlockRecordCompressed | BlockRecordEnciphered)) || !IsData(d->recordFlags);
}

// the input entry into the slot
void TakeIn(CodingSlot& s, BlockDescriptor* in, const CoderSet& coders)
{
    std::memcpy(&s.entry.descriptor, in, sizeof s.entry.descriptor);
    std::swap(s.entry.buffer, reinterpret_cast<BlockEntry*>(in)->buffer);
    s.coders = coders;
    s.code = 0;
    s.status = native::STATUS_SUCCESS;
    s.failure = kNoFailure;
}

// codes one slot; touches nothing but the slot, the work buffer and the coders
void Code(const ProcessThreadParameter& p, CodingSlot& s, uint8_t* work)
{
    BlockDescriptor* d = &s.entry.descriptor;
    if (p.encode) {
        s.code = EncodeBlock(d, p, work, &s.status, &s.failure);
        if (s.code == 0)
            s.code = DigestBlock(d, p.digestKind, &s.status);
        return;
    }
    s.code = CheckBlockDigest(d, &s.status);
    if (s.code == 0)
        s.code = DecodeBlock(d, s.coders, work, &s.status, &s.failure);
}

// The oldest slot once it is coded: its failure reported (the coder's error record to the
// process-wide one, a digest mismatch to the client) and its code and status given, else
// moved into the output entry.
int32_t PassOn(const ProcessThreadParameter& p, CodingSlot& s, BlockDescriptor* out, NTSTATUS* status)
{
    if (s.code) {
        if (s.failure.module != basement::ModuleNone)
            basement::CErrorInformation::GetInstance().Set(
                s.failure.status, s.failure.module, s.failure.file, s.failure.line, s.failure.code);
        if (!p.encode && s.code == PipelineDigestFailed)
            NotifyBlockDigestMismatch(ObjectNumberOf(&s.entry.descriptor), s.entry.descriptor.position);
        *status = s.status;
        return s.code;
    }
    std::memcpy(out, &s.entry.descriptor, sizeof *out);
    std::swap(s.entry.buffer, reinterpret_cast<BlockEntry*>(out)->buffer);
    return 0;
}

} // namespace

uint32_t ProcessThread(void* arg)
{
    auto* p = static_cast<ProcessThreadParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileProcess);
    if (st)
        return st;
    // Blocks are independent: their digests and coders run on several processors while
    // the queues keep the blocks' order.
    const uint32_t helpers = HelperThreadCount();
    const uint32_t slots = std::clamp<uint32_t>(4 * (helpers + 1), 2, std::max<uint32_t>(2, p->input->GetCapacity()));
    COrderedWork<CodingSlot> ring(
        slots, helpers, BlockEntryBufferSize, [p](CodingSlot& s, uint8_t* work) { Code(*p, s, work); });
    if (!ring.Ready()
        || !std::all_of(ring.Jobs().begin(), ring.Jobs().end(), [](const CodingSlot& s) { return s.entry.buffer; })) {
        RecordThreadError(p->thread, native::STATUS_INSUFFICIENT_RESOURCES, FileProcess, __LINE__, PipelineNoMemory);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    CoderSet last;
    bool ended = false;
    for (;;) {
        bool moved = false;
        // pass on the coded blocks, in order, as far as the output can take them
        while (!p->output->IsFull() && ring.OldestDone()) {
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            CodingSlot& oldest = ring.Oldest();
            if (const int32_t code = PassOn(*p, oldest, p->output->GetWriteEntry(), &st)) {
                RecordThreadError(p->thread, st, FileProcess, __LINE__, code);
                NameThreadFailure(p->thread, FileOfBlock(oldest.entry.descriptor, oldest.coders));
                return st;
            }
            ring.Release();
            p->output->Commit();
            moved = true;
        }
        // take the waiting input blocks into the free slots
        while (ring.HasFree()) {
            BlockDescriptor* in = p->input->GetReadEntry();
            if (!in)
                break;
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            // a block without coders of its own is coded with those of the last one that had them
            if (!p->encode && in->coderSet)
                last = *in->coderSet;
            const bool cheap = IsCheapCoding(*p, in);
            TakeIn(ring.NextFree(), in, last);
            ring.HandOver(!cheap);
            p->input->Release();
            moved = true;
        }
        if (ended && ring.IsEmpty() && p->input->IsEmpty()) {
            p->output->WakeConsumer();
            return 0;
        }
        if (moved)
            continue;
        if (ring.IsEmpty()) {
            // wait for input or the producer's end
            if (!WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileProcess, &st) && st)
                return st;
        } else if (!ring.OldestDone()) {
            ring.Oldest(); // coding here what no helper has taken meanwhile
        } else if (!WaitForWriteEntry(p->output, p->thread, FileProcess, &st)) {
            return st;
        }
    }
}

} // namespace image
