#pragma once
// Rewriting a whole file so that a failure (a full disk, a size limit, a folder the user
// may not create files in) leaves its old content byte for byte.
#include <QByteArray>
#include <QString>

namespace rtl {

// Replaces the content of the file at path (created when missing) with bytes: a new file
// is written beside it and renamed over it, keeping the old file's permissions. Where the
// folder allows no new file, the file is rewritten in place (rewriteInPlace). False on
// any error; the old file is then unchanged.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

// Rewrites an existing file in place: the room for the new content is reserved first and
// the file is written only when it has been had, so a file cannot be left cut short; a
// shorter content is cut to its length last. False, with the old content untouched, when
// the file cannot be opened or the room cannot be reserved.
bool rewriteInPlace(const QString& path, const QByteArray& bytes);

} // namespace rtl
