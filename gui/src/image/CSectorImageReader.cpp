/*
 * Opens a sector image stored in one or more segment files, rebuilds its drives, volumes and data
 * runs in memory, and reads and checks its bytes afterwards. Opening goes from the header through
 * the password and the object table to the segment chain, where layout, trailer and index are read
 * in that order because each step uses offsets found by the one before. Presence bitmaps are built
 * last, from the finished runs. An object enters the shared map, and may become the current image,
 * after all of this has succeeded. The window reads and digest checks work on segments whose
 * offsets were set during opening.
 */
#include "gui/src/image/CSectorImageReader.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/HeaderChecks.h"
#include "gui/src/image/format/SegmentNames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace image {

namespace {

constexpr int32_t kFileId = 41;
// One place of the answer buffer stays out of use, so the longest password taken from the user is
// 260 characters.
constexpr uint32_t kPasswordAnswerChars = 261;
constexpr int kPasswordTries = 3;
// an object table larger than this is not one the writers make
constexpr uint64_t kMaxObjectTableBlock = 2ull * kMaxHeaderRecordLength + 12;
// a run needs its offset in the trailer, its start record and an index tail
constexpr uint64_t kLeastRunBytes = 8 + kStartRecordSize + kIndexTailSize;
// Bounds the loop of ReadPartChain, which otherwise ends when a trailer marks its segment as the
// last or an open fails.
constexpr int kMaxParts = 100000;
// the bytes of a segment's frame read at once
constexpr size_t kFrameReadSize = 1 << 20;

// Records the error together with this file's id and hands back what RecordImageError returns, so
// a caller can record and return in one statement. Some callers drop the result to leave an extra
// record and carry on.
native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

void Wipe(std::u16string& s)
{
    // clear() sets the length to zero but leaves the characters in memory, so they are overwritten
    // first, while size() still covers them.
    std::fill(s.begin(), s.end(), u'\0');
    s.clear();
}

// the password check on a counted copy that is wiped before it goes
native::NTSTATUS CheckOffered(const std::u16string& password, const HeaderRecord& header)
{
    // The checker takes a counted string, which makes a second copy of the password; this function
    // has to overwrite that copy itself on success and failure alike.
    basement::CUString counted = ToCountedString(password);
    const native::NTSTATUS st = CheckPasswordAgainstHeader(counted, &header);
    if (counted.Buffer)
        std::fill(counted.Buffer, counted.Buffer + counted.GetLengthInChars(), u'\0');
    return st;
}

// exactly size bytes at offset; a short file gives STATUS_END_OF_FILE
native::NTSTATUS ReadFully(windows_system::CBaseDevice* device, uint64_t offset, uint8_t* buffer, uint64_t size)
{
    uint64_t done = 0;
    while (done < size) {
        uint64_t at = offset + done;
        const uint64_t before = at;
        // The device takes a 32-bit length, so large requests go in steps of at most 1 GiB: 2.5
        // GiB are read as 1, 1 and 0.5 GiB.
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(size - done, 0x40000000));
        // The device moves the position it is given, and the distance moved is the count of bytes
        // read. A short read is therefore continued from where it stopped.
        const native::NTSTATUS st = device->Read(buffer + done, step, &at);
        if (st != native::STATUS_SUCCESS)
            return st;
        // A read that succeeds without moving the position means the end of the file; without this
        // test the loop would spin forever.
        if (at <= before)
            return native::STATUS_END_OF_FILE;
        done += at - before;
    }
    return native::STATUS_SUCCESS;
}

} // namespace

// a parent is named by a plain file name beside the image, nothing that leads elsewhere
bool IsPlainFileName(const std::u16string& name)
{
    // Joined to a folder, these three would name the folder itself or the one above it instead of
    // a file in it.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u'\0')
            return false;
    return true;
}

// Attaches the file name to the recorded error and passes the status through unchanged. A subject
// that is already set is kept, so when several callers wrap the same failure on its way up, the
// name given nearest to the failure stays.
native::NTSTATUS NameFailedFile(native::NTSTATUS status, const std::u16string& file)
{
    basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    if (status != native::STATUS_SUCCESS && record.GetSubject().empty() && !file.empty())
        record.SetSubject(GetFileNamePart(file));
    return status;
}

CSectorImageReader::CSectorImageReader(uint16_t k)
    : CBaseImageReader(k)
{
}

CSectorImageReader::~CSectorImageReader()
{
    // The current image is a borrowed pointer into the map, so it is reset before the map destroys
    // its objects.
    current = nullptr;
    imageObjects.clear();
}

