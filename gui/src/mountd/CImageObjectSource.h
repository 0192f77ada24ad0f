#pragma once
// A drive or volume stored in an image, shown as a virtual disk of the mount service: the
// sector image reader over the split files of the image and its parents, with the password
// of each image, its blocks decoded on demand and the last 64 of them kept. Reads run side
// by side: only finding the blocks takes turns (the reader reads the image's index and
// record headers in order); their stored bytes are read from the split files and decoded
// outside that lock, by the reads that need them and by a few helper threads. A block
// another thread is reading or decoding is waited for, not read or decoded twice. Reads
// that run forward have the next blocks found, read and decoded by the helpers before they
// are asked for. What the image does not hold (unused sectors, regions left out) reads as
// zeros. The blocks of images stored without compression and encryption are not read
// here at all when the caller can take them from the image files (Map); the helpers find
// where they lie ahead of a stream of such reads, as they find and decode the others.
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/mountd/ReadStream.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"
#include "platform/imgmount/IVirtualDiskSource.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace image {

class CImageObjectSource : public imgmount::IVirtualDiskSource
{
public:
    // decoded blocks kept for the next reads, beside at most kUnreadBlocks decoded ahead
    // that no read has had yet
    static constexpr size_t kCachedBlocks = 64;
    static constexpr size_t kUnreadBlocks = 64;
    // Threads decoding queued blocks beside the reads, one fewer than the cores at most. A
    // stream of reads of a compressed volume keeps about one and a half cores decoding;
    // every further helper mostly added a sleep and a wake-up per block: with 7 of them the
    // service spent 1.1 s of system time per GiB read on a busy machine, with 3 of them
    // 0.8 s, and the reads took 13 % less time.
    static constexpr unsigned kMaxHelpers = 3;
    // blocks one read loads before it waits for them and copies them out
    static constexpr size_t kRoundBlocks = 32;
    // Reading ahead: reads that start within kStreamSlack of where the last ones ended run
    // forward (one wholly before the first read of their stream starts a stream of its own,
    // ReadStream); the blocks up to kAheadBytes behind the farthest end are queued for the
    // helpers (at most kAheadBlocks at a time), in steps of kAheadStep. The kernel asks
    // for 256 KiB or so at a time; with 2 MiB ready ahead a compressed volume read 6 %
    // faster than with 1 MiB. Blocks decoded ahead of a file system that then reads
    // elsewhere are work wasted, so it is not more.
    static constexpr uint64_t kStreamSlack = 8 << 20;
    static constexpr uint64_t kAheadBytes = 2 << 20;
    static constexpr size_t kAheadBlocks = 64;
    static constexpr uint64_t kAheadStep = 256 << 10;

    ~CImageObjectSource() override;
    CImageObjectSource(const CImageObjectSource&) = delete;
    CImageObjectSource& operator=(const CImageObjectSource&) = delete;

    // Opens the image of the first entry (its first split file) with the parents beside it;
    // the passwords of the entries are wiped once the images are open. Shows the drive
    // driveId (volumeId 0) or the volume volumeId. 0xC000000D when the object is not in the
    // image, the reader's status when the image cannot be read (0xC0000001 for a wrong
    // password).
    static native::NTSTATUS Open(const std::vector<imgmount::RegisterEntry>& entries, uint32_t driveId,
        uint32_t volumeId, std::unique_ptr<CImageObjectSource>& source);

