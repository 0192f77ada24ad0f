// Block access of the sector image reader: index lookups through the index window,
// block records through the block window, and the parents of an incremental chain.
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/checksum/CheckSum.h"

#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace image {

namespace {

constexpr int32_t kFileId = 42;
// Bounds the recursion of ReadBlockIn, so that images naming each other as parents end in an error
// and not in endless calls.
constexpr int kMaxParentDepth = 64;

// Records the error and hands back a status, so a failing check is a single return. The line is
// the caller's, since __LINE__ expands at the call.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

// True when the whole stretch lies in the window. The fill is compared with size before the
// subtraction, which therefore cannot wrap. With 100 bytes held from 4096, 16 bytes at 4180 fit
// (84 <= 84) and 17 do not (84 > 83).
bool Holds(const ReadWindow& w, uint64_t position, uint64_t size)
{
    return w.filePosition != ReadWindow::kEmpty && position >= w.filePosition && w.fill >= size
        && position - w.filePosition <= w.fill - size;
}

// the first window holds the largest record, header and cipher padding included
static_assert(kFirstWindowSize >= kMaxBlockLength + 64);

// Allocates on first use only; a later call with another size changes nothing. The buffer starts
// at no more than kFirstWindowSize while limit keeps the full size asked for. False means out of
// memory.
bool PrepareWindow(ReadWindow& w, uint32_t size)
{
    if (!w.buffer.empty())
        return true;
    try {
        w.limit = size;
        w.buffer.resize(std::min(size, kFirstWindowSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Makes up a record for a stretch that has none in the file. The result carries the full 64-bit
// length, the header field at most 0xFFFFFFFF: a gap of 5 GiB has length 5368709120 and 0xFFFFFFFF
// in its header. Flags other than BlockGap get the 9-byte header size, of which only the first
// five bytes are set here.
void FillGap(BlockReadResult* result, uint8_t flags, uint64_t start, uint64_t length)
{
    result->flags = flags;
    result->length = length;
    result->blockPosition = start;
    result->header[0] = flags;
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFFu));
    std::memcpy(result->header + 1, &stored, 4);
    result->headerSize = flags == BlockGap ? 5 : 9;
}

} // namespace

native::NTSTATUS CSectorImageReader::LookupBlockOffset(
    uint32_t number, uint64_t position, int64_t* entry, uint64_t* intervalLength)
{
    if (!current)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    CObjectInImageDataRange* range = nullptr;
    return LookupIn(current, number, position, entry, intervalLength, &range);
}

// Turns a position into its index entry. An entry of 0 means nothing is stored, a negative one
// names a parent image, and a positive one is the file offset of the interval's first record. The
// range stays null when the bitmap or a missing range already gives the answer, so callers must
// test it before use.
native::NTSTATUS CSectorImageReader::LookupIn(CSectorImageObject* image, uint32_t number, uint64_t position,
    int64_t* entry, uint64_t* intervalLength, CObjectInImageDataRange** range)
{
    if (!entry || !intervalLength)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    *entry = 0;
    *intervalLength = 0;
    *range = nullptr;
    auto it = image->objects.find(number);
    if (it == image->objects.end() || position >= it->second->GetSize())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    CObjectInImage& object = *it->second;
    // Both windows serve one object of the image at a time. Without the reset, the resume position
    // kept in the block window could be applied to a different object.
    if (image->windowObject != number) {
        image->indexWindow.Reset();
        image->blockWindow.Reset();
        image->windowObject = number;
    }
    // a window need not be larger than the largest segment
    uint64_t largest = 0;
    for (const auto& part : image->segments)
        largest = std::max(largest, part->length);
    // Rounds the largest segment up to whole 4096-byte pages: 10000 bytes give 12288, and a
    // smaller requested size stays as it is.
    const auto fit = [largest](uint32_t size) {
        return static_cast<uint32_t>(std::min<uint64_t>(size, (largest + 4095) / 4096 * 4096));
    };
    if (!PrepareWindow(image->indexWindow, fit(kIndexWindowSize))
        || !PrepareWindow(image->blockWindow, fit(kBlockWindowSize)))
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorSystemCall);
    *intervalLength = image->GetIntervalLength(object, position);
    // A clear bit settles the lookup without reading the index: the entry stays 0 and the length
    // is the one the bitmap reports.
    if (object.bitmap.IsValid()) {
        uint64_t length = 0;
        if (!object.bitmap.TestBit(position, &length)) {
            *intervalLength = length;
            return native::STATUS_SUCCESS;
        }
    }
    // A position outside every range is no error; it reads as a gap.
    CObjectInImageDataRange* r = object.FindRange(position);
    if (!r)
        return native::STATUS_SUCCESS;
    // With a base of 1 MiB and an interval of 64 KiB, position 1 MiB + 200 KiB falls in slot 3,
    // whose 8-byte entry lies 24 bytes into the index.
    const uint64_t slot = (position - r->GetBase()) / r->tail.interval;
    if (slot >= r->tail.count)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    // The last interval may be shorter than the rest, so its length is cut at the end of the range
    // and of the object.
    const uint64_t intervalStart = r->GetBase() + slot * r->tail.interval;
    *intervalLength = std::min(r->tail.interval, std::min(r->GetEnd(), object.GetSize()) - intervalStart);
    *range = r;
    const uint64_t at = r->indexPosition + 8 * slot;
    ReadWindow& w = image->indexWindow;
    // The range is compared too, because window positions count within one part's file: the same
    // offset in another part would look like a hit.
    if (!Holds(w, at, 8) || w.range != r) {
        windows_system::CBaseDevice* device = DeviceOfPart(*r->part);
        if (!device)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodePartMissing);
        const native::NTSTATUS st = ReadAt(w, device, *r->part, at);
        if (st != native::STATUS_SUCCESS)
            return st;
        w.range = r;
        // Asked again because a successful read need not have brought in all 8 bytes, for instance
        // at the end of the file.
        if (!Holds(w, at, 8))
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    }
    const auto value = static_cast<int64_t>(rtl::GetLe64(w.buffer.data() + (at - w.filePosition)));
    // The records lie between the first block offset and the index, so an offset outside that
    // stretch is damage. Zero and negative entries are not offsets and pass.
    if (value > 0
        && (static_cast<uint64_t>(value) < r->GetFirstBlockOffset()
            || static_cast<uint64_t>(value) >= r->indexPosition))
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    *entry = value;
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImageReader::ReadBlock(
    uint32_t number, uint64_t position, BlockReadResult* result, uint8_t* data, uint32_t dataSize)
{
    if (!current || !result)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    return ReadBlockIn(current, number, position, result, data, dataSize, 0);
}

// Finds the block as ReadBlock does but delivers no data: the result gets the header, the holder,
// the device, and the position and length of the stored bytes.
native::NTSTATUS CSectorImageReader::LocateBlock(uint32_t number, uint64_t position, BlockReadResult* result)
{
    if (!current || !result)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    return ReadBlockIn(current, number, position, result, nullptr, 0, 0, true);
}

// Works in three steps: find a record to start from, either where the last read stopped or through
// the index; walk forward to the record that covers position; then deliver its data or go on in
// the parent image. A parent is read by a recursive call with the same buffer, and its result
// replaces this one.
native::NTSTATUS CSectorImageReader::ReadBlockIn(CSectorImageObject* image, uint32_t number, uint64_t position,
    BlockReadResult* result, uint8_t* data, uint32_t dataSize, int depth, bool locate)
{
    *result = {};
    // what the block leaves of the buffer reads as zeros, however the call ends; cleared at
    // the end, so that a block's own bytes are not written twice
    struct ClearRest
    {
        uint8_t* data;
        uint32_t size;
        const BlockReadResult* result;
        // The length is taken when the call ends, so a gap, whose dataLength is 0, leaves the
        // whole buffer zeroed.
        ~ClearRest()
        {
            const uint32_t used = std::min(result->dataLength, size);
            if (data && size > used)
                std::memset(data + used, 0, size - used);
        }
    } clearRest { data, dataSize, result };
    if (depth > kMaxParentDepth)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);

