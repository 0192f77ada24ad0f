#pragma once
// Raw access to the block device behind a folder: whether a medium is inserted and of
// which kind. One device is open at a time for the process.
#include <QString>
#include <QtGlobal>

namespace tools {

struct TDiskGeometry
{
    qint64 cylinders = 0;
    qint32 mediaType = 0; // 1..10 floppy formats, 11 removable medium, 12 fixed medium
    quint32 tracksPerCylinder = 0;
    quint32 sectorsPerTrack = 0;
    quint32 bytesPerSector = 0;
};

namespace TMCSDiskUtil {

// Opens the block device of the file system that holds path (or path itself when it is a
// block device), read-only. True on success.
bool OpenDevice(const QString& path);
void CloseDevice();
bool GetDriveGeometry(TDiskGeometry& geometry);
QString MediaTypeToStr(int mediaType);
bool DiskInDrive();
// True when a medium is present, after asking the user; false when the user cancels.
bool WaitForDisk(const QString& path);

} // namespace TMCSDiskUtil
} // namespace tools
