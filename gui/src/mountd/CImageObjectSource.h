#pragma once
// A drive or volume stored in an image, shown as a virtual disk of the mount service: the
// sector image reader over the split files of the image and its parents, with the password
// of each image, its blocks decoded on demand and the last 64 of them kept. The blocks one
// read needs are read from the image in order and decoded side by side on a few threads.
// What the image does not hold (unused sectors, regions left out) reads as zeros.
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"
#include "platform/imgmount/IVirtualDiskSource.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace image {

class CImageObjectSource : public imgmount::IVirtualDiskSource
{
public:
    // decoded blocks kept for the next reads
    static constexpr size_t kCachedBlocks = 64;
    // threads decoding the blocks of one read beside the reading one: the loop asks for up
    // to 1 MiB at a time, many blocks, decoded side by side on as many cores as there are
    static constexpr unsigned kMaxHelpers = 7;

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
    // blocks were enciphered with).
    struct Piece
    {
        uint64_t at = 0;
        uint64_t length = 0;
        uint32_t object = 0;
        uint64_t objectOffset = 0;
        uint64_t diskStart = 0;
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

    CImageObjectSource();
    native::NTSTATUS Layout(uint32_t driveId, uint32_t volumeId);
    void AddPiece(uint64_t at, uint64_t length, uint32_t object, uint64_t diskStart);
    void MakeMasterBootRecord(const CImageDrive& drive, const std::vector<CImageRegion*>& regions);
    void MakeGuidPartitionTable(const CImageDrive& drive, const std::vector<CImageRegion*>& regions);
    // A block one read needs, read as stored and decoded into its cache slot.
    struct Pending
    {
        BlockReadResult result;
        uint64_t diskStart = 0;
        CachedBlock* slot = nullptr;
        std::vector<uint8_t> stored;
        native::NTSTATUS status = native::STATUS_SUCCESS;
    };
    // the cached block of object holding position, or null
    CachedBlock* Find(uint32_t object, uint64_t position);
    // the slot used longest ago that no block of the current read holds
    CachedBlock* FreeSlot();
    // Reads the blocks of [offset, offset + length) that are not cached, in order, into
    // pending and their slots.
    native::NTSTATUS ReadMissing(uint64_t offset, uint64_t length);
    // decodes the pending blocks, on the helpers too when there are several
    void DecodePending();
    static native::NTSTATUS Decode(Pending& block);
    void Help();

    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    encryption::EncryptionFactory encryptions;
    windows_system::CBaseDevice* device = nullptr; // from the factory
    std::unique_ptr<CSectorImageReader> reader;
    uint64_t size = 0;
    std::vector<Piece> pieces; // in disk order, without holes
    // the first sectors of a drive whose image lacks its partition table (an MBR, or a
    // protective MBR with the GUID table), and the backup GUID table at its end
    std::vector<uint8_t> masterBootRecord;
    uint64_t tailStart = 0;
    std::vector<uint8_t> tailSectors;
    std::mutex lock; // one read at a time: the reader reads the image in order
    std::vector<CachedBlock> cache;
    uint64_t uses = 0;
    std::vector<Pending> pending;
    size_t pendingCount = 0;
    // the helpers and the blocks of the current read they take in turn
    std::vector<std::thread> helpers;
    std::mutex helpLock;
    std::condition_variable helpWanted;
    std::condition_variable helpDone;
    uint64_t batch = 0; // counts the reads handed out
    size_t batchSize = 0; // blocks of the read handed out
    size_t nextPending = 0;
    size_t decoded = 0;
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
