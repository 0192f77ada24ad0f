#include "gui/src/mountd/CImageObjectSource.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/ProcessThread.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/image/format/SegmentNames.h"
#include "gui/src/storage/model/StorageTypes.h"
#include "gui/src/storage/windows_system/DeviceRegistration.h"

#include "platform/native/NtFile.h"
#include "platform/native/layout/DriveLayout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace image {

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr size_t kMbrEntries = 4;
constexpr uint8_t kBootActive = 0x80;
constexpr uint8_t kTypeExtended = 0x05;
constexpr uint8_t kTypeLinux = 0x83;
// the sectors of a GUID partition table at either end: a header and 128 entries of 128 bytes
constexpr uint64_t kGptTableSectors = 1 + 128 * 128 / kSectorSize;
constexpr size_t kGptEntries = 128;
using native::layout::Guid;
namespace GptType = native::layout::GptType;

// the images' keys: the file name of each entry's first part
PasswordMap PasswordsOf(const std::vector<imgmount::RegisterEntry>& entries)
{
    PasswordMap passwords;
    for (const imgmount::RegisterEntry& e : entries)
        if (!e.files.empty() && e.password && !e.password->empty())
            passwords.try_emplace(GetFileNamePart(GetBaseImageName(e.files.front())), *e.password);
    return passwords;
}

void Wipe(PasswordMap& passwords)
{
    for (auto& [name, text] : passwords)
        explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    passwords.clear();
}

CImageDrive* DriveOfNumber(const CSectorImageObject& image, uint32_t number)
{
    for (const auto& drive : image.drives)
        if (drive->GetObjectNumber() == number)
            return drive.get();
    return nullptr;
}

// A GUID of its own for each drive layout and number: the same disk gets the same ones
// at every mount. Random-kind bits set.
Guid MadeGuid(uint64_t seed, uint64_t number)
{
    Guid g {};
    uint64_t h = 0xCBF29CE484222325 ^ number;
    for (size_t i = 0; i < g.size(); ++i) {
        h = (h ^ (seed >> (8 * (i % 8)))) * 0x100000001B3;
        h ^= h >> 29;
        g[i] = static_cast<uint8_t>(h >> 32);
    }
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

const Guid& KindOf(const CImageVolume* volume)
{
    if (!volume)
        return GptType::kLinuxData;
    const bool fat = volume->fileSystem == storage::FileSystemFat || volume->fileSystem == storage::FileSystemFat32;
    if (volume->flags & storage::VolumeEfiOrReserved)
        return fat ? GptType::kEfiSystem : GptType::kMicrosoftReserved;
    if (fat || volume->fileSystem == storage::FileSystemNtfs)
        return GptType::kBasicData;
    return GptType::kLinuxData;
}

} // namespace

CImageObjectSource::CImageObjectSource()
{
    // the kinds of devices, compressions and encryptions the engine knows
    basement::FactoryGroupList groups { { basement::kEncryptionRegistryGuid, &encryptions },
        { basement::kCompressionRegistryGuid, &compressions }, { basement::kDeviceRegistryGuid, &devices } };
    encryption::RegisterEncryptions(&groups, nullptr);
    compression::RegisterCompressions(&groups, nullptr);
    windows_system::RegisterDevices(&groups, nullptr);
}

CImageObjectSource::~CImageObjectSource()
{
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
    }
    work.notify_all();
    for (std::thread& t : helpers)
        t.join();
    reader.reset();
    if (device) {
        device->Close();
        devices.Destroy(device);
    }
}

