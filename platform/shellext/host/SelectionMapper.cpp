/*
 * Turns a selected path into the string a plug-in receives. MapSelection asks LetterOfMountRoot
 * about folders only; a letter yields a drive root, and everything else keeps its absolute path.
 * The media folder is checked before the letter table.
 */
#include "platform/shellext/host/SelectionMapper.h"

#include "platform/native/LetterTable.h"
#include "platform/native/MountManager.h"
#include "platform/native/MountTable.h"
#include "platform/shellext/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace shellhost {

namespace {

QString MediaFolder()
{
    const char* moved = std::getenv("HALVARD_MEDIA_DIR");
    const QString folder = moved && *moved ? QString::fromLocal8Bit(moved) : QStringLiteral("/media/halvard");
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Canonical, because it is compared with the parent of a canonical path; a media folder
    // reached through a link would not match otherwise.
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

} // namespace

char16_t LetterOfMountRoot(const std::string& folder)
{
    const QFileInfo info(QString::fromStdString(folder));
    if (!info.isDir())
        return 0;
    const QString canonical = info.canonicalFilePath();
    // where the mount service shows lettered image volumes
    const QString name = info.fileName();
    // For example, /media/halvard/e gives E here without asking the letter table.
    if (name.size() == 1 && name[0].toUpper() >= u'A' && name[0].toUpper() <= u'Z'
        && QFileInfo(canonical).absolutePath() == MediaFolder())
        return name[0].toUpper().unicode();
    // the mount root of a volume with a letter
    const std::string path = canonical.toStdString();
    // A folder below the mount root has a different mount point and gets no letter.
    if (native::MountPointOfPath(path) != path)
        return 0;
    const std::string identity = native::DosPath::VolumeOf(path);
    return identity.empty() ? 0 : native::LetterTable().LetterOf(identity);
}

std::u16string MapSelection(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
        if (const char16_t letter = LetterOfMountRoot(path))
            return std::u16string { letter, u':', u'\\' };
    }
    return info.absoluteFilePath().toStdU16String();
}

} // namespace shellhost
