/*
 * Gives the default answers for handing out bytes without a copy, and a source that shows a
 * regular file or block device as a disk. The factory turns the first file name of the first entry
 * into a path, Open fixes the descriptor and size once, and Read works from these two with
 * positioned reads, so that threads share no file position. A failed open leaves the caller's
 * source pointer as it was.
 */
#include "platform/imgmount/IVirtualDiskSource.h"

#include "platform/native/NtFile.h"
#include "platform/native/StatusFromErrno.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imgmount {

std::shared_ptr<const void> IVirtualDiskSource::Map(uint64_t, size_t, std::vector<Extent>& extents)
{
    // Emptied so that a list reused from an earlier read does not keep old extents.
    extents.clear();
    return nullptr;
}

std::shared_ptr<const void> IVirtualDiskSource::Slices(uint64_t, size_t, std::vector<Slice>& slices)
{
    slices.clear();
    return nullptr;
}

RawFileSource::~RawFileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

NTSTATUS RawFileSource::Open(const std::string& path, std::unique_ptr<RawFileSource>& source)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return native::StatusFromErrno(errno);
    struct stat st
    {
    };
    uint64_t size = 0;
    // fstat gives no length for a block device, so BLKGETSIZE64 supplies it; a folder or other
    // kind of file is refused.
    if (::fstat(fd, &st) != 0 || (S_ISBLK(st.st_mode) ? ::ioctl(fd, BLKGETSIZE64, &size) != 0 : !S_ISREG(st.st_mode))) {
        ::close(fd);
        return native::STATUS_INVALID_PARAMETER;
    }
    if (S_ISREG(st.st_mode))
        size = static_cast<uint64_t>(st.st_size);
    source.reset(new RawFileSource);
    source->fd_ = fd;
    source->size_ = size;
    return native::STATUS_SUCCESS;
}

NTSTATUS RawFileSource::Read(uint64_t offset, void* buffer, size_t length)
{
    // Subtracting avoids a wrap of offset + length: with size 1000, offset 900 and length 200 fail
    // as 200 > 100, while offset 1000 with length 0 passes.
    if (offset > size_ || length > size_ - offset)
        return native::STATUS_INVALID_PARAMETER;
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return native::StatusFromErrno(errno);
        if (got == 0) {
            // the file shrank: what is gone reads as zeros
            std::memset(out, 0, length);
            break;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return native::STATUS_SUCCESS;
}

NTSTATUS RawFileSourceFactory::Open(
    const std::vector<RegisterEntry>& entries, uint32_t, uint32_t, std::unique_ptr<IVirtualDiskSource>& source)
{
    if (entries.empty() || entries[0].files.empty())
        return native::STATUS_INVALID_PARAMETER;
    std::string path;
    NTSTATUS why = native::STATUS_OBJECT_NAME_INVALID;
    if (!native::ObjectNameToPath(entries[0].files[0], path, &why))
        return why;
    std::unique_ptr<RawFileSource> raw;
    const NTSTATUS status = RawFileSource::Open(path, raw);
    if (status == native::STATUS_SUCCESS)
        source = std::move(raw);
    return status;
}

} // namespace imgmount