native::NTSTATUS CImageObjectSource::Open(const std::vector<imgmount::RegisterEntry>& entries, uint32_t driveId,
    uint32_t volumeId, std::unique_ptr<CImageObjectSource>& source)
{
    if (entries.empty() || entries.front().files.empty())
        return native::STATUS_INVALID_PARAMETER;
    std::unique_ptr<CImageObjectSource> s(new CImageObjectSource);
    s->device = s->devices.Create(windows_system::DeviceKindNativeFileSystem);
    if (!s->device)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    native::NTSTATUS status
        = s->device->Open(entries.front().files.front().c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions);
    if (status != native::STATUS_SUCCESS)
        return status;
    HeaderRecord header;
    if ((status = ReadImageHeader(s->device, &s->compressions, &header)) != native::STATUS_SUCCESS)
        return status;
    if (header.kind < ImageKindUsedSectors || header.kind > ImageKindForensicDrive)
        return native::STATUS_INVALID_PARAMETER;

    PasswordMap passwords = PasswordsOf(entries);
    s->reader = std::make_unique<CSectorImageReader>(header.kind);
    status = s->reader->Initialize(
        s->device, &s->devices, &s->compressions, ReaderFollowParents, true, &s->encryptions, passwords);
    if (status == native::STATUS_SUCCESS && HasParentImages(s->reader->GetCurrentImageObject()))
        status = s->reader->OpenParentImages();
    // every image of the chain holds its key now
    Wipe(passwords);
    s->reader->WipePasswords();
    if (status != native::STATUS_SUCCESS)
        return status;
    if ((status = s->Layout(driveId, volumeId)) != native::STATUS_SUCCESS)
        return status;
    s->plain = true;
    for (const CSectorImageObject* image : s->reader->GetImageList())
        s->plain = s->plain && image->header && image->header->compression == 0 && image->header->encryption == 0;
    s->stream = ReadStream(s->size, kStreamSlack, kAheadBytes, kAheadStep);
    s->partFiles = std::make_shared<PartFiles>();
    // a service confined to some of the machine's cores decodes on those, without more
    // helpers than they can run
    const uint32_t cores = UsableProcessors();
    for (unsigned i = 0; i + 1 < cores && i < kMaxHelpers; ++i)
        s->helpers.emplace_back([raw = s.get()] { raw->Help(); });
    source = std::move(s);
    return native::STATUS_SUCCESS;
}

void CImageObjectSource::AddPiece(uint64_t at, uint64_t length, uint32_t object, uint64_t diskStart)
{
    if (length == 0)
        return;
    pieces.push_back({ at, length, object, 0, diskStart });
}

native::NTSTATUS CImageObjectSource::Layout(uint32_t driveId, uint32_t volumeId)
{
    const CSectorImageObject* image = reader->GetCurrentImageObject();
    if (!image)
        return native::STATUS_UNSUCCESSFUL;
    pieces.clear();
    if (volumeId != 0) {
        CImageVolume* volume = nullptr;
        if (image->FindObject(volumeId, &volume, nullptr, nullptr) != native::STATUS_SUCCESS || !volume)
            return native::STATUS_INVALID_PARAMETER;
        if (image->HasData(volumeId)) {
            size = volume->size;
            AddPiece(0, size, volumeId, volume->GetPartitionOffset());
            return native::STATUS_SUCCESS;
        }
        // region by region, one after the other
        size = 0;
        for (CImageRegion* r : volume->GetImageRegions()) {
            AddPiece(size, r->length, image->HasData(r->GetObjectNumber()) ? r->GetObjectNumber() : 0, r->start);
            size += r->length;
        }
        return native::STATUS_SUCCESS;
    }

    CImageDrive* drive = DriveOfNumber(*image, driveId);
    if (!drive)
        return native::STATUS_INVALID_PARAMETER;
    size = drive->size ? drive->size : drive->sectorCount * drive->bytesPerSector;
    // the drive's regions in disk order; an extended partition is only the frame of the
    // logical ones and the tables between them, which are regions of their own
    std::vector<CImageRegion*> regions = drive->GetImageRegions();
    std::stable_sort(regions.begin(), regions.end(),
        [](const CImageRegion* a, const CImageRegion* b) { return a->start < b->start; });
    uint64_t at = 0;
    for (CImageRegion* r : regions) {
        if ((r->flags & storage::RegionExtended) || r->start < at || r->start >= size)
            continue;
        const uint64_t length = std::min(r->length, size - r->start);
        AddPiece(at, r->start - at, 0, 0);
        CImageVolume* volume = r->GetImageVolume();
        if (volume && image->HasData(volume->GetObjectNumber()) && volume->GetImageRegionCount() == 1) {
            const uint64_t held = std::min(volume->size, length);
            AddPiece(r->start, held, volume->GetObjectNumber(), r->start);
            AddPiece(r->start + held, length - held, 0, 0);
        } else {
            AddPiece(r->start, length, image->HasData(r->GetObjectNumber()) ? r->GetObjectNumber() : 0, r->start);
        }
        at = r->start + length;
    }
    AddPiece(at, size - at, 0, 0);
    if (!pieces.empty() && pieces.front().object == 0) {
        if (drive->kind == storage::DriveKindGpt)
            MakeGuidPartitionTable(*drive, regions);
        else
            MakeMasterBootRecord(*drive, regions);
    }
    return native::STATUS_SUCCESS;
}