    ReadWindow& w = image->blockWindow;
    uint64_t objectPosition = 0;
    uint64_t filePosition = 0;
    const CObjectInImageDataRange* r = nullptr;
    // a read inside the interval the last one ended in goes on from there
    if (image->windowObject == number && w.range && w.objectPosition <= position && position < w.range->GetEnd()) {
        // Going on without the index works only inside one interval. Take 64 KiB intervals and a
        // last record that ended 80 KiB above the base: a read at 100 KiB is also in slot 1 and
        // resumes at 80 KiB, while one at 130 KiB is in slot 2 and needs a lookup. A record that
        // ended exactly on an interval boundary gives no start either, as the next interval has
        // its own index entry.
        const uint64_t interval = w.range->tail.interval;
        const uint64_t base = w.range->GetBase();
        if ((position - base) / interval == (w.objectPosition - base) / interval
            && (w.objectPosition - base) % interval != 0) {
            r = w.range;
            objectPosition = w.objectPosition;
            filePosition = w.nextFilePosition;
        }
    }
    if (!r) {
        int64_t entry = 0;
        uint64_t intervalLength = 0;
        CObjectInImageDataRange* found = nullptr;
        native::NTSTATUS st = LookupIn(image, number, position, &entry, &intervalLength, &found);
        if (st != native::STATUS_SUCCESS)
            return st;
        const CObjectInImage& object = *image->objects.at(number);
        // The lookup gives only a length, so the start is worked out here, from the range if there
        // is one, else from the object's own interval. If neither exists it stays 0.
        uint64_t intervalStart = 0;
        if (found) {
            intervalStart
                = found->GetBase() + (position - found->GetBase()) / found->tail.interval * found->tail.interval;
        } else if (object.interval) {
            intervalStart = position / object.interval * object.interval;
        }
        if (entry == 0) {
            FillGap(result, BlockGap, intervalStart, intervalLength);
            result->holder = image;
            return native::STATUS_SUCCESS;
        }
        // A negative entry hands the entire interval to a parent image. Without
        // ReaderFollowParents it is reported as a flag byte: -1 becomes 0xFF, -128 becomes 0x80,
        // and anything lower is also shown as 0x80.
        if (entry < 0) {
            if (options & ReaderFollowParents) {
                CSectorImageObject* parent = nullptr;
                st = GetParentImage(image, entry, &parent);
                if (st != native::STATUS_SUCCESS)
                    return st;
                return ReadBlockIn(parent, number, position, result, data, dataSize, depth + 1, locate);
            }
            FillGap(result, entry >= -128 ? static_cast<uint8_t>(entry & 0xFF) : 0x80, intervalStart, intervalLength);
            result->holder = image;
            return native::STATUS_SUCCESS;
        }
        r = found;
        objectPosition = intervalStart;
        filePosition = static_cast<uint64_t>(entry);
    }