// Tries three sources in turn: the name noted for the current device, the name NameOf finds, and
// at last the device's NT path. The name matters beyond messages, since image objects are keyed by
// it and the next segment's name is derived from it.
std::u16string CSectorImageReader::NameOfDevice(windows_system::CBaseDevice* device) const
{
    if (device == currentDevice && !currentName.empty())
        return currentName;
    std::u16string name = NameOf(device);
    if (!name.empty())
        return name;
    name = TextOf(device->GetNtPath());
    static const std::u16string prefix = u"\\??\\";
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

// The key is the full name of the image's first part as stored in firstPartName. The pointer stays
// owned by the reader; null means no such image is open.
CSectorImageObject* CSectorImageReader::GetImageObject(const std::u16string& firstPartName) const
{
    auto it = imageObjects.find(firstPartName);
    return it == imageObjects.end() ? nullptr : it->second.get();
}

// The current image comes first, then its parents in the order of parentNames. Parents are looked
// up by name in the current image's folder; one that has not been opened is left out without an
// error, and one named twice is listed once.
std::vector<CSectorImageObject*> CSectorImageReader::GetImageList() const
{
    std::vector<CSectorImageObject*> list;
    if (!current)
        return list;
    list.push_back(current);
    const std::u16string folder = GetFolderPart(current->firstPartName);
    for (const std::u16string& name : current->parentNames)
        if (CSectorImageObject* parent = GetImageObject(JoinFolderAndFileName(folder, name)))
            if (std::find(list.begin(), list.end(), parent) == list.end())
                list.push_back(parent);
    return list;
}

native::NTSTATUS CSectorImageReader::Initialize(windows_system::CBaseDevice* device,
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions, uint8_t readerOptions,
    bool openByName, encryption::EncryptionFactory* encryptions, const PasswordMap& given)
{
    // Options of zero are replaced by ReaderSetUp here, because ReadImageFile refuses to run with
    // options equal to zero.
    SetEnvironment(
        devices, compressions, readerOptions ? readerOptions : static_cast<uint8_t>(ReaderSetUp), encryptions, given);
    return OpenImageObject(device, openByName);
}

native::NTSTATUS CSectorImageReader::OpenImageObject(windows_system::CBaseDevice* device, bool openByName)
{
    CSectorImageObject* opened = nullptr;
    const native::NTSTATUS st = OpenImageObjectAs(device, openByName, &opened);
    // The current image changes on success alone, so a failed open leaves the earlier image in
    // use.
    if (st == native::STATUS_SUCCESS)
        current = opened;
    return st;
}

native::NTSTATUS CSectorImageReader::OpenImageObjectAs(
    windows_system::CBaseDevice* device, bool openByName, CSectorImageObject** opened)
{
    *opened = nullptr;
    // The output is already null at this point, so every failing return leaves the caller with a
    // null object.
    if (!device)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    std::unique_ptr<CSectorImageObject> object(new (std::nothrow) CSectorImageObject());
    if (!object)
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    object->SetFactories(encryptionFactory, compressionFactory);
    native::NTSTATUS st = ReadImageFile(device, openByName, object.get());
    if (st != native::STATUS_SUCCESS)
        return st;
    // Needs the runs and the object entries that ReadImageFile has just put in place.
    st = BuildPresenceBitmaps(object.get());
    if (st != native::STATUS_SUCCESS)
        return st;
    *opened = object.get();
    // Registration comes last: when an earlier step fails, the map is untouched and the half-built
    // object is freed on return.
    auto& slot = imageObjects[object->firstPartName];
    // Opening the same image again replaces its entry, but pointers to the old object may still be
    // in use, among them current. The old object moves to the retired list instead of being
    // destroyed.
    if (slot)
        retired.push_back(std::move(slot));
    slot = std::move(object);
    return native::STATUS_SUCCESS;
}

// Looks for a password that passes the header check: first the one stored under this key, then
// those stored for other images, then up to three answers from the user. The output is written on
// success alone, and a password found by the last two ways is stored under the key for the next
// open.
native::NTSTATUS CSectorImageReader::AskPassword(
    const HeaderRecord& header, const std::u16string& key, std::u16string& password)
{
    auto known = passwords.find(key);
    if (known != passwords.end()) {
        // A stored password that does not fit is no error; the search goes on.
        if (CheckOffered(known->second, header) == native::STATUS_SUCCESS) {
            password = known->second;
            return native::STATUS_SUCCESS;
        }
    }
    // the images of a chain are mostly enciphered with one password: one the user gave for
    // another image of the operation is tried before the user is asked
    for (const auto& [name, given] : passwords)
        if (name != key && !given.empty() && CheckOffered(given, header) == native::STATUS_SUCCESS) {
            // Copied first, since given refers into the map that the next line may insert into.
            // The loop is left right after the insertion, so its iterator is not used again.
            const std::u16string same = given;
            auto& stored = passwords[key];
            // The entry may hold an earlier password that did not fit; its characters are
            // overwritten before the new one is assigned.
            Wipe(stored);
            stored = same;
            password = same;
            return native::STATUS_SUCCESS;
        }
    std::u16string answer(kPasswordAnswerChars, u'\0');
    for (int attempt = 0; attempt < kPasswordTries; ++attempt) {
        // Request gets the size by pointer and may change it, so it is set to the full buffer
        // again before each try.
        uint32_t size = kPasswordAnswerChars;
        std::fill(answer.begin(), answer.end(), u'\0');
        const int32_t answered = basement::CCommuncation::GetInstance().Request(
            basement::RequestPassword, key.c_str(), answer.data(), &size);
        if (!answered) {
            Wipe(answer);
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
        }
        // The reported size is capped so that a wrong one cannot lead past the buffer: 300 is cut
        // to 260, which lies within the 261 places.
        std::u16string offered(answer.data(), std::min<uint32_t>(size, kPasswordAnswerChars - 1));
        std::fill(answer.begin(), answer.end(), u'\0');
        // an empty answer ends the asking: without a key nothing of the image can be read
        if (offered.empty()) {
            Wipe(answer);
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorCancelled);
        }
        if (CheckOffered(offered, header) == native::STATUS_SUCCESS) {
            auto& stored = passwords[key];
            Wipe(stored);
            stored = offered;
            password = offered;
            Wipe(offered);
            Wipe(answer);
            return native::STATUS_SUCCESS;
        }
        Wipe(offered);
        // The result is dropped on purpose: a wrong answer is recorded and the loop goes on to the
        // next try.
        Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongPassword);
    }
    Wipe(answer);
    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongPassword);
}

