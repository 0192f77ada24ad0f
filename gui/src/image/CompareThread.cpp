// The compare thread: classifies each source block against the parent block at the same
// position, then measures the changed bytes or re-cuts and groups the blocks per
// interval of the new image.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/Compare.h"
#include "gui/src/image/format/ImageObjects.h"

#include <cstring>
#include <memory>

namespace image {
namespace {

constexpr uint32_t kPrivateQueueEntries = 16;
constexpr uint32_t kDigestSize = 16;
// Floor of the generation count: one step further down than the digest comparison lets a reference
// go.
constexpr int8_t kDeepestGeneration = -127;

// True only for blocks whose object bytes are in the entry buffer and can be compared byte by
// byte; a reference has at most a digest there.
bool IsData(uint8_t flags)
{
    return flags != BlockRecordGap && flags != BlockRecordAllZero && !(flags & BlockRecordReference);
}

// the object a block belongs to: regions and volumes are numbered apart
struct ObjectKey
{
    bool region = false;
    uint32_t number = 0;
    bool operator==(const ObjectKey&) const = default;
};

// The region option decides which type the object pointer is cast to, so it must agree with the
// object. It is also part of the key: region 3 and volume 3 are different objects.
ObjectKey KeyOf(const BlockDescriptor* d)
{
    if (d->options & BlockOptionRegion)
        return { true, static_cast<const CImageRegion*>(d->object)->GetObjectNumber() };
    return { false, static_cast<const CImageVolume*>(d->object)->GetObjectNumber() };
}

NTSTATUS Fail(windows_system::CThreadObject* thread, NTSTATUS status, int32_t line, int32_t code)
{
    RecordThreadError(thread, status, FileCompare, line, code);
    return status;
}

// the next free entry of a queue that grows instead of waiting
BlockDescriptor* GrowingEntry(CImageBlockQueue* q)
{
    BlockDescriptor* e = q->GetWriteEntry();
    if (!e && q->Grow(1))
        e = q->GetWriteEntry();
    return e;
}

// The number of bytes copied follows from the descriptor, not from the caller, so d must already
// describe data. A null data pointer is allowed only when d has no buffered bytes. The entry is
// committed after both copies, when it is complete.
NTSTATUS CopyInto(CImageBlockQueue* q, const BlockDescriptor* d, const uint8_t* data,
    windows_system::CThreadObject* thread, int32_t line)
{
    BlockDescriptor* e = GrowingEntry(q);
    if (!e)
        return Fail(thread, native::STATUS_INSUFFICIENT_RESOURCES, line, PipelineNoMemory);
    std::memcpy(e, d, sizeof *d);
    if (const uint32_t n = BufferedBytes(d))
        std::memcpy(EntryBuffer(e), data, n);
    q->Commit();
    return 0;
}

// Run takes source blocks from input2, and CompareOne sets each one's generation: negative means
// unchanged, with the distance to the parent image holding the data; zero or more means changed.
// The marked copies collect in compared. PassOn then either adds up the changed lengths or sends
// them through reblock into recut, from where TakeRecut gathers one interval at a time for
// FlushInterval.
class CComparer
{
public:
    explicit CComparer(CompareParameter* p)
        : p(p)
    {
    }
    NTSTATUS Init();
    NTSTATUS Run();

private:
    // NeedParent leaves the source block in its queue, so the same block is offered again once the
    // parent side has moved on.
    enum class Step { Done, NeedParent };
    NTSTATUS CompareOne(BlockDescriptor* s, Step* step);
    NTSTATUS Digest(const uint8_t* data, uint32_t length, uint8_t* out);
    NTSTATUS PassOn();
    NTSTATUS TakeRecut();
    NTSTATUS Finish();
    NTSTATUS Wait();

