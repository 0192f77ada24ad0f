// Validation and image information of the sector image reader.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/OrderedWork.h"
#include "gui/src/image/PipelineProtocol.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/checksum/HashAlgorithms.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace image {

namespace {

constexpr int32_t kFileId = 43;
constexpr auto kProgressPeriod = std::chrono::milliseconds(1000);
// sub-message of the validation naming a parent image that is not beside the image
constexpr int32_t kSubMessageParentMissing = 10;
constexpr int kMaxParentDepth = 64;
constexpr uint32_t kBlockBuffer = kMaxBlockLength + 16;
// Below this many bytes of objects to read the blocks are checked on the validating thread:
// starting helpers would cost more than they save.
constexpr uint64_t kHelpedBytes = 16 << 20;

native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

// The checks of a block that need nothing but its stored bytes: its digest and, for a
// compressed block, that it decompresses to its length. They run on helper threads while
// the validation reads on, and their verdicts are taken in the order of the blocks, so
// that the first bad block is the one reported, as when everything ran on one thread. The
// helpers touch nothing but their job: the error record and the client's notice are the
// validating thread's, from the verdict. Without helpers the validating thread checks each
// block itself when it needs the job's room.
class CBlockChecks
{
public:
    CBlockChecks(compression::CBaseCompression* compression, uint32_t helpers)
        : compression(compression)
        , jobs(8 * (helpers + 1), helpers, kMaxBlockLength, [this](Job& j, uint8_t* plain) { Check(j, plain); })
    {
    }

    // false when there is no memory for the checks
    bool Ready() const
    {
        return jobs.Ready()
            && std::all_of(jobs.Jobs().begin(), jobs.Jobs().end(), [](const Job& j) { return j.data != nullptr; });
    }
    // the buffer (kBlockBuffer bytes) to read the next block into; when every job is taken,
    // once the oldest one is done
    uint8_t* NextBuffer()
    {
        if (!jobs.HasFree())
            TakeOldest();
        return jobs.NextFree().data.get();
    }
    // The block just read into NextBuffer's buffer, to be checked: against its digest when
    // it has one, and whether it decompresses to its length where decompress is set.
    void Submit(uint32_t number, const BlockReadResult& block, bool decompress)
    {
        if (!block.digest && !decompress)
            return;
        Job& j = jobs.NextFree();
        j.number = number;
        j.block = block;
        if (block.digest) {
            // the reader keeps the digest only until its next read
            std::memcpy(j.digest, block.digest, checksum::BlockDigestSize(block.digestKind));
            j.block.digest = j.digest;
        }
        j.decompress = decompress;
        j.verdict = Sound;
        jobs.HandOver();
    }
    // Waits for every job handed over. False when a block failed.
    bool Drain()
    {
        while (!jobs.IsEmpty())
            TakeOldest();
        return !Failed();
    }
    bool Failed() const { return failed != Sound; }
    // the segment file of the first failed block
    windows_system::CBaseDevice* FailedDevice() const { return failedDevice; }
    // the first failed block, as the validating thread would have reported it
    native::NTSTATUS Report() const
    {
        if (failed == DigestMismatch) {
            NotifyBlockDigestMismatch(failedNumber, failedPosition);
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
        }
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    }

private:
    enum Verdict : uint8_t { Sound, DigestMismatch, NotDecompressed };
    struct Job
    {
        std::unique_ptr<uint8_t[]> data { new (std::nothrow) uint8_t[kBlockBuffer] };
        uint32_t number = 0;
        BlockReadResult block;
        uint8_t digest[checksum::kMaxBlockDigestSize] {};
        bool decompress = false;
        Verdict verdict = Sound;
    };