// Fills the object from its first segment and then from the rest of the chain. The steps depend on
// their order: the header tells whether a password is needed, the coders need the password, the
// object table needs the header buffer, and the runs of the chain can only join entries made from
// the object table.
native::NTSTATUS CSectorImageReader::ReadImageFile(
    windows_system::CBaseDevice* device, bool openByName, CBaseImageObject* base)
{
    // The cast gives null both for a null argument and for an object of another kind, so one test
    // covers both.
    auto* object = dynamic_cast<CSectorImageObject*>(base);
    if (!object || options == 0 || !device)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    windows_system::CBaseDevice* first = device;
    native::NTSTATUS st;
    // Opening by name lets OpenImage supply the device and allows the chain to be followed.
    // Otherwise the caller's device is used as it is, its name and pointer are noted here, and
    // ReadPartChain stops after this one segment.
    if (openByName) {
        const std::u16string path = NameOfDevice(device);
        st = OpenImage(&path, &first);
        if (st != native::STATUS_SUCCESS)
            return st;
    } else {
        currentName = NameOfDevice(device);
        currentDevice = device;
    }
    object->firstPartName = currentName;

    std::vector<uint8_t> buffer;
    auto header = std::make_unique<HeaderRecord>();
    st = ReadHeaderBlock(first, compressionFactory, &buffer, header.get());
    if (st != native::STATUS_SUCCESS)
        return NameFailedFile(st, object->firstPartName);
    object->header = std::move(header);

    std::u16string password;
    bool withPassword = false;
    // With ReaderNoPasswords set, an enciphered image is still opened, but SetCoders gets no
    // password.
    if (!(options & ReaderNoPasswords) && object->header->encryption != 0) {
        st = AskPassword(*object->header, GetFileNamePart(object->firstPartName), password);
        if (st != native::STATUS_SUCCESS)
            return NameFailedFile(st, object->firstPartName);
        withPassword = true;
    }
    st = object->SetCoders(withPassword ? &password : nullptr);
    // Stands before the status test so that the password is overwritten when SetCoders fails as
    // well.
    Wipe(password);
    if (st != native::STATUS_SUCCESS)
        return st;

    st = ReadObjectTable(first, object, buffer);
    if (st != native::STATUS_SUCCESS)
        return NameFailedFile(st, object->firstPartName);

    // one entry per imaged region and volume
    auto addEntry = [&](uint32_t number, CImageRegion* region, CImageVolume* volume) {
        auto entry = std::make_unique<CObjectInImage>();
        entry->number = number;
        entry->region = region;
        entry->volume = volume;
        // emplace() does not replace an existing entry, so false means the number is taken.
        // Regions and volumes share one number space, and a number used twice makes the image
        // unreadable.
        return object->objects.emplace(number, std::move(entry)).second;
    };
    for (auto& drive : object->drives)
        for (CImageRegion* region : drive->GetImageRegions()) {
            if (!addEntry(region->GetObjectNumber(), region, nullptr))
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
            object->driveOfObject[region->GetObjectNumber()] = drive.get();
        }
    for (auto& volume : object->volumes)
        if (!addEntry(volume->GetObjectNumber(), nullptr, volume.get()))
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);

    return ReadPartChain(first, openByName, object);
}

