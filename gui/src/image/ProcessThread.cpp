#include "gui/src/image/ProcessThread.h"

#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/format/ImageRecords.h"

#include <cstring>
#include <memory>
#include <utility>

namespace image {
namespace {

bool IsData(uint8_t flags)
{
    return flags != BlockRecordGap && flags != BlockRecordAllZero && !(flags & BlockRecordReference);
}

// copies descriptor and data of one entry into another queue's entry
NTSTATUS CopyEntry(BlockDescriptor* from, BlockDescriptor* to, uint32_t targetSize)
{
    std::memcpy(to, from, sizeof *to);
    return CopyBlockData(from, EntryBuffer(from), EntryBuffer(to), targetSize);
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
        NotifyBlockDigestMismatch(ObjectNumberOf(d), d->position);
        *status = native::STATUS_UNSUCCESSFUL;
        return PipelineDigestFailed;
    }
    d->digestKind = 0;
    return 0;
}

NTSTATUS CopyBlockData(const BlockDescriptor* d, const uint8_t* source, uint8_t* target, uint32_t targetSize)
{
    const uint32_t n = BufferedBytes(d);
    if (n > targetSize)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    if (n)
        std::memcpy(target, source, n);
    return native::STATUS_SUCCESS;
}

int32_t EncodeBlock(BlockDescriptor* d, const ProcessThreadParameter& p, uint8_t* work, NTSTATUS* status)
{
    if (!IsData(d->recordFlags))
        return 0;
    uint8_t* data = EntryBuffer(d);
    uint8_t flags = BlockRecordPlain;
    uint32_t stored = d->length;
    if (p.compression && !(d->options & BlockOptionNoCompression)) {
        uint32_t size = BlockEntryBufferSize;
        const int32_t r = p.compression->Compress(data, d->length, work, &size);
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

int32_t DecodeBlockData(BlockDescriptor* d, CoderSet& last, uint8_t*& data, uint8_t*& work, NTSTATUS* status)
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
            if (last.compression->Decompress(data, d->storedLength, work, &size, d->length) != 0 || size != d->length) {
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

int32_t DecodeBlock(BlockDescriptor* d, CoderSet& last, uint8_t* work, NTSTATUS* status)
{
    uint8_t* const entry = EntryBuffer(d);
    uint8_t* data = entry;
    const int32_t r = DecodeBlockData(d, last, data, work, status);
    if (r == 0 && data != entry)
        std::memcpy(entry, data, d->storedLength);
    return r;
}

uint32_t ProcessThread(void* arg)
{
    auto* p = static_cast<ProcessThreadParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileProcess);
    if (st)
        return st;
    std::unique_ptr<CImageBlockQueue> staging(new (std::nothrow) CImageBlockQueue(p->input->GetCapacity()));
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[BlockEntryBufferSize]);
    if (!staging || !work || staging->GetCapacity() == 0) {
        RecordThreadError(p->thread, native::STATUS_INSUFFICIENT_RESOURCES, FileProcess, __LINE__, PipelineNoMemory);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    CoderSet last;
    bool ended = false;
    for (;;) {
        // stage: code the waiting input blocks in place
        while (!staging->IsFull()) {
            BlockDescriptor* in = p->input->GetReadEntry();
            if (!in)
                break;
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            int32_t code = 0;
            if (p->encode) {
                code = EncodeBlock(in, *p, work.get(), &st);
                if (code == 0)
                    code = DigestBlock(in, p->digestKind, &st);
            } else {
                code = CheckBlockDigest(in, &st);
                if (code == 0)
                    code = DecodeBlock(in, last, work.get(), &st);
            }
            if (code) {
                RecordThreadError(p->thread, st, FileProcess, __LINE__, code);
                return st;
            }
            BlockDescriptor* s = staging->GetWriteEntry();
            if ((st = CopyEntry(in, s, staging->GetBufferSize())) != 0) {
                RecordThreadError(p->thread, st, FileProcess, __LINE__, PipelineNoMemory);
                return st;
            }
            p->input->Release();
            staging->Commit();
        }
        // pass on what the output can take
        while (!p->output->IsFull()) {
            BlockDescriptor* s = staging->GetReadEntry();
            if (!s)
                break;
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            if ((st = CopyEntry(s, p->output->GetWriteEntry(), p->output->GetBufferSize())) != 0) {
                RecordThreadError(p->thread, st, FileProcess, __LINE__, PipelineNoMemory);
                return st;
            }
            staging->Release();
            p->output->Commit();
        }
        const bool inputEmpty = p->input->IsEmpty();
        if (ended && inputEmpty && staging->IsEmpty()) {
            p->output->WakeConsumer();
            return 0;
        }
        if (!inputEmpty && !staging->IsFull())
            continue;
        if (staging->IsEmpty() || (!ended && inputEmpty)) {
            // wait for input or the producer's end
            if (!WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileProcess, &st) && st)
                return st;
        } else if (!WaitForWriteEntry(p->output, p->thread, FileProcess, &st)) {
            return st;
        }
    }
}

} // namespace image