void CImageObjectSource::MakeMasterBootRecord(const CImageDrive& drive, const std::vector<CImageRegion*>& regions)
{
    // The image keeps the partitions as regions, not the sector that lists them: a drive
    // with an MBR gets one made from its primary and extended partitions, the tables of the
    // logical partitions being regions of their own.
    std::vector<const CImageRegion*> entries;
    for (const CImageRegion* r : regions) {
        if (r->flags & (storage::RegionGptReserved | storage::RegionDynamicExtent))
            return;
        const bool primary = (r->flags & storage::RegionPartition) && !(r->flags & storage::RegionInExtended);
        if (primary || (r->flags & storage::RegionExtended))
            entries.push_back(r);
    }
    const uint32_t sector = drive.bytesPerSector ? drive.bytesPerSector : kSectorSize;
    if (entries.empty() || entries.size() > kMbrEntries || sector != kSectorSize)
        return;
    native::layout::DriveLayout table;
    table.style = native::layout::Style::Mbr;
    table.entries.resize(kMbrEntries);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CImageRegion& r = *entries[i];
        const CImageVolume* volume = r.GetImageVolume();
        native::layout::LayoutEntry& e = table.entries[i];
        e.start = r.start;
        e.length = r.length;
        e.boot = volume && volume->bootIndicator == kBootActive;
        e.type = (r.flags & storage::RegionExtended) ? kTypeExtended
            : volume && volume->partitionType        ? volume->partitionType
                                                     : kTypeLinux;
    }
    // a table the layout code refuses (not on sectors, past the drive) is not shown
    if (native::layout::MbrCodec::Encode(table, size, kSectorSize, masterBootRecord) != native::STATUS_SUCCESS)
        masterBootRecord.clear();
}

void CImageObjectSource::MakeGuidPartitionTable(const CImageDrive& drive, const std::vector<CImageRegion*>& regions)
{
    // Like the MBR: the table sectors at both ends of the drive made from its partitions,
    // behind a protective MBR. The backup only where the image holds nothing at the end.
    const uint32_t sector = drive.bytesPerSector ? drive.bytesPerSector : kSectorSize;
    if (sector != kSectorSize || pieces.front().length < (kGptTableSectors + 1) * kSectorSize)
        return;
    native::layout::DriveLayout table;
    table.style = native::layout::Style::Gpt;
    uint64_t seed = size;
    for (const CImageRegion* r : regions)
        if ((r->flags & storage::RegionPartition) && !(r->flags & storage::RegionDynamicExtent)) {
            const CImageVolume* volume = r->GetImageVolume();
            native::layout::LayoutEntry e;
            e.start = r->start;
            e.length = r->length;
            e.typeGuid = KindOf(volume);
            if (volume && volume->GetLabel().c_str())
                e.name = reinterpret_cast<const char16_t*>(volume->GetLabel().c_str());
            table.entries.push_back(std::move(e));
            seed = seed * 31 + r->start / kSectorSize;
        }
    if (table.entries.empty() || table.entries.size() > kGptEntries)
        return;
    for (size_t i = 0; i < table.entries.size(); ++i)
        table.entries[i].uniqueGuid = MadeGuid(seed, i + 1);
    table.diskGuid = MadeGuid(seed, 0);

    std::vector<uint8_t> head, tail;
    if (native::layout::GptCodec::Encode(table, size, kSectorSize, head, tail) != native::STATUS_SUCCESS)
        return;
    masterBootRecord = std::move(head);
    const uint64_t backupAt = size / kSectorSize * kSectorSize - tail.size();
    const Piece& end = pieces.back();
    if (end.object == 0 && end.at <= backupAt) {
        tailStart = backupAt;
        tailSectors = std::move(tail);
    }
}

std::shared_ptr<CImageObjectSource::Block> CImageObjectSource::Find(uint32_t object, uint64_t position)
{
    for (const std::shared_ptr<Block>& b : cache)
        if (b->object == object && position >= b->start && position - b->start < b->length)
            return b;
    return nullptr;
}

native::NTSTATUS CImageObjectSource::Locate(const Piece& piece, uint64_t position, Block& b)
{
    BlockReadResult& r = b.result;
    const native::NTSTATUS status = reader->LocateBlock(piece.object, position, &r);
    if (status != native::STATUS_SUCCESS)
        return status;
    if (r.length == 0 || position < r.blockPosition || position - r.blockPosition >= r.length)
        return native::STATUS_IO_DEVICE_ERROR;
    // a gap stands for a whole interval, a stored block for at most a buffer
    b.zero = r.flags == BlockGap || r.flags == BlockZero;
    if (!b.zero && (r.length > BlockEntryBufferSize || r.dataLength > BlockEntryBufferSize))
        return native::STATUS_IO_DEVICE_ERROR;
    if (!b.zero && r.flags == BlockRecordPlain && r.dataLength != r.length)
        return native::STATUS_IO_DEVICE_ERROR;
    if (!b.zero && r.device && r.dataLength > 0)
        b.fd = FileOf(r.device);
    b.object = piece.object;
    b.start = r.blockPosition;
    b.length = r.length;
    b.diskStart = piece.diskStart;
    return native::STATUS_SUCCESS;
}

