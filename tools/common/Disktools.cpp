/*
 * Answers questions about the file system that holds a folder: its kind, size, label and whether
 * it can be written. FindMount resolves the path to a mount entry, GetLWInfo combines that entry
 * with statvfs into a TDiskDaten, and IsDriveRemovable and IsDriveReady judge by the result.
 * IsDriveReadOnly instead tries to create a file. No result is kept here between calls, so the
 * loops in IsDriveReady ask anew after each answer of the user.
 */
#include "tools/common/Disktools.h"

#include "platform/native/BlockDevice.h"
#include "platform/native/MountTable.h"
#include "platform/ui/core/Message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tools::Disktools {

namespace {

// Compares the device number behind each udev link with the wanted one; stat follows the link, so
// st_rdev is that of the device. QDir::System is needed because links to device nodes do not count
// as regular files. Empty when no link matches.
QString labelOf(unsigned major, unsigned minor)
{
    QDir dir(QStringLiteral("/dev/disk/by-label"));
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : links) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) == 0 && S_ISBLK(st.st_mode)
            && ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) {
            // udev escapes blanks as \x20
            QString name = fi.fileName();
            name.replace(QStringLiteral("\\x20"), QStringLiteral(" "));
            return name;
        }
    }
    return {};
}

// The file-system name decides before the device number does: cifs is DriveRemote and udf is
// DriveCdRom whatever the major is. A type in none of the lists, such as ext4, falls through to
// the device checks.
int driveTypeOf(const MountFacts& m)
{
    static const char* const remote[]
        = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "ncpfs", "afs", "ceph", "glusterfs", "9p" };
    static const char* const ram[] = { "tmpfs", "ramfs" };
    static const char* const cd[] = { "iso9660", "udf" };
    const std::string t = m.fsType.toStdString();
    for (const char* r : remote)
        if (t == r)
            return DriveRemote;
    for (const char* r : ram)
        if (t == r)
            return DriveRamDisk;
    for (const char* r : cd)
        if (t == r)
            return DriveCdRom;
    if (m.major == 11) // SCSI CD-ROM
        return DriveCdRom;
    // Major 0 marks a mount without a block device of its own, so there is no device to ask about.
    if (m.major != 0 && native::DeviceRemovable(makedev(m.major, m.minor)))
        return DriveRemovable;
    return DriveFixed;
}

} // namespace

bool FindMount(const QString& path, MountFacts& out)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    // realpath resolves symbolic links, so the mount of the real folder is found, and it fails for
    // a path that does not exist. Its buffer comes from malloc and must be freed. On each failure
    // out stays untouched.
    char* real = ::realpath(QFile::encodeName(abs).constData(), nullptr);
    if (!real)
        return false;
    const std::string target(real);
    std::free(real);

    native::MountEntry m;
    if (!native::MountOfPath(target, m))
        return false;
    out.mountPoint = QFile::decodeName(QByteArray::fromStdString(m.mountPoint));
    out.fsType = QString::fromStdString(m.fsType);
    out.source = QFile::decodeName(QByteArray::fromStdString(m.source));
    out.major = m.major;
    out.minor = m.minor;
    out.readOnly = m.ReadOnly();
    return true;
}

void GetLWInfo(const QString& path, TDiskDaten& f)
{
    f = TDiskDaten {};
    MountFacts m;
    if (path.isEmpty() || !QFileInfo(path).isDir() || !FindMount(path, m)) {
        // An existing folder whose mount is not found gives DriveUnknown, a missing one
        // DriveNoRootDir; size stays 0 in both cases.
        f.driveType = QFileInfo(path).isDir() ? DriveUnknown : DriveNoRootDir;
        return;
    }
    f.root = m.mountPoint.endsWith(u'/') ? m.mountPoint : m.mountPoint + u'/';
    f.driveType = driveTypeOf(m);
    struct statvfs vs
    {
    };
    if (::statvfs(QFile::encodeName(path).constData(), &vs) != 0)
        return;
    // f_blocks counts units of f_frsize: 262144 blocks of 4096 bytes give 1073741824 bytes. The
    // casts make the product 64 bits wide.
    const qint64 size = static_cast<qint64>(vs.f_blocks) * static_cast<qint64>(vs.f_frsize);
    f.size = size;
    if (size > 0) {
        // f_bavail leaves out the blocks reserved for root, unlike f_bfree.
        f.free = static_cast<qint64>(vs.f_bavail) * static_cast<qint64>(vs.f_frsize);
        f.serialNumber = static_cast<quint32>(vs.f_fsid & 0xffffffffu);
        f.volumeLabel = m.major != 0 ? labelOf(m.major, m.minor).left(260) : QString();
    }
}

bool IsDriveRemovable(const QString& path)
{
    TDiskDaten f;
    GetLWInfo(path, f);
    return f.driveType == DriveRemovable;
}

bool IsDriveReadOnly(const QString& path)
{
    QString folder = path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QByteArray probe = QFile::encodeName(folder + QStringLiteral("File$$$$XXXXXX"));
    // mkstemp puts the unique name into probe itself, which is why unlink can use the same buffer
    // below.
    int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return true;
    bool failed = ::write(fd, "", 0) < 0;
    // The call stands before the || so that close, and unlink after it, run even when an earlier
    // step failed.
    failed = (::close(fd) != 0) || failed;
    failed = (::unlink(probe.constData()) != 0) || failed;
    return failed;
}

bool IsDriveReady(const QString& path)
{
    TDiskDaten f;
    GetLWInfo(path, f);
    // Size 0 also results from a missing folder or a failed statvfs, so those lead to the same
    // question.
    while (f.size <= 0) {
        const auto answer = ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlender Datenträger..."),
            QStringLiteral("Es befindet sich kein Datenträger in Laufwerk ") + path + QStringLiteral(": .\r\n")
                + QStringLiteral("Bitte legen Sie jetzt einen Datenträger ein."),
            ui::buttons(ui::Ok, ui::Cancel) });
        if (answer != ui::Ok)
            return false;
        GetLWInfo(path, f);
    }
    while (IsDriveReadOnly(path)) {
        const auto answer = ui::showMessage({ ui::Icon::Error, QStringLiteral("Schreibschutz..."),
            QStringLiteral("Der Datenträger in Laufwerk ") + path + QStringLiteral(": ist schreibgeschützt.\r\n")
                + QStringLiteral("Bitte entfernen Sie den Schreibschutz und legen Sie den Datenträger erneut ein."),
            ui::buttons(ui::Ok, ui::Cancel) });
        if (answer != ui::Ok)
            return false;
    }
    return true;
}

} // namespace tools::Disktools
