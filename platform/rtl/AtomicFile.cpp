#include "platform/rtl/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

// a new file beside path under a name nobody else holds, made with creation mode (less the
// umask); -1 with errno when none can be made
int createBeside(const std::string& path, std::string& temp, mode_t creation)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random(std::random_device {}());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".";
        for (int i = 0; i < 6; ++i)
            temp += kLetters[pick(random)];
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int flushFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// the new file takes the owner of the file it replaces; EPERM when the caller cannot give it
// (the group is kept where the caller may give it)
int keepOwner(int fd, const struct stat& old)
{
    struct stat now
    {
    };
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_uid != old.st_uid)
        return ::fchown(fd, old.st_uid, old.st_gid) == 0 ? 0 : errno;
    // the group where the caller may give it; one the caller is not a member of leaves the
    // file in the caller's own group
    if (now.st_gid != old.st_gid) {
        const int group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        static_cast<void>(group);
    }
    return 0;
}

} // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, Flush flush)
{
    // a file that is there is replaced only by a caller who may write it: the rename needs
    // only the folder's permission, which would let anyone replace a read-only file
    struct stat old
    {
    };
    const bool existing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (existing && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    std::string temp;
    const bool umaskMode = mode == kNewFileMode;
    const int fd = createBeside(path, temp, umaskMode ? 0666 : 0600);
    if (fd < 0)
        return errno;
    int err = existing ? keepOwner(fd, old) : 0;
    // after the owner: a change of owner clears the set-id bits
    if (!err && !umaskMode && ::fchmod(fd, mode) != 0)
        err = errno;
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
        if (const int err = flushFile(finished))
            return err;
    }
    if (::chmod(finished.c_str(), mode) != 0 || ::rename(finished.c_str(), path.c_str()) != 0)
        return errno;
    return flush == Flush::Yes ? flushFolder(path) : 0;
}

int MoveFile(const std::string& from, const std::string& to, Flush flush)
{
    if (flush == Flush::Yes) {
        struct stat st
        {
        };
        if (::lstat(from.c_str(), &st) != 0)
            return errno;
        // a link or a folder has no content of its own to flush
        if (S_ISREG(st.st_mode)) {
            if (const int err = flushFile(from))
                return err;
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    if (flush == Flush::No)
        return 0;
    if (const int err = flushFolder(to))
        return err;
    return folderOf(from) == folderOf(to) ? 0 : flushFolder(from);
}

mode_t ModeOf(const std::string& path, mode_t otherwise)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : otherwise;
}

} // namespace rtl
