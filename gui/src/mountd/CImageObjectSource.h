#pragma once
// A drive or volume stored in an image, shown as a virtual disk of the mount service: the
// sector image reader over the part files of the image and its parents, with the password
// of each image, its blocks decoded on demand and the last 64 of them kept. The blocks after
// one that was read are decoded ahead by a few workers. What the image does not hold
// (unused sectors, regions left out) reads as zeros.
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"
#include "platform/imgmount/IVirtualDiskSource.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace image {

class CImageObjectSource : public imgmount::IVirtualDiskSource
{
public:
    // decoded blocks kept for the next reads
    static constexpr size_t kCachedBlocks = 64;
    // blocks decoded ahead of the last one read, and the workers decoding them
    static constexpr uint64_t kReadAheadBlocks = 16;
    static constexpr unsigned kMaxWorkers = 4;

    ~CImageObjectSource() override;
    CImageObjectSource(const CImageObjectSource&) = delete;
    CImageObjectSource& operator=(const CImageObjectSource&) = delete;

    // Opens the image of the first entry (its first part file) with the parents beside it;
    // the passwords of the entries are wiped once the images are open. Shows the drive
    // driveId (volumeId 0) or the volume volumeId. 0xC000000D when the object is not in the
    // image, the reader's status when the image cannot be read (0xC0000001 for a wrong
    // password).
    static native::NTSTATUS Open(const std::vector<imgmount::RegisterEntry>& entries, uint32_t driveId,
        uint32_t volumeId, std::unique_ptr<CImageObjectSource>& source);

    uint64_t Size() const override { return size; }
    native::NTSTATUS Read(uint64_t offset, void* buffer, size_t length) override;

private:
    // A stretch of the disk: bytes of an image object from objectOffset on, or zeros
    // (object 0). diskStart is where the object lies on its source disk (the value the
    // blocks were enciphered with); interval the object's index interval.
    struct Piece
    {
        uint64_t at = 0;
        uint64_t length = 0;
        uint32_t object = 0;
        uint64_t objectOffset = 0;
        uint64_t diskStart = 0;
        uint64_t interval = 0;
    };
    struct CachedBlock
    {
        uint32_t object = 0;
        uint64_t start = 0;
        uint64_t length = 0; // 0: the slot is empty
        uint64_t lastUse = 0;
        bool zero = false; // a gap or a zero block: no data kept
        std::vector<uint8_t> data;
    };
    // a block being read and decoded: an object and the index interval it starts in
    using Loading = std::pair<uint32_t, uint64_t>;

    CImageObjectSource();
    native::NTSTATUS Layout(uint32_t driveId, uint32_t volumeId);
    void AddPiece(uint64_t at, uint64_t length, uint32_t object, uint64_t diskStart);
    void MakeMasterBootRecord(const CImageDrive& drive, const std::vector<CImageRegion*>& regions);
    // Reads and decodes the block of the object holding position (the reader for one caller
    // at a time, the decoding in parallel).
    native::NTSTATUS Load(uint32_t object, uint64_t position, uint64_t diskStart, CachedBlock& block);
    // the block as stored, into this thread's buffer; under readerLock
    native::NTSTATUS ReadStored(uint32_t object, uint64_t position, BlockReadResult& result);
    native::NTSTATUS Decode(
        uint32_t object, uint64_t position, uint64_t diskStart, const BlockReadResult& result, CachedBlock& block);
    // the cached block holding position, or null; under cacheLock
    CachedBlock* Find(uint32_t object, uint64_t position);
    // puts a block into the slot used longest ago; under cacheLock
    CachedBlock* Store(CachedBlock&& block);
    // The decoded block of the piece holding position, from the cache, from a reader who is
    // loading it, or loaded now; stays valid while the held cacheLock is.
    native::NTSTATUS Block(
        const Piece& piece, uint64_t position, std::unique_lock<std::mutex>& held, const CachedBlock** block);
    // hands the blocks after position of the piece to the workers; under cacheLock
    void ReadAhead(const Piece& piece, uint64_t position);
    void Work();

    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    encryption::EncryptionFactory encryptions;
    windows_system::CBaseDevice* device = nullptr; // from the factory
    std::unique_ptr<CSectorImageReader> reader;
    uint64_t size = 0;
    std::vector<Piece> pieces; // in disk order, without holes
    std::vector<uint8_t> masterBootRecord; // the first sector of a drive whose image lacks it
    std::mutex readerLock; // the reader reads for one caller at a time
    std::mutex cacheLock; // the cache, the loads under way and the workers' queue
    std::condition_variable cacheChanged;
    std::vector<CachedBlock> cache;
    std::set<Loading> loading; // being read
    std::set<Loading> queued; // waiting for a worker
    uint64_t nextSequential = 0; // where the last read ended
    uint64_t uses = 0;
    // the workers that read ahead
    std::deque<std::pair<Piece, uint64_t>> jobs;
    std::condition_variable jobWaiting;
    std::vector<std::thread> workers;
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