// Finds the object-table block behind the header, checks its frame, decompresses and parses it,
// and hands the result to the object. The 12 bytes at its start hold the block length at 0, the
// type at 4, the compression id at 6 and a further size at 8. The buffer must be the one
// ReadHeaderBlock filled.
native::NTSTATUS CSectorImageReader::ReadObjectTable(
    windows_system::CBaseDevice* device, CSectorImageObject* object, std::vector<uint8_t>& buffer)
{
    if (!device || !object)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    if (buffer.size() < kProductFieldSize + 4 || !IsAcceptedProductField(buffer.data()))
        return native::STATUS_INVALID_PARAMETER;
    // The 32-bit value at byte 16 counts from the end of the product field. Widening it to 64 bits
    // first keeps this sum, and the one in the next test, from wrapping.
    const uint64_t at = kProductFieldSize + static_cast<uint64_t>(rtl::GetLe32(buffer.data() + 16));
    const uint64_t length = device->GetSize();
    uint8_t head[12];
    if (at + sizeof head > length || ReadFully(device, at, head, sizeof head) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
    if (rtl::GetLe16(head + 4) != 2)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongObjectTableType);
    const uint32_t blockLength = rtl::GetLe32(head);
    // The test above has shown that at lies within the file, so length - at cannot go below zero.
    // The upper limit also bounds the allocation that follows.
    if (blockLength < 12 || blockLength > kMaxObjectTableBlock || blockLength > length - at)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
    std::vector<uint8_t> block(blockLength);
    // The block is read again from its start, head included, because the whole of it is kept for
    // comparison with the other segments.
    if (ReadFully(device, at, block.data(), blockLength) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
    const uint16_t id = rtl::GetLe16(head + 6);
    compression::CBaseCompression* decompressor = nullptr;
    // An id of zero means the block is stored without compression, and the parser then gets a null
    // decompressor.
    if (id != 0) {
        decompressor = compressionFactory ? compressionFactory->Create(id) : nullptr;
        if (!decompressor) {
            // Two records are left, the missing compression and then the bad header; the status of
            // the second is the one returned.
            Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeCompressionMissing);
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
        }
    }
    ObjectTable table;
    const native::NTSTATUS st = ParseObjectTableBlock(block.data(), block.size(), decompressor, table);
    // Given back before the parse status is looked at, so that a failed parse releases it too.
    if (decompressor)
        compressionFactory->Destroy(decompressor);
    if (st != native::STATUS_SUCCESS)
        return st;

    // The value at byte 16 of the header plus the size at byte 8 of the block: 1000 and 500 give
    // 1500.
    object->reservedSize = at - kProductFieldSize + rtl::GetLe32(head + 8);
    object->objectTableBlock = std::move(block);
    std::vector<CImageDrive*> drives;
    std::vector<CImageVolume*> volumes;
    MakeImageObjects(table, drives, volumes);
    // MakeImageObjects hands over raw pointers; from here the object's containers own them.
    for (auto* d : drives)
        object->drives.emplace_back(d);
    for (auto* v : volumes)
        object->volumes.emplace_back(v);
    object->masks = std::move(table.masks);
    object->secondMasks = std::move(table.secondMasks);
    // The tables go crosswise: tableA fills the second list and tableB the first.
    for (const auto& f : table.tableA)
        object->fileList2.emplace_back(f.name, f.volume, f.size);
    for (const auto& f : table.tableB)
        object->fileList1.emplace_back(f.name, f.volume, f.size);
    return native::STATUS_SUCCESS;
}

// Sets the part's length and the offset where its data begins, which the trailer and index steps
// rely on. The header is parsed anew for each segment, since the place of the object table is
// taken from that segment's own header.
native::NTSTATUS CSectorImageReader::ReadSegmentLayout(
    windows_system::CBaseDevice* device, const CSectorImageObject& object, CSectorImageDeviceObject* part)
{
    part->length = device->GetSize();
    std::vector<uint8_t> buffer;
    HeaderRecord header;
    native::NTSTATUS st = ReadHeaderBlock(device, compressionFactory, &buffer, &header);
    if (st != native::STATUS_SUCCESS)
        return st;
    const uint64_t at = kProductFieldSize + static_cast<uint64_t>(rtl::GetLe32(buffer.data() + 16));
    const uint64_t blockLength = object.objectTableBlock.size();
    // every segment carries the same object-table block
    std::vector<uint8_t> block(blockLength);
    // Comparing the whole block ties the segment to this image: a file with the right name but
    // from a different image fails here, before any of its runs are used.
    if (at + blockLength > part->length || ReadFully(device, at, block.data(), blockLength) != native::STATUS_SUCCESS
        || block != object.objectTableBlock)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, CodeBadHeader);
    part->dataStart = at + blockLength;
    return native::STATUS_SUCCESS;
}

