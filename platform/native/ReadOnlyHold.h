#pragma once
// A read-only hold: a volume mounted read-write is remounted read-only while it is read,
// so that it counts as locked for reading without being unmounted. The remount fails
// (EBUSY) while any file on it is open for writing. Each hold is recorded on disk; a run
// that ends without releasing its holds has them undone by the next start-up sweep.
#include "platform/native/NtTypes.h"

#include <string>

namespace native {

class ReadOnlyHold
{
public:
    ReadOnlyHold() = default;
    ~ReadOnlyHold();
    ReadOnlyHold(ReadOnlyHold&& other) noexcept;
    ReadOnlyHold& operator=(ReadOnlyHold&& other) noexcept;
    ReadOnlyHold(const ReadOnlyHold&) = delete;
    ReadOnlyHold& operator=(const ReadOnlyHold&) = delete;

    // Holds the block device's mounted file system read-only. A device mounted read-only
    // already needs no remount: success, nothing held. A device that is not mounted
    // cannot be held (STATUS_INVALID_DEVICE_REQUEST): exclusive access locks it.
    NTSTATUS Place(const std::string& device);
    // Remounts read-write and drops the record; nothing when nothing is held.
    void Release();
    bool Held() const { return !mountPoint_.empty(); }
    const std::string& MountPoint() const { return mountPoint_; }

    // Folder of the hold records: $HALVARD_HOLD_DIR, else /run/halvard/holds.
    static std::string RecordFolder();
    // Undoes the recorded holds of processes that no longer run; returns how many.
    static int Sweep();

private:
    std::string mountPoint_;
    std::string record_;
};

} // namespace native