    void Check(Job& j, uint8_t* plain) const
    {
        if (j.block.digest && !MatchesBlockDigest(j.block, j.data.get())) {
            j.verdict = DigestMismatch;
            return;
        }
        if (!j.decompress)
            return;
        uint32_t got = kMaxBlockLength;
        basement::ErrorInformation routine {}; // the verdict says it
        if (compression->Decompress(
                j.data.get(), j.block.dataLength, plain, &got, static_cast<uint32_t>(j.block.length), &routine)
                != compression::CompressionOk
            || got != j.block.length)
            j.verdict = NotDecompressed;
    }
    // the oldest job's verdict; the first failure is kept
    void TakeOldest()
    {
        const Job& j = jobs.Oldest();
        if (!Failed() && j.verdict != Sound) {
            failed = j.verdict;
            failedNumber = j.number;
            failedPosition = j.block.blockPosition;
            failedDevice = j.block.device;
        }
        jobs.Release();
    }

    compression::CBaseCompression* compression;
    Verdict failed = Sound;
    uint32_t failedNumber = 0;
    uint64_t failedPosition = 0;
    windows_system::CBaseDevice* failedDevice = nullptr;
    COrderedWork<Job> jobs; // last: its helpers start once the rest is there
};

} // namespace

// Progress of a validation: message 12 with the overall and the object's percentage, at
// most once a period; a client that asks to stop cancels.
class CSectorImageReader::CheckProgress
{
public:
    explicit CheckProgress(uint64_t total)
        : total(total ? total : 1)
    {
    }
    bool Report(uint64_t doneBefore, uint64_t objectDone, uint64_t objectSize, int32_t subMessage)
    {
        auto& relay = basement::CCommuncation::GetInstance();
        if (relay.IsCancelled())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (reported && now - last < kProgressPeriod)
            return true;
        reported = true;
        last = now;
        const auto overall = static_cast<int32_t>((doneBefore + objectDone) * 100 / total);
        const auto own = static_cast<int32_t>(objectSize ? objectDone * 100 / objectSize : 100);
        return relay.Notify(MessageValidate, overall, subMessage, own, nullptr) == 0;
    }

private:
    uint64_t total;
    bool reported = false;
    std::chrono::steady_clock::time_point last;
};

native::NTSTATUS CSectorImageReader::Validate(windows_system::CBaseDevice* device,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions, bool openByName,
    const std::vector<uint32_t>& list)
{
    // opened as a restore opens it: the passwords of enciphered images are asked for, so that
    // the data a reference stands for can be read in every file of the chain. A reader given
    // no ciphers reads without keys: what it cannot read then fails the check.
    const uint8_t setUp
        = encryptionFactory ? static_cast<uint8_t>(ReaderSetUp) : static_cast<uint8_t>(ReaderSetUp | ReaderNoPasswords);
    native::NTSTATUS st = Initialize(device, devices, compressions, setUp, openByName, encryptionFactory, passwords);
    if (st != native::STATUS_SUCCESS)
        return st;
    if ((st = OpenChainForCheck()) != native::STATUS_SUCCESS)
        return st;
    if ((st = CheckFrames()) != native::STATUS_SUCCESS)
        return st;
    return CheckChainBlocks(list);
}

native::NTSTATUS CSectorImageReader::OpenChainForCheck()
{
    if (!current)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    native::NTSTATUS st = OpenParentImages();
    if (st == native::STATUS_SUCCESS && GetImageList().size() == current->parentNames.size() + 1)
        return native::STATUS_SUCCESS;
    if (st != native::STATUS_SUCCESS
        && basement::CErrorInformation::GetInstance().GetCode() == basement::ErrorCancelled)
        return st;
    // the first parent that could not be had is named; without it the chain cannot be read
    const std::u16string folder = GetFolderPart(current->firstPartName);
    std::u16string missing;
    for (const std::u16string& name : current->parentNames)
        if (!IsPlainFileName(name) || !GetImageObject(JoinFolderAndFileName(folder, name))) {
            basement::CCommuncation::GetInstance().Notify(
                MessageValidate, -1, kSubMessageParentMissing, -1, name.c_str());
            missing = name;
            break;
        }
    if (st != native::STATUS_SUCCESS)
        return NameFailedFile(st, missing);
    return NameFailedFile(Fail(native::STATUS_OBJECT_NAME_NOT_FOUND, __LINE__, CodePartMissing), missing);
}

