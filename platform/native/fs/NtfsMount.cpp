// The read-only libntfs-3g mount of an NTFS volume, by name or at an offset in an open file.
#include "platform/native/fs/NtfsMount.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <ntfs-3g/device.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}

namespace native::fs {

namespace {

// d_private holds the address of the window_ member given to ntfs_device_alloc, so the NtfsMount
// must stay at one address while mounted.
NtfsMount::Window& WindowOf(ntfs_device* dev)
{
    return *static_cast<NtfsMount::Window*>(dev->d_private);
}

int WindowOpen(ntfs_device* dev, int flags)
{
    // Only read-only opens succeed. The library keeps the open and read-only states as flags in
    // the device, so they are set here.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    NDevSetOpen(dev);
    NDevSetReadOnly(dev);
    return 0;
}

// Leaves the descriptor open, because the NtfsMount destructor closes it.
int WindowClose(ntfs_device* dev)
{
    NDevClearOpen(dev);
    return 0;
}

s64 WindowPread(ntfs_device* dev, void* buffer, s64 count, s64 offset)
{
    const NtfsMount::Window& w = WindowOf(dev);
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    // Offsets from the library count from the start of the volume: with base 1048576, offset 512
    // is read at 1049088. The window's position is neither used nor moved.
    return pread(w.fd, buffer, static_cast<size_t>(count), static_cast<off_t>(w.base + static_cast<uint64_t>(offset)));
}

s64 WindowSeek(ntfs_device* dev, s64 offset, int whence)
{
    NtfsMount::Window& w = WindowOf(dev);
    // Anything other than SEEK_SET and SEEK_CUR counts from the end of the window. A target before
    // the start is refused and leaves the position as it was.
    const s64 from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w.position : static_cast<s64>(w.length);
    if (from + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return w.position = from + offset;
}

s64 WindowRead(ntfs_device* dev, void* buffer, s64 count)
{
    const s64 n = WindowPread(dev, buffer, count, WindowOf(dev).position);
    // Advances by what was really read, so a short read continues at the right byte and a failed
    // one moves nothing.
    if (n > 0)
        WindowOf(dev).position += n;
    return n;
}

s64 WindowWrite(ntfs_device*, const void*, s64)
{
    errno = EROFS;
    return -1;
}

s64 WindowPwrite(ntfs_device*, const void*, s64, s64)
{
    errno = EROFS;
    return -1;
}

int WindowSync(ntfs_device*)
{
    return 0;
}

int WindowStat(ntfs_device* dev, struct stat* buffer)
{
    if (fstat(WindowOf(dev).fd, buffer) != 0)
        return -1;
    // Presents the window as a regular file of its own length, so the size of the whole image or
    // disk doesn't reach the library.
    buffer->st_mode = (buffer->st_mode & ~S_IFMT) | S_IFREG;
    buffer->st_size = static_cast<off_t>(WindowOf(dev).length);
    return 0;
}

int WindowIoctl(ntfs_device*, unsigned long, void*)
{
    errno = ENOTTY;
    return -1;
}

// The initialisers are positional and must keep the member order of ntfs_device_operations.
ntfs_device_operations g_windowOperations = { WindowOpen, WindowClose, WindowSeek, WindowRead, WindowWrite, WindowPread,
    WindowPwrite, WindowSync, WindowStat, WindowIoctl };

} // namespace

NtfsMount::NtfsMount(int fd, const std::string& path, uint64_t base, uint64_t length)
{
    // A static initialiser runs once per process, and the log handler it installs applies to every
    // later use of the library.
    static const bool quiet = [] {
        ntfs_log_set_handler(ntfs_log_handler_null);
        return true;
    }();
    (void)quiet;
    if (base == 0) {
        // window_.fd stays -1 on this path, so the destructor has no descriptor to close.
        vol_ = ntfs_mount(path.c_str(), NTFS_MNT_RDONLY);
        return;
    }
    // a descriptor of its own: the mount may outlive the handle it was made from
    window_ = { fcntl(fd, F_DUPFD_CLOEXEC, 0), base, length, 0 };
    if (window_.fd < 0)
        return;
    ntfs_device* dev = ntfs_device_alloc(path.c_str(), 0, &g_windowOperations, &window_);
    if (!dev)
        return;
    vol_ = ntfs_device_mount(dev, NTFS_MNT_RDONLY);
    // After a failed mount the device still belongs to this code; after a successful one it goes
    // with the volume.
    if (!vol_)
        ntfs_device_free(dev);
}

NtfsMount::~NtfsMount()
{
    // the library closes and frees its device with the volume
    if (vol_)
        ntfs_umount(vol_, FALSE);
    if (window_.fd >= 0)
        close(window_.fd);
}

} // namespace native::fs
