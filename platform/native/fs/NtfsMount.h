#pragma once
// An NTFS volume mounted read-only inside libntfs-3g (nothing is mounted in the kernel).
#include <cstdint>
#include <string>

// the library's volume; its headers define macros that other headers must not see
extern "C" {
typedef struct _ntfs_volume ntfs_volume;
}

namespace native::fs {

class NtfsMount
{
public:
    // Mounts the volume of length bytes that starts base bytes into fd; path names the same
    // object as fd. A volume at offset 0 is opened by name, any other through a descriptor
    // of the mount's own that reads fd at the offset.
    NtfsMount(int fd, const std::string& path, uint64_t base, uint64_t length);
    ~NtfsMount();
    NtfsMount(const NtfsMount&) = delete;
    NtfsMount& operator=(const NtfsMount&) = delete;

    // null when the volume could not be mounted
    ntfs_volume* Volume() const { return vol_; }

    // the bytes of the open file that the library sees as its device
    struct Window
    {
        int fd = -1;
        uint64_t base = 0, length = 0;
        int64_t position = 0;
    };

private:
    Window window_;
    ntfs_volume* vol_ = nullptr;
};

} // namespace native::fs