    uint64_t Size() const override { return size; }
    native::NTSTATUS Read(uint64_t offset, void* buffer, size_t length) override;
    // For a chain of plain images: the stored blocks as positions in the split files, gaps,
    // zero blocks and the made sectors as extents for Read. The places of blocks found ahead
    // are taken as they are; only the others have their record headers read here.
    std::shared_ptr<const void> Map(uint64_t offset, size_t length, std::vector<Extent>& extents) override;
    // The decoded blocks themselves, the made sectors and zeros, for as long as the caller
    // holds the blocks.
    std::shared_ptr<const void> Slices(uint64_t offset, size_t length, std::vector<Slice>& slices) override;

private:
    // A stretch of the disk: bytes of an image object from objectOffset on, or zeros
    // (object 0). diskStart is where the object lies on its source disk (the value the
    // blocks were enciphered with).
    struct Piece
    {
        uint64_t at = 0;
        uint64_t length = 0;
        uint32_t object = 0;
        uint64_t objectOffset = 0;
        uint64_t diskStart = 0;
    };
    // A block of an object: read as stored and decoded once, then shared by the reads that
    // need it (a read keeps its blocks while it copies from them, even when the cache has
    // let them go).
    // buffers of dropped blocks, taken before new ones are allocated; a block gives its
    // buffer back when its last holder lets it go (a read that still copies from it keeps it)
    struct SparePool
    {
        static constexpr size_t kBuffers = 64;
        std::mutex lock;
        std::vector<std::unique_ptr<uint8_t[]>> buffers;
    };
    struct Block
    {
        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();
        uint32_t object = 0;
        uint64_t start = 0;
        uint64_t length = 0;
        uint64_t lastUse = 0;
        // the bytes the reads have had of it (none: it was loaded ahead)
        uint64_t readBytes = 0;
        bool zero = false; // a gap or a zero block: no data kept
        // Queued: waiting to be read from its file and decoded; Decoding: a thread does that
        enum class State { Queued, Decoding, Ready, Failed } state = State::Queued;
        // as stored until decoded; then the block's bytes, unchanged until it is dropped
        BlockReadResult result;
        // the split file of the stored bytes (at result.dataPosition) while they are unread
        int fd = -1;
        uint64_t diskStart = 0;
        std::unique_ptr<uint8_t[]> data;
        // where data goes back to (set with a buffer from TakeBuffer)
        std::shared_ptr<SparePool> pool;
    };
    // what one read takes from one block (from on), or zeros (no block), at that place of
    // the read
    struct Use
    {
        std::shared_ptr<Block> block;
        uint64_t from = 0;
        size_t at = 0;
        size_t length = 0;
    };

    // where a block of a plain image lies in its split file (fd -1: it goes through Read)
    struct Located
    {
        uint32_t object = 0;
        uint64_t start = 0;
        uint64_t length = 0;
        bool zero = false;
        int fd = -1;
        uint64_t position = 0;
    };