// Reads segment after segment, and for each one its layout, trailer and index. The runs found are
// attached to the object entries. The loop ends at the segment whose trailer marks it as last, or
// after the first one when the image was not opened by name.
native::NTSTATUS CSectorImageReader::ReadPartChain(
    windows_system::CBaseDevice* device, bool openByName, CSectorImageObject* object)
{
    windows_system::CBaseDevice* d = device;
    for (int k = 0;; ++k) {
        if (k == kMaxParts)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
        auto part = std::make_unique<CSectorImageDeviceObject>();
        part->name = NameOfDevice(d);
        native::NTSTATUS st = ReadSegmentLayout(d, *object, part.get());
        if (st == native::STATUS_SUCCESS)
            st = ReadPartTrailer(d, part.get());
        if (st == native::STATUS_SUCCESS)
            st = ReadPartIndex(d, part.get());
        if (st != native::STATUS_SUCCESS)
            return NameFailedFile(st, part->name);
        // the runs join the entries of their objects
        for (auto& [number, range] : part->ranges) {
            // A run whose number has no entry in the object table is passed over, not treated as
            // an error; it stays in the part without joining an object.
            auto it = object->objects.find(number);
            if (it == object->objects.end() || range->tail.count == 0)
                continue;
            CObjectInImage& entry = *it->second;
            const uint16_t kindOfObject = entry.region ? RecordRegionStart : RecordVolumeStart;
            if (range->start.type != kindOfObject)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
            // Comparing with the first run is enough, because each run already there passed the
            // same test when it joined.
            if (!entry.ranges.empty() && entry.ranges.begin()->second->tail.interval != range->tail.interval)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
            // Runs are keyed by their end, so this finds the first run ending after the new one's
            // base, the only one that needs testing for overlap. With 0-100 and 200-300 held,
            // 100-200 finds 200-300 and is accepted, as touching is allowed; 50-150 finds 0-100
            // and is refused.
            auto next = entry.ranges.upper_bound(range->GetBase());
            if (next != entry.ranges.end() && next->second->GetBase() < range->GetEnd())
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
            // The entry borrows the pointer and the part keeps ownership. Moving the part into the
            // segment list later leaves the run at the same address.
            entry.ranges.emplace(range->GetEnd(), range.get());
            range->object = &entry;
        }
        // Both values are taken now, because part is null once it has been moved into the list.
        const bool last = part->IsLastPart();
        const std::u16string next = GetNextPartName(part->name);
        object->segments.push_back(std::move(part));
        if (last || !openByName)
            break;
        // With a null path, OpenImage puts the device of the following segment into d, which the
        // next round reads.
        st = OpenImage(nullptr, &d);
        if (st != native::STATUS_SUCCESS)
            return NameFailedFile(st, next);
    }
    return object->Finish();
}