native::NTSTATUS CSectorImageReader::CheckChainBlocks(const std::vector<uint32_t>& list)
{
    if (!current)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const std::vector<CSectorImageObject*> chain = GetImageList();
    // the objects to read of each image; a parent's are those of the image it belongs to
    std::vector<std::vector<CheckedObject>> checked(chain.size());
    uint64_t total = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (native::NTSTATUS st = ObjectsToCheck(chain[i], list, i == 0, checked[i]))
            return st;
        for (const auto& c : checked[i])
            total += chain[i]->GetObjectSize(c.number);
    }
    CheckProgress progress(total);
    uint64_t doneBefore = 0;
    const uint8_t saved = options;
    native::NTSTATUS st = native::STATUS_SUCCESS;
    for (size_t i = 0; i < chain.size() && st == native::STATUS_SUCCESS; ++i)
        st = CheckImageBlocks(chain[i], checked[i], progress, doneBefore);
    options = saved;
    if (st != native::STATUS_SUCCESS)
        return st;
    // without digests only the structure could be checked, not the data
    return current->hasDigests ? native::STATUS_SUCCESS : StatusDataNotVerified;
}

native::NTSTATUS CSectorImageReader::ObjectsToCheck(
    CSectorImageObject* image, const std::vector<uint32_t>& list, bool own, std::vector<CheckedObject>& checked)
{
    // a region that carries a volume must have it, and the volume must name the region
    for (const auto& drive : image->drives)
        for (CImageRegion* region : drive->GetImageRegions()) {
            if (!(region->flags & (storage::RegionDynamicExtent | storage::RegionPartition)))
                continue;
            CImageVolume* volume = region->GetImageVolume();
            const auto& regions = volume ? volume->GetImageRegions() : std::vector<CImageRegion*> {};
            if (!volume || std::find(regions.begin(), regions.end(), region) == regions.end())
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeObjectTableInconsistent);
        }
    // every run names an object of the table, and an object's runs cover it without holes
    for (const auto& part : image->segments)
        for (const auto& [number, range] : part->ranges)
            if (!range->object)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    for (const auto& [number, object] : image->objects) {
        if (object->ranges.empty())
            continue;
        std::vector<const CObjectInImageDataRange*> byBase;
        for (const auto& [end, range] : object->ranges)
            byBase.push_back(range);
        std::sort(byBase.begin(), byBase.end(), [](auto* a, auto* b) { return a->GetBase() < b->GetBase(); });
        uint64_t reached = 0;
        for (const auto* range : byBase) {
            if (range->GetBase() != reached)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
            reached = range->GetEnd();
        }
        if (reached < object->GetSize())
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    }

    // the objects to read: a drive stands for its regions, a region without data for its volume
    std::set<uint32_t> seen;
    auto add = [&](uint32_t number, int32_t sub) {
        if (seen.insert(number).second)
            checked.push_back({ number, sub });
    };
    auto addDrive = [&](CImageDrive& drive) -> native::NTSTATUS {
        for (CImageRegion* region : drive.GetImageRegions()) {
            CImageVolume* volume = region->GetImageVolume();
            if (image->HasData(region->GetObjectNumber())) {
                add(region->GetObjectNumber(), SubMessageRegion);
            } else if ((region->flags & storage::RegionDynamicExtent)
                || ((region->flags & storage::RegionPartition) && volume
                    && image->HasData(volume->GetObjectNumber()))) {
                if (!volume)
                    return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeObjectTableInconsistent);
                add(volume->GetObjectNumber(), SubMessageVolume);
            }
        }
        return native::STATUS_SUCCESS;
    };
    if (list.empty()) {
        for (const auto& drive : image->drives)
            if (native::NTSTATUS st = addDrive(*drive); st != native::STATUS_SUCCESS)
                return st;
        // volumes that no drive of the image leads to are read too
        for (const auto& volume : image->volumes)
            if (image->HasData(volume->GetObjectNumber()))
                add(volume->GetObjectNumber(), SubMessageVolume);
        return native::STATUS_SUCCESS;
    }
    for (uint32_t number : list) {
        CImageVolume* volume = nullptr;
        CImageRegion* region = nullptr;
        CImageDrive* drive = nullptr;
        // a parent holds the objects of the listed ones that it has
        if (!own && !image->objects.count(number)
            && std::none_of(image->drives.begin(), image->drives.end(),
                [number](const auto& d) { return d->GetObjectNumber() == number; }))
            continue;
        native::NTSTATUS st = image->FindObject(number, &volume, &region, &drive);
        if (st != native::STATUS_SUCCESS)
            return st;
        // a listed drive stands for its regions as in the whole image
        if (!volume && !region && drive) {
            if (st = addDrive(*drive); st != native::STATUS_SUCCESS)
                return st;
            continue;
        }
        add(number, region ? SubMessageRegion : SubMessageVolume);
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImageReader::CheckImageBlocks(
    CSectorImageObject* image, const std::vector<CheckedObject>& checked, CheckProgress& progress, uint64_t& doneBefore)
{
    uint64_t total = 0;
    for (const auto& c : checked)
        total += image->GetObjectSize(c.number);
    CBlockChecks checks(image->compression, total < kHelpedBytes ? 0 : HelperThreadCount());
    if (!checks.Ready())
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    // Reads every block of the objects; the checks of the blocks' stored bytes run beside it.
    // A failure here gives way to that of an earlier block the checks find.
    auto readObjects = [&]() -> native::NTSTATUS {
        const int64_t parentCount = static_cast<int64_t>(image->parentNames.size());
        for (const auto& c : checked) {
            const uint64_t size = image->GetObjectSize(c.number);
            uint64_t position = 0;
            const CObjectInImageDataRange* range = nullptr;
            uint64_t expectedFile = 0;
            auto closeRange = [&]() { return !range || expectedFile == range->indexPosition; };
            while (position < size) {
                if (checks.Failed())
                    return native::STATUS_UNSUCCESSFUL;
                if (!progress.Report(doneBefore, position, size, c.subMessage))
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
                int64_t entry = 0;
                uint64_t intervalLength = 0;
                CObjectInImageDataRange* found = nullptr;
                native::NTSTATUS st = LookupIn(image, c.number, position, &entry, &intervalLength, &found);
                if (st != native::STATUS_SUCCESS)
                    return st;
                // an interval the presence bitmap marks as not stored names no range: the
                // records of the current range go on behind it
                if (found && found != range) {
                    if (!closeRange())
                        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                    range = found;
                    expectedFile = found ? found->GetFirstBlockOffset() : 0;
                }
                if (intervalLength == 0)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                const uint64_t intervalEnd = position + intervalLength;
                if (entry == 0) {
                    position = intervalEnd;
                    continue;
                }
                if (entry < 0) {
                    if (parentCount + entry < 0)
                        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                    position = intervalEnd;
                    continue;
                }
                if (static_cast<uint64_t>(entry) != expectedFile)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                // the records of the interval, one behind the other
                while (position < intervalEnd) {
                    BlockReadResult block;
                    uint8_t* const data = checks.NextBuffer();
                    options = ReaderSetUp | ReaderReturnDigests;
                    st = ReadBlockIn(image, c.number, position, &block, data, kBlockBuffer, 0);
                    options = ReaderSetUp;
                    if (st != native::STATUS_SUCCESS)
                        return st;
                    const uint64_t nextFile = image->blockWindow.nextFilePosition;
                    if (block.blockPosition != position || block.length == 0 || block.length > intervalEnd - position)
                        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                    const uint8_t flags = block.flags;
                    // the record as stored, header and data, against its digest; a compressed
                    // one decompresses to its length
                    checks.Submit(c.number, block, flags == BlockCompressed && image->compression);
                    // flags the writers make, and coders the header names for them
                    const bool known = flags == BlockGap || flags == BlockPlain || flags == BlockZero || flags >= 0x80
                        || ((flags == BlockCompressed || flags == BlockEncrypted || flags == BlockCompressedEncrypted)
                            && (!(flags & 0x02) || image->header->compression != 0)
                            && (!(flags & 0x04) || image->header->encryption != 0));
                    if (!known || (flags == BlockCompressed && !image->compression))
                        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                    // A reference's stored MD5 against the parent's block, read as a restore
                    // reads it; a parent block that cannot be read fails the check. The
                    // parent is read only behind sound blocks.
                    if (flags >= 0x80) {
                        const int64_t v = static_cast<int8_t>(flags);
                        if (parentCount + v < 0)
                            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
                        if (block.dataLength == 16 && checks.Drain()) {
                            uint8_t stored[16];
                            std::memcpy(stored, data, 16);
                            CSectorImageObject* parent = nullptr;
                            if ((st = GetParentImage(image, v, &parent)) != native::STATUS_SUCCESS)
                                return st;
                            std::vector<uint8_t> parentData;
                            if (!ReadPlainRange(parent, c.number, block.blockPosition, block.length, parentData, 1))
                                return NameFailedFile(
                                    Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock), parent->firstPartName);
                            checksum::detail::Md5Context ctx;
                            checksum::detail::Md5Init(ctx);
                            checksum::detail::Md5Update(
                                ctx, parentData.data(), static_cast<uint32_t>(parentData.size()));
                            uint8_t digest[16];
                            checksum::detail::Md5Final(digest, ctx);
                            if (std::memcmp(digest, stored, 16) != 0) {
                                NotifyBlockDigestMismatch(c.number, block.blockPosition);
                                return NameFailedFile(
                                    Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock), parent->firstPartName);
                            }
                        }
                    }
                    position += block.length;
                    expectedFile = nextFile;
                }
            }
            if (!closeRange())
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
            if (position != size)
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
            doneBefore += size;
        }
        return native::STATUS_SUCCESS;
    };
    const native::NTSTATUS st = readObjects();
    if (!checks.Drain())
        return NameFailedFile(
            checks.Report(), checks.FailedDevice() ? NameOfDevice(checks.FailedDevice()) : image->firstPartName);
    return NameFailedFile(st, image->firstPartName);
}