bool CImageObjectSource::TakeBuffer(Block& b)
{
    {
        const std::lock_guard<std::mutex> g(spare->lock);
        if (!spare->buffers.empty()) {
            b.data = std::move(spare->buffers.back());
            spare->buffers.pop_back();
        }
    }
    if (!b.data)
        b.data.reset(new (std::nothrow) uint8_t[BlockEntryBufferSize]);
    b.pool = spare;
    return b.data != nullptr;
}

CImageObjectSource::Block::~Block()
{
    // the last holder's release of the block orders every read's copy before the next use
    if (!pool || !data)
        return;
    const std::lock_guard<std::mutex> g(pool->lock);
    if (pool->buffers.size() < SparePool::kBuffers)
        pool->buffers.push_back(std::move(data));
}

native::NTSTATUS CImageObjectSource::Admit(const std::shared_ptr<Block>& b, bool ahead)
{
    const BlockReadResult& r = b->result;
    if (b->zero) {
        b->data.reset();
        b->state = Block::State::Ready;
    } else if (!b->data && !TakeBuffer(*b)) {
        return native::STATUS_INSUFFICIENT_RESOURCES;
    } else if (b->fd < 0 && r.flags == BlockRecordPlain) {
        // read as it is stored: nothing left to do
        b->state = Block::State::Ready;
    } else {
        b->state = Block::State::Queued;
        queue.push_back(b);
        // a block stored as it is that a read needs now is read by that read itself; the
        // others are for the helpers, woken once the round lets go of the lock
        if (ahead || (r.flags & (BlockRecordCompressed | BlockRecordEnciphered)))
            ++forHelpers;
    }
    cache.push_back(b);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CImageObjectSource::Load(const Piece& piece, uint64_t position, std::shared_ptr<Block>& block)
{
    auto b = std::make_shared<Block>();
    {
        std::lock_guard<std::mutex> r(readerLock);
        native::NTSTATUS status = Locate(piece, position, *b);
        if (status != native::STATUS_SUCCESS)
            return status;
        if (!b->zero && b->fd < 0) {
            // the stored bytes of a file that cannot be had are read by the reader
            if (!TakeBuffer(*b))
                return native::STATUS_INSUFFICIENT_RESOURCES;
            status = reader->ReadBlock(piece.object, position, &b->result, b->data.get(), BlockEntryBufferSize);
            if (status != native::STATUS_SUCCESS)
                return status;
            if (b->result.blockPosition != b->start || b->result.length != b->length)
                return native::STATUS_IO_DEVICE_ERROR;
        }
    }
    const native::NTSTATUS status = Admit(b, false);
    if (status == native::STATUS_SUCCESS)
        block = std::move(b);
    return status;
}

void CImageObjectSource::LoadAhead(std::unique_lock<std::mutex>& g)
{
    const uint64_t from = aheadFrom;
    const uint64_t to = aheadTo;
    const bool forReads = aheadForReads;
    aheadFrom = aheadTo = 0;
    g.unlock();
    // found with only the reader taking turns: the reads go on meanwhile
    std::vector<std::shared_ptr<Block>> found;
    for (uint64_t at = from; at < to && found.size() < kAheadBlocks;) {
        const Piece* p = PieceAt(at);
        if (!p)
            break;
        uint64_t n = p->at + p->length - at;
        if (p->object != 0) {
            const uint64_t position = p->objectOffset + (at - p->at);
            auto b = std::make_shared<Block>();
            std::unique_lock<std::mutex> r(readerLock);
            // a block that cannot be found now is left to the read that needs it
            if (Locate(*p, position, *b) != native::STATUS_SUCCESS)
                break;
            r.unlock();
            n = std::min(n, b->start + b->length - position);
            // gaps, zero blocks and blocks only the reader can read are left to the reads;
            // Map takes every block of a plain image from where it was found
            if ((!b->zero && b->fd >= 0) || plain)
                found.push_back(std::move(b));
        }
        at += n;
    }
    g.lock();
    for (const std::shared_ptr<Block>& b : found) {
        if (plain)
            Remember(LocatedOf(*b));
        // a read may have loaded it meanwhile; what Map asked for is not read here
        if (!forReads || b->zero || b->fd < 0 || Find(b->object, b->start))
            continue;
        if (Admit(b, true) != native::STATUS_SUCCESS)
            break;
        // the newest: the blocks used longest ago are dropped before it
        b->lastUse = ++useCount;
    }
    // the helpers wake each other for these
    forHelpers = 0;
    Trim();
}

void CImageObjectSource::Trim()
{
    // A stream's reads arrive in any order within the kernel's read-ahead: a block decoded
    // ahead that no read has had yet is kept before the ones the reads have passed, and of
    // these a block read only partly (the rest asked for by a read still to come) before
    // one read whole.
    size_t used = 0;
    size_t unread = 0;
    for (const std::shared_ptr<Block>& b : cache)
        if (b->state == Block::State::Ready)
            ++(b->readBytes ? used : unread);
    const auto oldestOf = [&](auto kind) {
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if ((*it)->state == Block::State::Ready && kind(**it)
                && (oldest == cache.end() || (*it)->lastUse < (*oldest)->lastUse))
                oldest = it;
        return oldest;
    };
    while (used > kCachedBlocks || unread > kUnreadBlocks) {
        const bool read = used > kCachedBlocks;
        auto oldest = read ? oldestOf([](const Block& b) { return b.readBytes >= b.length; }) : cache.end();
        if (oldest == cache.end())
            oldest = oldestOf([read](const Block& b) { return (b.readBytes > 0) == read; });
        // its buffer serves a later block once no read holds it any more (~Block)
        cache.erase(oldest);
        --(read ? used : unread);
    }
}

native::NTSTATUS CImageObjectSource::Process(Block& b)
{
    const BlockReadResult& r = b.result;
    if (b.fd >= 0) {
        // the stored bytes, read from the split file into the block's buffer
        const uint32_t n = r.dataLength;
        uint32_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(b.fd, b.data.get() + done, n - done, static_cast<off_t>(r.dataPosition + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return native::STATUS_IO_DEVICE_ERROR;
            done += static_cast<uint32_t>(got);
        }
        // what the block leaves of the buffer reads as zeros, as from the reader
        if (r.flags == BlockRecordPlain)
            std::memset(b.data.get() + n, 0, BlockEntryBufferSize - n);
        b.fd = -1;
    }
    if (r.flags == BlockRecordPlain)
        return native::STATUS_SUCCESS;
    // Decoded between the block's buffer and this thread's spare one: a step's output lands
    // in the other buffer, and when the decoded bytes end up in the spare one, the two
    // buffers change owners instead of the bytes being copied.
    thread_local std::unique_ptr<uint8_t[]> spareBuffer;
    if (!spareBuffer)
        spareBuffer.reset(new (std::nothrow) uint8_t[BlockEntryBufferSize]);
    if (!spareBuffer)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    CoderSet coders;
    if (r.holder)
        coders = { r.holder->encryption, r.holder->compression };
    BlockDescriptor d {};
    d.position = r.blockPosition;
    d.diskOffset = b.diskStart + r.blockPosition;
    d.coderSet = &coders;
    d.recordFlags = r.flags;
    d.length = static_cast<uint32_t>(r.length);
    d.storedLength = r.dataLength;
    CoderSet last;
    native::NTSTATUS why = native::STATUS_SUCCESS;
    // blocks are decoded on several threads at once: a failed coder's error record stays
    // here rather than in the process-wide one; the status below says it
    basement::ErrorInformation failure {};
    uint8_t* data = b.data.get();
    uint8_t* work = spareBuffer.get();
    if (DecodeBlockData(&d, last, data, work, &why, &failure) != 0 || d.recordFlags != BlockRecordPlain
        || d.storedLength != d.length)
        return native::STATUS_IO_DEVICE_ERROR;
    if (data != b.data.get())
        std::swap(b.data, spareBuffer);
    return native::STATUS_SUCCESS;
}

void CImageObjectSource::ProcessQueued(
    std::unique_lock<std::mutex>& g, std::deque<std::shared_ptr<Block>>::iterator at, bool wakeNext)
{
    std::shared_ptr<Block> b = std::move(*at);
    queue.erase(at);
    b->state = Block::State::Decoding;
    const bool more = wakeNext && !queue.empty() && idleHelpers > 0;
    g.unlock();
    if (more)
        work.notify_one();
    const native::NTSTATUS status = Process(*b);
    g.lock();
    if (status == native::STATUS_SUCCESS) {
        b->state = Block::State::Ready;
    } else {
        // the next read tries again
        b->state = Block::State::Failed;
        cache.erase(std::find(cache.begin(), cache.end(), b));
    }
    if (waiting > 0)
        decoded.notify_all();
}

void CImageObjectSource::Help()
{
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        ++idleHelpers;
        work.wait(g, [&] { return stopping || !queue.empty() || aheadTo > aheadFrom; });
        --idleHelpers;
        if (stopping)
            return;
        if (aheadTo > aheadFrom) {
            LoadAhead(g);
            continue;
        }
        // a helper that finds more queued wakes the next one, so that the reads of the
        // disk need not
        ProcessQueued(g, queue.begin(), true);
    }
}

const CImageObjectSource::Piece* CImageObjectSource::PieceAt(uint64_t offset) const
{
    auto piece
        = std::upper_bound(pieces.begin(), pieces.end(), offset, [](uint64_t at, const Piece& p) { return at < p.at; });
    if (piece == pieces.begin())
        return nullptr;
    const Piece& p = *std::prev(piece);
    return offset < p.at + p.length ? &p : nullptr;
}

native::NTSTATUS CImageObjectSource::Plan(uint64_t& offset, size_t& at, size_t& length, std::vector<Use>& uses)
{
    size_t loaded = 0;
    while (length > 0 && loaded < kRoundBlocks) {
        const Piece* p = PieceAt(offset);
        if (!p) {
            if (!pieces.empty() && offset >= pieces.back().at + pieces.back().length) {
                // past the last piece: nothing is stored there
                uses.push_back({ nullptr, 0, at, length });
                at += length;
                offset += length;
                length = 0;
                break;
            }
            return native::STATUS_IO_DEVICE_ERROR;
        }
        uint64_t n = std::min<uint64_t>(length, p->at + p->length - offset);
        if (p->object == 0) {
            uses.push_back({ nullptr, 0, at, n });
        } else {
            const uint64_t position = p->objectOffset + (offset - p->at);
            std::shared_ptr<Block> block = Find(p->object, position);
            if (!block) {
                const native::NTSTATUS status = Load(*p, position, block);
                if (status != native::STATUS_SUCCESS)
                    return status;
                ++loaded;
            }
            block->lastUse = ++useCount;
            n = std::min(n, block->start + block->length - position);
            block->readBytes += n;
            const uint64_t from = position - block->start;
            if (block->zero)
                block.reset();
            uses.push_back({ std::move(block), from, at, n });
        }
        at += n;
        offset += n;
        length -= n;
    }
    return native::STATUS_SUCCESS;
}

void CImageObjectSource::ReadAhead(uint64_t start, uint64_t end, bool forReads)
{
    aheadForReads = forReads;
    // with no helpers nothing is decoded ahead
    if (helpers.empty())
        return;
    const ReadStream::Ahead ahead = stream.Next(start, end);
    // what was left to find ahead of the last stream is not needed now
    if (ahead.restarted)
        aheadFrom = aheadTo = 0;
    if (ahead.from >= ahead.to)
        return;
    if (aheadTo <= aheadFrom)
        aheadFrom = ahead.from;
    aheadTo = ahead.to;
    ++forHelpers;
}

native::NTSTATUS CImageObjectSource::Round(
    uint64_t start, uint64_t end, uint64_t& offset, size_t& at, size_t& length, std::vector<Use>& plan)
{
    std::unique_lock<std::mutex> g(lock);
    const native::NTSTATUS status = Plan(offset, at, length, plan);
    // the blocks of a read running forward are decoded before they are asked for, once
    // this read has queued its own
    if (status == native::STATUS_SUCCESS && offset == end)
        ReadAhead(start, end, true);
    Trim();
    // Blocks queued for the helpers wake one of them, and only when none is at work: waking
    // a thread took 40 us or so on a virtual machine, several times what the read has left
    // to do when its blocks are ready, and a working helper takes the next queued block by
    // itself and wakes the next helper if there is more. Woken with the lock let go, as a
    // woken helper needs it first thing.
    const bool wake = forHelpers > 0 && idleHelpers == helpers.size();
    forHelpers = 0;
    if (wake) {
        g.unlock();
        work.notify_one();
        g.lock();
    }
    // the blocks of this round: queued ones are read and decoded here unless a helper or
    // another read has taken them already
    const auto mine = [&](const std::shared_ptr<Block>& b) {
        return std::any_of(plan.begin(), plan.end(), [&](const Use& u) { return u.block.get() == b.get(); });
    };
    for (;;) {
        auto queued = std::find_if(queue.begin(), queue.end(), mine);
        if (queued != queue.end()) {
            ProcessQueued(g, queued);
            continue;
        }
        const bool unready = std::any_of(
            plan.begin(), plan.end(), [](const Use& u) { return u.block && u.block->state == Block::State::Decoding; });
        if (!unready)
            break;
        // While a helper decodes a block of this round, this thread decodes the next block
        // queued ahead instead of waiting idle: the reads of a stream mostly wait for the
        // block the helper has just taken, and the one after it would otherwise be decoded
        // only once that is done.
        if (!queue.empty()) {
            ProcessQueued(g, queue.begin());
            continue;
        }
        ++waiting;
        decoded.wait(g);
        --waiting;
    }
    if (status != native::STATUS_SUCCESS)
        return native::STATUS_IO_DEVICE_ERROR;
    for (const Use& u : plan)
        if (u.block && u.block->state != Block::State::Ready)
            return native::STATUS_IO_DEVICE_ERROR;
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CImageObjectSource::Read(uint64_t offset, void* buffer, size_t length)
{
    if (offset > size || length > size - offset)
        return native::STATUS_INVALID_PARAMETER;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!tailSectors.empty() && offset + length > tailStart) {
        // the made sectors at the drive's end; the pieces there hold nothing
        const uint64_t from = std::max(offset, tailStart);
        std::memcpy(out + (from - offset), tailSectors.data() + (from - tailStart), offset + length - from);
        length = from - offset;
    }
    if (offset < masterBootRecord.size()) {
        // the made sector, then the rest
        const size_t n = std::min<uint64_t>(length, masterBootRecord.size() - offset);
        std::memcpy(out, masterBootRecord.data() + offset, n);
        out += n;
        offset += n;
        length -= n;
    }
    const uint64_t start = offset;
    const uint64_t end = offset + length;
    size_t at = 0;
    std::vector<Use> plan;
    while (length > 0) {
        plan.clear();
        if (Round(start, end, offset, at, length, plan) != native::STATUS_SUCCESS)
            return native::STATUS_IO_DEVICE_ERROR;
        // ready blocks do not change any more: copied without the lock
        for (const Use& u : plan) {
            if (u.block)
                std::memcpy(out + u.at, u.block->data.get() + u.from, u.length);
            else
                std::memset(out + u.at, 0, u.length);
        }
    }
    return native::STATUS_SUCCESS;
}

std::shared_ptr<const void> CImageObjectSource::Slices(uint64_t offset, size_t length, std::vector<Slice>& slices)
{
    // zeros for stretches the image holds nothing for, handed out piece by piece
    static constexpr size_t kZeroSize = 256 << 10;
    static const std::vector<uint8_t> zeros(kZeroSize, 0);
    slices.clear();
    if (offset > size || length > size - offset)
        return nullptr;
    // the made sectors at the drive's end come last
    const uint64_t readEnd = offset + length;
    uint64_t tailFrom = readEnd;
    if (!tailSectors.empty() && readEnd > tailStart) {
        tailFrom = std::max(offset, tailStart);
        length = tailFrom - offset;
    }
    if (offset < masterBootRecord.size() && length > 0) {
        const size_t n = std::min<uint64_t>(length, masterBootRecord.size() - offset);
        slices.push_back({ masterBootRecord.data() + offset, n });
        offset += n;
        length -= n;
    }
    const uint64_t start = offset;
    const uint64_t end = offset + length;
    size_t at = 0;
    auto held = std::make_shared<std::vector<Use>>();
    while (length > 0) {
        const size_t from = held->size();
        std::vector<Use> plan;
        if (Round(start, end, offset, at, length, plan) != native::STATUS_SUCCESS) {
            slices.clear();
            return nullptr;
        }
        held->insert(held->end(), std::make_move_iterator(plan.begin()), std::make_move_iterator(plan.end()));
        for (size_t i = from; i < held->size(); ++i) {
            const Use& u = (*held)[i];
            if (u.block) {
                slices.push_back({ u.block->data.get() + u.from, u.length });
                continue;
            }
            for (size_t done = 0; done < u.length; done += kZeroSize)
                slices.push_back({ zeros.data(), std::min(kZeroSize, u.length - done) });
        }
    }
    if (tailFrom < readEnd)
        slices.push_back({ tailSectors.data() + (tailFrom - tailStart), readEnd - tailFrom });
    return held;
}

CImageObjectSource::PartFiles::~PartFiles()
{
    for (const auto& [device, fd] : open)
        if (fd >= 0)
            ::close(fd);
}

int CImageObjectSource::FileOf(windows_system::CBaseDevice* device)
{
    for (const auto& [known, fd] : partFiles->open)
        if (known == device)
            return fd;
    const std::string path = native::PathOfHandle(device->GetHandle());
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // a file that cannot be opened again is read through the reader
    partFiles->open.emplace_back(device, fd);
    return fd;
}

CImageObjectSource::Located CImageObjectSource::LocatedOf(const Block& b)
{
    Located l;
    l.object = b.object;
    l.start = b.start;
    l.length = b.length;
    l.zero = b.zero;
    // anything but a block stored as it is in a file opened here goes through Read
    if (!b.zero && b.result.flags == BlockRecordPlain && b.fd >= 0) {
        l.fd = b.fd;
        l.position = b.result.dataPosition;
    }
    return l;
}

const CImageObjectSource::Located* CImageObjectSource::FindLocated(uint32_t object, uint64_t position) const
{
    // the newest first: the blocks ahead of the reads
    for (auto it = located.rbegin(); it != located.rend(); ++it)
        if (it->object == object && position >= it->start && position - it->start < it->length)
            return &*it;
    return nullptr;
}

void CImageObjectSource::Remember(const Located& l)
{
    if (FindLocated(l.object, l.start))
        return;
    located.push_back(l);
    if (located.size() > kLocatedBlocks)
        located.pop_front();
}

std::shared_ptr<const void> CImageObjectSource::Map(uint64_t offset, size_t length, std::vector<Extent>& extents)
{
    extents.clear();
    if (!plain || offset > size || length > size - offset)
        return nullptr;
    const auto add = [&](int fd, uint64_t position, uint64_t n) {
        if (!extents.empty()) {
            Extent& last = extents.back();
            if (last.fd == fd && (fd < 0 || last.position + last.length == position)) {
                last.length += n;
                return;
            }
        }
        extents.push_back({ fd, position, n });
    };
    // the made sectors at both ends come from Read
    const uint64_t start = offset;
    uint64_t end = offset + length;
    uint64_t tail = 0;
    if (!tailSectors.empty() && end > tailStart) {
        tail = end - std::max(offset, tailStart);
        end -= tail;
    }
    if (offset < masterBootRecord.size() && offset < end) {
        const uint64_t n = std::min<uint64_t>(end, masterBootRecord.size()) - offset;
        add(-1, 0, n);
        offset += n;
    }
    // the blocks found ahead by the helpers, the others found here
    std::unique_lock<std::mutex> g(lock);
    auto piece
        = std::upper_bound(pieces.begin(), pieces.end(), offset, [](uint64_t at, const Piece& p) { return at < p.at; });
    while (offset < end) {
        if (piece == pieces.begin())
            return nullptr;
        const Piece& p = *std::prev(piece);
        if (offset >= p.at + p.length) {
            add(-1, 0, end - offset);
            break;
        }
        uint64_t n = std::min<uint64_t>(end - offset, p.at + p.length - offset);
        if (p.object == 0) {
            add(-1, 0, n);
        } else {
            const uint64_t position = p.objectOffset + (offset - p.at);
            Located l;
            if (const Located* known = FindLocated(p.object, position)) {
                l = *known;
            } else {
                g.unlock();
                Block b;
                {
                    const std::lock_guard<std::mutex> r(readerLock);
                    if (Locate(p, position, b) != native::STATUS_SUCCESS)
                        return nullptr;
                }
                l = LocatedOf(b);
                g.lock();
                Remember(l);
            }
            n = std::min(n, l.start + l.length - position);
            if (l.zero)
                add(-1, 0, n);
            else if (l.fd < 0)
                return nullptr;
            else
                add(l.fd, l.position + (position - l.start), n);
        }
        offset += n;
        if (offset >= p.at + p.length)
            ++piece;
    }
    // the blocks ahead of a stream of reads are found by a helper meanwhile
    ReadAhead(start, end, false);
    const bool wake = forHelpers > 0 && idleHelpers == helpers.size();
    forHelpers = 0;
    g.unlock();
    if (wake)
        work.notify_one();
    if (tail)
        add(-1, 0, tail);
    return partFiles;
}

native::NTSTATUS CImageObjectSourceFactory::Open(const std::vector<imgmount::RegisterEntry>& entries, uint32_t driveId,
    uint32_t volumeId, std::unique_ptr<imgmount::IVirtualDiskSource>& source)
{
    std::unique_ptr<CImageObjectSource> opened;
    const native::NTSTATUS status = CImageObjectSource::Open(entries, driveId, volumeId, opened);
    if (status == native::STATUS_SUCCESS)
        source = std::move(opened);
    return status;
}

} // namespace image
