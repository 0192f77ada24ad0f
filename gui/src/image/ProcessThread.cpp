#include "gui/src/image/ProcessThread.h"

#include "gui/src/image/ImageWrite.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/format/ImageRecords.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// the record against the digest the reader handed over
bool BlockDigestMatches(BlockDescriptor* d)
{
    uint8_t digest[BlockDigestRoom];
    const uint32_t size = checksum::BlockDigestSize(d->digestKind);
    return size && RecordDigest(d, d->digestKind, digest) && std::memcmp(digest, d->digest, size) == 0;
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

namespace {

// Helper threads that code blocks beside the coding thread: blocks are independent, so their
// digests and coders run on several processors while the queues keep the blocks' order.
constexpr uint32_t kMaxCoders = 4;

uint32_t CoderCount()
{
    const uint32_t processors = std::thread::hardware_concurrency();
    return std::clamp<uint32_t>(processors > 1 ? processors - 1 : 1, 1, kMaxCoders);
}

// The blocks under way between the input and the output: the coding thread moves each
// input entry into the next free slot (descriptor copied, buffers exchanged), the helpers
// and the coding thread itself code the slots, and the coding thread moves the slots out
// to the output in the order they came in. A block goes on only once it is coded and, on
// the way out of an image, its digest has matched, so nothing behind a bad block is
// passed on.
class CCodingRing
{
public:
    CCodingRing(const ProcessThreadParameter& p, uint32_t slots, uint32_t helpers)
        : p(p)
        , ring(slots)
    {
        for (Slot& s : ring)
            s.entry.buffer = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize));
        ownWork = std::make_unique<uint8_t[]>(BlockEntryBufferSize);
        for (uint32_t i = 0; i < helpers; ++i)
            threads.emplace_back([this] { Help(); });
    }
    ~CCodingRing()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        work.notify_all();
        for (std::thread& t : threads)
            t.join();
        for (Slot& s : ring)
            std::free(s.entry.buffer);
    }
    CCodingRing(const CCodingRing&) = delete;
    CCodingRing& operator=(const CCodingRing&) = delete;

    bool Ready() const
    {
        return ownWork && std::all_of(ring.begin(), ring.end(), [](const Slot& s) { return s.entry.buffer; });
    }
    bool IsEmpty() const { return used == 0; }
    bool HasFree() const { return used < ring.size(); }
    bool HeadDone()
    {
        std::lock_guard<std::mutex> g(lock);
        return used != 0 && ring[head].state == Done;
    }

    // the input entry into the next free slot; coders: the coders that apply to it (decode)
    void TakeIn(BlockDescriptor* in, const CoderSet& coders)
    {
        Slot& s = ring[(head + used) % ring.size()];
        std::memcpy(&s.entry.descriptor, in, sizeof s.entry.descriptor);
        std::swap(s.entry.buffer, reinterpret_cast<BlockEntry*>(in)->buffer);
        s.coders = coders;
        s.code = 0;
        s.status = 0;
        s.digestMismatch = false;
        {
            std::lock_guard<std::mutex> g(lock);
            s.state = Filled;
            ++used;
        }
        work.notify_one();
    }

    // Waits until the oldest slot is coded, coding it here when no helper has taken it yet.
    void WaitForHead()
    {
        std::unique_lock<std::mutex> g(lock);
        Slot& s = ring[head];
        if (s.state == Filled) {
            s.state = Coding;
            g.unlock();
            Code(s, ownWork.get());
            g.lock();
            s.state = Done;
            return;
        }
        done.wait(g, [&s] { return s.state == Done; });
    }

    // The oldest slot once it is coded: its failure (code and status, the digest mismatch
    // reported), else moved into the output entry and freed.
    int32_t PassHead(BlockDescriptor* out, NTSTATUS* status)
    {
        Slot& s = ring[head];
        if (s.code) {
            if (s.digestMismatch)
                NotifyBlockDigestMismatch(ObjectNumberOf(&s.entry.descriptor), s.entry.descriptor.position);
            *status = s.status;
            return s.code;
        }
        std::memcpy(out, &s.entry.descriptor, sizeof *out);
        std::swap(s.entry.buffer, reinterpret_cast<BlockEntry*>(out)->buffer);
        std::lock_guard<std::mutex> g(lock);
        s.state = Free;
        head = (head + 1) % ring.size();
        --used;
        return 0;
    }

