#pragma once
// The restore side's stream onto a target volume or disk region: data collects in one
// buffer and leaves at the target position, never past the end of the target area.

#include "gui/src/image/GatheredWrite.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/WriteBack.h"
#include "platform/native/NtFile.h"

#include <map>
#include <mutex>
#include <vector>

namespace image {

class CTargetWriter
{
public:
    // base: device offset of the target's start; limit: the target area's length
    CTargetWriter(
        native::HANDLE device, uint64_t base, uint64_t limit, windows_system::CThreadObject* thread = nullptr);

    CTargetWriter(const CTargetWriter&) = delete;
    CTargetWriter& operator=(const CTargetWriter&) = delete;

    // Appends at the end of the written data; final: the buffer leaves (not padded).
    NTSTATUS Write(const void* data, uint32_t length, bool final);
    // Appends the data of a block buffer (BlockEntryBufferSize bytes from malloc) without
    // copying a long one: the writer keeps the buffer until its bytes have left, with the
    // pieces before and after it in one gathered write, and puts one of its own in its place.
    NTSTATUS WriteBlockBuffer(uint8_t*& buffer, uint32_t length);
    // Zeros from 'from' to 'to' (relative to the target start); data pending before
    // 'from' leaves first.
    NTSTATUS WriteZeroRange(uint64_t from, uint64_t to);
    // Moves the end of the written data to a later position without writing (gaps
    // without fill); pending data leaves first.
    NTSTATUS Skip(uint64_t to);
    // The pending data leaves (fill: zeros from the end of the written data to the end
    // of the target), then everything written is flushed to the device: a target is
    // finished only when its data is on the disk.
    NTSTATUS FinishTarget(bool fill);
    // relative position after the written and pending data
    uint64_t End() const { return position_ + fill_; }

private:
    NTSTATUS DeviceWrite(const native::WritePiece* pieces, uint32_t count, uint64_t at, uint32_t length);
    NTSTATUS Flush();

    native::HANDLE device_;
    uint64_t base_, limit_;
    windows_system::CThreadObject* thread_;
    std::vector<uint8_t> buffer_; // the copied bytes
    uint32_t copied_ = 0; // of buffer_
    CGatheredWrite pieces_; // of the pending data
    uint32_t fill_ = 0; // pending bytes
    uint64_t position_ = 0; // relative position of the pending data's first byte
    CWriteBack writeBack_;
};

class CImageRegion;

// Regions written at another offset of their drive than their own start (a copy into free
// space), and volumes written onto a drive at an offset (the partitions of a drive copied
// whole). The operation may add places while the write stage runs.
class CRegionPlacement
{
public:
    // object: a CImageRegion or a CImageVolume
    void Set(const void* object, uint64_t start);
    // the object's offset on its target drive, when it has one of its own
    bool Find(const void* object, uint64_t* start) const;

private:
    mutable std::mutex lock_;
    std::map<const void*, uint64_t> starts_;
};

struct TargetWriteParameter : PipelineThreadParameter
{
    // gaps, all-zero blocks and references become zeros, and each target is zero-filled
    // to its end; without fill they are left as they are
    bool fill = false;
    uint16_t kind = 0; // of the image the blocks come from
    uint64_t* total = nullptr; // the bytes progress refers to, or none
    uint64_t* done = nullptr; // bytes of finished targets: read at the start, written at the end
    // or none: every region at its own start, every volume onto its own device
    const CRegionPlacement* placement = nullptr;
};

// Thread routine of the last stage of restore and copy; the argument is a
// TargetWriteParameter. A target (a volume, or the disk of a region) is written only
// under exclusive access: otherwise message 505 and the thread ends, writing nothing.
uint32_t TargetWriteThread(void* parameter);

} // namespace image
