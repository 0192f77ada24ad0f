#include "platform/rtl/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int flushFolder(const std::string& path)
{
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const int err = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    // file systems that cannot flush a folder have written it with the rename
    return err == EINVAL ? 0 : err;
}

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

} // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, Flush flush)
{
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (!err)
        err = writeAll(fd, bytes);
    if (!err && flush == Flush::Yes && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return err;
    }
    return flush == Flush::Yes ? flushFolder(path) : 0;
}

int PublishFile(const std::string& finished, const std::string& path, mode_t mode, Flush flush)
{
    if (flush == Flush::Yes) {
        const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno;
        const int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (err)
            return err;
    }
    if (::chmod(finished.c_str(), mode) != 0 || ::rename(finished.c_str(), path.c_str()) != 0)
        return errno;
    return flush == Flush::Yes ? flushFolder(path) : 0;
}

mode_t ModeOf(const std::string& path, mode_t otherwise)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : otherwise;
}

} // namespace rtl
