/*
 * Turns a run of appended blocks, skips and zero ranges into device writes at rising positions
 * inside one target area. Short data is copied into buffer_, long block buffers are only kept by
 * reference, and both wait in pieces_ until Flush sends them in one gathered write. The device
 * writes go through DeviceWrite, which checks the area's limit and adds the base offset.
 * FinishTarget comes last, since pending bytes are not written on destruction here. The placement
 * table is a separate locked map from objects to start offsets.
 */
#include "gui/src/image/TargetWrite.h"

#include "platform/native/NtFile.h"

#include <algorithm>
#include <cstring>

namespace image {

void CRegionPlacement::Set(const void* object, uint64_t start)
{
    std::lock_guard<std::mutex> hold(lock_);
    starts_[object] = start;
}

// A missing object leaves *start untouched, so a caller can preset its default: OpenTarget passes
// the region's own start and keeps it when nothing is found.
bool CRegionPlacement::Find(const void* object, uint64_t* start) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto at = starts_.find(object);
    if (at == starts_.end())
        return false;
    *start = at->second;
    return true;
}

namespace {
constexpr NTSTATUS kOutsideTarget = native::STATUS_NONEXISTENT_SECTOR;
constexpr uint32_t kBufferSize = 1u << 20;
// a write at least this long goes to the device from the caller's bytes, not copied first
constexpr uint32_t kStraightWrite = 16u << 10;
} // namespace

CTargetWriter::CTargetWriter(
    native::HANDLE device, uint64_t base, uint64_t limit, windows_system::CThreadObject* thread)
    : device_(device)
    , base_(base)
    , limit_(limit)
    , thread_(thread)
    , buffer_(kBufferSize)
{
}

NTSTATUS CTargetWriter::DeviceWrite(const native::WritePiece* pieces, uint32_t count, uint64_t at, uint32_t length)
{
    // Testing at first keeps limit_ - at from wrapping. With a limit of 100 and at 90, a length of
    // 20 exceeds the 10 left and is refused.
    if (at > limit_ || length > limit_ - at) {
        RecordThreadError(thread_, kOutsideTarget, FileTargetWrite, __LINE__, PipelineOutsideTarget);
        return kOutsideTarget;
    }
    native::IO_STATUS_BLOCK iosb {};
    const uint64_t offset = base_ + at;
    NTSTATUS s = native::NtWriteFileGather(device_, &iosb, pieces, count, &offset);
    // A write that succeeds but moves fewer bytes counts as a full disk, otherwise position_ would
    // run ahead of the data.
    if (s == native::STATUS_SUCCESS && iosb.Information != length)
        s = native::STATUS_DISK_FULL;
    if (s != native::STATUS_SUCCESS) {
        RecordThreadError(thread_, s, FileTargetWrite, __LINE__, PipelineSystemCall);
        return s;
    }
    writeBack_.Wrote(device_, offset, length);
    return s;
}

NTSTATUS CTargetWriter::Flush()
{
    if (fill_ == 0)
        return 0;
    // On failure the counters and pieces stay as they were, so End() still includes the unwritten
    // bytes.
    if (NTSTATUS s = DeviceWrite(pieces_.Pieces(), pieces_.Count(), position_, fill_))
        return s;
    position_ += fill_;
    fill_ = 0;
    copied_ = 0;
    pieces_.Done();
    return 0;
}

NTSTATUS CTargetWriter::Write(const void* data, uint32_t length, bool final)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // Pending data precedes these bytes in the stream, so it has to leave before the direct write.
    if (length >= kStraightWrite) {
        if (NTSTATUS s = Flush())
            return s;
        const native::WritePiece piece { p, length };
        if (NTSTATUS s = DeviceWrite(&piece, 1, position_, length))
            return s;
        position_ += length;
        return 0;
    }
    while (length) {
        const uint32_t n = std::min<uint32_t>(length, kBufferSize - fill_);
        // copied_ counts only bytes in buffer_, while fill_ also counts kept block buffers. After
        // 4096 copied and 65536 kept bytes, fill_ is 69632 but the next copy lands at 4096.
        std::memcpy(buffer_.data() + copied_, p, n);
        pieces_.Add(buffer_.data() + copied_, n);
        copied_ += n;
        fill_ += n;
        p += n;
        length -= n;
        if (fill_ == kBufferSize)
            if (NTSTATUS s = Flush())
                return s;
    }
    return final ? Flush() : 0;
}

NTSTATUS CTargetWriter::WriteBlockBuffer(uint8_t*& buffer, uint32_t length)
{
    if (length < kStraightWrite)
        return Write(buffer, length, false);
    // a block past the target fails as it comes, with nothing of it written
    const uint64_t end = End();
    if (end > limit_ || length > limit_ - end) {
        RecordThreadError(thread_, kOutsideTarget, FileTargetWrite, __LINE__, PipelineOutsideTarget);
        return kOutsideTarget;
    }
    if (length > kBufferSize - fill_)
        if (NTSTATUS s = Flush())
            return s;
    // When the buffer can't be kept, Write flushes and sends it directly, as it is at least
    // kStraightWrite long.
    if (!pieces_.Keep(buffer, length))
        return Write(buffer, length, false);
    fill_ += length;
    // With less than 16 KiB of room no further long block would fit, so the data leaves now.
    return kBufferSize - fill_ < kStraightWrite ? Flush() : 0;
}

NTSTATUS CTargetWriter::Skip(uint64_t to)
{
    if (NTSTATUS s = Flush())
        return s;
    // The position never moves back: at 8192, a skip to 4096 stays at 8192.
    position_ = std::max(position_, to);
    return 0;
}

NTSTATUS CTargetWriter::WriteZeroRange(uint64_t from, uint64_t to)
{
    if (NTSTATUS s = Skip(from))
        return s;
    // One shared block of zeros serves every writer and is only read. A range of 2.5 MiB goes out
    // as 1, 1 and 0.5 MiB.
    static const std::vector<uint8_t> zeros(kBufferSize, 0);
    while (position_ < to) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kBufferSize, to - position_));
        const native::WritePiece piece { zeros.data(), n };
        if (NTSTATUS s = DeviceWrite(&piece, 1, position_, n))
            return s;
        position_ += n;
    }
    return 0;
}

NTSTATUS CTargetWriter::FinishTarget(bool fill)
{
    if (NTSTATUS s = Flush())
        return s;
    if (fill && position_ < limit_)
        if (NTSTATUS s = WriteZeroRange(position_, limit_))
            return s;
    native::IO_STATUS_BLOCK iosb {};
    const NTSTATUS s = native::NtFlushBuffersFile(device_, &iosb);
    if (s != native::STATUS_SUCCESS)
        RecordThreadError(thread_, s, FileTargetWrite, __LINE__, PipelineSystemCall);
    return s;
}

} // namespace image
