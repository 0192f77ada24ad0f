#pragma once
// Drive facts for the backup and restore tools. A "drive" here is the mounted file system
// that holds a folder: its readiness, write protection and free space come from statvfs,
// the mount table and sysfs.
#include <QString>
#include <QtGlobal>
#include <functional>

namespace tools {

enum TDriveType : int {
    DriveUnknown = 0,
    DriveNoRootDir = 1,
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

struct TDiskDaten
{
    QString root; // mount point of the file system, with trailing "/"
    QString volumeLabel; // file-system label; empty when no medium
    quint32 serialNumber = 0;
    qint64 size = 0; // total bytes; 0 means no medium
    qint64 free = 0; // bytes free for this user
    int driveType = DriveUnknown;
    bool flag = false;
};

namespace Disktools {

// Fills the facts of the file system that holds path.
void GetLWInfo(const QString& path, TDiskDaten& facts);
bool IsDriveRemovable(const QString& path);
// True when no file can be written in the folder (every error counts as write protection).
// The probe file never remains.
bool IsDriveReadOnly(const QString& path);
// True when a medium is present and writable, after asking the user as often as needed;
// false when the user cancels.
bool IsDriveReady(const QString& path);

// The mount that holds path: mount point, file-system type, source device, device number.
struct MountFacts
{
    QString mountPoint;
    QString fsType;
    QString source;
    unsigned major = 0, minor = 0;
    bool readOnly = false;
};
bool FindMount(const QString& path, MountFacts& out);

} // namespace Disktools

// The drive behind a backup folder as the tools use it. The default members ask the system;
// tests put in a removable drive of a given size.
struct TLaufwerk
{
    std::function<bool(const QString& folder)> removable = Disktools::IsDriveRemovable;
    std::function<bool(const QString& folder)> ready = Disktools::IsDriveReady;
    std::function<void(const QString& folder, TDiskDaten&)> facts = Disktools::GetLWInfo;
};

} // namespace tools
