#pragma once
// Copying and counting whole folders for the backup and restore tools.
#include <QString>
#include <QStringList>
#include <functional>

namespace tools {

// Copies everything below source into destination (created with its parents), overwriting
// files that are there. Subfolders are copied recursively; links to folders are not followed.
// Every file that cannot be copied is handed to failed with its source path and the system's
// error code; the copy goes on with the next one. Returns false when anything failed (a
// source that does not exist copies nothing and is no failure).
bool KopiereVerzeichnis(const QString& source, const QString& destination,
    const std::function<void(const QString& file, int errorCode)>& failed = {},
    const std::function<void(const QString& file)>& copied = {});

// Every entry (files and subfolders, recursively) below folder, as full paths.
QStringList VerzeichnisEintraege(const QString& folder);

} // namespace tools
