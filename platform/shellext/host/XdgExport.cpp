/*
 * Writes the desktop integration files for the image type from what the registry holds.
 * ExportDesktop first looks up the type name and the handlers, then builds each text and passes it
 * to WriteFile, which records the relative path in XdgFiles. The lookups that can refuse the
 * export come before the first write, so an unregistered type leaves the prefix untouched. A later
 * write failure stops the export and leaves the files already written in place.
 */
#include "platform/shellext/host/XdgExport.h"

#include "platform/rtl/FileReplace.h"
#include "platform/shellext/Resources.h"
#include "platform/shellext/host/HandlerRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace shellhost {

namespace {

// The sample name x.kzi, the glob in the MIME file and the first error text spell this extension
// out again, so a change has to reach them too.
constexpr const char16_t* kImageExtension = u".kzi";
constexpr const char* kHost = "halvard-shellhost";

QString XmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Makes missing folders, replaces the file and only then adds the relative path to the list, so
// the list names finished files even when a later one fails. Both files and why must be valid
// pointers.
bool WriteFile(const QString& prefix, const QString& relative, const QString& text, XdgFiles* files, std::string* why)
{
    const QString path = prefix + u'/' + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *why = "cannot make the folder of " + path.toStdString();
        return false;
    }
    if (!rtl::replaceFileContent(path, text.toUtf8())) {
        *why = "cannot write " + path.toStdString();
        return false;
    }
    // readable by every user of the desktop, whatever the umask
    QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    files->written.push_back(relative.toStdString());
    return true;
}

QString ApplicationEntry(const QString& name, const QString& comment, const QString& exec)
{
    // One arg call fills all five places in a single pass, so a percent sign inside a value, such
    // as the %f in exec, is not taken for a place.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.4\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "TryExec=%4\n"
                          "Icon=drive-harddisk\n"
                          "MimeType=%5;\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n")
        .arg(name, comment, exec, QLatin1String(kHost), QLatin1String(kImageMimeType));
}

} // namespace

bool ExportDesktop(const std::string& prefixPath, XdgFiles* files, std::string* why)
{
    // Gives WriteFile a list to append to when the caller passes null.
    XdgFiles ignored;
    if (!files)
        files = &ignored;
    const QString prefix = QDir::cleanPath(QString::fromStdString(prefixPath));
    const std::u16string fileType = FileTypeOf(kImageExtension);
    if (fileType.empty()) {
        *why = "the image files (.kzi) are not registered";
        return false;
    }
    const std::vector<std::u16string> mounts = HandlersOf(u"x.kzi", HandlerKind::ContextMenu);
    if (mounts.empty()) {
        *why = "no mount handler is registered for image files";
        return false;
    }
    // Only the first handler is used; its class id becomes the argument of invoke in both the
    // application entry and the service menu.
    const QString mount = QString::fromStdU16String(mounts.front());
    // Asks with a drive root, the form MapSelection produces for a lettered volume. An empty
    // result is no error: it merely drops the drive menu at the end.
    const std::vector<std::u16string> drives = HandlersOf(u"E:\\", HandlerKind::ContextMenu);
    const bool withProperties = !HandlersOf(u"x.kzi", HandlerKind::PropertySheet).empty();
    const QString host = QLatin1String(kHost);

    // The type name is registry text; without the escaping an ampersand in it would make the XML
    // malformed.
    const QString mime = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                        "  <mime-type type=\"%1\">\n"
                                        "    <comment>%2</comment>\n"
                                        "    <glob pattern=\"*.kzi\"/>\n"
                                        "  </mime-type>\n"
                                        "</mime-info>\n")
                             .arg(QLatin1String(kImageMimeType), XmlEscaped(QString::fromStdU16String(fileType)));
    if (!WriteFile(prefix, QStringLiteral("mime/packages/halvard.xml"), mime, files, why))
        return false;

    // %f hands over one file per start, while the properties command below takes %F, the whole
    // selection.
    const QString mountExec = host + QStringLiteral(" invoke ") + mount + QStringLiteral(" %f");
    if (!WriteFile(prefix, QStringLiteral("applications/halvard-image-mount.desktop"),
            ApplicationEntry(
                QStringLiteral("Image einbinden"), QStringLiteral("Bindet das Image als Laufwerk ein"), mountExec),
            files, why))
        return false;
    const QString propertiesExec = host + QStringLiteral(" properties %F");
    if (withProperties
        && !WriteFile(prefix, QStringLiteral("applications/halvard-image-properties.desktop"),
            ApplicationEntry(QStringLiteral("Image-Eigenschaften"),
                QStringLiteral("Zeigt die Angaben und Laufwerke des Images"), propertiesExec),
            files, why))
        return false;

    // the service menus of Dolphin: image files, and the folders of mounted drives
    QString images = QStringLiteral("[Desktop Entry]\n"
                                    "Type=Service\n"
                                    "MimeType=%1;\n"
                                    "Actions=mount%2\n"
                                    "X-KDE-Priority=TopLevel\n"
                                    "\n"
                                    "[Desktop Action mount]\n"
                                    "Name=Image einbinden\n"
                                    "Icon=drive-harddisk\n"
                                    "Exec=%3\n")
                         .arg(QLatin1String(kImageMimeType),
                             withProperties ? QStringLiteral(";properties;") : QStringLiteral(";"), mountExec);
    // The Actions line above depends on the same flag: it reads mount;properties; with a
    // property-sheet handler and mount; without one. A listed action needs its own group, so both
    // places must change together.
    if (withProperties)
        images += QStringLiteral(
            "\n[Desktop Action properties]\nName=Image-Eigenschaften\nIcon=document-properties\nExec=%1\n")
                      .arg(propertiesExec);
    if (!WriteFile(prefix, QStringLiteral("kio/servicemenus/halvard-image.desktop"), images, files, why))
        return false;
    if (!drives.empty()) {
        // Only numbered places are replaced, so %f reaches the file unchanged and the file manager
        // fills in the folder.
        const QString unmount = QStringLiteral("[Desktop Entry]\n"
                                               "Type=Service\n"
                                               "MimeType=inode/directory;\n"
                                               "Actions=unmount;\n"
                                               "\n"
                                               "[Desktop Action unmount]\n"
                                               "Name=Laufwerk aushängen\n"
                                               "Icon=media-eject\n"
                                               "Exec=%1 invoke %2 %f\n")
                                    .arg(host, QString::fromStdU16String(drives.front()));
        if (!WriteFile(prefix, QStringLiteral("kio/servicemenus/halvard-drive.desktop"), unmount, files, why))
            return false;
    }
    return true;
}

} // namespace shellhost
