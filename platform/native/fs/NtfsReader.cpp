// Allocation bitmap of NTFS through libntfs-3g (the $Bitmap file, read-only mount of
// the library, nothing is mounted in the kernel).
#include "platform/native/fs/FsReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}

namespace native::fs {

namespace {

// A volume that starts base bytes into an open file (a partition inside a disk image),
// handed to the library as a read-only device of its own.
struct OffsetDevice
{
    int fd;
    uint64_t base, length;
    s64 position = 0;
};

OffsetDevice& StateOf(ntfs_device* dev)
{
    return *static_cast<OffsetDevice*>(dev->d_private);
}

int OffsetOpen(ntfs_device* dev, int flags)
{
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    NDevSetOpen(dev);
    NDevSetReadOnly(dev);
    return 0;
}

int OffsetClose(ntfs_device* dev)
{
    NDevClearOpen(dev);
    return 0;
}

s64 OffsetPread(ntfs_device* dev, void* buffer, s64 count, s64 offset)
{
    const OffsetDevice& d = StateOf(dev);
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    return pread(d.fd, buffer, static_cast<size_t>(count), static_cast<off_t>(d.base + static_cast<uint64_t>(offset)));
}

s64 OffsetSeek(ntfs_device* dev, s64 offset, int whence)
{
    OffsetDevice& d = StateOf(dev);
    const s64 from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d.position : static_cast<s64>(d.length);
    if (from + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return d.position = from + offset;
}

s64 OffsetRead(ntfs_device* dev, void* buffer, s64 count)
{
    const s64 n = OffsetPread(dev, buffer, count, StateOf(dev).position);
    if (n > 0)
        StateOf(dev).position += n;
    return n;
}

s64 OffsetWrite(ntfs_device*, const void*, s64)
{
    errno = EROFS;
    return -1;
}

s64 OffsetPwrite(ntfs_device*, const void*, s64, s64)
{
    errno = EROFS;
    return -1;
}

int OffsetSync(ntfs_device*)
{
    return 0;
}

int OffsetStat(ntfs_device* dev, struct stat* buffer)
{
    if (fstat(StateOf(dev).fd, buffer) != 0)
        return -1;
    buffer->st_mode = (buffer->st_mode & ~S_IFMT) | S_IFREG;
    buffer->st_size = static_cast<off_t>(StateOf(dev).length);
    return 0;
}

int OffsetIoctl(ntfs_device*, unsigned long, void*)
{
    errno = ENOTTY;
    return -1;
}

ntfs_device_operations g_offsetOperations = { OffsetOpen, OffsetClose, OffsetSeek, OffsetRead, OffsetWrite, OffsetPread,
    OffsetPwrite, OffsetSync, OffsetStat, OffsetIoctl };

// The volume mounted read-only by the library: by name where it starts the object, else
// through the open file at its offset (state outlives the volume).
ntfs_volume* MountReadOnly(const std::string& path, OffsetDevice& state)
{
    if (state.base == 0)
        return ntfs_mount(path.c_str(), NTFS_MNT_RDONLY);
    ntfs_device* dev = ntfs_device_alloc(path.c_str(), 0, &g_offsetOperations, &state);
    if (!dev)
        return nullptr;
    ntfs_volume* vol = ntfs_device_mount(dev, NTFS_MNT_RDONLY);
    if (!vol)
        ntfs_device_free(dev);
    return vol;
}

} // namespace

NTSTATUS LoadNtfsBitmap(int fd, const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base)
{
    static const bool quiet = [] {
        ntfs_log_set_handler(ntfs_log_handler_null);
        return true;
    }();
    (void)quiet;
    OffsetDevice state { fd, base, f.totalUnits * f.sectorsPerUnit * f.bytesPerSector };
    ntfs_volume* vol = MountReadOnly(path, state);
    if (!vol)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS result = STATUS_SUCCESS;
    try {
        bits.assign((f.totalUnits + 7) / 8, 0);
        uint64_t clusters = static_cast<uint64_t>(vol->nr_clusters);
        uint64_t bytes = (clusters + 7) / 8;
        if (bytes > bits.size())
            bytes = bits.size();
        uint64_t done = 0;
        while (done < bytes) {
            s64 r = ntfs_attr_pread(
                vol->lcnbmp_na, static_cast<s64>(done), static_cast<s64>(bytes - done), bits.data() + done);
            if (r <= 0) {
                result = STATUS_IO_DEVICE_ERROR;
                break;
            }
            done += static_cast<uint64_t>(r);
        }
        // bits past the last cluster are not part of the volume
        if (f.totalUnits % 8 && !bits.empty())
            bits.back() &= static_cast<uint8_t>((1u << (f.totalUnits % 8)) - 1);
    } catch (...) {
        result = STATUS_INSUFFICIENT_RESOURCES;
    }
    ntfs_umount(vol, FALSE);
    return result;
}

} // namespace native::fs
