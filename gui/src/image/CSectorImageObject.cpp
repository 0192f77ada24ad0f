/*
 * Holds the contents of an image once its segments are read, and answers lookups by object number
 * and by position. The header, segments, objects and ranges must be in place before Finish, which
 * derives the index intervals, marks last ranges, links the file lists to volumes and checks the
 * digests. SetCoders creates the decoders the header asks for and also loads the parent list.
 * Objects, file lists and the drive map refer to volumes and drives by pointer, so Clear empties
 * them before their targets.
 */
#include "gui/src/image/CSectorImageObject.h"

#include "gui/src/image/format/CSectorImage.h"
#include "gui/src/image/format/FormatSupport.h"

#include <cstring>
#include <new>

namespace image {

namespace {

constexpr int32_t kFileId = 40;

// The line passed in tells the failing checks of this file apart in the error record.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

} // namespace

// ---- presence bitmap ----

native::NTSTATUS CFooterBitmapObject::Init(uint64_t size, uint64_t step)
{
    // Starting empty means that a failed Init leaves an invalid bitmap and not the previous one.
    Clear();
    if (step == 0)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    objectSize = size;
    interval = step;
    intervalCount = size / step;
    // A shorter last interval gets a bit of its own: size 10 with step 4 has 2 full intervals and
    // 3 bits, kept in one byte.
    bitCount = intervalCount + (size % step != 0);
    try {
        buffer.assign(static_cast<size_t>((bitCount + 7) / 8), 0);
    } catch (const std::bad_alloc&) {
        Clear();
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    }
    valid = true;
    return native::STATUS_SUCCESS;
}

// Each entry is a 64-bit little-endian value and stands for one interval, starting with the one
// that contains base. A nonzero entry sets its bit; a zero entry leaves the bit as it was, so
// calls add up. Bytes beyond the last full entry are ignored.
native::NTSTATUS CFooterBitmapObject::SetBits(const uint8_t* entries, size_t byteLength, uint64_t base)
{
    const size_t count = byteLength / 8;
    if (!valid || !entries || count == 0)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const uint64_t first = base / interval;
    size_t walked = 0;
    for (uint64_t bit = first; walked < count && bit < bitCount; ++bit, ++walked)
        if (rtl::GetLe64(entries + 8 * walked) != 0)
            buffer[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    // More entries than bits left is an error, though the bits that fit are already set. With 3
    // bits, interval 4 and base 4, three entries start at bit 1 and two are walked.
    if (walked != count)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBitmapCountMismatch);
    return native::STATUS_SUCCESS;
}

// A false result can mean a clear bit or a bad position. The interval length tells them apart, as
// it is 0 just in the second case.
bool CFooterBitmapObject::TestBit(uint64_t position, uint64_t* intervalLength) const
{
    if (intervalLength)
        *intervalLength = 0;
    if (!valid || position >= objectSize) {
        Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
        return false;
    }
    const uint64_t bit = position / interval;
    if (intervalLength) {
        // The last interval may be cut short by the end of the object: size 10, interval 4 and
        // position 9 give start 8 and length 2.
        const uint64_t start = bit * interval;
        *intervalLength = objectSize - start < interval ? objectSize - start : interval;
    }
    return (buffer[bit / 8] >> (bit % 8)) & 1u;
}

void CFooterBitmapObject::Clear()
{
    // Swapping with an empty vector releases the memory, whereas clear() would keep the capacity.
    std::vector<uint8_t>().swap(buffer);
    objectSize = interval = intervalCount = bitCount = 0;
    valid = false;
}

// ---- segments, objects ----

bool CSectorImageDeviceObject::IsLastPart() const
{
    // One nonzero byte shows that the trailer is filled in, and then its first byte decides. A
    // trailer of zeros counts as the last part.
    for (uint8_t b : trailer)
        if (b)
            return trailer[0] != 0;
    return true;
}

// A region takes precedence over a volume, so an object that has both reports the region's length.
uint64_t CObjectInImage::GetSize() const
{
    if (region)
        return region->length;
    if (volume)
        return volume->size;
    return 0;
}

// The map is keyed by the end of each range, which is not part of it. With ends 100 and 200,
// position 100 finds the range that ends at 200. If that range begins after the position, the
// position lies in a gap and the result is null.
CObjectInImageDataRange* CObjectInImage::FindRange(uint64_t position) const
{
    auto it = ranges.upper_bound(position);
    if (it == ranges.end() || it->second->GetBase() > position)
        return nullptr;
    return it->second;
}

// ---- image objects ----

CBaseImageObject::~CBaseImageObject()
{
    CBaseImageObject::Clear();
    header.reset();
    // A factory that is set takes its coder back here, so it must still exist when the image is
    // destroyed.
    ReleaseCoders();
}

// Drops the segments alone; the header and the coders stay.
void CBaseImageObject::Clear()
{
    segments.clear();
}

// A coder goes back to its factory if there is one, otherwise it is deleted. The pointers are
// nulled, so a repeated call does nothing.
void CBaseImageObject::ReleaseCoders()
{
    if (encryption) {
        if (encryptionFactory)
            encryptionFactory->Destroy(encryption);
        else
            delete encryption;
        encryption = nullptr;
    }
    if (compression) {
        if (compressionFactory)
            compressionFactory->Destroy(compression);
        else
            delete compression;
        compression = nullptr;
    }
}

native::NTSTATUS CBaseImageObject::SetCoders(const std::u16string* password)
{
    ReleaseCoders();
    if (!header)
        return native::STATUS_SUCCESS;
    // An encrypted image without a password is no error at this point: no decryption coder is made
    // and the call goes on.
    const bool withKey = header->encryption != 0 && password && !password->empty();
    // a factory is needed for each coder the header names
    if ((withKey && !encryptionFactory) || (header->compression != 0 && !compressionFactory))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (withKey) {
        encryption = encryptionFactory->Create(header->encryption);
        if (encryption)
            encryption->SetPassword(password->c_str());
    }
    if (header->compression != 0)
        compression = compressionFactory->Create(header->compression);
    LoadParentList();
    return native::STATUS_SUCCESS;
}

// Names and guids share an index. A parent without a name is left out of both, so that index can
// differ from the one in the header.
void CBaseImageObject::LoadParentList()
{
    parentNames.clear();
    parentGuids.clear();
    if (!header)
        return;
    for (const auto& p : header->parents) {
        if (p.name.empty())
            continue;
        parentNames.push_back(p.name);
        parentGuids.push_back(p.guid);
    }
}

CSectorImageObject::~CSectorImageObject()
{
    CSectorImageObject::Clear();
}

void CSectorImageObject::Clear()
{
    // Emptied before volumes and drives, because the entries point into them.
    objects.clear();
    driveOfObject.clear();
    fileList1.clear();
    fileList2.clear();
    hasDigests = false;
    volumes.clear();
    drives.clear();
    masks.clear();
    secondMasks.clear();
    indexWindow.Reset();
    blockWindow.Reset();
    CBaseImageObject::Clear();
}

// Each output may be null. On failure none is written, and an object that belongs to no drive
// gives a null drive with success.
native::NTSTATUS CSectorImageObject::FindObject(
    uint32_t number, CImageVolume** volume, CImageRegion** region, CImageDrive** drive) const
{
    auto it = objects.find(number);
    if (it == objects.end()) {
        // a drive has no entry of its own: asked for with its number, it is the drive
        for (const auto& d : drives)
            if (drive && d->GetObjectNumber() == number) {
                if (volume)
                    *volume = nullptr;
                if (region)
                    *region = nullptr;
                *drive = d.get();
                return native::STATUS_SUCCESS;
            }
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    }
    if (volume)
        *volume = it->second->volume;
    if (region)
        *region = it->second->region;
    if (drive) {
        auto d = driveOfObject.find(number);
        *drive = d == driveOfObject.end() ? nullptr : d->second;
    }
    return native::STATUS_SUCCESS;
}

// An unknown number gives 0, the same as an object with neither region nor volume.
uint64_t CSectorImageObject::GetObjectSize(uint32_t number) const
{
    auto it = objects.find(number);
    return it == objects.end() ? 0 : it->second->GetSize();
}

bool CSectorImageObject::HasData(uint32_t number) const
{
    auto it = objects.find(number);
    return it != objects.end() && !it->second->ranges.empty();
}

uint64_t CSectorImageObject::GetIntervalLength(const CObjectInImage& object, uint64_t position) const
{
    const uint64_t size = object.GetSize();
    if (object.interval == 0 || size == 0 || position >= size)
        return 0;
    // Rounds down to the interval's start. With interval 4096 and size 10000, position 9000 starts
    // at 8192 and has 1808 bytes left.
    const uint64_t start = position / object.interval * object.interval;
    return size - start < object.interval ? size - start : object.interval;
}

// The objects stay, but TestBit fails on their bitmaps until Init runs again.
void CSectorImageObject::FreeBitmaps()
{
    for (auto& [number, object] : objects)
        object->bitmap.Clear();
}

native::NTSTATUS CSectorImageObject::Finish()
{
    if (!header || objects.empty() || reservedSize == 0)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeImageObjectIncomplete);
    for (auto& [number, object] : objects) {
        const uint64_t size = object->GetSize();
        // No range means no stored interval to take over, so it is computed from the split size,
        // the object's size and the reserved size.
        if (object->ranges.empty()) {
            object->interval = CSectorImage::ComputeIndexInterval(header->splitSize, size, reservedSize);
            continue;
        }
        // the ranges by end position: the first one begins the object
        CObjectInImageDataRange* first = nullptr;
        for (auto& [end, range] : object->ranges) {
            if (!first || range->GetBase() < first->GetBase())
                first = range;
            // The key is the range's end, so reaching the object's size marks the range that
            // completes it.
            range->lastRange = end >= size;
        }
        // The interval stored with the range of the lowest base applies to the whole object.
        object->interval = first->tail.interval;
    }
    for (auto* list : { &fileList1, &fileList2 })
        for (auto& f : *list) {
            // An entry whose number matches no object gets a null volume, which is not treated as
            // an error.
            auto it = objects.find(f.volumeNumber);
            f.volume = it == objects.end() ? nullptr : it->second->volume;
        }
    // an image written with digests has them in every segment: one without has lost them
    size_t withDigests = 0;
    for (const auto& segment : segments)
        withDigests += segment->HasDigestRun() ? 1 : 0;
    // Either no segment or every segment must have a digest run: 2 out of 3 fails.
    if (withDigests != 0 && withDigests != segments.size())
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    hasDigests = withDigests != 0;
    return native::STATUS_SUCCESS;
}

// Adds to out without emptying it. An object found in several segments gets the same full size
// each time, and one without a range in any segment is not listed.
native::NTSTATUS CollectObjectSizes(const CSectorImageObject* image, std::map<uint32_t, uint64_t>& out)
{
    // the writer's operations report as the writer (file 13)
    constexpr int32_t kWriterFileId = 13;
    if (!image || image->segments.empty())
        return RecordImageError(
            native::STATUS_INVALID_PARAMETER, kWriterFileId, __LINE__, basement::ErrorInvalidParameter);
    for (const auto& segment : image->segments)
        for (const auto& [number, range] : segment->ranges)
            out[number] = image->GetObjectSize(number);
    return native::STATUS_SUCCESS;
}

// Looks at the header's own list, so parents without a name count here although LoadParentList
// skips them.
bool HasParentImages(const CBaseImageObject* image)
{
    return image && image->header && !image->header->parents.empty();
}

} // namespace image
