#pragma once
// The in-memory model of an opened image: the image object with its header, coders and
// parent chain, one record per segment file, one entry per imaged region or volume with
// its presence bitmap, and one data range per run of an object in a segment.
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/image/format/ImageRecords.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace image {

// Codes of the image model.
enum ImageModelCode : int32_t {
    CodeBitmapCountMismatch = 134,
    CodeImageObjectIncomplete = 137,
};

class CObjectInImage;
class CSectorImageDeviceObject;

// One bit per index interval of an object (the last, shorter interval included); bit i is
// set when index entry i is not 0.
class CFooterBitmapObject
{
public:
    // a zeroed buffer for every interval of the object; 0xC000009A (code 3) without memory
    native::NTSTATUS Init(uint64_t objectSize, uint64_t interval);
    // one bit per little-endian u64 entry starting at bit base / interval; the bits walked
    // must number the entries (else 0xC0000001, code 134)
    native::NTSTATUS SetBits(const uint8_t* entries, size_t byteLength, uint64_t base);
    // whether the interval holding position is stored; intervalLength receives its length
    // (the rest of the object for the last one)
    bool TestBit(uint64_t position, uint64_t* intervalLength) const;
    void Clear();

    bool IsValid() const { return valid; }
    uint64_t GetIntervalCount() const { return intervalCount; }
    // intervals the bitmap holds, the last, shorter one included
    uint64_t GetBitCount() const { return bitCount; }

private:
    std::vector<uint8_t> buffer;
    uint64_t objectSize = 0;
    uint64_t interval = 0;
    uint64_t intervalCount = 0;
    uint64_t bitCount = 0;
    bool valid = false;
};

// One data run of an object in one segment file.
class CObjectInImageDataRange
{
public:
    virtual ~CObjectInImageDataRange() = default;
    // file offset of the run's first block record
    virtual uint64_t GetFirstBlockOffset() const { return startOffset + kStartRecordSize; }
    virtual bool IsLastRange() const { return lastRange; }
    virtual uint64_t GetCoveredLength() const { return tail.covered; }
    virtual uint64_t GetBase() const { return tail.base; }
    // object position behind the run
    uint64_t GetEnd() const { return tail.base + tail.covered; }

    uint64_t startOffset = 0;
    StartRecord start;
    uint64_t indexPosition = 0; // file position of the index record
    IndexTail tail;
    CSectorImageDeviceObject* part = nullptr; // not owned
    CObjectInImage* object = nullptr; // not owned; null when the number names no object
    bool lastRange = false;
};

// A device of an image: its name.
class CBaseImageDeviceObject
{
public:
    virtual ~CBaseImageDeviceObject() = default;
    std::u16string name;
};

// One segment file: its length, its runs and a copy of its trailer's 17 bytes.
class CSectorImageDeviceObject : public CBaseImageDeviceObject
{
public:
    // 1 when the trailer copy is all zero, else the last-segment flag
    bool IsLastPart() const;

    uint64_t length = 0;
    uint64_t dataStart = 0; // behind the object-table block
    std::multimap<uint32_t, std::unique_ptr<CObjectInImageDataRange>> ranges; // by object number
    uint64_t trailerPosition = 0;
    uint8_t trailer[kTrailerTailSize] {};
    // the digest record of the segment's digest run (both 0: the segment has none), and
    // the record itself once a block of the segment was asked for
    uint64_t digestRecordStart = 0;
    uint64_t digestRecordEnd = 0;
    std::unique_ptr<BlockDigestRecord> digests;
    bool HasDigestRun() const { return digestRecordEnd > digestRecordStart; }
};

// One imaged region or volume.
class CObjectInImage
{
public:
    uint32_t number = 0;
    CFooterBitmapObject bitmap;
    std::map<uint64_t, CObjectInImageDataRange*> ranges; // by end position; owned by the segments
    CImageRegion* region = nullptr; // not owned
    CImageVolume* volume = nullptr; // not owned
    uint64_t interval = 0;

    uint64_t GetSize() const;
    // the range holding position, or null
    CObjectInImageDataRange* FindRange(uint64_t position) const;
};

// The base of an image being read: its header, its coders from the factories and the
// parent chain of its header.
class CBaseImageObject
{
public:
    CBaseImageObject() = default;
    virtual ~CBaseImageObject();
    CBaseImageObject(const CBaseImageObject&) = delete;
    CBaseImageObject& operator=(const CBaseImageObject&) = delete;

    // deletes the segment records
    virtual void Clear();

    // Gives the coders back and makes them anew from the header: the encryption of its id
    // when a password is given, the data-block compression of its id; then loads the
    // parent list. 0xC000000D when the factory of a coder the header names is missing.
    native::NTSTATUS SetCoders(const std::u16string* password);
    void LoadParentList();
    void SetFactories(encryption::EncryptionFactory* encryptions, compression::CompressionFactory* compressions)
    {
        encryptionFactory = encryptions;
        compressionFactory = compressions;
    }

    std::unique_ptr<HeaderRecord> header;
    encryption::CBaseEncryption* encryption = nullptr; // from the factory
    compression::CBaseCompression* compression = nullptr; // from the factory
    encryption::EncryptionFactory* encryptionFactory = nullptr; // not owned
    compression::CompressionFactory* compressionFactory = nullptr; // not owned
    std::vector<std::unique_ptr<CSectorImageDeviceObject>> segments; // segment records in order
    std::vector<std::u16string> parentNames;
    std::vector<Guid> parentGuids;

protected:
    void ReleaseCoders();
};

// Bytes that a read fills before anyone looks at them: a vector of them is grown without
// being zeroed first.
template<class T> struct UnfilledAllocator : std::allocator<T>
{
    template<class U> struct rebind
    {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template<class U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept { }
    template<class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template<class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using UnfilledBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// A read window of a segment file: the bytes at filePosition, fill bytes long. The
// buffer starts small and doubles, up to limit, while the reads go on where the last
// one ended, so that a reader that reads one record or a few pays for no more.
struct ReadWindow
{
    static constexpr uint64_t kEmpty = ~uint64_t { 0 };
    UnfilledBytes buffer;
    uint32_t limit = 0;
    uint64_t filePosition = kEmpty;
    uint64_t fill = 0;
    const CObjectInImageDataRange* range = nullptr;
    uint64_t objectPosition = 0; // reached by the last read
    uint64_t nextFilePosition = 0; // reached by the last read
    void Reset()
    {
        filePosition = kEmpty;
        fill = 0;
        range = nullptr;
        objectPosition = 0;
        nextFilePosition = 0;
    }
};

inline constexpr uint32_t kIndexWindowSize = 8 * 1024;
inline constexpr uint32_t kBlockWindowSize = 1024 * 1024 / 4096 * 4096;
// a window's first buffer: room for the largest record with its header
inline constexpr uint32_t kFirstWindowSize = 96 * 1024;

// One opened image.
class CSectorImageObject : public CBaseImageObject
{
public:
    CSectorImageObject() = default;
    ~CSectorImageObject() override;

    // empties drives, volumes, object entries, file lists, then the base
    void Clear() override;

    // the entry's region or volume (and with drive, the drive of a region, or the drive
    // of that number itself); unknown number: 0xC000000D, code 4
    native::NTSTATUS FindObject(
        uint32_t number, CImageVolume** volume, CImageRegion** region, CImageDrive** drive = nullptr) const;
    uint64_t GetObjectSize(uint32_t number) const;
    bool HasData(uint32_t number) const;
    // length of the interval holding position (shorter at the object's end); 0 without
    // interval or size
    uint64_t GetIntervalLength(const CObjectInImage& object, uint64_t position) const;
    void FreeBitmaps();
    // after the last segment: intervals, last ranges and the volumes of the file lists;
    // 0xC0000001 (code 137) without header, objects or reserved size
    native::NTSTATUS Finish();

    std::u16string firstPartName;
    std::vector<uint8_t> objectTableBlock; // as stored in the first segment
    uint64_t reservedSize = 0;
    uint32_t windowObject = 0; // the object the windows were last used for
    std::vector<std::unique_ptr<CImageDrive>> drives; // own their regions
    std::vector<std::unique_ptr<CImageVolume>> volumes;
    std::vector<std::u16string> masks;
    std::vector<std::u16string> secondMasks;
    ReadWindow indexWindow;
    ReadWindow blockWindow;
    std::map<uint32_t, std::unique_ptr<CObjectInImage>> objects;
    std::map<uint32_t, CImageDrive*> driveOfObject; // region number -> drive
    std::vector<CFileInImageInfo> fileList1; // table B
    std::vector<CFileInImageInfo> fileList2; // table A
    // whether every segment ends with a digest run (set by Finish): then every block record
    // read from the image is checked against its digest
    bool hasDigests = false;
};

// The size each object of the opened image was recorded with, by object number, for the
// objects its segment files hold. An image without segments: 0xC000000D (code 4).
native::NTSTATUS CollectObjectSizes(const CSectorImageObject* image, std::map<uint32_t, uint64_t>& out);
// The image's header names parent images: its objects may have to be looked up through
// the chain.
bool HasParentImages(const CBaseImageObject* image);

} // namespace image
