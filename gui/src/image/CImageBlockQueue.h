#pragma once
// The bounded queue of block entries between two pipeline threads, and the block
// descriptor that every entry carries. One producer fills the next free entry, one
// consumer takes the oldest filled one; each side sleeps on an event while the queue is
// full or empty and is woken only past a mark, so that threads do not wake per entry.
#include "platform/native/Objects.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace compression {
class CBaseCompression;
}
namespace encryption {
class CBaseEncryption;
}

namespace image {

// 65536 plus a tenth: room for a block whose coding made it larger.
constexpr uint32_t BlockEntryBufferSize = 72089;
// Room for the largest digest of a block record (SHA-512).
constexpr uint32_t BlockDigestRoom = 64;

// The coders of an image a block was read from: its encryption, then its compression; and
// the names of the image's files, which a failure on one of its blocks names.
struct CoderSet
{
    encryption::CBaseEncryption* encryption = nullptr;
    compression::CBaseCompression* compression = nullptr;
    const std::vector<std::u16string>* files = nullptr; // BlockDescriptor::part indexes it
};

enum BlockOptions : uint16_t {
    BlockOptionNoCompression = 0x0001, // lies mostly in ranges stored without compression
    BlockOptionRegion = 0x0002,
    BlockOptionVolume = 0x0004,
    BlockOptionFirstBlock = 0x0800,
};

// Block record flags of the image file format.
enum BlockRecordFlags : uint8_t {
    BlockRecordGap = 0x00,
    BlockRecordPlain = 0x01,
    BlockRecordCompressed = 0x02,
    BlockRecordEnciphered = 0x04,
    BlockRecordAllZero = 0x08,
    BlockRecordReference = 0x80,
};

#pragma pack(push, 1)
struct BlockDescriptor
{
    uint64_t position; // offset of the block within its object
    uint64_t diskOffset; // offset on its disk; the encryption initial value
    uint64_t interval; // index interval of the object; a block never crosses a multiple of it
    void* object; // the image content object (a region or a volume)
    CoderSet* coderSet; // coders of the image the block was read from; null from a disk
    int8_t generation; // 0 current data, -1 unchanged against the parent, -2 its parent ...
    uint16_t options; // BlockOptions
    // The digest of the block record as the image stores it (header and stored data), 0:
    // none. Towards an image the coder computes it; out of one the reader hands over the
    // stored digest and the decoder checks the record against it before decoding it.
    uint8_t digestKind; // checksum id
    uint8_t part; // the file of the image the block was read from (CoderSet::files), kNoPart
    uint8_t reserved[6]; // keeps the record header's length fields on their 4-byte places
    uint8_t digest[BlockDigestRoom];
    // the last three fields are, byte for byte, the header of a block record
    uint8_t recordFlags; // BlockRecordFlags
    uint32_t length; // plain data length, or the gap length
    uint32_t storedLength; // bytes in the buffer when bit 1, 2 or 7 of the flags is set
};
#pragma pack(pop)
static_assert(sizeof(BlockDescriptor) == 44 + BlockDigestRoom + 2 * sizeof(void*));

// a block's part when it was not read from an image file, or from one of too many files
constexpr uint8_t kNoPart = 0xFF;

// the name of the image file a block was read from; empty when it is not known
inline std::u16string FileOfBlock(const BlockDescriptor& d, const CoderSet& coders)
{
    return coders.files && d.part < coders.files->size() ? (*coders.files)[d.part] : std::u16string();
}

// The 9-byte block record header inside a descriptor.
inline const uint8_t* RecordHeader(const BlockDescriptor* d)
{
    return &d->recordFlags;
}
constexpr uint32_t kRecordHeaderSize = 9;

// Data bytes an entry's buffer holds, by its flags.
uint32_t BufferedBytes(const BlockDescriptor* d);

// One entry: the descriptor, then the pointer to its data buffer.
struct BlockEntry
{
    BlockDescriptor descriptor;
    uint8_t* buffer;
};

// The data buffer of an entry (the pointer that follows its descriptor).
inline uint8_t* EntryBuffer(BlockDescriptor* d)
{
    return reinterpret_cast<BlockEntry*>(d)->buffer;
}

class CImageBlockQueue
{
public:
    explicit CImageBlockQueue(uint32_t count);
    virtual ~CImageBlockQueue();
    CImageBlockQueue(const CImageBlockQueue&) = delete;
    CImageBlockQueue& operator=(const CImageBlockQueue&) = delete;

    // Producer side: the entry at the write position, null when full; Commit hands it on.
    BlockDescriptor* GetWriteEntry();
    void Commit();
    // Consumer side: the oldest filled entry, null when empty; Release gives it back.
    BlockDescriptor* GetReadEntry();
    void Release();

    // The events to wait on. Each call decides under the lock whether the caller has to
    // sleep: then it marks that side as waiting and resets the event; otherwise it sets
    // the event so that the wait returns at once.
    native::HANDLE GetDataEvent();
    native::HANDLE GetSpaceEvent();

    bool IsEmpty();
    bool IsFull();
    // End of stream: wakes a consumer that waits for the low mark when entries are left.
    void WakeConsumer();
    // Inserts k empty entries in front of the write position (used by producers that
    // emit several entries per entry they consume, instead of waiting on a full queue).
    // Returns the number of entries added.
    uint32_t Grow(uint32_t k);

    uint32_t GetCount();
    uint32_t GetCapacity();
    uint32_t GetLowMark();
    uint32_t GetHighMark();
    uint32_t GetBufferSize() const { return bufferSize; }

private:
    struct Node
    {
        BlockEntry entry; // first, so that a descriptor pointer is an entry pointer
        Node* next;
    };
    static Node* NewNode();
    void SetMarks();

    Node* first = nullptr;
    Node* writePos = nullptr;
    Node* readPos = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t lowMark = 0;
    uint32_t highMark = 0;
    uint32_t bufferSize = BlockEntryBufferSize;
    native::HANDLE dataEvent = nullptr;
    native::HANDLE spaceEvent = nullptr;
    uint8_t consumerWaiting = 0;
    uint8_t producerWaiting = 0;
    std::mutex lock;
};

} // namespace image
