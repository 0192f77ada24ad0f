/*
 * Puts new content into files named by QString, converting each name to the bytes the system calls
 * take. Replacing content goes through ReplaceFile first and turns to an overwrite through an open
 * descriptor only when that is refused with EACCES or EPERM. Publishing and moving hand their
 * errno straight back to the caller.
 */
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

class Fd
{
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool writeAllAt(int fd, const char* p, size_t n, off_t at)
{
    // pwrite may store fewer bytes than asked, so the rest is written from where it stopped. A
    // result of 0 counts as failure, otherwise the loop could spin forever.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

} // namespace

bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const off_t oldSize = st.st_size;
    const auto newSize = off_t(bytes.size());
    // Growing from 100 to 150 bytes reserves 50 from offset 100. posix_fallocate returns its error
    // instead of setting errno.
    if (newSize > oldSize && ::posix_fallocate(fd.get(), oldSize, newSize - oldSize) != 0) {
        // a partly reserved tail goes again; the old bytes were never touched
        const int cut = ::ftruncate(fd.get(), oldSize);
        static_cast<void>(cut);
        return false;
    }
    if (!writeAllAt(fd.get(), bytes.constData(), size_t(bytes.size()), 0))
        return false;
    if (newSize < oldSize && ::ftruncate(fd.get(), newSize) != 0)
        return false;
    return ::fsync(fd.get()) == 0;
}

bool replaceFileContent(const QString& path, const QByteArray& bytes, QString* error)
{
    // a link is followed: the file it leads to gets the content
    const QFileInfo info(path);
    const std::string name = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path).toStdString();
    const int err
        = ReplaceFile(name, std::string_view(bytes.constData(), size_t(bytes.size())), ModeOf(name, kNewFileMode));
    // a folder that allows no new file: the existing file is rewritten where it stands
    if ((err == EACCES || err == EPERM) && QFile::exists(path) && rewriteInPlace(path, bytes))
        return true;
    // The text describes the first attempt, also when the rewrite in place was tried and failed
    // too.
    if (err != 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(err));
    return err == 0;
}

int publishFile(const QString& finished, const QString& path)
{
    const std::string from = QFile::encodeName(finished).toStdString();
    const std::string to = QFile::encodeName(path).toStdString();
    // The mode comes from the target, else from the finished file, else it is 0644.
    return PublishFile(from, to, ModeOf(to, ModeOf(from, 0644)));
}

int moveFile(const QString& from, const QString& to)
{
    return MoveFile(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString());
}

} // namespace rtl