    windows_system::CBaseDevice* device = DeviceOfPart(*r->part);
    if (!device)
        return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodePartMissing), r->part->name);
    const uint8_t* header = nullptr;
    uint64_t recordSize = 0;
    uint32_t length = 0;
    // walk the records from the indexed one to the one holding position
    for (;;) {
        // Checked on each turn, since the next offset comes from lengths in the file: the walk
        // must stay among the records and below the end of the range.
        if (filePosition < r->GetFirstBlockOffset() || filePosition >= r->indexPosition
            || objectPosition >= r->GetEnd())
            return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock), r->part->name);
        // Close to the index fewer bytes may be left than the longest header takes, so no more
        // than the remaining room is asked for.
        const uint64_t room = r->indexPosition - filePosition;
        const uint64_t need = std::min<uint64_t>(kLongestBlockRecordHeader, room);
        // When only locating, a header read is enough; otherwise the window is filled from this
        // record onwards.
        if (!Holds(w, filePosition, need) || w.range != r) {
            const native::NTSTATUS st
                = locate ? ReadHeaderAt(w, device, *r->part, filePosition) : ReadAt(w, device, *r->part, filePosition);
            if (st != native::STATUS_SUCCESS)
                return NameFailedFile(st, r->part->name);
            w.range = r;
        }
        header = w.buffer.data() + (filePosition - w.filePosition);
        // The flag byte and the 32-bit length take 5 bytes, so less room than that cannot hold a
        // header. This is tested before the header is looked at.
        if (room < 5 || !IsValidBlockRecordHeader(header) || GetBlockRecordHeaderSize(header) > room)
            return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock), r->part->name);
        recordSize = GetBlockRecordSize(header);
        if (recordSize > room)
            return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock), r->part->name);
        length = rtl::GetLe32(header + 1);
        // The first record that ends beyond position covers it. With records of 16 KiB and 48 KiB
        // from 0, position 20 KiB passes the first (16 <= 20) and stops at the second, which
        // starts at 16 KiB and ends at 64 KiB.
        if (objectPosition + length > position)
            break;
        objectPosition += length;
        filePosition += recordSize;
    }
    // the stored data of a record the window does not hold goes straight into the caller's
    // buffer, with the next record's header behind it
    const uint8_t recordFlags = header[0];
    // Gaps, zero blocks and parent references are kept out, as their handling below does not
    // deliver ordinary block data. Stored data larger than the caller's buffer also takes the
    // other way and is refused further down.
    const bool straight = !locate && !Holds(w, filePosition, recordSize) && data && recordFlags != BlockGap
        && recordFlags != BlockZero && recordFlags < kBlockParentReference
        && recordSize - GetBlockRecordHeaderSize(header) <= dataSize;
    if (straight) {
        const uint32_t headerSize = GetBlockRecordHeaderSize(header);
        // Copied before the read, which may replace what the window holds; from then on header
        // points to this copy.
        std::memcpy(result->header, header, headerSize);
        const native::NTSTATUS st = ReadRecordStraight(
            w, device, *r->part, filePosition + headerSize, recordSize - headerSize, r->indexPosition, data, dataSize);
        if (st != native::STATUS_SUCCESS)
            return NameFailedFile(st, r->part->name);
        header = result->header;
    } else if (!locate && !Holds(w, filePosition, recordSize)) {
        const native::NTSTATUS st = ReadAt(w, device, *r->part, filePosition);
        if (st != native::STATUS_SUCCESS)
            return st;
        if (!Holds(w, filePosition, recordSize))
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
        // The read may have moved or refilled the buffer, so the old pointer into it is no longer
        // valid.
        header = w.buffer.data() + (filePosition - w.filePosition);
    }
    const uint32_t headerSize = GetBlockRecordHeaderSize(header);
    // After a straight read header already is result->header, and memcpy must not be given
    // overlapping memory.
    if (header != result->header)
        std::memcpy(result->header, header, headerSize);
    result->headerSize = headerSize;
    result->flags = header[0];
    result->length = length;
    result->blockPosition = objectPosition;
    result->holder = image;
    result->device = device;
    result->dataPosition = filePosition + headerSize;
    // Leaves the end of this record as the starting point for the next call. It is set before the
    // digest and parent steps, so it describes this image even when the data comes from a parent.
    w.objectPosition = objectPosition + length;
    w.nextFilePosition = filePosition + recordSize;
    if (image->hasDigests)
        if (const native::NTSTATUS st = FindRecordDigest(*r->part, device, number, filePosition, result))
            return st;

    const uint8_t flags = header[0];
    const uint64_t storedLength = recordSize - headerSize;
    // Neither kind delivers bytes: dataLength stays 0 and the caller's buffer is cleared on
    // return.
    if (flags == BlockGap || flags == BlockZero)
        return native::STATUS_SUCCESS;
    if (flags >= kBlockParentReference) {
        if (locate && (options & ReaderReturnDigests) && storedLength != 0) {
            result->dataLength = static_cast<uint32_t>(storedLength);
            return native::STATUS_SUCCESS;
        }
        // The caller wants the bytes stored with the reference and not the parent's block.
        // References never take the straight way, so header still points into the window and the
        // bytes can be copied from there.
        if ((options & ReaderReturnDigests) && storedLength != 0) {
            if (!data || dataSize < storedLength)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorBufferTooSmall);
            std::memcpy(data, GetBlockRecordData(header), storedLength);
            result->dataLength = static_cast<uint32_t>(storedLength);
            return native::STATUS_SUCCESS;
        }
        if (options & ReaderFollowParents) {
            // the reference itself is checked here: what is handed on is the parent's record
            if (result->digest && !locate) {
                // MatchesBlockDigest takes the data length from the result, so it is set for the
                // check and put back to 0 afterwards.
                result->dataLength = static_cast<uint32_t>(storedLength);
                if (!MatchesBlockDigest(*result, GetBlockRecordData(header))) {
                    NotifyBlockDigestMismatch(number, objectPosition);
                    return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest), r->part->name);
                }
                result->dataLength = 0;
            }
            // Read as a signed byte the flag becomes the negative parent number: 0xFF is -1, the
            // last name in the list.
            CSectorImageObject* parent = nullptr;
            const native::NTSTATUS st = GetParentImage(image, static_cast<int8_t>(flags), &parent);
            if (st != native::STATUS_SUCCESS)
                return st;
            return ReadBlockIn(parent, number, position, result, data, dataSize, depth + 1, locate);
        }
        // With neither option in force the reference is reported by its flags alone, with no data.
        return native::STATUS_SUCCESS;
    }
    // dataLength has 32 bits, so a longer stored length is refused before the casts below could
    // cut it.
    if (storedLength > 0xFFFFFFFFu)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    if (locate) {
        result->dataLength = static_cast<uint32_t>(storedLength);
        return native::STATUS_SUCCESS;
    }
    if (!data || dataSize < storedLength)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorBufferTooSmall);
    // A straight read has already put the bytes in place.
    if (!straight)
        std::memcpy(data, GetBlockRecordData(header), storedLength);
    result->dataLength = static_cast<uint32_t>(storedLength);
    return native::STATUS_SUCCESS;
}

