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

NTSTATUS CTargetWriter::DeviceWrite(const uint8_t* data, uint64_t at, uint32_t length)
{
    if (at > limit_ || length > limit_ - at) {
        RecordThreadError(thread_, kOutsideTarget, FileTargetWrite, __LINE__, PipelineOutsideTarget);
        return kOutsideTarget;
    }
    native::IO_STATUS_BLOCK iosb {};
    const uint64_t offset = base_ + at;
    NTSTATUS s = native::NtWriteFile(device_, &iosb, data, length, &offset);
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
    if (NTSTATUS s = DeviceWrite(buffer_.data(), position_, fill_))
        return s;
    position_ += fill_;
    fill_ = 0;
    return 0;
}

NTSTATUS CTargetWriter::Write(const void* data, uint32_t length, bool final)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (length >= kStraightWrite) {
        if (NTSTATUS s = Flush())
            return s;
        if (NTSTATUS s = DeviceWrite(p, position_, length))
            return s;
        position_ += length;
        return 0;
    }
    while (length) {
        const uint32_t n = std::min<uint32_t>(length, kBufferSize - fill_);
        std::memcpy(buffer_.data() + fill_, p, n);
        fill_ += n;
        p += n;
        length -= n;
        if (fill_ == kBufferSize)
            if (NTSTATUS s = Flush())
                return s;
    }
    return final ? Flush() : 0;
}

NTSTATUS CTargetWriter::Skip(uint64_t to)
{
    if (NTSTATUS s = Flush())
        return s;
    position_ = std::max(position_, to);
    return 0;
}

NTSTATUS CTargetWriter::WriteZeroRange(uint64_t from, uint64_t to)
{
    if (NTSTATUS s = Skip(from))
        return s;
    static const std::vector<uint8_t> zeros(kBufferSize, 0);
    while (position_ < to) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kBufferSize, to - position_));
        if (NTSTATUS s = DeviceWrite(zeros.data(), position_, n))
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
