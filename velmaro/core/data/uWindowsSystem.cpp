/*
 * Answers questions about the machine in Windows terms while running on Linux: user, system,
 * language, paths, office programs, drives, network address and installed software. The answers
 * come from system calls, INI files and a registry read through the Windows registry functions.
 * For drives, mountFuer finds the mount of a path and laufwerksTyp turns it into a type number,
 * which GetLWInfo and IsDriveRemovable use. No results are kept between calls. The recursive
 * delete at the end of the drive functions is the one part that removes a caller's files.
 */
#include "velmaro/core/data/uWindowsSystem.h"

#include "platform/native/BlockDevice.h"
#include "platform/native/MountTable.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextStream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include <string>

using namespace registry;

namespace {

// QString already holds UTF-16, so the cast converts nothing. The result is a copy of its own,
// whose c_str() stays valid after the QString is gone.
std::u16string u16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

bool schluesselVorhanden(HKEY root, const QString& pfad)
{
    HKEY k = nullptr;
    const std::u16string p = u16(pfad);
    if (RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

bool programmImPfad(const QStringList& namen)
{
    for (const QString& n : namen)
        if (!QStandardPaths::findExecutable(n).isEmpty())
            return true;
    return false;
}

// Asks three places in turn: the 8.0 key or the registered exe, the user's keys for 9.0 to 11.0,
// and last the program search path. An exception from the registry gives false without a look at
// the search path.
bool officeInstalliert(const QString& exe, const QString& name, const QStringList& linuxProgramme)
{
    try {
        if (schluesselVorhanden(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Office\\8.0\\") + name)
            || schluesselVorhanden(HKEY_CLASSES_ROOT, QStringLiteral("Applications\\") + exe))
            return true;
        for (const char* v : { "9.0", "10.0", "11.0" })
            if (schluesselVorhanden(HKEY_CURRENT_USER,
                    QStringLiteral("SOFTWARE\\Microsoft\\Office\\") + QLatin1String(v) + QLatin1Char('\\') + name))
                return true;
    } catch (...) {
        return false;
    }
    return programmImPfad(linuxProgramme);
}

struct Mount
{
    QString device, mountPoint, type;
};

// the mount that holds the path
bool mountFuer(const QString& pfad, Mount& m)
{
    native::MountEntry e;
    if (!native::MountOfPath(QFile::encodeName(QFileInfo(pfad).absoluteFilePath()).toStdString(), e))
        return false;
    m = { QFile::decodeName(QByteArray::fromStdString(e.source)),
        QFile::decodeName(QByteArray::fromStdString(e.mountPoint)), QString::fromStdString(e.fsType) };
    return true;
}

// The numbers are those of the Windows call GetDriveType: 2 removable, 3 fixed, 4 network, 5
// optical disc, 6 RAM disk. The file system is tested before the device, so a DVD with udf gives 5
// even if its drive counts as removable.
int laufwerksTyp(const Mount& m)
{
    static const QStringList netz = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs" };
    static const QStringList ram = { "tmpfs", "ramfs" };
    if (netz.contains(m.type))
        return 4;
    if (m.type == QLatin1String("iso9660") || m.type == QLatin1String("udf"))
        return 5;
    if (ram.contains(m.type))
        return 6;
    if (native::DeviceRemovable(QFile::encodeName(m.device).toStdString()))
        return 2;
    return 3;
}

} // namespace

// Takes the effective user, the account whose rights apply. The name is copied at once because
// getpwuid may reuse its memory at the next call.
QString TWindowsSystem::GetCurrentUser()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name).left(128);
    return qEnvironmentVariable("USER").left(128);
}

QString TWindowsSystem::GetWindowsVersion()
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> zeilen = f.readAll().split('\n');
        for (const QByteArray& z : zeilen)
            if (z.startsWith("PRETTY_NAME=")) {
                QString v = QString::fromUtf8(z.mid(12)).trimmed();
                if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))))
                    v = v.mid(1, v.size() - 2);
                if (!v.isEmpty())
                    return v;
            }
    }
    return QStringLiteral("Unbekannte Version");
}

// A positive number under OS in the INI file decides, and only 2 gives true. A missing entry, 0 or
// a text that is no number also gives true.
bool TWindowsSystem::GetIsWinNT()
{
    bool ok = false;
    const int os = ReadINI(ProgrammEinstellungsDatei(), kSystemKonfiguration, QStringLiteral("OS")).toInt(&ok);
    if (ok && os > 0)
        return os == 2;
    return true;
}

bool TWindowsSystem::GetIsAdmin()
{
    return geteuid() == 0;
}

// Only the language counts, not the country: Austrian German gives 0x0407 too. A language outside
// the list is reported as English.
int TWindowsSystem::GetLanguageID()
{
    // the primary language of the system locale as a Windows language identifier
    switch (QLocale::system().language()) {
    case QLocale::German:
        return 0x0407;
    case QLocale::English:
        return 0x0409;
    case QLocale::French:
        return 0x040C;
    case QLocale::Italian:
        return 0x0410;
    case QLocale::Spanish:
        return 0x0C0A;
    case QLocale::Dutch:
        return 0x0413;
    default:
        return 0x0409;
    }
}

