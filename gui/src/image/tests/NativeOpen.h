#pragma once
// Opens a Linux path (a file or a block device) through the native layer, as the engine
// opens its devices.
#include "platform/native/NtFile.h"

#include <string>

namespace image_test {

inline native::NTSTATUS OpenNative(const std::string& path, uint32_t access, native::HANDLE* out)
{
    std::u16string name = u"\\??\\";
    for (char c : path)
        name.push_back(static_cast<char16_t>(c));
    native::UNICODE_STRING u;
    u.Buffer = name.data();
    u.Length = u.MaximumLength = static_cast<uint16_t>(2 * name.size());
    native::IO_STATUS_BLOCK iosb {};
    return native::NtOpenFile(out, access | native::SYNCHRONIZE, &u, &iosb,
        native::FILE_SHARE_READ | native::FILE_SHARE_WRITE, native::FILE_SYNCHRONOUS_IO_NONALERT);
}

} // namespace image_test
