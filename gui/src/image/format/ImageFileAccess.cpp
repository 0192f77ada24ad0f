/*
 * Opens, reads, creates and deletes the segment files of an image through devices made by a
 * factory. For reading, OpenImageHeader opens the first file and passes it to ReadImageHeader and
 * ReadHeaderBlock, which collect the header block and have it parsed. That device is kept in the
 * object until the next OpenImageHeader call or the destructor releases it. Creating a file and
 * opening a part can stop to ask the user for another name, and then change the caller's path to
 * the one in use.
 */
#include "gui/src/image/format/ImageFileAccess.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"
#include "platform/rtl/Endian.h"

#include <cstring>

namespace image {

namespace {

constexpr int32_t kUnitFileAccess = 24;
constexpr int32_t kUnitEngine = 34;
constexpr int32_t kCodeDeviceMissing = 119;

native::NTSTATUS Record(native::NTSTATUS status, int32_t unit, int32_t line, int32_t code)
{
    return RecordImageError(status, unit, line, code);
}

// Returns the same status as a bad argument does, so only the code in the error record tells a
// damaged header from a wrong call.
native::NTSTATUS BadHeader(int32_t line)
{
    basement::CErrorInformation::GetInstance().SetUnsuccessful(
        basement::ModuleImage, kUnitFileAccess, line, CodeBadHeader);
    return native::STATUS_INVALID_PARAMETER;
}

// a failure recorded while the image's first file is opened names that file
native::NTSTATUS NameImageFile(native::NTSTATUS status, const basement::CUString& path)
{
    basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    // A subject that is already set stays, and without a recorded error nothing is named. The
    // status passes through unchanged either way.
    if (status != native::STATUS_SUCCESS && record.IsSet() && record.GetSubject().empty())
        record.SetSubject(GetFileNamePart(TextOf(path)));
    return status;
}

} // namespace

// out may be null when only the verdict is wanted. Parsing goes into a local record, so a failure
// leaves out untouched.
native::NTSTATUS ValidateHeaderRecord(const uint8_t* record, size_t length, HeaderRecord* out)
{
    HeaderRecord parsed;
    const native::NTSTATUS st = ParseHeaderRecord(record, length, parsed);
    if (st != native::STATUS_SUCCESS)
        return BadHeader(__LINE__);
    if (out)
        *out = std::move(parsed);
    return native::STATUS_SUCCESS;
}

// Reads from the start of the file in growing pieces until the whole block is held. On success
// buffer may hold bytes beyond the block, since reads are made in whole steps; out is written only
// on success.
native::NTSTATUS ReadHeaderBlock(windows_system::CBaseDevice* device, compression::CompressionFactory* factory,
    std::vector<uint8_t>* buffer, HeaderRecord* out)
{
    if (!device || !buffer || !out)
        return Record(native::STATUS_INVALID_PARAMETER, kUnitFileAccess, __LINE__, basement::ErrorInvalidParameter);
    const uint64_t cap = kProductFieldSize + 12 + static_cast<uint64_t>(kMaxHeaderRecordLength) + 4096;
    uint64_t blockSize = 0;
    buffer->clear();
    for (;;) {
        // one step more than the bytes held, or straight to the whole block once its
        // length is known, so a large header is not read again and again
        size_t size = buffer->size() + kHeaderReadStep;
        // Rounds the block size up to whole steps: with a step of 4096, a block of 10000 bytes
        // would be read as 12288.
        if (blockSize > size)
            size = static_cast<size_t>((blockSize + kHeaderReadStep - 1) / kHeaderReadStep * kHeaderReadStep);
        // The block length comes from the file, so it is limited before memory is reserved for it.
        if (size > cap)
            return BadHeader(__LINE__);
        std::vector<uint8_t> next(size);
        uint64_t offset = 0;
        const native::NTSTATUS st = device->Read(next.data(), static_cast<uint32_t>(size), &offset);
        // Each read begins at 0, so offset is afterwards taken as the number of bytes read; fewer
        // than asked for means the file has ended.
        const bool ended = st == native::STATUS_END_OF_FILE || (st == native::STATUS_SUCCESS && offset < size);
        if (st != native::STATUS_SUCCESS && st != native::STATUS_END_OF_FILE)
            return st;
        // An end-of-file status leaves the buffer empty, so the pass cannot complete the block and
        // ends as a bad header below.
        next.resize(st == native::STATUS_SUCCESS ? static_cast<size_t>(offset) : 0);
        *buffer = std::move(next);
        // Tested as soon as enough bytes are there, so a file of another kind is refused before
        // its length field is used.
        if (buffer->size() >= kProductFieldSize && !IsAcceptedProductField(buffer->data()))
            return native::STATUS_INVALID_PARAMETER;
        if (buffer->size() >= kProductFieldSize + 4) {
            // The length at byte 16 does not count the product field, which is added here in 64
            // bits so that the sum cannot wrap.
            blockSize = kProductFieldSize + static_cast<uint64_t>(rtl::GetLe32(buffer->data() + 16));
            if (buffer->size() >= blockSize)
                break;
        }
        if (ended) // the file ends before the block is whole
            return BadHeader(__LINE__);
    }
    // A block may claim to be shorter than its fixed fields. This check makes sure that the two
    // bytes at 22 were really read.
    if (blockSize < kProductFieldSize + 12)
        return BadHeader(__LINE__);
    const uint16_t id = rtl::GetLe16(buffer->data() + 22);
    compression::CBaseCompression* decompressor = nullptr;
    // An id of 0 means no decompressor is needed, and the parser is given null.
    if (id != 0) {
        decompressor = factory ? factory->Create(id) : nullptr;
        if (!decompressor) {
            Record(native::STATUS_UNSUCCESSFUL, 11, __LINE__, CodeCompressionMissing);
            return BadHeader(__LINE__);
        }
    }
    HeaderRecord parsed;
    const native::NTSTATUS st = ParseHeaderBlock(buffer->data(), static_cast<size_t>(blockSize), decompressor, parsed);
    // Handed back before the status is examined, so a failed parse does not leak it.
    if (decompressor)
        factory->Destroy(decompressor);
    if (st != native::STATUS_SUCCESS)
        return BadHeader(__LINE__);
    *out = std::move(parsed);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ReadImageHeader(
    windows_system::CBaseDevice* device, compression::CompressionFactory* factory, HeaderRecord* out)
{
    std::vector<uint8_t> buffer;
    return ReadHeaderBlock(device, factory, &buffer, out);
}

// Repeats the open until it works, fails for another reason or the user ends it. Whenever an
// answer changes the path, name is changed with it, so the caller sees the file actually tried.
native::NTSTATUS OpenImagePart(windows_system::CBaseDevice* device, basement::CUString& name,
    const windows_system::DeviceOpenParameters& parameters)
{
    if (!device)
        return Record(native::STATUS_INVALID_PARAMETER, kUnitFileAccess, __LINE__, basement::ErrorInvalidParameter);
    const std::u16string asked = TextOf(name);
    std::u16string current = asked;
    device->Close();
    for (;;) {
        const native::NTSTATUS st
            = device->Open(current.c_str(), parameters.access, parameters.share, parameters.options);
        if (st == native::STATUS_OBJECT_NAME_NOT_FOUND || st == native::STATUS_OBJECT_PATH_NOT_FOUND) {
            std::vector<char16_t> answer(261, u'\0');
            uint32_t size = static_cast<uint32_t>(answer.size());
            if (basement::CCommuncation::GetInstance().Request(
                    basement::RequestPartFileMissing, current.c_str(), answer.data(), &size)
                == 0)
                return Record(st, kUnitFileAccess, __LINE__, basement::ErrorCancelled);
            const size_t length = std::min<size_t>(size, answer.size());
            std::u16string given(answer.data(), length);
            // Cuts the answer at its first null character, as the reported size may include the
            // terminator or unused buffer.
            given.resize(std::char_traits<char16_t>::length(given.c_str()));
            // An empty answer ends the loop with STATUS_SUCCESS, though no file was opened and
            // name keeps its last value.
            if (given.empty())
                return native::STATUS_SUCCESS;
            current = given;
            name = basement::CUString(current.c_str(), current.size());
            continue;
        }
        if (st == native::STATUS_FILE_IS_A_DIRECTORY) {
            // Takes the file name from the path first asked for, as current may by now be a folder
            // the user gave. Asked for "C:\a\x.img" and answered with "D:\b\", the next try is
            // "D:\b\x.img".
            const std::u16string file = GetFileNamePart(asked);
            if (file.empty()) {
                basement::CErrorInformation::GetInstance().SetUnsuccessful(
                    basement::ModuleImage, kUnitFileAccess, __LINE__, CodeForeignPart);
                return native::STATUS_UNSUCCESSFUL;
            }
            current += file;
            name = basement::CUString(current.c_str(), current.size());
            continue;
        }
        return st;
    }
}

CImageFileAccess::CImageFileAccess(
    windows_system::CDeviceFactory* devices, compression::CompressionFactory* compressions)
    : deviceFactory(devices)
    , compressionFactory(compressions)
{
}

CImageFileAccess::~CImageFileAccess()
{
    ReleaseImageFileDevice();
}

// The device goes back to the factory that made it. Clearing the pointer lets this be called
// again, as happens when the destructor follows an earlier release.
void CImageFileAccess::ReleaseImageFileDevice()
{
    if (!imageFileDevice)
        return;
    imageFileDevice->Close();
    deviceFactory->Destroy(imageFileDevice);
    imageFileDevice = nullptr;
}

native::NTSTATUS CImageFileAccess::OpenImageHeader(
    uint16_t deviceKind, const basement::CUString& path, HeaderRecord* out)
{
    if (!out)
        return native::STATUS_UNSUCCESSFUL;
    if (deviceKind == 0) {
        basement::CErrorInformation::GetInstance().SetUnsuccessful(
            basement::ModuleImage, kUnitEngine, __LINE__, kCodeDeviceMissing);
        return native::STATUS_INVALID_PARAMETER;
    }
    // Releases the device of an earlier call first, since the member holds only one and the old
    // one would be lost.
    ReleaseImageFileDevice();
    imageFileDevice = deviceFactory ? deviceFactory->Create(deviceKind) : nullptr;
    if (!imageFileDevice)
        return Record(native::STATUS_UNSUCCESSFUL, kUnitEngine, __LINE__, kCodeDeviceMissing);
    // The device is not closed on failure either; it stays in the member until the next release.
    const native::NTSTATUS st
        = imageFileDevice->Open(path.c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions);
    if (st != native::STATUS_SUCCESS)
        return NameImageFile(Record(st, kUnitEngine, __LINE__, basement::ErrorSystemCall), path);
    return NameImageFile(ReadImageHeader(imageFileDevice, compressionFactory, out), path);
}

// On success *device is open on a newly created file. Once made, the device is never destroyed
// here, so the caller owns it even when a later step fails.
native::NTSTATUS CImageFileAccess::CreateImageFile(
    uint16_t deviceKind, basement::CUString& path, windows_system::CBaseDevice** device)
{
    if (deviceKind == 0) {
        basement::CErrorInformation::GetInstance().SetUnsuccessful(
            basement::ModuleImage, kUnitEngine, __LINE__, kCodeDeviceMissing);
        return native::STATUS_INVALID_PARAMETER;
    }
    if (!device)
        return Record(native::STATUS_INVALID_PARAMETER, kUnitEngine, __LINE__, basement::ErrorInvalidParameter);
    *device = deviceFactory ? deviceFactory->Create(deviceKind) : nullptr;
    if (!*device)
        return Record(native::STATUS_UNSUCCESSFUL, kUnitEngine, __LINE__, kCodeDeviceMissing);
    windows_system::CBaseDevice* d = *device;
    // Reads path anew at each call, so a name changed in the loop below is used by the next
    // attempt.
    auto create = [&] {
        return d->Create(path.c_str(), kImageWriteAccess, kImageFileAttributes, kImageWriteShare, kCreateNew,
            kImageWriteOptions, nullptr);
    };
    native::NTSTATUS st = create();
    while (st == native::STATUS_OBJECT_NAME_COLLISION) {
        std::vector<char16_t> answer(260, u'\0');
        uint32_t size = static_cast<uint32_t>(answer.size());
        if (basement::CCommuncation::GetInstance().Request(
                basement::RequestFileNameTaken, path.c_str(), answer.data(), &size)
            == 0)
            return Record(native::STATUS_UNSUCCESSFUL, kUnitEngine, __LINE__, basement::ErrorCancelled);
        std::u16string given(answer.data(), std::min<size_t>(size, answer.size()));
        given.resize(std::char_traits<char16_t>::length(given.c_str()));
        if (!given.empty()) {
            path = basement::CUString(given.c_str(), given.size());
        } else {
            // An empty answer means the existing file is to be replaced: it is opened, deleted and
            // closed, and then created again under the same name.
            st = d->Open(path.c_str(), kImageWriteAccess, kImageWriteShare, kImageWriteOptions);
            if (st != native::STATUS_SUCCESS)
                return st;
            st = d->Delete();
            // Closes before the status is tested, so the device is free again both for the next
            // create and on the failing return.
            d->Close();
            if (st != native::STATUS_SUCCESS)
                return st;
        }
        st = create();
    }
    return st;
}

// Works backwards from the last segment to the base name. For three segments it removes the third,
// the second and then the first, using a device of its own and not the one kept in the object.
native::NTSTATUS CImageFileAccess::DeleteImageParts(const basement::CUString& lastPart, uint16_t deviceKind)
{
    if (deviceKind == 0)
        return native::STATUS_INVALID_PARAMETER;
    windows_system::CBaseDevice* d = deviceFactory ? deviceFactory->Create(deviceKind) : nullptr;
    if (!d)
        return native::STATUS_UNSUCCESSFUL;
    const std::u16string first = GetBaseImageName(TextOf(lastPart));
    std::u16string current = TextOf(lastPart);
    native::NTSTATUS st;
    for (;;) {
        st = d->Open(current.c_str(), kImageWriteAccess, kImageWriteShare, kImageWriteOptions);
        // The result of the deletion is dropped; the returned status is that of the last open.
        if (st == native::STATUS_SUCCESS)
            (void)d->Delete();
        d->Close();
        // Compared only after the deletion, so the first segment is removed too. A segment that
        // cannot be opened ends the walk, and those before it remain.
        if (current == first || st != native::STATUS_SUCCESS)
            break;
        current = GetPreviousPartName(current);
    }
    deviceFactory->Destroy(d);
    return st;
}

} // namespace image