QString TWindowsSystem::GetLanguageName()
{
    const QLocale l = QLocale::system();
    return (QLocale::languageToString(l.language()) + QStringLiteral(" (") + QLocale::territoryToString(l.territory())
        + QLatin1Char(')'))
        .left(100);
}

short TWindowsSystem::GetColorSetBitsPerPixel()
{
    // asked through the application's properties, so that the settings object needs no
    // window system: a program with a screen has a primary screen, a command-line tool none
    if (const QCoreApplication* app = QCoreApplication::instance())
        if (const QObject* screen = app->property("primaryScreen").value<QObject*>())
            return short(screen->property("depth").toInt());
    return 32;
}

QString TWindowsSystem::ColorSetNameFuer(int bits)
{
    static const std::pair<int, const char*> namen[] = { { 4, "16 Farben (4-Bit Farbtiefe)" },
        { 8, "256 Farben (8-Bit Farbtiefe)" }, { 16, "64k Farben (16-Bit Farbtiefe)" },
        { 24, "16M Farben (24-Bit Farbtiefe)" }, { 32, "True Color (32-Bit Farbtiefe)" } };
    for (const auto& [tiefe, name] : namen)
        if (tiefe == bits)
            return QString::fromLatin1(name);
    return QString();
}

QString TWindowsSystem::GetColorSetName()
{
    return ColorSetNameFuer(GetColorSetBitsPerPixel());
}

// Points into the Wine prefix without checking that it exists: WINEPREFIX=/srv/wine gives
// /srv/wine/drive_c/windows/. GetSystemPath relies on the closing slash.
QString TWindowsSystem::GetWindowsPath()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return prefix + QStringLiteral("drive_c/windows/");
}

QString TWindowsSystem::GetSystemPath()
{
    return (GetWindowsPath() + QStringLiteral("system32/")).left(254).trimmed();
}

QString TWindowsSystem::GetWinTempPath()
{
    QString t = QDir::tempPath();
    if (!t.endsWith(QLatin1Char('/')))
        t += QLatin1Char('/');
    return t.left(260);
}

QString TWindowsSystem::GetSpecialFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Also true without Excel when one of these Linux programs is in the search path. libreoffice and
// soffice stand in the Word list too.
bool TWindowsSystem::GetMSExcelInstalliert()
{
    return officeInstalliert(QStringLiteral("EXCEL.EXE"), QStringLiteral("Excel"),
        { QStringLiteral("localc"), QStringLiteral("libreoffice"), QStringLiteral("soffice"),
            QStringLiteral("gnumeric") });
}

bool TWindowsSystem::GetMSWordInstalliert()
{
    return officeInstalliert(QStringLiteral("WINWORD.EXE"), QStringLiteral("Word"),
        { QStringLiteral("lowriter"), QStringLiteral("libreoffice"), QStringLiteral("soffice"),
            QStringLiteral("abiword") });
}

