// The data runs of a segment file: start, block and index records, the segment trailer, and
// the block digest records with their mismatch notice.
#include "gui/src/image/format/ImageRecords.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/ImageRecordCoding.h"

#include <algorithm>
#include <cstring>

namespace image {

using namespace record_coding;

// ---- data runs ----

void AppendStartRecord(std::vector<uint8_t>& out, const StartRecord& r)
{
    // The record is 4 + 2 + 4 = 10 bytes: its own size, the type and the object number.
    Writer w(out);
    w.U32(kStartRecordSize);
    w.U16(r.type);
    w.U32(r.objectNumber);
}

// Accepts only the two start types and an exact size field; out is written only after these
// checks, so a failure leaves it as it was.
native::NTSTATUS ParseStartRecord(const uint8_t* d, size_t size, StartRecord& out)
{
    if (d == nullptr || size < kStartRecordSize || rtl::GetLe32(d) != kStartRecordSize
        || (rtl::GetLe16(d + 4) != RecordRegionStart && rtl::GetLe16(d + 4) != RecordVolumeStart))
        return BadTrailer(__LINE__);
    out = { rtl::GetLe16(d + 4), rtl::GetLe32(d + 6) };
    return native::STATUS_SUCCESS;
}

// Three layouts come out of this. Gaps and zero blocks are a bare 5-byte header, plain blocks add
// length bytes of data, and the other flags add a 4-byte stored length, then that many bytes. For
// gaps and zero blocks data is not touched and may be null.
void AppendBlockRecord(
    std::vector<uint8_t>& out, uint8_t flags, uint32_t length, const uint8_t* data, uint32_t storedLength)
{
    Writer w(out);
    w.U8(flags);
    w.U32(length);
    if (flags == BlockGap || flags == BlockZero)
        return;
    if (flags == BlockPlain) {
        w.Bytes(data, length);
        return;
    }
    w.U32(storedLength);
    if (storedLength != 0)
        w.Bytes(data, storedLength);
}

// Flags 3, 5 and 7 make this read up to byte 8 of the header, so the caller must have nine bytes
// at hand for them; CheckBlockRecord sees to that before calling.
bool IsValidBlockRecordHeader(const uint8_t* h)
{
    const uint8_t flags = h[0];
    const uint32_t length = rtl::GetLe32(h + 1);
    // With the top bit set, only the block length is tested; the stored length may be 0, which
    // GetBlockRecordData answers with null.
    if (flags & 0x80)
        return length > 0;
    switch (flags) {
    case 0:
        return length > 0;
    case 1:
    case 8:
        return length >= 1 && length <= kMaxBlockLength;
    case 3:
    case 5:
    case 7: {
        const uint32_t stored = rtl::GetLe32(h + 5);
        return length >= 1 && length <= kMaxBlockLength && stored >= 1 && stored <= kMaxBlockLength;
    }
    case 2:
    case 4:
    case 6:
        return true;
    default:
        return false;
    }
}

// The mask 0x86 picks the flags that carry a stored length. Flag 3 has bit 0x02 and gives 9, flag
// 1 has none of the bits and gives 5.
uint32_t GetBlockRecordHeaderSize(const uint8_t* h)
{
    const uint8_t flags = h[0];
    if (flags == 0 || flags == 8)
        return 5;
    return (flags & 0x86) != 0 ? 9 : 5;
}

// Flag 1 with length 65536 gives 65541 bytes; flag 3 with a stored length of 1000 gives 1009,
// whatever the block length is. The sum is made in 64 bits, because a stored length near 4 GiB
// would wrap in 32.
uint64_t GetBlockRecordSize(const uint8_t* h)
{
    const uint8_t flags = h[0];
    // These two have a length but no data behind the header. Without this branch the last return
    // would count their length as bytes in the file.
    if (flags == 0 || flags == 8)
        return 5;
    if ((flags & 0x86) != 0)
        return static_cast<uint64_t>(rtl::GetLe32(h + 5)) + 9;
    return static_cast<uint64_t>(rtl::GetLe32(h + 1)) + 5;
}

// Returns a pointer into the caller's buffer, or null when the record holds no data.
const uint8_t* GetBlockRecordData(const uint8_t* h)
{
    const uint8_t flags = h[0];
    if (flags == 0 || flags == 8)
        return nullptr;
    if (flags & 0x80)
        return rtl::GetLe32(h + 5) != 0 ? h + 9 : nullptr;
    if (flags & 0x06)
        return h + 9;
    return h + 5;
}

// Length of the index step that contains position, cut off at end. With an interval of 65536, an
// end of 150000 and a position of 140000, the step starts at 131072 and the result is 18928. An
// interval of 0, or a step that starts at or after end, gives 0.
uint64_t GetIndexStepLength(uint64_t position, const uint64_t* interval, uint64_t end)
{
    const uint64_t step = *interval;
    if (step == 0)
        return 0;
    const uint64_t start = position - position % step;
    if (start >= end)
        return 0;
    // Comparing with the remaining distance avoids forming start + step, which could overflow.
    return step <= end - start ? step : end - start;
}

// The order of the checks matters: five bytes must be there before the flags are used, nine before
// a stored length is read, and only then can the whole record be compared with the available
// bytes.
native::NTSTATUS CheckBlockRecord(const uint8_t* h, uint64_t available)
{
    if (h == nullptr || available < 5)
        return BadBlock(__LINE__);
    const uint8_t flags = h[0];
    const bool nineBytes = flags != 0 && flags != 8 && (flags & 0x86) != 0;
    if (nineBytes && available < 9)
        return BadBlock(__LINE__);
    if (!IsValidBlockRecordHeader(h) || GetBlockRecordSize(h) > available)
        return BadBlock(__LINE__);
    return native::STATUS_SUCCESS;
}

// The five fixed fields come after the entries, so a reader can start from the end of the run and
// work back. Three entries give 3 * 8 + 40 = 64 bytes.
void AppendIndexRecord(std::vector<uint8_t>& out, const IndexRecord& r)
{
    Writer w(out);
    for (uint64_t e : r.entries)
        w.U64(e);
    w.U64(r.covered);
    w.U64(r.interval);
    w.U64(r.base);
    w.U64(r.entries.size());
    w.U64(8ull * r.entries.size() + 40);
}

// Checks the tail on its own, before the entries are read, so that count can be relied on for
// sizing the next read. The run from runStart to end must have room for the start record, the
// entries and the tail.
native::NTSTATUS ParseIndexTail(const uint8_t* tail, uint64_t runStart, uint64_t end, IndexTail& out)
{
    if (tail == nullptr || end < runStart)
        return BadTrailer(__LINE__);
    IndexTail t { rtl::GetLe64(tail), rtl::GetLe64(tail + 8), rtl::GetLe64(tail + 16), rtl::GetLe64(tail + 24),
        rtl::GetLe64(tail + 32) };
    const uint64_t room = end - runStart;
    // Must come before the count check, whose subtraction would otherwise wrap for a short run.
    if (room < kStartRecordSize + kIndexTailSize)
        return BadTrailer(__LINE__);
    // count and size must describe a record that fits behind the start record
    if (t.count > (room - kStartRecordSize - kIndexTailSize) / 8 || t.recordSize != 8 * (t.count + 5))
        return BadTrailer(__LINE__);
    if (t.interval == 0 || t.interval % 65536 != 0)
        return BadTrailer(__LINE__);
    // Each entry stands for one interval and the last may be partly filled: three entries of 65536
    // may cover 131072 to 196608 bytes. The products are made in 128 bits, since count times
    // interval can exceed 64.
    const unsigned __int128 full = static_cast<unsigned __int128>(t.count) * t.interval;
    const unsigned __int128 least = t.count == 0 ? 0 : static_cast<unsigned __int128>(t.count - 1) * t.interval;
    if (t.covered < least || t.covered > full)
        return BadTrailer(__LINE__);
    out = t;
    return native::STATUS_SUCCESS;
}

// Here d and size must frame exactly one index record. Only the layout is checked; the limits on
// interval and covered are the business of ParseIndexTail.
native::NTSTATUS ParseIndexRecord(const uint8_t* d, size_t size, IndexRecord& out)
{
    if (d == nullptr || size < kIndexTailSize)
        return BadTrailer(__LINE__);
    const uint8_t* tail = d + size - kIndexTailSize;
    const uint64_t count = rtl::GetLe64(tail + 24);
    // The division drops a remainder, so a size that is not a multiple of 8 needs its own test.
    // Because count must match size, the resize below cannot exceed what the buffer holds.
    if (rtl::GetLe64(tail + 32) != size || count != (size - kIndexTailSize) / 8 || size % 8 != 0)
        return BadTrailer(__LINE__);
    IndexRecord r;
    r.entries.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        r.entries[i] = rtl::GetLe64(d + 8 * i);
    r.covered = rtl::GetLe64(tail);
    r.interval = rtl::GetLe64(tail + 8);
    r.base = rtl::GetLe64(tail + 16);
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

// The tail is 1 + 8 + 8 = 17 bytes, so a segment with two runs gets a trailer of 33 bytes. Its
// size is written last, where a reader finds it from the end of the file.
void AppendPartTrailer(std::vector<uint8_t>& out, const PartTrailer& t)
{
    Writer w(out);
    for (uint64_t s : t.runStarts)
        w.U64(s);
    w.U8(t.lastPart ? 1 : 0);
    w.U64(t.runStarts.size());
    w.U64(8ull * t.runStarts.size() + kTrailerTailSize);
}

native::NTSTATUS ParseTrailerTail(
    const uint8_t* last17, uint64_t partLength, uint64_t dataStart, uint64_t& count, bool& lastPart)
{
    if (last17 == nullptr || partLength < dataStart || partLength - dataStart < kTrailerTailSize)
        return BadTrailer(__LINE__);
    const uint64_t n = rtl::GetLe64(last17 + 1);
    const uint64_t size = rtl::GetLe64(last17 + 9);
    // The count is bounded by division before it is multiplied, so 8 * n cannot wrap in the size
    // comparison.
    if (n > (partLength - dataStart - kTrailerTailSize) / 8 || size != 8 * n + kTrailerTailSize || last17[0] > 1)
        return BadTrailer(__LINE__);
    count = n;
    lastPart = last17[0] == 1;
    return native::STATUS_SUCCESS;
}

// Needs a count already accepted by ParseTrailerTail for the same segment; otherwise the trailer
// start computed here could wrap below 0.
native::NTSTATUS ParseTrailerOffsets(
    const uint8_t* offsets, uint64_t count, uint64_t partLength, uint64_t dataStart, std::vector<uint64_t>& out)
{
    const uint64_t trailerStart = partLength - kTrailerTailSize - 8 * count;
    std::vector<uint64_t> starts(count);
    // Starting at dataStart lets the first run begin right there; after that the limit moves on
    // with each run, which also rules out equal or descending offsets.
    uint64_t previous = dataStart;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t s = rtl::GetLe64(offsets + 8 * i);
        // each run needs its start record and an index tail before the next one begins
        if (s < previous || s > trailerStart || trailerStart - s < kStartRecordSize + kIndexTailSize)
            return BadTrailer(__LINE__);
        starts[i] = s;
        previous = s + kStartRecordSize + kIndexTailSize;
    }
    out = std::move(starts);
    return native::STATUS_SUCCESS;
}

// Does both steps for a segment held wholly in memory. The tail goes first, as its count tells
// where the offsets begin.
native::NTSTATUS ParsePartTrailer(const uint8_t* part, size_t size, uint64_t dataStart, PartTrailer& out)
{
    if (part == nullptr || size < kTrailerTailSize)
        return BadTrailer(__LINE__);
    uint64_t n = 0;
    bool last = false;
    native::NTSTATUS st = ParseTrailerTail(part + size - kTrailerTailSize, size, dataStart, n, last);
    if (st != native::STATUS_SUCCESS)
        return st;
    PartTrailer t;
    t.lastPart = last;
    st = ParseTrailerOffsets(part + size - kTrailerTailSize - 8 * n, n, size, dataStart, t.runStarts);
    if (st != native::STATUS_SUCCESS)
        return st;
    out = std::move(t);
    return native::STATUS_SUCCESS;
}

// ---- block digests ----

size_t AppendDigestRun(
    std::vector<uint8_t>& out, uint16_t checksum, uint32_t digestSize, const std::vector<uint8_t>& entries)
{
    // Writes a complete run of start record, digest record and index record. The returned position
    // marks the zeroed frame digest within out, which is left for the caller to fill in.
    AppendStartRecord(out, { RecordVolumeStart, kDigestRunObject });
    Writer w(out);
    // An entry is an 8-byte offset and its digest: with 16-byte digests, 240 bytes of entries make
    // a count of 10.
    const uint64_t count = entries.size() / (8 + digestSize);
    // The size field includes the frame digest, though its bytes are only added afterwards. Ten
    // entries with 16-byte digests give 18 + 240 + 16 = 274.
    w.U32(static_cast<uint32_t>(kDigestRecordFixedSize + entries.size() + digestSize));
    w.U16(RecordFramedBlockDigests);
    w.U16(checksum);
    w.U16(static_cast<uint16_t>(digestSize));
    w.U64(count);
    w.Bytes(entries.data(), entries.size());
    const size_t frameDigest = out.size();
    out.resize(out.size() + digestSize, 0);
    // no entries: the run covers nothing of any object
    AppendIndexRecord(out, { {}, 0, kMaxBlockLength, 0 });
    return frameDigest;
}

native::NTSTATUS ParseBlockDigestRecord(const uint8_t* d, size_t size, BlockDigestRecord& out)
{
    if (d == nullptr || size < kDigestRecordFixedSize || rtl::GetLe32(d) != size)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    const uint16_t type = rtl::GetLe16(d + 4);
    const uint16_t checksum = rtl::GetLe16(d + 6);
    const uint32_t digestSize = rtl::GetLe16(d + 8);
    const uint64_t count = rtl::GetLe64(d + 10);
    // Only the framed type ends with a digest of its own; for the other type frame is 0 and
    // frameDigest stays empty.
    const uint64_t frame = type == RecordFramedBlockDigests ? digestSize : 0;
    // The tests rely on their order: the size is known to cover the fixed part and the frame
    // before these are subtracted, and count must match the remaining bytes before it sizes the
    // vectors.
    if ((type != RecordBlockDigests && type != RecordFramedBlockDigests) || digestSize == 0
        || checksum::BlockDigestSize(checksum) != digestSize || size < kDigestRecordFixedSize + frame
        || count != (size - kDigestRecordFixedSize - frame) / (8 + digestSize)
        || (size - kDigestRecordFixedSize - frame) % (8 + digestSize) != 0)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    BlockDigestRecord r;
    r.frameDigest.assign(d + size - frame, d + size);
    r.checksum = checksum;
    r.digestSize = digestSize;
    r.offsets.resize(count);
    r.digests.resize(count * digestSize);
    const uint8_t* e = d + kDigestRecordFixedSize;
    for (uint64_t i = 0; i < count; ++i, e += 8 + digestSize) {
        r.offsets[i] = rtl::GetLe64(e);
        // Find does a binary search, so offsets must rise strictly; a duplicate fails the whole
        // record.
        if (i && r.offsets[i] <= r.offsets[i - 1])
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
        std::memcpy(r.digests.data() + i * digestSize, e + 8, digestSize);
    }
    out = std::move(r);
    return native::STATUS_SUCCESS;
}

// Reports to the user only and gives no status back, so the caller has to decide whether to go on.
void NotifyFrameDigestMismatch(const std::u16string& segmentName)
{
    const std::string text = "Die Verwaltungsdaten der Imagedatei "
        + basement::ToUtf8(basement::CUString(segmentName.c_str())) + " stimmen nicht mit ihrer Prüfsumme überein.";
    const basement::CUString wide = basement::FromUtf8(text.c_str());
    basement::CCommuncation::GetInstance().Notify(kMessageBlockDigest, -1, -1, -1, wide.c_str());
}

void NotifyBlockDigestMismatch(uint32_t objectNumber, uint64_t position)
{
    const std::string text = "Der Block bei Byte " + std::to_string(position) + " von Objekt "
        + std::to_string(objectNumber) + " stimmt nicht mit seiner Prüfsumme überein.";
    const basement::CUString wide = basement::FromUtf8(text.c_str());
    basement::CCommuncation::GetInstance().Notify(kMessageBlockDigest, -1, -1, -1, wide.c_str());
}

// Matches only an exact block offset, not a position inside a block. A hit at index 2 with 16-byte
// digests points to byte 32 of digests; the pointer lasts only as long as that vector is
// unchanged.
const uint8_t* BlockDigestRecord::Find(uint64_t offset) const
{
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (it == offsets.end() || *it != offset)
        return nullptr;
    return digests.data() + static_cast<size_t>(it - offsets.begin()) * digestSize;
}

} // namespace image
