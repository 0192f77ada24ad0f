/*
 * Recuts a stream of image blocks so that no block crosses a multiple of the interval set for its
 * object. The thread routine moves entries from an input queue to an output queue through one
 * converter, which keeps a single held block between calls. Blocks too long are split at the
 * boundary, and neighbouring data or gap blocks are joined up to it. The held block has to be
 * flushed when the object changes and when the input ends, or its bytes would be missing from the
 * output.
 */
#include "gui/src/image/Reblock.h"

#include <algorithm>
#include <cstring>

namespace image {
namespace {

// Upper limit for a joined data block; gaps carry no bytes and may grow past it.
constexpr uint32_t kMaxData = 65536;

bool IsData(uint8_t flags)
{
    return flags != BlockRecordGap && flags != BlockRecordAllZero && flags < 0x80;
}

} // namespace

// The map and the queue are kept by pointer, so both must outlive the converter's use.
NTSTATUS CConvertImageBlocksDependOnFooterBlock::Init(
    const ReblockMap* m, CImageBlockQueue* out, windows_system::CThreadObject* t)
{
    Reset();
    if (!m || !out) {
        RecordThreadError(t, native::STATUS_INVALID_PARAMETER, FileReblockObject, __LINE__, PipelineBadParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    map = m;
    output = out;
    thread = t;
    heldData.assign(out->GetBufferSize(), 0);
    return 0;
}

void CConvertImageBlocksDependOnFooterBlock::Reset()
{
    map = nullptr;
    current = nullptr;
    target = {};
    holding = false;
    heldData.clear();
}

// One input block can yield several output blocks, while the caller tests for a full queue only
// once per input. So a full queue is grown by one entry here instead of waiting halfway through a
// block.
NTSTATUS CConvertImageBlocksDependOnFooterBlock::Emit(const BlockDescriptor& d, const uint8_t* data)
{
    BlockDescriptor* e = output->GetWriteEntry();
    if (!e && output->Grow(1))
        e = output->GetWriteEntry();
    if (!e) {
        RecordThreadError(thread, native::STATUS_INSUFFICIENT_RESOURCES, FileReblockObject, __LINE__, PipelineNoMemory);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memcpy(e, &d, sizeof d);
    if (const uint32_t n = BufferedBytes(&d))
        std::memcpy(EntryBuffer(e), data, n);
    output->Commit();
    return 0;
}

// the first length bytes of the held block leave; it keeps the rest
NTSTATUS CConvertImageBlocksDependOnFooterBlock::EmitFront(uint64_t length)
{
    // The front goes out before the held block is changed, so a failed Emit leaves it whole.
    BlockDescriptor front = held;
    front.length = static_cast<uint32_t>(length);
    const bool data = IsData(held.recordFlags);
    if (data)
        front.storedLength = front.length;
    if (NTSTATUS s = Emit(front, heldData.data()))
        return s;
    held.position += length;
    // A disk offset of 0 stays 0 and is not advanced.
    if (held.diskOffset)
        held.diskOffset += length;
    // Only the first piece of a split block keeps this option.
    held.options &= static_cast<uint16_t>(~BlockOptionFirstBlock);
    held.length -= static_cast<uint32_t>(length);
    if (data) {
        // Source and destination can overlap, hence memmove.
        std::memmove(heldData.data(), heldData.data() + length, held.length);
        held.storedLength = held.length;
    }
    return 0;
}

// Joining only adds lengths, so the blocks of one object must arrive in order and without holes.
// The loop runs until b is fully absorbed and the held block is either sent or ends before its
// boundary.
NTSTATUS CConvertImageBlocksDependOnFooterBlock::Take(BlockDescriptor* b)
{
    const uint8_t* bData = EntryBuffer(b);
    uint64_t bUsed = 0; // bytes of b already joined
    bool waiting = true;
    if (!holding) {
        held = *b;
        if (const uint32_t n = BufferedBytes(b))
            std::memcpy(heldData.data(), bData, n);
        holding = true;
        waiting = false;
    }
    const uint64_t I = target.interval;
    for (;;) {
        // With interval 65536, position 70000 gives 131072, or 100000 if the target's size is
        // 100000.
        const uint64_t boundary = std::min(target.size, held.position / I * I + I);
        const uint64_t end = held.position + held.length;
        // A block of 65536 at position 0 with interval 16384 loses three fronts here; the fourth
        // piece ends on its boundary and leaves below.
        if (end > boundary) {
            if (NTSTATUS s = EmitFront(boundary - held.position))
                return s;
            continue;
        }
        auto becomeRestOfB = [&] {
            held = *b;
            held.position += bUsed;
            if (held.diskOffset)
                held.diskOffset += bUsed;
            if (bUsed)
                held.options &= static_cast<uint16_t>(~BlockOptionFirstBlock);
            held.length = static_cast<uint32_t>(b->length - bUsed);
            if (IsData(b->recordFlags)) {
                held.storedLength = held.length;
                std::memcpy(heldData.data(), bData + bUsed, held.length);
            }
            waiting = false;
        };
        if (end < boundary && waiting) {
            if (IsData(held.recordFlags) && IsData(b->recordFlags)) {
                // Held 0 to 40960 and b of 40960 bytes, interval 65536: 24576 bytes are taken, the
                // full 65536 are emitted, and b's remaining 16384 become the held block at
                // position 65536.
                const uint64_t room = std::min<uint64_t>(boundary - end, kMaxData - held.length);
                const uint64_t take = std::min<uint64_t>(room, b->length - bUsed);
                std::memcpy(heldData.data() + held.length, bData + bUsed, take);
                held.length += static_cast<uint32_t>(take);
                held.storedLength = held.length;
                bUsed += take;
                if (bUsed == b->length) {
                    waiting = false;
                    continue;
                }
                if (NTSTATUS s = Emit(held, heldData.data()))
                    return s;
                becomeRestOfB();
                continue;
            }
            if (held.recordFlags == BlockRecordGap && b->recordFlags == BlockRecordGap) {
                // The sum may now pass the boundary; the next round splits it.
                held.length += static_cast<uint32_t>(b->length);
                waiting = false;
                continue;
            }
            // Blocks of different kinds, or two all-zero ones, are not joined.
            if (NTSTATUS s = Emit(held, heldData.data()))
                return s;
            becomeRestOfB();
            continue;
        }
        if (end == boundary) {
            if (NTSTATUS s = Emit(held, heldData.data()))
                return s;
            if (waiting) {
                becomeRestOfB();
                continue;
            }
            holding = false;
            return 0;
        }
        // ends before the boundary, nothing waiting
        if (IsData(held.recordFlags) && held.length == kMaxData) {
            // A full data block cannot grow further, so it leaves before its boundary.
            holding = false;
            return Emit(held, heldData.data());
        }
        return 0;
    }
}

NTSTATUS CConvertImageBlocksDependOnFooterBlock::Flush()
{
    if (!holding)
        return 0;
    holding = false;
    return Emit(held, heldData.data());
}

// Returns 0 both when the input is empty and when the output is full; the thread loop tells the
// two apart.
NTSTATUS CConvertImageBlocksDependOnFooterBlock::ReblockQueue(CImageBlockQueue* input)
{
    while (!output->IsFull()) {
        BlockDescriptor* b = input->GetReadEntry();
        if (!b)
            return 0;
        if (IsPipelineCancelled(thread, FileReblockObject, __LINE__))
            return native::STATUS_UNSUCCESSFUL;
        if (b->object != current) {
            // The old object's remainder must leave before target changes, as it was cut by the
            // old interval.
            if (NTSTATUS s = Flush())
                return s;
            auto it = map->find(b->object);
            // Take divides by the interval, so 0 is refused here.
            if (it == map->end() || it->second.interval == 0) {
                RecordThreadError(
                    thread, native::STATUS_INVALID_PARAMETER, FileReblockObject, __LINE__, PipelineNoCounterpart);
                return native::STATUS_INVALID_PARAMETER;
            }
            current = b->object;
            target = it->second;
        }
        // Blocks already at the target interval pass through uncut.
        if (b->interval == target.interval) {
            if (NTSTATUS s = Emit(*b, EntryBuffer(b)))
                return s;
        } else {
            b->interval = target.interval;
            if (NTSTATUS s = Take(b))
                return s;
        }
        // Released only now, because b's buffer is read until Take or Emit returns.
        input->Release();
    }
    return 0;
}

uint32_t ReblockThread(void* arg)
{
    auto* p = static_cast<ReblockParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileReblockThread);
    if (st)
        return st;
    CConvertImageBlocksDependOnFooterBlock reblock;
    if ((st = reblock.Init(p->map, p->output, p->thread)) != 0)
        return st;
    bool ended = false;
    for (;;) {
        // The producer's end alone is not enough: entries it left in the queue are converted
        // first.
        if (ended && p->input->IsEmpty()) {
            if ((st = reblock.Flush()) != 0)
                return st;
            p->output->WakeConsumer();
            return 0;
        }
        if (!p->output->IsFull() && !p->input->IsEmpty()) {
            if ((st = reblock.ReblockQueue(p->input)) != 0)
                return st;
            continue;
        }
        // Both waits serve only to block; the entries they return are fetched again in the next
        // round. A null read entry with status 0 means the stream has ended, and the loop then
        // goes on to the final flush.
        if (p->output->IsFull()) {
            if (!WaitForWriteEntry(p->output, p->thread, FileReblockThread, &st))
                return st;
        } else if (!WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileReblockThread, &st) && st) {
            return st;
        }
    }
}

} // namespace image