    CompareParameter* p;
    bool parentEnded = false, sourceEnded = false;
    bool haveCurrent = false, havePrevious = false;
    // previous is kept so that parent blocks left over from the object the source has just
    // finished can be recognised and dropped.
    ObjectKey current {}, previous {};
    std::unique_ptr<CImageBlockQueue> compared, recut, interval;
    CConvertImageBlocksDependOnFooterBlock reblock;
    checksum::CMD5CS md5;
    uint8_t digest[kDigestSize] {};
    // Both describe the blocks now gathered in interval: whether all of them are unchanged, and
    // the most negative generation among them.
    bool allUnchanged = false;
    int8_t deepest = 0;
};

// A measurement has no output and needs only the compared queue; recut, interval and reblock stay
// unused then.
NTSTATUS CComparer::Init()
{
    compared = std::make_unique<CImageBlockQueue>(kPrivateQueueEntries);
    if (compared->GetCapacity() == 0)
        return Fail(p->thread, native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, PipelineNoMemory);
    if (!p->output)
        return 0;
    recut = std::make_unique<CImageBlockQueue>(kPrivateQueueEntries);
    interval = std::make_unique<CImageBlockQueue>(kPrivateQueueEntries);
    if (recut->GetCapacity() == 0 || interval->GetCapacity() == 0)
        return Fail(p->thread, native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, PipelineNoMemory);
    return reblock.Init(p->reblock, recut.get(), p->thread);
}

NTSTATUS CComparer::Digest(const uint8_t* data, uint32_t length, uint8_t* out)
{
    uint32_t size = kDigestSize;
    if (md5.Digest(out, &size, data, length) != 1 || size != kDigestSize)
        return Fail(p->thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineDigestFailed);
    return 0;
}

NTSTATUS CComparer::CompareOne(BlockDescriptor* s, Step* step)
{
    const ObjectKey key = KeyOf(s);
    // A repeated call for the same block after NeedParent finds its key already current, so
    // previous is not overwritten.
    if (!haveCurrent || !(key == current)) {
        previous = current;
        havePrevious = haveCurrent;
        current = key;
        haveCurrent = true;
    }
    // the parent blocks before s: of the object the source has left, or before s in its own
    BlockDescriptor* parent = nullptr;
    for (;;) {
        parent = p->input->GetReadEntry();
        if (!parent) {
            // An empty queue proves that no parent block exists only once its producer has ended;
            // until then the decision is put off.
            if (!parentEnded) {
                *step = Step::NeedParent;
                return 0;
            }
            break;
        }
        const ObjectKey pk = KeyOf(parent);
        // Within the same object a parent block is passed when it ends at or before s: one at 4096
        // with length 4096 is dropped for a source block at 8192. A block of an object other than
        // the current or previous one is kept for later.
        const bool before
            = pk == key ? parent->position + parent->length <= s->position : (havePrevious && pk == previous);
        if (!before)
            break;
        p->input->Release();
    }
    const bool sameObject = parent && KeyOf(parent) == key;
    // Both sides must line up at the start of each interval; a parent block of this object that
    // begins elsewhere fails the thread.
    if (parent && sameObject && s->position % s->interval == 0 && parent->position != s->position)
        return Fail(p->thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineNoParentBlock);

    int8_t generation = 0;
    if (!parent) {
        // The block's own flags serve as its generation when the parent side has run out.
        generation = static_cast<int8_t>(s->recordFlags);
    } else if (sameObject && parent->position == s->position && parent->length == s->length) {
        const uint8_t pf = parent->recordFlags, sf = s->recordFlags;
        if (sf == BlockRecordGap && (pf == BlockRecordGap || pf == BlockRecordAllZero)) {
            generation = -1;
        } else if (IsData(pf) && IsData(sf)) {
            // The lengths were found equal above, so comparing s->length bytes stays within both
            // blocks. For equal data a parent generation of -2 gives -3, as the new image lies one
            // step further from the data; a parent block that is not itself inherited gives -1.
            const bool equal = std::memcmp(EntryBuffer(parent), EntryBuffer(s), s->length) == 0;
            if (!equal)
                generation = static_cast<int8_t>(sf);
            else if (parent->generation >= -126 && parent->generation <= -1)
                generation = static_cast<int8_t>(parent->generation - 1);
            else
                generation = -1;
        } else if ((pf & BlockRecordReference) && parent->storedLength == kDigestSize && IsData(sf)) {
            // The parent is known only by its 16-byte MD5, so the source data is hashed and the
            // digests are compared.
            if (NTSTATUS st = Digest(EntryBuffer(s), s->length, digest))
                return st;
            // A reference's flags byte read as signed is its generation: 0xFE is -2 and yields -3
            // on a match. At -127 the value stays put.
            const int8_t pg = static_cast<int8_t>(pf);
            if (std::memcmp(digest, EntryBuffer(parent), kDigestSize) != 0)
                generation = static_cast<int8_t>(sf);
            else
                generation = pg > -127 ? static_cast<int8_t>(pg - 1) : kDeepestGeneration;
        }
    }
    // Must be set before the copy, which takes the descriptor as it stands.
    s->generation = generation;
    if (NTSTATUS st = CopyInto(compared.get(), s, EntryBuffer(s), p->thread, __LINE__))
        return st;
    // the parent blocks that end within s are done with
    while ((parent = p->input->GetReadEntry()) != nullptr && KeyOf(parent) == key
        && parent->position + parent->length <= s->position + s->length)
        p->input->Release();
    // Released last, because the loop above still reads the position and length of s. A parent
    // block reaching beyond s stays queued for the next source block.
    p->input2->Release();
    *step = Step::Done;
    return 0;
}

NTSTATUS CComparer::TakeRecut()
{
    while (BlockDescriptor* b = recut->GetReadEntry()) {
        // A block at a multiple of the interval opens a new group, so the gathered one is sent
        // first. With an interval of 65536, the block at 131072 flushes what began at 65536.
        if (b->position % b->interval == 0) {
            if (!interval->IsEmpty())
                if (NTSTATUS st
                    = FlushInterval(interval.get(), p->output, p->thread, allUnchanged, deepest, p->digest, &md5))
                    return st;
            // The first block sets both values afresh. Generations -1, -3, -2 end with deepest -3;
            // a single block of zero or more clears allUnchanged for the whole interval.
            allUnchanged = b->generation < 0;
            deepest = b->generation < 0 ? b->generation : 0;
        } else if (b->generation >= 0) {
            allUnchanged = false;
        } else if (allUnchanged && (b->generation < deepest || deepest == 0)) {
            deepest = b->generation;
        }
        if (NTSTATUS st = CopyInto(interval.get(), b, EntryBuffer(b), p->thread, __LINE__))
            return st;
        recut->Release();
    }
    return 0;
}

NTSTATUS CComparer::PassOn()
{
    if (!p->output) {
        while (BlockDescriptor* d = compared->GetReadEntry()) {
            if (d->generation >= 0)
                AddChangedBytes(KeyOf(d).number, *p->changed, d->length);
            compared->Release();
        }
        return 0;
    }
    while (!compared->IsEmpty()) {
        if (NTSTATUS st = reblock.ReblockQueue(compared.get()))
            return st;
        if (NTSTATUS st = TakeRecut())
            return st;
    }
    return 0;
}

// The order matters: the flush brings out the blocks reblock still holds, TakeRecut groups them,
// and the last interval is then sent by hand, since no later block will open a new group and push
// it out.
NTSTATUS CComparer::Finish()
{
    if (p->output) {
        if (NTSTATUS st = reblock.Flush())
            return st;
        if (NTSTATUS st = TakeRecut())
            return st;
        if (!interval->IsEmpty())
            if (NTSTATUS st
                = FlushInterval(interval.get(), p->output, p->thread, allUnchanged, deepest, p->digest, &md5))
                return st;
        p->output->WakeConsumer();
    }
    // a parent longer than the source: its producer must not be left waiting for space
    NTSTATUS st = 0;
    while (WaitForReadEntry(p->input, p->producer, &parentEnded, p->thread, FileCompare, &st))
        p->input->Release();
    return st;
}

NTSTATUS CComparer::Wait()
{
    native::HANDLE handles[6];
    uint32_t n = 0;
    int parentEnd = -1, sourceEnd = -1;
    if (p->input2->IsEmpty() && !sourceEnded) {
        handles[n++] = p->input2->GetDataEvent();
        // The index of the producer's handle is kept so that its end can be told from a data event
        // after the wait.
        sourceEnd = static_cast<int>(n);
        handles[n++] = p->producer2;
    } else if (p->input->IsEmpty() && !parentEnded) {
        handles[n++] = p->input->GetDataEvent();
        parentEnd = static_cast<int>(n);
        handles[n++] = p->producer;
    }
    if (p->output && p->output->IsFull())
        handles[n++] = p->output->GetSpaceEvent();
    // the state the caller saw may have changed since (the output drained meanwhile):
    // with nothing to wait for, the caller looks again instead of waiting for a cancel
    if (n == 0)
        return 0;
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    // Without a cancel event the index is -1, which no successful wait returns; the same holds for
    // the two producer indexes.
    const int cancelIndex = cancel ? static_cast<int>(n) : -1;
    if (cancel)
        handles[n++] = cancel;
    const NTSTATUS w = windows_system::WaitForObjects(handles, n, false, nullptr);
    const int index = static_cast<int>(w - native::STATUS_WAIT_0);
    if (w < native::STATUS_WAIT_0 || index >= static_cast<int>(n))
        return Fail(p->thread, w, __LINE__, PipelineSystemCall);
    if (index == cancelIndex)
        return Fail(p->thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineCancelled);
    // The end of a producer says only that nothing more will be added. Entries may still be
    // queued, which is why Run also tests that the queue is empty before finishing.
    if (index == sourceEnd)
        sourceEnded = true;
    if (index == parentEnd)
        parentEnded = true;
    return 0;
}

NTSTATUS CComparer::Run()
{
    for (;;) {
        bool moved = false;
        // Since writing to the output grows it instead of waiting, this test is what holds the
        // comparer back when the consumer is slow.
        if (!p->output || !p->output->IsFull()) {
            while (BlockDescriptor* s = p->input2->GetReadEntry()) {
                if (IsPipelineCancelled(p->thread, FileCompare, __LINE__))
                    return native::STATUS_UNSUCCESSFUL;
                Step step = Step::Done;
                if (NTSTATUS st = CompareOne(s, &step))
                    return st;
                if (step == Step::NeedParent)
                    break;
                moved = true;
            }
            if (NTSTATUS st = PassOn())
                return st;
        }
        if (sourceEnded && p->input2->IsEmpty())
            return Finish();
        // After any progress the queues are looked at again before a wait is considered.
        if (moved)
            continue;
        const bool needParent = !p->input2->IsEmpty();
        // The parent side may have received a block or ended since CompareOne gave up, so the
        // comparison is tried again at once.
        if (needParent && (!p->input->IsEmpty() || parentEnded) && !(p->output && p->output->IsFull()))
            continue;
        if (NTSTATUS st = Wait())
            return st;
    }
}

} // namespace

void AddChangedBytes(uint32_t id, ChangedBytesMap& map, uint64_t length)
{
    map[id] += length;
}

// Two outcomes: a single entry for the whole interval, or the blocks one by one. In the second
// case unchanged data loses its bytes and becomes a reference, while changed blocks, gaps and zero
// blocks pass through as they are.
NTSTATUS FlushInterval(CImageBlockQueue* intervalQueue, CImageBlockQueue* output, windows_system::CThreadObject* thread,
    bool allUnchanged, int8_t deepest, bool digest, checksum::CBaseCheckSum* md5)
{
    BlockDescriptor* first = intervalQueue->GetReadEntry();
    if (!first)
        return 0;
    if (allUnchanged && !digest) {
        // Copied by value because the entries, first among them, are released before the copy is
        // written out.
        BlockDescriptor d = *first;
        const bool wholeGap = first->recordFlags == BlockRecordGap && first->length >= first->interval;
        // The one entry stands for the full interval even when the first block is shorter, say
        // 4096 of 65536 bytes. A gap that covers the interval stays a gap; otherwise the deepest
        // generation becomes the reference flags.
        d.length = static_cast<uint32_t>(first->interval);
        d.storedLength = 0;
        d.recordFlags = wholeGap ? static_cast<uint8_t>(BlockRecordGap) : static_cast<uint8_t>(deepest);
        d.generation = deepest;
        while (intervalQueue->GetReadEntry())
            intervalQueue->Release();
        return CopyInto(output, &d, nullptr, thread, __LINE__);
    }
    while (BlockDescriptor* b = intervalQueue->GetReadEntry()) {
        if (b->generation < 0 && IsData(b->recordFlags)) {
            BlockDescriptor d = *b;
            d.recordFlags = static_cast<uint8_t>(b->generation);
            d.storedLength = 0;
            uint8_t sum[kDigestSize] {};
            if (digest) {
                uint32_t size = kDigestSize;
                if (md5->Digest(sum, &size, EntryBuffer(b), b->length) != 1 || size != kDigestSize)
                    return Fail(thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineDigestFailed);
                // The digest travels as the entry's stored data; without one the length stays 0.
                d.storedLength = kDigestSize;
            }
            if (NTSTATUS st = CopyInto(output, &d, sum, thread, __LINE__))
                return st;
        } else if (NTSTATUS st = CopyInto(output, b, EntryBuffer(b), thread, __LINE__)) {
            return st;
        }
        intervalQueue->Release();
    }
    return 0;
}

uint32_t CompareThread(void* arg)
{
    auto* p = static_cast<CompareParameter*>(arg);
    // Without a thread object there is nowhere to record an error, so only the status is returned.
    if (!p || !p->thread)
        return native::STATUS_INVALID_PARAMETER;
    // The output decides the mode: with one the reblock map is required, without one the map of
    // changed bytes.
    if (!p->input || !p->input2 || !native::IsValidHandle(p->producer) || !native::IsValidHandle(p->producer2)
        || (p->output ? !p->reblock : !p->changed))
        return Fail(p->thread, native::STATUS_INVALID_PARAMETER, __LINE__, PipelineBadParameter);
    if (p->kind < ImageKindUsedSectors || p->kind > ImageKindForensicDrive)
        return Fail(p->thread, native::STATUS_UNSUCCESSFUL, __LINE__, PipelineUnknownImageKind);
    CComparer comparer(p);
    if (NTSTATUS st = comparer.Init())
        return st;
    return comparer.Run();
}

} // namespace image