native::NTSTATUS CSectorImageReader::ReadPartTrailer(
    windows_system::CBaseDevice* device, CSectorImageDeviceObject* part)
{
    // The part must already have its length and data start from ReadSegmentLayout.
    if (!device || !part)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    std::memset(part->trailer, 0, sizeof part->trailer);
    // The first comparison keeps the unsigned subtraction in the second from wrapping.
    if (part->length < part->dataStart || part->length - part->dataStart < kTrailerTailSize)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    uint8_t tail[kTrailerTailSize];
    if (ReadFully(device, part->length - kTrailerTailSize, tail, sizeof tail) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    uint64_t count = 0;
    bool last = false;
    // an all-zero trailer is a cut-off segment, not the last one: its size field fails
    const native::NTSTATUS st = ParseTrailerTail(tail, part->length, part->dataStart, count, last);
    if (st != native::STATUS_SUCCESS)
        return st;
    // Each run takes at least kLeastRunBytes, so the space between data start and trailer limits
    // how many there can be. Dividing instead of multiplying avoids overflow, and ReadPartIndex
    // relies on this limit when it computes 8 * count.
    if (count > (part->length - part->dataStart - kTrailerTailSize) / kLeastRunBytes)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    // Stored after all checks have passed; after a failure the part's trailer stays zeroed.
    std::memcpy(part->trailer, tail, sizeof tail);
    part->trailerPosition = part->length - kTrailerTailSize;
    return native::STATUS_SUCCESS;
}

// Reads the table of run offsets in front of the trailer, then the start record and index tail at
// the two ends of each run. The block records between them are not touched. ReadPartTrailer must
// have succeeded first, since the count and the trailer position come from it.
native::NTSTATUS CSectorImageReader::ReadPartIndex(windows_system::CBaseDevice* device, CSectorImageDeviceObject* part)
{
    if (!device || !part)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const uint64_t count = rtl::GetLe64(part->trailer + 1);
    // The offsets take 8 bytes each and end where the trailer begins: with the trailer at 5000 and
    // 3 runs they start at 4976.
    const uint64_t offsetsAt = part->trailerPosition - 8 * count;
    std::vector<uint8_t> offsets(static_cast<size_t>(8 * count));
    if (count && ReadFully(device, offsetsAt, offsets.data(), offsets.size()) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
    std::vector<uint64_t> starts;
    native::NTSTATUS st = ParseTrailerOffsets(offsets.data(), count, part->length, part->dataStart, starts);
    if (st != native::STATUS_SUCCESS)
        return st;
    for (size_t i = 0; i < starts.size(); ++i) {
        // A run ends where the next begins, and the last one where the offset table begins. Starts
        // of 1000 and 3000 with the table at 5000 give the runs 1000-3000 and 3000-5000.
        const uint64_t runEnd = i + 1 < starts.size() ? starts[i + 1] : offsetsAt;
        uint8_t start[kStartRecordSize];
        uint8_t tail[kIndexTailSize];
        if (ReadFully(device, starts[i], start, sizeof start) != native::STATUS_SUCCESS
            || ReadFully(device, runEnd - kIndexTailSize, tail, sizeof tail) != native::STATUS_SUCCESS)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
        auto range = std::make_unique<CObjectInImageDataRange>();
        st = ParseStartRecord(start, sizeof start, range->start);
        if (st == native::STATUS_SUCCESS)
            st = ParseIndexTail(tail, starts[i], runEnd, range->tail);
        if (st != native::STATUS_SUCCESS)
            return st;
        // the digest run holds the digests of the segment's block records, no object's data
        if (range->start.type == RecordVolumeStart && range->start.objectNumber == kDigestRunObject) {
            // The digest run must claim no intervals, and a segment may hold no more than one.
            if (range->tail.count != 0 || part->HasDigestRun())
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
            // The digest record fills the space between the start record and the index record at
            // the end of the run.
            part->digestRecordStart = starts[i] + kStartRecordSize;
            part->digestRecordEnd = runEnd - range->tail.recordSize;
            if (part->digestRecordEnd < part->digestRecordStart + kDigestRecordFixedSize)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
            continue;
        }
        // only the digest run covers nothing: a run of an object holds at least one interval
        if (range->tail.count == 0)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
        // Makes sure that base plus covered fits in 64 bits, since the overlap test in
        // ReadPartChain compares the ends of runs.
        if (range->tail.base > ~uint64_t { 0 } - range->tail.covered)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
        range->startOffset = starts[i];
        // The index record is the last thing in a run, so its start is found by counting back from
        // the run's end.
        range->indexPosition = runEnd - range->tail.recordSize;
        range->part = part;
        const uint32_t number = range->start.objectNumber;
        part->ranges.emplace(number, std::move(range));
    }
    return native::STATUS_SUCCESS;
}

// Loads the segment's digest record on first use and keeps it in the part, so later calls return
// at once. After a failure nothing is kept, and the next call tries again.
native::NTSTATUS CSectorImageReader::LoadDigestRecord(
    CSectorImageDeviceObject& part, windows_system::CBaseDevice* device)
{
    if (part.digests)
        return native::STATUS_SUCCESS;
    if (!part.HasDigestRun())
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    std::vector<uint8_t> record;
    try {
        // The size comes from offsets in the file and can be large, so a failed allocation is
        // turned into a status.
        record.resize(static_cast<size_t>(part.digestRecordEnd - part.digestRecordStart));
    } catch (const std::bad_alloc&) {
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorNoMemory);
    }
    if (ReadFully(device, part.digestRecordStart, record.data(), record.size()) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest);
    auto digests = std::make_unique<BlockDigestRecord>();
    // Works as a test for failure because STATUS_SUCCESS is zero.
    if (const native::NTSTATUS st = ParseBlockDigestRecord(record.data(), record.size(), *digests))
        return st;
    part.digests = std::move(digests);
    return native::STATUS_SUCCESS;
}

// Computes one digest over everything in the segment except the block records and the digest
// record, and compares it with the stored frame digest. This covers header, object table, start
// records, index records, offset table and trailer.
native::NTSTATUS CSectorImageReader::CheckFrame(CSectorImageDeviceObject& part, windows_system::CBaseDevice* device)
{
    if (native::NTSTATUS st = LoadDigestRecord(part, device))
        return st;
    const BlockDigestRecord& digests = *part.digests;
    if (digests.frameDigest.empty())
        return native::STATUS_SUCCESS; // written before segments carried a frame digest
    // the stretches of the frame: what lies outside the block records of the runs and
    // outside the digest record
    std::vector<std::pair<uint64_t, uint64_t>> runs; // start record, index record
    for (const auto& [number, range] : part.ranges)
        runs.emplace_back(range->startOffset, range->indexPosition);
    // The digest run is not in part.ranges, so it is added by hand; its start record lies directly
    // before the digest record.
    runs.emplace_back(part.digestRecordStart - kStartRecordSize, part.digestRecordEnd);
    // The stretches are formed from neighbouring runs and digested in file order, so the runs must
    // be sorted by offset, not by object number.
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<uint64_t, uint64_t>> stretches; // from, to
    uint64_t at = 0;
    for (const auto& [start, index] : runs) {
        // Runs starting at 1000 and 9000, with the first index at 8000, the digest record ending
        // at 9400 and a file of 9500 bytes, give three stretches: 0 to 1000 plus a start record,
        // 8000 to 9000 plus a start record, and 9400 to 9500.
        stretches.emplace_back(at, start + kStartRecordSize);
        at = index;
    }
    stretches.emplace_back(at, part.length);
    // the buffer as large as the longest stretch, up to the read size: most frames are a
    // few KiB, and a segment is checked before every validation and restore
    uint64_t longest = 0;
    for (const auto& [from, to] : stretches) {
        // Runs that overlap would give a stretch ending before it begins, and its length would
        // wrap to a huge number.
        if (to < from || to > part.length)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
        longest = std::max(longest, to - from);
    }
    checksum::CRunningDigest frame(digests.checksum);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(longest, kFrameReadSize)));
    for (const auto& [from, to] : stretches) {
        for (uint64_t q = from; q < to;) {
            // The buffer is empty only if all stretches are, and then this loop is not entered, so
            // n cannot be zero.
            const uint64_t n = std::min<uint64_t>(to - q, buffer.size());
            if (ReadFully(device, q, buffer.data(), n) != native::STATUS_SUCCESS)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
            frame.Add(buffer.data(), n);
            q += n;
        }
    }
    uint8_t digest[checksum::kMaxBlockDigestSize];
    frame.Finish(digest);
    // The length of the stored digest decides how many bytes are compared.
    if (std::memcmp(digest, digests.frameDigest.data(), digests.frameDigest.size()) != 0) {
        NotifyFrameDigestMismatch(part.name);
        return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest), part.name);
    }
    return native::STATUS_SUCCESS;
}