// The digest covers the record header as well as the data, so both must be in the result as read
// from the file. A block without a digest, or a digest kind without a size, counts as no match.
bool MatchesBlockDigest(const BlockReadResult& block, const uint8_t* data)
{
    uint8_t digest[checksum::kMaxBlockDigestSize];
    const uint32_t size = checksum::BlockDigestSize(block.digestKind);
    return size && block.digest
        && checksum::BlockDigest(block.digestKind, block.header, block.headerSize, data, block.dataLength, digest)
        && std::memcmp(digest, block.digest, size) == 0;
}

// Negative numbers count from the end of the name list: with three parents -1 is index 2, -3 is
// index 0 and -4 is refused. An image already open is reused, otherwise it is opened by name.
native::NTSTATUS CSectorImageReader::GetParentImage(CSectorImageObject* image, int64_t v, CSectorImageObject** parent)
{
    *parent = nullptr;
    const auto n = static_cast<int64_t>(image->parentNames.size());
    if (v >= 0 || n + v < 0)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const auto index = static_cast<size_t>(n + v);
    const std::u16string& name = image->parentNames[index];
    // The name comes from the image file. Allowing only a plain file name keeps the search in the
    // folder of the image's first part.
    if (!IsPlainFileName(name))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const std::u16string full = JoinFolderAndFileName(GetFolderPart(image->firstPartName), name);
    // The name alone does not prove it is the parent: the GUID must agree with the one recorded
    // here, and an image cannot be its own parent.
    if (CSectorImageObject* held = GetImageObject(full)) {
        if (held == image || !held->header || held->header->guid != image->parentGuids[index])
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        *parent = held;
        return native::STATUS_SUCCESS;
    }
    const native::NTSTATUS st = OpenParentByName(full, image->parentGuids[index], parent);
    if (st != native::STATUS_SUCCESS)
        return NameFailedFile(st, full);
    // a file of that name that is another image
    if (!*parent)
        return NameFailedFile(Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter), full);
    return native::STATUS_SUCCESS;
}