private:
    enum State : uint8_t { Free, Filled, Coding, Done };
    struct Slot
    {
        BlockEntry entry {};
        CoderSet coders;
        State state = Free;
        int32_t code = 0;
        NTSTATUS status = 0;
        bool digestMismatch = false;
    };

    void Code(Slot& s, uint8_t* buffer)
    {
        BlockDescriptor* d = &s.entry.descriptor;
        if (p.encode) {
            s.code = EncodeBlock(d, p, buffer, &s.status);
            if (s.code == 0)
                s.code = DigestBlock(d, p.digestKind, &s.status);
            return;
        }
        if (d->digestKind) {
            if (!BlockDigestMatches(d)) {
                s.digestMismatch = true;
                s.status = native::STATUS_UNSUCCESSFUL;
                s.code = PipelineDigestFailed;
                return;
            }
            d->digestKind = 0;
        }
        s.code = DecodeBlock(d, s.coders, buffer, &s.status);
    }

    void Help()
    {
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[BlockEntryBufferSize]);
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            Slot* s = nullptr;
            work.wait(g, [&] { return stop || (buffer && (s = NextFilled()) != nullptr); });
            if (stop)
                return;
            s->state = Coding;
            g.unlock();
            Code(*s, buffer.get());
            g.lock();
            s->state = Done;
            done.notify_all();
        }
    }
    // the oldest slot that waits for coding; under the lock
    Slot* NextFilled()
    {
        for (size_t i = 0; i < used; ++i) {
            Slot& s = ring[(head + i) % ring.size()];
            if (s.state == Filled)
                return &s;
        }
        return nullptr;
    }

    const ProcessThreadParameter& p;
    std::vector<Slot> ring;
    size_t head = 0, used = 0;
    std::unique_ptr<uint8_t[]> ownWork;
    std::mutex lock;
    std::condition_variable work, done;
    bool stop = false;
    std::vector<std::thread> threads;
};

} // namespace

uint32_t ProcessThread(void* arg)
{
    auto* p = static_cast<ProcessThreadParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileProcess);
    if (st)
        return st;
    const uint32_t helpers = CoderCount();
    const uint32_t slots = std::clamp<uint32_t>(4 * (helpers + 1), 2, std::max<uint32_t>(2, p->input->GetCapacity()));
    std::unique_ptr<CCodingRing> ring(new (std::nothrow) CCodingRing(*p, slots, helpers));
    if (!ring || !ring->Ready()) {
        RecordThreadError(p->thread, native::STATUS_INSUFFICIENT_RESOURCES, FileProcess, __LINE__, PipelineNoMemory);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    CoderSet last;
    bool ended = false;
    for (;;) {
        bool moved = false;
        // pass on the coded blocks, in order, as far as the output can take them
        while (!p->output->IsFull() && ring->HeadDone()) {
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            if (const int32_t code = ring->PassHead(p->output->GetWriteEntry(), &st)) {
                RecordThreadError(p->thread, st, FileProcess, __LINE__, code);
                return st;
            }
            p->output->Commit();
            moved = true;
        }
        // take the waiting input blocks into the free slots
        while (ring->HasFree()) {
            BlockDescriptor* in = p->input->GetReadEntry();
            if (!in)
                break;
            if (IsPipelineCancelled(p->thread, FileProcess, __LINE__))
                return native::STATUS_UNSUCCESSFUL;
            // a block without coders of its own is coded with those of the last one that had them
            if (!p->encode && in->coderSet)
                last = *in->coderSet;
            ring->TakeIn(in, last);
            p->input->Release();
            moved = true;
        }
        if (ended && ring->IsEmpty() && p->input->IsEmpty()) {
            p->output->WakeConsumer();
            return 0;
        }
        if (moved)
            continue;
        if (ring->IsEmpty()) {
            // wait for input or the producer's end
            if (!WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileProcess, &st) && st)
                return st;
        } else if (!ring->HeadDone()) {
            ring->WaitForHead();
        } else if (!WaitForWriteEntry(p->output, p->thread, FileProcess, &st)) {
            return st;
        }
    }
}

} // namespace image