// Checks the segments of the current image and of its opened parents, and stops at the first
// failure. Images without digests are passed over, and with no current image there is nothing to
// check and the result is success.
native::NTSTATUS CSectorImageReader::CheckFrames()
{
    for (CSectorImageObject* image : GetImageList()) {
        if (!image->hasDigests)
            continue;
        for (const auto& segment : image->segments) {
            windows_system::CBaseDevice* device = DeviceOfPart(*segment);
            if (!device)
                return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodePartMissing), segment->name);
            if (native::NTSTATUS st = CheckFrame(*segment, device))
                return NameFailedFile(st, segment->name);
        }
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImageReader::FindRecordDigest(CSectorImageDeviceObject& part,
    windows_system::CBaseDevice* device, uint32_t number, uint64_t filePosition, BlockReadResult* result)
{
    // The digest is looked up by the record's position in the file. The caller must have set
    // result->blockPosition beforehand, as it is used in the notice.
    if (native::NTSTATUS st = LoadDigestRecord(part, device))
        return st;
    result->digest = part.digests->Find(filePosition);
    // A record without a stored digest is treated like one whose digest differs: it is reported
    // and the read fails.
    if (!result->digest) {
        NotifyBlockDigestMismatch(number, result->blockPosition);
        return NameFailedFile(Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBlockDigest), part.name);
    }
    result->digestKind = part.digests->checksum;
    return native::STATUS_SUCCESS;
}

// Reduces any failure to null, so callers test the pointer and record an error of their own.
windows_system::CBaseDevice* CSectorImageReader::DeviceOfPart(const CSectorImageDeviceObject& part)
{
    windows_system::CBaseDevice* device = nullptr;
    if (GetPartDevice(part.name, &device) != native::STATUS_SUCCESS)
        return nullptr;
    return device;
}

