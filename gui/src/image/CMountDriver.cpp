#include "gui/src/image/CMountDriver.h"

#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"

#include <cstring>
#include <string>

namespace image {

namespace {

constexpr uint32_t kControlAccess = 0xC0100000;
constexpr uint32_t kControlShare = 3;
constexpr uint32_t kControlOptions = 0x60;
constexpr uint32_t kQueryDisk = 0xC0DE0008;
constexpr uint32_t kEndDisk = 0xC0DE0010;
constexpr native::NTSTATUS kBufferOverflow = 0x80000005;

} // namespace

const char16_t* CMountDriver::DeviceName()
{
    return u"\\Device\\kelvoimgm";
}

native::NTSTATUS CMountDriver::Open(native::HANDLE* handle)
{
    if (!handle)
        return native::STATUS_INVALID_PARAMETER;
    const std::u16string name = DeviceName();
    native::UNICODE_STRING text {};
    text.Buffer = const_cast<char16_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<uint16_t>(name.size() * sizeof(char16_t));
    native::IO_STATUS_BLOCK iosb {};
    return native::NtOpenFile(handle, kControlAccess, &text, &iosb, kControlShare, kControlOptions);
}

void CMountDriver::Close(native::HANDLE* handle)
{
    if (handle && *handle) {
        native::NtClose(*handle);
        *handle = nullptr;
    }
}

native::NTSTATUS CMountDriver::ReleaseDisk(native::HANDLE handle, uint32_t diskNumber)
{
    uint32_t answer[4] {};
    native::IO_STATUS_BLOCK iosb {};
    native::NTSTATUS st = native::NtDeviceIoControlFile(
        handle, &iosb, kQueryDisk, &diskNumber, sizeof diskNumber, answer, sizeof answer);
    if (st != native::STATUS_SUCCESS && st != kBufferOverflow)
        return st;
    const uint32_t request[2] = { diskNumber, answer[2] };
    return native::NtDeviceIoControlFile(handle, &iosb, kEndDisk, request, sizeof request, nullptr, 0);
}

} // namespace image
