#pragma once
// The image writer's pieces: block records packed from queue entries, the offset index
// record and segment trailer of a segment file, and the buffered stream writer.

#include "gui/src/image/GatheredWrite.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/WriteBack.h"
#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"
#include "platform/native/NtFile.h"
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <vector>

namespace image {

using native::NTSTATUS;

// Bytes of an entry's block record: its header (5 or 9) and the data behind it.
void BlockRecordLayout(const BlockDescriptor* d, uint32_t* header, uint32_t* data);

// Record header and data of one entry into record (capacity bytes); *size gets the
// record's length. STATUS_INSUFFICIENT_RESOURCES when it does not fit.
NTSTATUS PackBlockRecord(
    const BlockDescriptor* d, const uint8_t* data, uint8_t* record, uint32_t capacity, uint32_t* size);

// Bytes the offset index and the trailer still need in the current segment.
uint64_t GetPendingIndexSize(const std::vector<uint64_t>& offsets, const std::vector<uint64_t>& markers);

// STATUS_INVALID_PARAMETER for an empty list or one whose intervals do not cover the
// length (too few, or more than one interval too many).
NTSTATUS BuildOffsetIndexRecord(const std::vector<uint64_t>& offsets, uint64_t covered, uint64_t interval,
    uint64_t partStart, std::vector<uint8_t>& record);
// Largest segment file: the split size (0 or all ones: none) unless the target's largest
// file, rounded down to the sector size, is smaller. A file system that names no largest
// file sets no limit of its own.
uint64_t SegmentSizeLimit(uint64_t splitSize, uint64_t largestFile, uint32_t sectorSize);

std::vector<uint8_t> BuildPartTrailer(const std::vector<uint64_t>& markers, bool lastPart);

// Collects the stream in one buffer and hands it to the device in whole buffers. The
// stream position counts the bytes handed over in this segment file. The device is
// written through the cache: the data handed over is sent on to the disk in steps of a
// few MiB while the next is written, and FlushDevice waits until all of it is there.
class CImageFileWriter
{
public:
    // buffer: max(1 MiB, record size rounded up to the sector size)
    CImageFileWriter(native::HANDLE device, uint32_t sectorSize);
    CImageFileWriter(const CImageFileWriter&) = delete;
    CImageFileWriter& operator=(const CImageFileWriter&) = delete;

    // Appends the data; final: the rest leaves padded with zeros to the sector size, and
    // the position grows by the data only.
    NTSTATUS Write(const void* data, uint32_t length, bool final);
    // Appends the data of a block buffer (BlockEntryBufferSize bytes from malloc) without
    // copying a long one: the writer keeps the buffer until its bytes have left and puts
    // one of its own in its place.
    NTSTATUS WriteBlockBuffer(uint8_t*& buffer, uint32_t length);
    uint64_t StreamPosition() const { return position_; }
    uint32_t Fill() const { return fill_; }
    // Everything handed over (and the file's size) onto the disk; a segment file is
    // closed only after this succeeded.
    NTSTATUS FlushDevice();
    // a new segment file: position 0
    void SetDevice(native::HANDLE device);

private:
    // the bytes handed over leave in one gathered write; final: padded to the sector size
    NTSTATUS Flush(bool final);

    native::HANDLE device_;
    uint32_t sectorSize_;
    uint32_t flushSize_; // the bytes gathered before they leave
    std::vector<uint8_t> buffer_; // the copied bytes, with room for the padding
    uint32_t copied_ = 0; // of buffer_
    CGatheredWrite pieces_; // of the bytes handed over
    uint32_t fill_ = 0;
    uint64_t position_ = 0;
    CWriteBack writeBack_;
};

struct ImageWriteParameter : PipelineThreadParameter
{
    windows_system::CBaseDevice* target = nullptr; // the first segment file, created and open
    basement::CUString targetName; // its name; the further segments' names follow from it; at the end the last one
    uint64_t splitSize = 0; // 0 or all ones: no split
    CSectorImage* writer = nullptr; // builds the header and object-table blocks
    // checksum id of the digests the blocks carry, 0: none; with one every segment ends
    // with a digest run of its block records
    uint16_t digestKind = 0;
};

// Thread routine of the last stage of every chain that writes an image; the argument is
// an ImageWriteParameter.
uint32_t ImageWriteThread(void* parameter);

// A write beyond the process's file size limit fails with an error instead of ending the
// process.
void IgnoreFileSizeSignal();

} // namespace image
