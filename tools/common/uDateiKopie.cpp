/*
 * Copies a folder tree file by file through plain system calls and lists the entries of a tree.
 * KopiereVerzeichnis walks the source, creates each destination folder before it goes down into
 * it, and gives the files to kopiereDatei. That helper returns an errno value, which goes on to
 * the failed callback while the walk continues. One failure at any depth makes the outermost
 * result false.
 */
#include "tools/common/uDateiKopie.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

// Copies one file with its bytes and permission bits; 0 or the errno of the failing step.
int kopiereDatei(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st
    {
    };
    // errno is saved before close, which may overwrite it.
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    // a link placed where the copy goes is replaced, never written through
    struct stat there
    {
    };
    if (::lstat(dst.constData(), &there) == 0 && S_ISLNK(there.st_mode))
        ::unlink(dst.constData());
    // A new copy is readable by its owner alone until fchmod sets the source's bits at the end.
    // O_NOFOLLOW makes the open fail if a link turns up after the check above.
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    char buffer[1 << 16];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // write may take less than it was offered: with n = 65536 and w = 40000 the next pass
        // writes the remaining 25536 bytes.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    ::fchmod(out, st.st_mode & 07777);
    // Some file systems report a failed write only on close. An error found earlier is kept.
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    // A half-written copy is removed, so a file left at the destination is a whole one.
    if (error)
        ::unlink(dst.constData());
    return error;
}

} // namespace

bool KopiereVerzeichnis(const QString& source, const QString& destination,
    const std::function<void(const QString&, int)>& failed, const std::function<void(const QString&)>& copied)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return true;
    // mkpath gives no errno, so EACCES stands for whatever the reason was. Nothing below this
    // folder is tried.
    if (!QDir().mkpath(destination)) {
        if (failed)
            failed(destination, EACCES);
        return false;
    }
    bool ok = true;
    const QFileInfoList list
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : list) {
        const QString to = destination + u'/' + fi.fileName();
        if (fi.isDir()) {
            if (fi.isSymLink())
                continue; // a link to a folder is no data of the installation
            // The call stands to the left of &&, so the subfolder is copied even when ok is
            // already false.
            ok = KopiereVerzeichnis(fi.filePath(), to, failed, copied) && ok;
            continue;
        }
        const int error = kopiereDatei(fi.filePath(), to);
        if (error != 0) {
            ok = false;
            if (failed)
                failed(fi.filePath(), error);
        } else if (copied) {
            copied(fi.filePath());
        }
    }
    return ok;
}

QStringList VerzeichnisEintraege(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    // Without FollowSymlinks the iterator lists a link to a folder but does not enter it.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace tools
