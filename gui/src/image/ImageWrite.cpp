/*
 * Turns queue entries into block records, builds the index and trailer that close a segment file,
 * and streams bytes to the device in large gathered writes. Short data is copied into the writer's
 * buffer, long block buffers are kept and written from where they are, and both become pieces of
 * the same write in stream order. A final Write must come before FlushDevice or SetDevice, as
 * neither sends out bytes still being gathered.
 */
#include "gui/src/image/ImageWrite.h"

#include "gui/src/image/format/ImageRecords.h"
#include "platform/native/NtFile.h"

#include <algorithm>
#include <cstring>

namespace image {
// Gap and all-zero records are matched by their exact flag value and have no data. A plain block
// of 65536 bytes takes 5 + 65536, the same block compressed to 20000 takes 9 + 20000.
void BlockRecordLayout(const BlockDescriptor* d, uint32_t* header, uint32_t* data)
{
    const uint8_t flags = d->recordFlags;
    *header = 5;
    *data = 0;
    if (flags == BlockRecordGap || flags == BlockRecordAllZero)
        return;
    if (flags & (BlockRecordCompressed | BlockRecordEnciphered | BlockRecordReference)) {
        *header = 9;
        *data = d->storedLength;
    } else {
        *data = d->length;
    }
}

NTSTATUS PackBlockRecord(
    const BlockDescriptor* d, const uint8_t* data, uint8_t* record, uint32_t capacity, uint32_t* size)
{
    uint32_t header = 5, bytes = 0;
    BlockRecordLayout(d, &header, &bytes);
    if (uint64_t(header) + bytes > capacity)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(record, RecordHeader(d), header);
    if (bytes)
        std::memcpy(record + header, data, bytes);
    *size = header + bytes;
    return native::STATUS_SUCCESS;
}

uint64_t GetPendingIndexSize(const std::vector<uint64_t>& offsets, const std::vector<uint64_t>& markers)
{
    uint64_t n = 0;
    if (!offsets.empty())
        n += 8 * offsets.size() + kIndexTailSize;
    if (!markers.empty())
        n += 8 * markers.size() + kTrailerTailSize;
    return n;
}

NTSTATUS BuildOffsetIndexRecord(const std::vector<uint64_t>& offsets, uint64_t covered, uint64_t interval,
    uint64_t partStart, std::vector<uint8_t>& record)
{
    record.clear();
    if (offsets.empty() || interval == 0)
        return native::STATUS_INVALID_PARAMETER;
    // With 10 bytes covered at interval 4, three offsets pass (12), two are too few (8) and four
    // too many (16 > 14). A single offset skips the upper test, whose sum could wrap for a huge
    // interval.
    const uint64_t spans = offsets.size() * interval;
    if (spans < covered || (spans > interval && spans > covered + interval))
        return native::STATUS_INVALID_PARAMETER;
    IndexRecord r;
    r.entries = offsets;
    r.covered = covered;
    r.interval = interval;
    r.base = partStart;
    AppendIndexRecord(record, r);
    return native::STATUS_SUCCESS;
}

uint64_t SegmentSizeLimit(uint64_t splitSize, uint64_t largestFile, uint32_t sectorSize)
{
    const uint64_t split = splitSize == 0 ? ~uint64_t { 0 } : splitSize;
    if (largestFile == 0)
        return split;
    const uint64_t sector = sectorSize ? sectorSize : 512;
    // A largest file of 4294967295 bytes with 512-byte sectors gives 4294966784; a smaller split
    // size is taken unrounded.
    return std::min(split, largestFile / sector * sector);
}

std::vector<uint8_t> BuildPartTrailer(const std::vector<uint64_t>& markers, bool lastPart)
{
    std::vector<uint8_t> out;
    AppendPartTrailer(out, { markers, lastPart });
    return out;
}

namespace {
// a block's data at least this long is written from its own buffer, not copied
constexpr uint32_t kKeptBlock = 16u << 10;
} // namespace

CImageFileWriter::CImageFileWriter(native::HANDLE device, uint32_t sectorSize)
    : device_(device)
    , sectorSize_(sectorSize ? sectorSize : 512)
{
    // The 9 is the longest record header, so one full record fits into a single gather. The extra
    // sector in the buffer is room for the final padding.
    const uint32_t record = (BlockEntryBufferSize + 9 + sectorSize_ - 1) / sectorSize_ * sectorSize_;
    flushSize_ = std::max<uint32_t>(1u << 20, record);
    buffer_.resize(flushSize_ + sectorSize_);
}

void CImageFileWriter::SetDevice(native::HANDLE device)
{
    device_ = device;
    fill_ = 0;
    position_ = 0;
    copied_ = 0;
    pieces_.Done();
    writeBack_.Reset();
}

NTSTATUS CImageFileWriter::FlushDevice()
{
    native::IO_STATUS_BLOCK iosb {};
    return native::NtFlushBuffersFile(device_, &iosb);
}

NTSTATUS CImageFileWriter::Flush(bool final)
{
    uint32_t length = fill_;
    // At position 1048576 with 700 bytes gathered and 512-byte sectors, 324 zeros are added and
    // 1024 bytes written, yet the position grows by 700.
    if (final) {
        // zeros up to the sector size, which the position does not count
        const uint32_t padded
            = static_cast<uint32_t>((position_ + fill_ + sectorSize_ - 1) / sectorSize_ * sectorSize_ - position_);
        if (padded > fill_) {
            std::memset(buffer_.data() + copied_, 0, padded - fill_);
            pieces_.Add(buffer_.data() + copied_, padded - fill_);
            length = padded;
        }
    }
    native::IO_STATUS_BLOCK iosb {};
    const uint64_t offset = position_;
    const NTSTATUS s = native::NtWriteFileGather(device_, &iosb, pieces_.Pieces(), pieces_.Count(), &offset);
    if (s != native::STATUS_SUCCESS)
        return s;
    if (iosb.Information != length)
        return native::STATUS_DISK_FULL;
    writeBack_.Wrote(device_, offset, length);
    position_ += fill_;
    fill_ = 0;
    copied_ = 0;
    // Only now may the kept buffers be reused, since the pieces pointed into them until the write
    // had succeeded.
    pieces_.Done();
    return native::STATUS_SUCCESS;
}

NTSTATUS CImageFileWriter::Write(const void* data, uint32_t length, bool final)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (length) {
        const uint32_t n = std::min(length, flushSize_ - fill_);
        // The target is copied_, not fill_: kept blocks count in fill_ but take no room in
        // buffer_.
        std::memcpy(buffer_.data() + copied_, p, n);
        pieces_.Add(buffer_.data() + copied_, n);
        copied_ += n;
        fill_ += n;
        p += n;
        length -= n;
        if (fill_ == flushSize_)
            if (NTSTATUS s = Flush(false))
                return s;
    }
    if (final && fill_)
        return Flush(true);
    return native::STATUS_SUCCESS;
}

NTSTATUS CImageFileWriter::WriteBlockBuffer(uint8_t*& buffer, uint32_t length)
{
    // Keep stands last because it exchanges the caller's buffer; if it fails, the buffer is
    // unchanged and is copied instead.
    if (length < kKeptBlock || length > flushSize_ - fill_ || !pieces_.Keep(buffer, length))
        return Write(buffer, length, false);
    fill_ += length;
    // With less than 16 KiB left, no further long block could go in uncopied, so the gather leaves
    // early.
    if (flushSize_ - fill_ < kKeptBlock)
        return Flush(false);
    return native::STATUS_SUCCESS;
}

} // namespace image
