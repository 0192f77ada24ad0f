#pragma once
// Files of the image tests read and written through pread and pwrite: a stream moves a large
// buffer through readv and writev, which the address sanitizer's build makes many times slower.
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace image_test {

// An open file, closed when it goes; fd is negative when the open failed.
struct OpenFd
{
    explicit OpenFd(int descriptor)
        : fd(descriptor)
    {
    }
    ~OpenFd()
    {
        if (fd >= 0)
            close(fd);
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;

    const int fd;
};

// Reads up to length bytes at offset into to; gives how many it got (fewer at the file's end).
inline size_t ReadAt(int fd, void* to, size_t length, uint64_t offset)
{
    auto* bytes = static_cast<char*>(to);
    size_t got = 0;
    while (fd >= 0 && got < length) {
        const ssize_t n = pread(fd, bytes + got, length - got, static_cast<off_t>(offset + got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Writes length bytes at offset; gives how many went out.
inline size_t WriteAt(int fd, uint64_t offset, const void* data, size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (fd >= 0 && done < length) {
        const ssize_t n = pwrite(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace image_test
