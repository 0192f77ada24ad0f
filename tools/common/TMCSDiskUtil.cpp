/*
 * Keeps one block device open for the process and reads from it whether a medium is present and of
 * which kind. OpenDevice finds the device behind a path and stores its descriptor and number;
 * GetDriveGeometry works on these, and DiskInDrive and WaitForDisk build on that. OpenDevice
 * therefore has to succeed first, and CloseDevice ends the sequence.
 */
#include "tools/common/TMCSDiskUtil.h"

#include "platform/native/BlockDevice.h"
#include "platform/ui/core/Message.h"
#include "tools/common/Disktools.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tools::TMCSDiskUtil {

namespace {

// Guards g_fd and g_dev. It is not recursive, so a function holding it must not call another that
// locks; DiskInDrive and WaitForDisk take no lock themselves.
std::mutex g_mutex;
int g_fd = -1;
dev_t g_dev = 0;

constexpr int FloppyMajor = 2;
constexpr int FloppyMediaType = 2; // 3.5" 1.44 MB
constexpr int RemovableMediaType = 11;
constexpr int FixedMediaType = 12;

} // namespace

bool OpenDevice(const QString& path)
{
    std::lock_guard lock(g_mutex);
    // The previous device is closed before the new path is examined, so after a failed call no
    // device is open.
    if (g_fd >= 0) {
        ::close(g_fd);
        g_fd = -1;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    dev_t dev = 0;
    std::string source;
    if (S_ISBLK(st.st_mode)) {
        dev = st.st_rdev;
        source = QFile::encodeName(path).toStdString();
    } else {
        Disktools::MountFacts m;
        if (!Disktools::FindMount(path, m) || m.major == 0)
            return false; // not on a block device (network, memory, overlay)
        dev = ::makedev(m.major, m.minor);
        source = QFile::encodeName(m.source).toStdString();
    }
    int fd = -1;
    // Tries the node named by device number first, then the mount's source. Either must be a block
    // device below /dev/ with exactly the wanted number, so a source name that leads elsewhere is
    // passed over.
    for (const std::string& node :
        { "/dev/block/" + std::to_string(::major(dev)) + ":" + std::to_string(::minor(dev)), source }) {
        struct stat ns
        {
        };
        if (node.rfind("/dev/", 0) != 0 || ::stat(node.c_str(), &ns) != 0 || !S_ISBLK(ns.st_mode) || ns.st_rdev != dev)
            continue;
        // O_NONBLOCK lets a drive be opened without a medium in it, so that its absence can be
        // found out later.
        fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            break;
    }
    if (fd < 0)
        return false;
    g_fd = fd;
    g_dev = dev;
    return true;
}

void CloseDevice()
{
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
}

bool GetDriveGeometry(TDiskGeometry& g)
{
    std::lock_guard lock(g_mutex);
    if (g_fd < 0)
        return false;
    unsigned long long bytes = 0;
    if (::ioctl(g_fd, BLKGETSIZE64, &bytes) != 0 || bytes == 0)
        return false; // no medium
    int sector = 512;
    if (::ioctl(g_fd, BLKSSZGET, &sector) != 0 || sector <= 0)
        sector = 512;
    hd_geometry geo {};
    // Devices that report no usable geometry get the customary 255 heads and 63 sectors.
    if (::ioctl(g_fd, HDIO_GETGEO, &geo) != 0 || geo.heads == 0 || geo.sectors == 0) {
        geo.heads = 255;
        geo.sectors = 63;
    }
    g = TDiskGeometry {};
    g.bytesPerSector = static_cast<quint32>(sector);
    g.tracksPerCylinder = geo.heads;
    g.sectorsPerTrack = geo.sectors;
    // Rounded down to whole cylinders: with 255 heads, 63 sectors and 512 bytes a cylinder has
    // 8225280 bytes, so 1073741824 bytes give 130.
    g.cylinders = static_cast<qint64>(
        bytes / (static_cast<unsigned long long>(geo.heads) * geo.sectors * static_cast<unsigned>(sector)));
    if (::major(g_dev) == FloppyMajor)
        g.mediaType = FloppyMediaType;
    else
        g.mediaType = native::DeviceRemovable(g_dev) ? RemovableMediaType : FixedMediaType;
    return true;
}

QString MediaTypeToStr(int mediaType)
{
    if (mediaType >= 1 && mediaType <= 10)
        return QStringLiteral("Diskette");
    if (mediaType == RemovableMediaType)
        return QStringLiteral("Wechselmedium");
    if (mediaType == FixedMediaType)
        return QStringLiteral("Festplatte");
    return QStringLiteral("Unbekanntes Format");
}

bool DiskInDrive()
{
    TDiskGeometry g;
    return GetDriveGeometry(g);
}

// Blocks in the message box until a medium is found or the user declines. With no device open
// DiskInDrive is false each time, so only declining ends the loop.
bool WaitForDisk(const QString& path)
{
    if (DiskInDrive())
        return true;
    for (;;) {
        const auto answer = ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlender Datenträger..."),
            QStringLiteral("Es befindet sich kein Datenträger in Laufwerk %1:.").arg(path) + QStringLiteral("\r\n")
                + QStringLiteral("Bitte legen Sie jetzt einen Datenträger ein."),
            ui::buttons(ui::Ok, ui::Cancel) });
        if (answer != ui::Ok)
            return false;
        if (DiskInDrive())
            return true;
    }
}

} // namespace tools::TMCSDiskUtil
