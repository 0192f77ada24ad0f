#pragma once
// Facts about the workstation, each computed when it is read: the user, the operating
// system, administrator rights (effective user id 0), language, colour depth, system
// folders, installed office programs, mounted file systems ("drives"), the local address.
#include <QString>
#include <QStringList>

#include <cstdint>

struct TDiskDaten
{
    QString Root; // the mount point of the drive
    QString VolumeLabel;
    std::uint32_t SerialNumber = 0;
    double Size = 0;
    double Free = 0;
    int DriveType = 0; // 0 undetermined, 1 no root, 2 removable, 3 fixed, 4 network, 5 CD-ROM, 6 RAM disk
    bool Flag = false;
};

class TWindowsSystem
{
public:
    QString CurrentUser() const { return GetCurrentUser(); }
    QString WindowsVersion() const { return GetWindowsVersion(); }
    bool IsWinNT() const { return GetIsWinNT(); }
    bool IsAdmin() const { return GetIsAdmin(); }
    int LanguageID() const { return GetLanguageID(); }
    QString LanguageName() const { return GetLanguageName(); }
    short ColorSetBitsPerPixel() const { return GetColorSetBitsPerPixel(); }
    QString ColorSetName() const { return GetColorSetName(); }
    QString WindowsPath() const { return GetWindowsPath(); }
    QString SystemPath() const { return GetSystemPath(); }
    QString TempPath() const { return GetWinTempPath(); }
    QString EigeneDateienPath() const { return GetSpecialFolderPath(); }
    bool MSExcelInstalliert() const { return GetMSExcelInstalliert(); }
    bool MSWordInstalliert() const { return GetMSWordInstalliert(); }
    double CPUSpeed() const { return GetCPUSpeed(); }

    static QString GetCurrentUser();
    // the operating system's name ("Debian GNU/Linux 12 (bookworm)"), "Unbekannte Version"
    static QString GetWindowsVersion();
    // true unless "OS" of "System Configuration" holds an integer above 0 other than 2
    static bool GetIsWinNT();
    static bool GetIsAdmin();
    static int GetLanguageID();
    static QString GetLanguageName();
    static short GetColorSetBitsPerPixel();
    static QString GetColorSetName();
    static QString ColorSetNameFuer(int bits);
    // the Windows folder of the compatibility layer ($WINEPREFIX or ~/.wine, "drive_c/windows/")
    static QString GetWindowsPath();
    static QString GetSystemPath();
    static QString GetWinTempPath();
    static QString GetSpecialFolderPath();
    static bool GetMSExcelInstalliert();
    static bool GetMSWordInstalliert();
    static double GetCPUSpeed() { return 0; }

    // drive: a mount point (or a path on the file system)
    static bool IsDriveReadOnly(const QString& drive);
    static bool IsDriveRemovable(const QString& drive);
    // 1 filled, -1 not ready or empty (record unchanged)
    static short GetLWInfo(const QString& drive, TDiskDaten& daten);
    static bool LoeschenVerzeichnis(const QString& ordner, bool ordnerEntfernen);
    static bool InternetConnected();
};

// the mount points of the mounted file systems
QStringList Laufwerke();
// Deletes the contents of the folder (names beginning with "." are kept, and so is every
// folder that still holds something). False when a sub-folder could not be removed.
bool VerzeichnisseRekursivLoeschen(const QString& ordner);
QString LocalIP();
// an installed program whose uninstall entry's display name contains the text
bool IstSoftwareInstalliert(const QString& text);
