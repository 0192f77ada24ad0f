#include "platform/rtl/FileReplace.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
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
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool writeAllAt(int fd, const char* p, size_t n, off_t at)
{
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

bool replaceFileContent(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QFile::exists(path) && rewriteInPlace(path, bytes);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace rtl