bool TWindowsSystem::IsDriveReadOnly(const QString& drive)
{
    if (drive.isEmpty())
        return true;
    QString d = drive;
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    // Whether the drive can be written is found out by creating a probe file and removing it
    // again. NewOnly makes the open fail if the name exists, so no existing file is emptied.
    QFile f(d + QStringLiteral("File$$$$.$$$"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    f.close();
    return !f.remove();
}

bool TWindowsSystem::IsDriveRemovable(const QString& drive)
{
    if (drive.isEmpty())
        return false;
    Mount m;
    return mountFuer(drive, m) && laufwerksTyp(m) == 2;
}

// Takes a path and reports on the whole mount that holds it. Returns 1, or -1 on failure; the
// tests come before the first assignment, so daten is unchanged after -1.
short TWindowsSystem::GetLWInfo(const QString& drive, TDiskDaten& daten)
{
    Mount m;
    if (drive.isEmpty() || !mountFuer(drive, m))
        return -1;
    struct statvfs st
    {
    };
    if (statvfs(QFile::encodeName(m.mountPoint).constData(), &st) != 0)
        return -1;
    // Both factors become double first, so no integer product can overflow: 262144000 blocks of
    // 4096 bytes are 1073741824000 bytes. Pseudo file systems such as proc report 0 blocks and end
    // in -1.
    const double groesse = double(st.f_blocks) * double(st.f_frsize);
    if (groesse <= 0)
        return -1;
    daten.Root = m.mountPoint;
    daten.DriveType = laufwerksTyp(m);
    daten.Size = groesse;
    daten.Free = double(st.f_bavail) * double(st.f_frsize);
    // the label, where the system knows one
    daten.VolumeLabel.clear();
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    // The entries in by-label are links named after the label, so link and device are compared by
    // their resolved paths. A source that is no existing path resolves to an empty text and gets
    // no label.
    const QString geraet = QFileInfo(m.device).canonicalFilePath();
    for (const QFileInfo& fi : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (!geraet.isEmpty() && fi.canonicalFilePath() == geraet) {
            daten.VolumeLabel = fi.fileName().left(260);
            break;
        }
    // The file system id cut to its lower 32 bits, not a number of the hardware.
    daten.SerialNumber = std::uint32_t(st.f_fsid);
    daten.Flag = false;
    return 1;
}

// Empties the folder but leaves the folder itself in place. False means that a subfolder at some
// depth couldn't be removed.
bool VerzeichnisseRekursivLoeschen(const QString& ordner)
{
    bool alles = true;
    QDir dir(ordner);
    const QFileInfoList eintraege
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : eintraege) {
        // Keeps the windows responding during a long delete, so other handlers of the program can
        // run in the middle of the loop. The list of entries was read before it and doesn't
        // change.
        QCoreApplication::processEvents();
        // Entries with a leading dot stay. rmdir only takes empty folders, so a subfolder holding
        // such an entry stays too and the result is false.
        if (fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        // A link to a folder goes to the other branch: the link is removed, the contents of its
        // target stay.
        if (fi.isDir() && !fi.isSymLink()) {
            if (!VerzeichnisseRekursivLoeschen(fi.absoluteFilePath()))
                alles = false;
            if (!QDir().rmdir(fi.absoluteFilePath()))
                alles = false;
        } else {
            QFile f(fi.absoluteFilePath());
            f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
            f.remove();
            QCoreApplication::processEvents();
        }
    }
    return alles;
}

bool TWindowsSystem::LoeschenVerzeichnis(const QString& ordner, bool ordnerEntfernen)
{
    bool ok = VerzeichnisseRekursivLoeschen(ordner);
    if (ordnerEntfernen && !QDir().rmdir(ordner))
        ok = false;
    return ok;
}

QStringList Laufwerke()
{
    QStringList r;
    // Keeps the order of the mount table and filters no type; a point that is mounted over appears
    // once.
    for (const native::MountEntry& e : native::ReadMountTable()) {
        const QString punkt = QFile::decodeName(QByteArray::fromStdString(e.mountPoint));
        if (!r.contains(punkt))
            r.append(punkt);
    }
    return r;
}

// Gives the first IPv4 address outside the loopback range, in the order the system lists its
// interfaces. A machine with only IPv6 gets 127.0.0.1.
QString LocalIP()
{
    ifaddrs* liste = nullptr;
    if (getifaddrs(&liste) != 0)
        return QStringLiteral("127.0.0.1");
    QString r = QStringLiteral("127.0.0.1");
    for (ifaddrs* a = liste; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            r = QString::fromLatin1(text);
            break;
        }
    }
    // getifaddrs hands the list over to its caller, hence the break above instead of a return.
    freeifaddrs(liste);
    return r;
}

bool TWindowsSystem::InternetConnected()
{
    return LocalIP() != QLatin1String("127.0.0.1");
}

// Looks for the text as a case-sensitive part of a DisplayName below the uninstall key; the first
// hit ends the search.
bool IstSoftwareInstalliert(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Set to 1, this switch gives true for a non-empty text before the registry is read.
    if (ReadINI(ProgrammFeatureSwitchDatei(), QStringLiteral("FUNKTIONSBEREICHE"),
            QStringLiteral("FUNKTIONSBEREICH_WINDATAPRUEFUNG_UMGEHEN"))
        == QLatin1String("1"))
        return true;
    HKEY uninstall = nullptr;
    const std::u16string pfad = u16(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pfad.c_str(), 0, KEY_READ, &uninstall) != ERROR_SUCCESS)
        return false;
    bool gefunden = false;
    for (DWORD i = 0; !gefunden; ++i) {
        char16_t name[256];
        // Holds the capacity before the call and the length of the name after it, so it has to be
        // set anew in each pass.
        DWORD laenge = 256;
        if (RegEnumKeyExW(uninstall, i, name, &laenge, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY k = nullptr;
        if (RegOpenKeyExW(uninstall, name, 0, KEY_READ, &k) != ERROR_SUCCESS)
            continue;
        DWORD typ = 0, groesse = 0;
        if (RegQueryValueExW(k, u"DisplayName", nullptr, &typ, nullptr, &groesse) == ERROR_SUCCESS && groesse > 0
            && (typ == REG_SZ || typ == REG_EXPAND_SZ)) {
            // The size is in bytes, hence the half. The extra element stays 0 and ends the text
            // even if the stored value has no terminator: 6 bytes for Abc give 4 elements.
            std::u16string wert(groesse / 2 + 1, u'\0');
            if (RegQueryValueExW(k, u"DisplayName", nullptr, &typ, reinterpret_cast<BYTE*>(wert.data()), &groesse)
                == ERROR_SUCCESS) {
                const QString anzeige = QString::fromUtf16(wert.c_str());
                gefunden = anzeige.contains(text, Qt::CaseSensitive);
            }
        }
        RegCloseKey(k);
    }
    RegCloseKey(uninstall);
    return gefunden;
}
