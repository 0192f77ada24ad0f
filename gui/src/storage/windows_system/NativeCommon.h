#pragma once
// Pieces shared by the native device and the native file system.
#include "gui/src/storage/windows_system/CBaseDevice.h"

namespace windows_system::detail {

// the path conversion behind BuildNtPath (no null test)
void ConvertPath(const WCHAR* name, CUString& out);
bool StartsWith(const CUString& s, const char16_t* prefix);
bool StartsWith(const WCHAR* s, const char16_t* prefix);
UNICODE_STRING View(const CUString& s);
// closes (when open) and deletes the object named by the NT path
NTSTATUS DeleteObject(CBaseDevice& device, const CUString& ntPath);
void MaskToNtPattern(CUString& mask, UNICODE_STRING* out);
// waits when a call answers STATUS_PENDING (never here: all calls are synchronous)
inline NTSTATUS Settle(NTSTATUS s, const native::IO_STATUS_BLOCK& iosb)
{
    return s == native::STATUS_PENDING ? iosb.Status : s;
}

} // namespace windows_system::detail