native::NTSTATUS CSectorImageReader::FillImageInformation(windows_system::CBaseDevice* device,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions,
    CImageInformation* information)
{
    if (!information || !device)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    information->Clear();
    SetEnvironment(devices, compressions, ReaderSetUp | ReaderNoPasswords, encryptionFactory, passwords);
    std::vector<uint8_t> buffer;
    HeaderRecord header;
    native::NTSTATUS st = ReadHeaderBlock(device, compressions, &buffer, &header);
    if (st != native::STATUS_SUCCESS)
        return st;
    information->SetFromHeader(&header);
    CSectorImageObject local;
    local.SetFactories(encryptionFactory, compressions);
    st = ReadObjectTable(device, &local, buffer);
    CSectorImageDeviceObject part;
    if (st == native::STATUS_SUCCESS) {
        part.length = device->GetSize();
        part.dataStart = kProductFieldSize + uint64_t(rtl::GetLe32(buffer.data() + 16)) + local.objectTableBlock.size();
        st = ReadPartTrailer(device, &part);
    }
    if (st != native::STATUS_SUCCESS) {
        information->Clear();
        return st;
    }
    for (auto& d : local.drives)
        information->AddDrive(std::move(d));
    for (auto& v : local.volumes)
        information->AddVolume(std::move(v));
    local.drives.clear();
    local.volumes.clear();
    information->SetMasks(std::move(local.masks), std::move(local.secondMasks));
    // the kind of the block digests, from the first segment's digest run
    if (ReadPartIndex(device, &part) == native::STATUS_SUCCESS && part.HasDigestRun()
        && LoadDigestRecord(part, device) == native::STATUS_SUCCESS)
        information->SetChecksum(part.digests->checksum);
    const bool last = part.IsLastPart();
    information->SetPartFlags(!(header.partNumber == 0 && last), last);
    return native::STATUS_SUCCESS;
}

