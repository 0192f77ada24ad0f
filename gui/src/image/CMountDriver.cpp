/*
 * Mounts and releases virtual disks through device control requests on one handle, which Open
 * obtains and Close gives up. The public register methods differ in the ids they pass and in
 * whether they build the entry list themselves; Register then encodes the request, fills in its
 * header, sends it and wipes it. Register and ReleaseDisk do not test the handle, so Open must
 * have succeeded before them. IsImageDrive works without that handle and opens the drive it is
 * asked about.
 */
#include "gui/src/image/CMountDriver.h"

#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"

#include <cstring>
#include <string>

namespace image {

namespace {

constexpr uint32_t kControlAccess = 0xC0100000;
constexpr uint32_t kAttributeAccess = 0x80;
constexpr uint32_t kShareReadWrite = 3;
// Synchronous I/O without alerts (0x20) on something that is not a directory (0x40). The callers
// read their local answer buffers right after the control call returns, which needs the request to
// be complete by then.
constexpr uint32_t kControlOptions = 0x60;
constexpr uint32_t kOpenExisting = 1; // FILE_OPEN
constexpr size_t kFirstAnswerSize = 16;
// Upper bound for a size that a device names itself, checked before that much memory is allocated.
constexpr uint32_t kAnswerSizeLimit = 64 * 1024;

// Borrows the characters of text, which must outlive the result; a temporary string would leave
// Buffer dangling. Lengths are in bytes without the terminator: the 6 units of \\.\E: give 12.
native::UNICODE_STRING Counted(const std::u16string& text)
{
    native::UNICODE_STRING counted {};
    counted.Buffer = const_cast<char16_t*>(text.c_str());
    counted.Length = counted.MaximumLength = static_cast<uint16_t>(text.size() * sizeof(char16_t));
    return counted;
}

// A null password leaves the entry's password unset, which differs from a pointer to an empty one.
std::vector<MountEntry> OneEntry(const std::vector<std::u16string>& files, const std::u16string* password)
{
    MountEntry entry;
    entry.files = files;
    if (password)
        entry.password = *password;
    return { std::move(entry) };
}

// the copies of passwords a one-entry list took
void WipeEntries(std::vector<MountEntry>& entries)
{
    for (MountEntry& e : entries)
        if (e.password)
            imgmount::Wipe(e.password->data(), e.password->size() * sizeof(char16_t));
}

} // namespace

CMountDriver::~CMountDriver()
{
    Close();
}

const char16_t* CMountDriver::DeviceName()
{
    return imgmount::kControlDeviceName;
}

native::NTSTATUS CMountDriver::Open()
{
    // Gives up an earlier handle, so opening again does not leak it. If the open then fails,
    // handle stays null and IsOpen says so.
    Close();
    const std::u16string name = DeviceName();
    native::UNICODE_STRING text = Counted(name);
    native::IO_STATUS_BLOCK iosb {};
    native::HANDLE opened = nullptr;
    const native::NTSTATUS status
        = native::NtOpenFile(&opened, kControlAccess, &text, &iosb, kShareReadWrite, kControlOptions);
    if (status == native::STATUS_SUCCESS)
        handle = opened;
    return status;
}

// The handle is cleared whatever NtClose returns, so a second call finds nothing to close and
// reports success.
native::NTSTATUS CMountDriver::Close()
{
    if (!handle)
        return native::STATUS_SUCCESS;
    const native::NTSTATUS status = native::NtClose(handle);
    handle = nullptr;
    return status;
}

native::NTSTATUS CMountDriver::ReleaseDisk(uint32_t diskNumber)
{
    uint32_t answer[4] {};
    native::IO_STATUS_BLOCK iosb {};
    const native::NTSTATUS st = native::NtDeviceIoControlFile(
        handle, &iosb, imgmount::kQueryReleaseCode, &diskNumber, sizeof diskNumber, answer, sizeof answer);
    // A buffer overflow status still comes with the part of the answer that fits, and the word
    // needed below lies within these 16 bytes.
    if (st != native::STATUS_SUCCESS && st != native::STATUS_BUFFER_OVERFLOW)
        return st;
    // The release request carries the disk number and the third word of the answer just received,
    // so the query has to come first.
    const uint32_t request[2] = { diskNumber, answer[2] };
    return native::NtDeviceIoControlFile(handle, &iosb, imgmount::kReleaseCode, request, sizeof request, nullptr, 0);
}

native::NTSTATUS CMountDriver::BuildRegisterRequest(
    uint32_t signature, const std::vector<MountEntry>& entries, std::vector<uint8_t>& request)
{
    request.clear();
    if (entries.empty())
        return native::STATUS_INVALID_PARAMETER;
    // Turns a failed allocation into a status, since the callers work with status values; other
    // exceptions pass through.
    try {
        return imgmount::EncodeRegisterRequest(signature, entries, request);
    } catch (const std::bad_alloc&) {
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
}

// The encoder leaves the ids and the letter zero, and FillRegisterHeader puts them in before the
// request is sent. If the request cannot be built, the outputs are not written.
native::NTSTATUS CMountDriver::Register(const std::vector<MountEntry>& entries, uint32_t driveId, uint32_t volumeId,
    uint16_t letter, uint32_t* diskNumber, uint32_t* answer2)
{
    std::vector<uint8_t> request;
    native::NTSTATUS status = BuildRegisterRequest(Signature(), entries, request);
    if (status != native::STATUS_SUCCESS)
        return status;
    imgmount::FillRegisterHeader(request, driveId, volumeId, letter);
    // Starts at zero, so a request that fails without an answer hands out zeros.
    uint32_t answer[3] {};
    native::IO_STATUS_BLOCK iosb {};
    status = native::NtDeviceIoControlFile(handle, &iosb, imgmount::kRegisterCode, request.data(),
        static_cast<uint32_t>(request.size()), answer, sizeof answer);
    // the request held the passwords in the clear
    imgmount::Wipe(request);
    // Written whatever the status is, so the caller has to look at the status before using the
    // numbers. The second word of the answer is not passed on.
    if (diskNumber)
        *diskNumber = answer[0];
    if (answer2)
        *answer2 = answer[2];
    return status;
}

// Passes 0 as the volume id, which sets a whole drive apart from a volume on one.
native::NTSTATUS CMountDriver::RegisterImage(
    const std::vector<MountEntry>& entries, uint32_t driveId, uint32_t* diskNumber, uint32_t* answer2, uint16_t letter)
{
    return Register(entries, driveId, 0, letter, diskNumber, answer2);
}

// The entry list holds its own copy of the password, which is wiped after the request whether or
// not it succeeded. The caller's string is left alone.
native::NTSTATUS CMountDriver::RegisterImage(const std::vector<std::u16string>& files, const std::u16string* password,
    uint32_t driveId, uint32_t* diskNumber, uint32_t* answer2, uint16_t letter)
{
    std::vector<MountEntry> entries = OneEntry(files, password);
    const native::NTSTATUS status = Register(entries, driveId, 0, letter, diskNumber, answer2);
    WipeEntries(entries);
    return status;
}

native::NTSTATUS CMountDriver::RegisterDriveVolume(const std::vector<MountEntry>& entries, uint32_t driveId,
    uint32_t volumeId, uint16_t letter, uint32_t* diskNumber, uint32_t* answer2)
{
    return Register(entries, driveId, volumeId, letter, diskNumber, answer2);
}

native::NTSTATUS CMountDriver::RegisterDriveVolume(const std::vector<std::u16string>& files,
    const std::u16string* password, uint32_t driveId, uint32_t volumeId, uint16_t letter, uint32_t* diskNumber,
    uint32_t* answer2)
{
    std::vector<MountEntry> entries = OneEntry(files, password);
    const native::NTSTATUS status = Register(entries, driveId, volumeId, letter, diskNumber, answer2);
    WipeEntries(entries);
    return status;
}

// Passes 0 as the drive id, as the volume is mounted without its drive.
native::NTSTATUS CMountDriver::RegisterVolume(
    const std::vector<MountEntry>& entries, uint32_t volumeId, uint16_t letter, uint32_t* diskNumber, uint32_t* answer2)
{
    return Register(entries, 0, volumeId, letter, diskNumber, answer2);
}

native::NTSTATUS CMountDriver::RegisterVolume(const std::vector<std::u16string>& files, const std::u16string* password,
    uint32_t volumeId, uint16_t letter, uint32_t* diskNumber, uint32_t* answer2)
{
    std::vector<MountEntry> entries = OneEntry(files, password);
    const native::NTSTATUS status = Register(entries, 0, volumeId, letter, diskNumber, answer2);
    WipeEntries(entries);
    return status;
}

bool CMountDriver::IsImageDrive(const std::u16string& drive)
{
    // The size is tested before the characters are indexed. "E:" and "E:\" pass, while "E:\dir"
    // and "E" do not.
    const bool letter = (drive.size() == 2 || (drive.size() == 3 && drive[2] == u'\\')) && drive[1] == u':'
        && ((drive[0] >= u'A' && drive[0] <= u'Z') || (drive[0] >= u'a' && drive[0] <= u'z'));
    if (!letter)
        return false;
    // Without a backslash at the end the name means the volume device; with one it would mean the
    // root directory.
    const std::u16string name = std::u16string(u"\\\\.\\") + drive[0] + u':';
    native::UNICODE_STRING text = Counted(name);
    native::IO_STATUS_BLOCK iosb {};
    native::HANDLE device = nullptr;
    if (native::NtCreateFile(
            &device, kAttributeAccess, &text, &iosb, nullptr, 0, kShareReadWrite, kOpenExisting, kControlOptions)
        != native::STATUS_SUCCESS)
        return false;
    bool result = false;
    uint8_t first[kFirstAnswerSize] {};
    // The first call serves to learn the size of the answer, from its first four bytes. An
    // overflow status is therefore as good as success here.
    native::NTSTATUS st
        = native::NtDeviceIoControlFile(device, &iosb, imgmount::kIdentifyCode, nullptr, 0, first, sizeof first);
    if (st == native::STATUS_SUCCESS || st == native::STATUS_BUFFER_OVERFLOW) {
        // the whole answer in a buffer of the size it names
        const uint32_t size = rtl::GetLe32(first);
        // The signature is read from bytes 8 to 11, so a shorter answer cannot hold it.
        if (size >= 12 && size <= kAnswerSizeLimit) {
            std::vector<uint8_t> answer(size);
            st = native::NtDeviceIoControlFile(device, &iosb, imgmount::kIdentifyCode, nullptr, 0, answer.data(), size);
            // This time the buffer has the size the device named, so anything but full success
            // counts as no.
            result = st == native::STATUS_SUCCESS && rtl::GetLe32(&answer[8]) == Signature();
        }
    }
    native::NtClose(device);
    return result;
}

} // namespace image
