#pragma once
// Rewriting a whole file so that a failure (a full disk, a size limit, a folder the user
// may not create files in) leaves its old content byte for byte; the Qt face of
// platform/rtl/AtomicFile.h for the code that names its files with QString.
#include <QByteArray>
#include <QString>

namespace rtl {

// Replaces the content of the file at path (created when missing) with bytes: a new file
// is written beside it and renamed over it (rtl::ReplaceFile), keeping the old file's
// permissions; a new file gets 0666 less the umask. Where the folder allows no new file,
// the file is rewritten in place (rewriteInPlace). False on any error; the old file is
// then unchanged, and error (when given) holds the system's text for what failed.
bool replaceFileContent(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Puts the finished file that other code wrote in place of path (rtl::PublishFile), flushed;
// it keeps the mode of the file it replaces, else its own. 0 on success, else the errno:
// path is then unchanged and the finished file stays.
int publishFile(const QString& finished, const QString& path);

// Moves a file, link or folder to another name in the same file system, replacing a file
// there, flushed (rtl::MoveFile). 0 on success, else the errno; nothing has moved then.
int moveFile(const QString& from, const QString& to);

// Rewrites an existing file in place: the room for the new content is reserved first and
// the file is written only when it has been had, so a file cannot be left cut short; a
// shorter content is cut to its length last. False, with the old content untouched, when
// the file cannot be opened or the room cannot be reserved.
bool rewriteInPlace(const QString& path, const QByteArray& bytes);

} // namespace rtl