bool CSectorImageReader::ReadPlainRange(
    CSectorImageObject* image, uint32_t number, uint64_t start, uint64_t length, std::vector<uint8_t>& out, int depth)
{
    if (!image || depth > kMaxParentDepth || length > kMaxBlockLength)
        return false;
    out.assign(static_cast<size_t>(length), 0);
    // an enciphered block's initial value is its place on the disk
    uint64_t diskStart = 0;
    {
        CImageVolume* volume = nullptr;
        CImageRegion* region = nullptr;
        basement::CErrorInformation& errors = basement::CErrorInformation::GetInstance();
        const basement::ErrorInformation before = errors;
        if (image->FindObject(number, &volume, &region, nullptr) != native::STATUS_SUCCESS) {
            static_cast<basement::ErrorInformation&>(errors) = before; // the block read below says it
        } else {
            diskStart = region ? region->start : volume ? volume->GetPartitionOffset() : 0;
        }
    }
    std::vector<uint8_t> data(kBlockBuffer);
    std::vector<uint8_t> plain(kMaxBlockLength);
    std::vector<uint8_t> deciphered(kBlockBuffer);
    std::vector<uint8_t> fromParent;
    const uint8_t saved = options;
    options = ReaderSetUp;
    bool known = true;
    for (uint64_t q = start; known && q < start + length;) {
        BlockReadResult b;
        if (ReadBlockIn(image, number, q, &b, data.data(), kBlockBuffer, depth) != native::STATUS_SUCCESS
            || b.length == 0 || b.blockPosition > q) {
            known = false;
            break;
        }
        const uint64_t upTo = std::min(b.blockPosition + b.length, start + length);
        const uint64_t from = q - b.blockPosition;
        const uint8_t* source = nullptr;
        uint8_t flags = b.flags;
        const uint8_t* stored = data.data();
        uint32_t storedLength = b.dataLength;
        if (flags == BlockEncrypted || flags == BlockCompressedEncrypted) {
            uint32_t size = kBlockBuffer;
            known = image->encryption
                && image->encryption->DecryptWithValue(
                       stored, storedLength, diskStart + b.blockPosition, deciphered.data(), &size)
                    == 0
                && size <= kBlockBuffer;
            stored = deciphered.data();
            storedLength = size;
            flags = static_cast<uint8_t>(flags & ~0x04);
        }
        if (!known) {
            break;
        } else if (flags == BlockPlain) {
            known = storedLength >= b.length;
            source = stored;
        } else if (flags == BlockCompressed) {
            uint32_t got = kMaxBlockLength;
            known = image->compression
                && image->compression->Decompress(
                       stored, storedLength, plain.data(), &got, static_cast<uint32_t>(b.length))
                    == compression::CompressionOk
                && got == b.length;
            source = plain.data();
        } else if (flags >= 0x80) {
            CSectorImageObject* parent = nullptr;
            known = GetParentImage(image, static_cast<int8_t>(flags), &parent) == native::STATUS_SUCCESS
                && ReadPlainRange(parent, number, q, upTo - q, fromParent, depth + 1);
            if (known)
                std::memcpy(out.data() + (q - start), fromParent.data(), upTo - q);
        } else if (flags != BlockGap && flags != BlockZero) {
            known = false;
        }
        if (known && source)
            std::memcpy(out.data() + (q - start), source + from, upTo - q);
        q = upTo;
    }
    options = saved;
    return known;
}

} // namespace image