    CImageObjectSource();
    native::NTSTATUS Layout(uint32_t driveId, uint32_t volumeId);
    void AddPiece(uint64_t at, uint64_t length, uint32_t object, uint64_t diskStart);
    void MakeMasterBootRecord(const CImageDrive& drive, const std::vector<CImageRegion*>& regions);
    void MakeGuidPartitionTable(const CImageDrive& drive, const std::vector<CImageRegion*>& regions);
    // The cached or queued block of object holding position, or null.
    std::shared_ptr<Block> Find(uint32_t object, uint64_t position);
    // Finds the block of piece holding position as the reader has it (a gap, a zero block,
    // or where its stored bytes lie), without a buffer; under readerLock.
    native::NTSTATUS Locate(const Piece& piece, uint64_t position, Block& block);
    // gives the block a buffer, a spare one first; under the lock
    bool TakeBuffer(Block& block);
    // Adds a located block to the cache: queued when its stored bytes are still to be read
    // from a split file or decoded, else ready (a gap, a zero block, one the reader had to
    // read that is stored as it is); under the lock. Blocks for the helpers are counted in
    // forHelpers.
    native::NTSTATUS Admit(const std::shared_ptr<Block>& block, bool ahead);
    // Locates the block holding position and admits it; under the lock.
    native::NTSTATUS Load(const Piece& piece, uint64_t position, std::shared_ptr<Block>& block);
    // A helper's part of reading ahead: locates the blocks of [aheadFrom, aheadTo) with the
    // lock let go and admits those no read has loaded meanwhile.
    void LoadAhead(std::unique_lock<std::mutex>& g);
    // drops the blocks used longest ago beyond the ones kept; under the lock
    void Trim();
    // reads a queued block's stored bytes from its file and decodes them; without the lock
    static native::NTSTATUS Process(Block& block);
    // processes the queued block at, the lock released meanwhile; wakeNext: a helper wakes
    // another one for what is still queued
    void ProcessQueued(
        std::unique_lock<std::mutex>& g, std::deque<std::shared_ptr<Block>>::iterator at, bool wakeNext = false);
    void Help();
    // the piece holding offset, or null
    const Piece* PieceAt(uint64_t offset) const;
    // After a read of [start, end): when reads run forward, leaves the stretch ahead of them
    // to the helpers (aheadFrom, aheadTo), its blocks to be read and decoded for Read
    // (forReads) or only found for Map; under the lock.
    void ReadAhead(uint64_t start, uint64_t end, bool forReads);
    // the descriptor of a split file's device, opened the first time; under readerLock
    int FileOf(windows_system::CBaseDevice* device);
    // where a located block lies for Map
    static Located LocatedOf(const Block& block);
    // the located block of object holding position, or null; under the lock
    const Located* FindLocated(uint32_t object, uint64_t position) const;
    // keeps where a block lies (the newest kLocatedBlocks); under the lock
    void Remember(const Located& l);
    // Plans up to kRoundBlocks blocks of [offset, offset + length) into uses, loading the
    // missing ones; offset, at (the place in the read) and length move past what is planned.
    native::NTSTATUS Plan(uint64_t& offset, size_t& at, size_t& length, std::vector<Use>& uses);
    // One round of a read of [start, end): plans it from offset on, reads ahead, and waits
    // until the blocks of the round are ready, reading and decoding its own queued ones
    // meanwhile; under no lock.
    native::NTSTATUS Round(
        uint64_t start, uint64_t end, uint64_t& offset, size_t& at, size_t& length, std::vector<Use>& plan);

    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    encryption::EncryptionFactory encryptions;
    windows_system::CBaseDevice* device = nullptr; // from the factory
    std::unique_ptr<CSectorImageReader> reader;
    // every image of the chain stores its blocks as they are: Map hands them out
    bool plain = false;
    // the split files opened for Map, kept open as long as a caller holds them
    struct PartFiles
    {
        ~PartFiles();
        std::vector<std::pair<windows_system::CBaseDevice*, int>> open;
    };
    std::shared_ptr<PartFiles> partFiles;
    uint64_t size = 0;
    std::vector<Piece> pieces; // in disk order, without holes
    // the first sectors of a drive whose image lacks its partition table (an MBR, or a
    // protective MBR with the GUID table), and the backup GUID table at its end
    std::vector<uint8_t> masterBootRecord;
    uint64_t tailStart = 0;
    std::vector<uint8_t> tailSectors;
    // the cache, the queue and the read-ahead; the decoding is done without it
    std::mutex lock;
    // the reader and the split files opened for Map: finding blocks takes turns; taken after
    // lock where both are held
    std::mutex readerLock;
    std::vector<std::shared_ptr<Block>> cache; // ready ones and those under way
    std::deque<std::shared_ptr<Block>> queue; // waiting to be read and decoded
    std::shared_ptr<SparePool> spare = std::make_shared<SparePool>();
    uint64_t useCount = 0;
    // the reads running forward, and how far blocks are queued ahead of them
    ReadStream stream;
    // the stretch a helper is to find and queue blocks in next (empty: none)
    uint64_t aheadFrom = 0;
    uint64_t aheadTo = 0;
    bool aheadForReads = true;
    // Where the last kLocatedBlocks blocks of a plain image lie, as Map hands them out: found
    // ahead of its stream of reads by the helpers, so that a reply need not wait for the
    // reads of their record headers; under the lock.
    static constexpr size_t kLocatedBlocks = 256;
    std::deque<Located> located;
    std::condition_variable decoded; // a block became ready or failed
    size_t waiting = 0; // reads waiting for decoded
    std::condition_variable work; // a block was queued, or the helpers stop
    size_t idleHelpers = 0; // helpers waiting for work
    size_t forHelpers = 0; // blocks queued for the helpers since they were last woken
    std::vector<std::thread> helpers;
    bool stopping = false;
};

// The mount service's factory of virtual-disk sources.
class CImageObjectSourceFactory : public imgmount::SourceFactory
{
public:
    native::NTSTATUS Open(const std::vector<imgmount::RegisterEntry>& entries, uint32_t driveId, uint32_t volumeId,
        std::unique_ptr<imgmount::IVirtualDiskSource>& source) override;
};

} // namespace image