// Fills the window from the given position. A reader moving forward gets a window that doubles up
// to its limit, while one that jumps about keeps the size it has and does not pay for bytes it
// will not use.
native::NTSTATUS CSectorImageReader::ReadAt(ReadWindow& window, windows_system::CBaseDevice* device,
    const CSectorImageDeviceObject& part, uint64_t filePosition)
{
    if (!device || !device->IsOpen() || filePosition >= part.length || window.buffer.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // a read that goes on inside or at the end of the last one doubles the window
    const bool onward = window.filePosition != ReadWindow::kEmpty && filePosition > window.filePosition
        && filePosition - window.filePosition <= window.fill;
    // With 64 bytes held from position 1000, reads at 1001 to 1064 count as going on and may
    // double the window. A read at 1000 again or at 1065 does not.
    if (onward && window.buffer.size() < window.limit) {
        try {
            // what the window held is read again: nothing is copied
            UnfilledBytes larger(std::min<size_t>(2 * window.buffer.size(), window.limit));
            // After the swap the old buffer belongs to larger and is freed at the end of this
            // block.
            window.buffer.swap(larger);
        } catch (const std::bad_alloc&) {
            // the window stays as it is
        }
    }
    const uint64_t size = std::min<uint64_t>(window.buffer.size(), part.length - filePosition);
    // Marked empty before the read, because a read that fails halfway has already overwritten part
    // of the buffer, and the old position would then describe wrong bytes.
    window.filePosition = ReadWindow::kEmpty;
    window.fill = 0;
    const native::NTSTATUS st = ReadFully(device, filePosition, window.buffer.data(), size);
    if (st != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    window.filePosition = filePosition;
    window.fill = size;
    return native::STATUS_SUCCESS;
}

// Like ReadAt, but takes a page at most and leaves the window's size alone, for callers that want
// a record's header and may not need its data.
native::NTSTATUS CSectorImageReader::ReadHeaderAt(ReadWindow& window, windows_system::CBaseDevice* device,
    const CSectorImageDeviceObject& part, uint64_t filePosition)
{
    // a record header is at most 9 bytes; a page costs no more to read
    constexpr uint64_t kHeaderRead = 4096;
    if (!device || !device->IsOpen() || filePosition >= part.length || window.buffer.empty())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // The smallest of the three wins, so a window below 4096 bytes or a position near the end of
    // the segment shortens the read.
    const uint64_t size = std::min<uint64_t>({ kHeaderRead, window.buffer.size(), part.length - filePosition });
    window.filePosition = ReadWindow::kEmpty;
    window.fill = 0;
    const native::NTSTATUS st = ReadFully(device, filePosition, window.buffer.data(), size);
    if (st != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    window.filePosition = filePosition;
    window.fill = size;
    return native::STATUS_SUCCESS;
}

// Reads a record's stored bytes directly into the caller's buffer, without the copy through the
// window. Where there is room, the same read also takes the first bytes of the following record,
// which go to the window so that its header is at hand. The caller's buffer may therefore be
// written past storedLength, up to dataSize.
native::NTSTATUS CSectorImageReader::ReadRecordStraight(ReadWindow& window, windows_system::CBaseDevice* device,
    const CSectorImageDeviceObject& part, uint64_t dataPosition, uint64_t storedLength, uint64_t runEnd, uint8_t* data,
    uint64_t dataSize)
{
    const uint64_t recordEnd = dataPosition + storedLength;
    // Besides refusing bad arguments, these tests keep the two subtractions below from wrapping.
    if (!device || !device->IsOpen() || recordEnd > part.length || recordEnd > runEnd || dataSize < storedLength
        || window.buffer.size() < kLongestBlockRecordHeader)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // Limited by the longest header, the rest of the run and the room left in the buffer. With
    // 1000 stored bytes and a buffer of 1004, at most 4 further bytes are read.
    const uint64_t next
        = std::min<uint64_t>({ kLongestBlockRecordHeader, runEnd - recordEnd, dataSize - storedLength });
    window.filePosition = ReadWindow::kEmpty;
    window.fill = 0;
    if (ReadFully(device, dataPosition, data, storedLength + next) != native::STATUS_SUCCESS)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadBlock);
    // With nothing read beyond the record, the window stays empty and the next header needs a read
    // of its own.
    if (next) {
        std::memcpy(window.buffer.data(), data + storedLength, next);
        window.filePosition = recordEnd;
        window.fill = next;
    }
    return native::STATUS_SUCCESS;
}

// Fills one bitmap per object from the index records of its runs. An object without a usable
// bitmap does not stop the image from opening: it is skipped or its bitmap is cleared. A missing
// segment or a failed read of an index does fail the open.
native::NTSTATUS CSectorImageReader::BuildPresenceBitmaps(CSectorImageObject* object)
{
    if (!object || !object->header)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // without a key nothing of an enciphered image is handed out
    if (object->header->encryption != 0 && !(options & ReaderNoPasswords) && !object->encryption)
        return native::STATUS_SUCCESS;
    std::vector<uint8_t> portion;
    try {
        portion.resize(kIndexWindowSize);
    } catch (const std::bad_alloc&) {
        return Fail(native::STATUS_INSUFFICIENT_RESOURCES, __LINE__, basement::ErrorSystemCall);
    }
    for (auto& [number, entry] : object->objects) {
        if (entry->ranges.empty())
            continue;
        const uint64_t size = entry->GetSize();
        uint64_t entries = 0;
        bool aligned = true;
        for (const auto& [end, range] : entry->ranges) {
            // Entries are summed over all runs of the object, which may lie in different segments,
            // and one run off the interval grid rules out the bitmap for the whole object.
            entries += range->tail.count;
            aligned = aligned && range->GetBase() % entry->interval == 0;
        }
        // bits by object intervals fit only runs that start on an interval
        if (!aligned || size == 0)
            continue;
        // Rounds up without an addition that could overflow: a size of 10 with an interval of 4
        // needs 3 bits.
        const uint64_t bits = size / entry->interval + (size % entry->interval != 0);
        // Fewer index entries than bits means that part of the object is not described. The
        // mismatch is recorded, and the object goes without a bitmap.
        if (bits > entries) {
            Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBitmapCountMismatch);
            continue;
        }
        native::NTSTATUS st = entry->bitmap.Init(size, entry->interval);
        if (st != native::STATUS_SUCCESS)
            return st;
        for (const auto& [end, range] : entry->ranges) {
            windows_system::CBaseDevice* device = DeviceOfPart(*range->part);
            if (!device)
                return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodePartMissing);
            uint64_t done = 0;
            while (st == native::STATUS_SUCCESS && done < range->tail.count) {
                // An index entry takes 8 bytes, so one portion holds kIndexWindowSize / 8 of them,
                // and a long index is read in several rounds.
                const uint64_t n = std::min<uint64_t>(range->tail.count - done, kIndexWindowSize / 8);
                if (ReadFully(device, range->indexPosition + 8 * done, portion.data(), 8 * n) != native::STATUS_SUCCESS)
                    return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeBadTrailer);
                // The last argument is the place in the object where this portion starts: with
                // base 0, an interval of 65536 and 1000 entries done, it is 65536000.
                st = entry->bitmap.SetBits(portion.data(), 8 * n, range->GetBase() + done * entry->interval);
                done += n;
            }
            if (st != native::STATUS_SUCCESS)
                break;
        }
        // A bitmap filled in part would give wrong answers for the rest of the object, so it is
        // dropped, and the loop goes on with the next object.
        if (st != native::STATUS_SUCCESS)
            entry->bitmap.Clear();
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CSectorImageReader::FindObject(
    uint32_t number, CImageVolume** volume, CImageRegion** region, CImageDrive** drive)
{
    // The search covers the current image and not its parents.
    if (!current)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    return current->FindObject(number, volume, region, drive);
}

native::NTSTATUS CSectorImageReader::GetObjectInterval(uint32_t number, uint64_t* interval)
{
    if (!current || !interval)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // A number unknown to the current image is reported as an invalid parameter, and the output is
    // left unchanged.
    auto it = current->objects.find(number);
    if (it == current->objects.end())
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    *interval = it->second->interval;
    return native::STATUS_SUCCESS;
}

} // namespace image
