#pragma once
// The engine's client of the volume filter, and the protection of a volume while it is
// read: the filter when one is attached, else a lock, else the volume is read as it is
// after message 505.

#include "platform/native/NtTypes.h"
#include "platform/native/ReadOnlyHold.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace image {

// Stateless: every request is sent on the caller's volume handle.
class CVolumeFilter
{
public:
    static bool IsPresent(native::HANDLE volume);
    static native::NTSTATUS Start(native::HANDLE volume);
    // An empty list or a name over 32,767 code units: STATUS_INVALID_PARAMETER, nothing sent.
    static native::NTSTATUS SetFileList(
        native::HANDLE volume, const std::vector<std::pair<std::u16string, uint64_t>>& files, uint8_t option);
    static native::NTSTATUS Stop(native::HANDLE volume);
    static native::NTSTATUS SetRange(native::HANDLE device, uint64_t first, uint64_t second);
};

// How a volume is kept from changing under the reader.
enum class Protection {
    None, // read as it is (message 505 was sent)
    Filter, // the filter tracks the volume until StopProtection
    Locked, // the volume is locked; closing its handle unlocks it
};

struct ProtectionRequest
{
    native::HANDLE volume = nullptr;
    bool preferLock = false;
    // the files announced to the filter; empty: a plain start
    std::vector<std::u16string> files;
    // the volume may be locked with force: the system is of the old family or the
    // volume holds NTFS
    bool lockAllowed = false;
    // locks the volume with force; null: exclusive access on the volume handle, else a
    // read-only hold of its mounted file system
    std::function<native::NTSTATUS(native::HANDLE)> lock;
    // sends message 505; null: basement::CCommuncation
    std::function<void()> notifyUnprotected;
};

// hold: where the default lock keeps a read-only hold; it lasts until StopProtection.
Protection StartProtection(const ProtectionRequest& request, native::ReadOnlyHold* hold = nullptr);
// After a block read at device offset x: everything before the block is released.
void ReleaseBefore(native::HANDLE device, Protection protection, uint64_t offset);
// Before an extent of a volume read on its disk: everything outside the extent.
void ReleaseOutsideExtent(
    native::HANDLE disk, Protection protection, uint64_t extentStart, uint64_t extentEnd, uint64_t diskSize);
// Stops the filter, or releases the read-only hold of a locked volume (closing the
// volume's handle ends exclusive access).
void StopProtection(native::HANDLE volume, Protection protection, native::ReadOnlyHold* hold = nullptr);

} // namespace image