// Success with a null parent means the file exists but holds another image, so callers have to
// check the pointer as well as the status.
native::NTSTATUS CSectorImageReader::OpenParentByName(
    const std::u16string& fullName, const Guid& guid, CSectorImageObject** parent)
{
    *parent = nullptr;
    windows_system::CBaseDevice* device = nullptr;
    native::NTSTATUS st = GetPartDevice(fullName, &device);
    if (st != native::STATUS_SUCCESS)
        return st;
    // The status was a success but there is no device. An error already recorded is kept, and a
    // missing part is reported only when there is none.
    if (!device) {
        if (!basement::CErrorInformation::GetInstance().IsSet())
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodePartMissing);
        return native::STATUS_UNSUCCESSFUL;
    }
    HeaderRecord header;
    st = ReadImageHeader(device, compressionFactory, &header);
    if (st != native::STATUS_SUCCESS)
        return st;
    // a file of that name that is another image is not the parent
    if (header.guid != guid)
        return native::STATUS_SUCCESS;
    // The caller's current image must survive the opening of a parent, so all three values are put
    // back afterwards, on failure too. The name is copied, not referenced, because currentName
    // itself may change.
    CSectorImageObject* keep = current;
    windows_system::CBaseDevice* keepDevice = currentDevice;
    const std::u16string keepName = currentName;
    st = OpenImageObjectAs(device, true, parent);
    current = keep;
    currentDevice = keepDevice;
    currentName = keepName;
    return st;
}

// Opens the parents named by the current image ahead of any block read. It relies on
// OpenParentByName putting current back, since the loop goes on reading its lists.
native::NTSTATUS CSectorImageReader::OpenParentImages()
{
    if (!current || current->parentNames.size() != current->parentGuids.size())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const std::u16string folder = GetFolderPart(current->firstPartName);
    for (size_t i = 0; i < current->parentNames.size(); ++i) {
        const std::u16string& name = current->parentNames[i];
        if (!IsPlainFileName(name))
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        const std::u16string full = JoinFolderAndFileName(folder, name);
        // An image already held under that name is not compared by GUID here; GetParentImage does
        // so when a block refers to it.
        if (GetImageObject(full))
            continue;
        // A null parent after success, a file holding another image, does not stop the loop;
        // GetParentImage reports it once a block needs that parent.
        CSectorImageObject* parent = nullptr;
        const native::NTSTATUS st = OpenParentByName(full, current->parentGuids[i], &parent);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    return native::STATUS_SUCCESS;
}

} // namespace image
