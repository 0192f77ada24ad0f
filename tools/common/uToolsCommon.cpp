/*
 * Holds the state and the helpers that both tools work with: which application is installed, its
 * client databases and folders, the temporary folder of a run, the gbak child process and the run
 * log. LadeGrafiken picks the application and settings file names that the registry and settings
 * methods use, so it comes first. StartGbak starts the one child process and WaitForGbak reads its
 * output and ends it; the outcome collects in gbakFailed and gbakOutput, which callers clear
 * before a run. Temporary folders are guarded by a file lock, so that runs working side by side
 * leave each other's folders alone.
 */
#include "tools/common/uToolsCommon.h"

#include "platform/fb/ServerFacts.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Termination.h"
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tools {

namespace {

// Both slashes count, because stored database paths may come from a Windows server.
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

fs::path toPath(const QString& s)
{
    return fs::path(QFile::encodeName(s).toStdString());
}

QString fromPath(const fs::path& p)
{
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// a file of the folder whose name matches without regard to letter case
QString findFileNoCase(const QString& folder, const QStringList& names)
{
    // The exact spelling is tried first, in the order of names. Only then is the folder searched
    // without regard to case, again with the earlier name winning.
    for (const QString& n : names)
        if (QFileInfo(folder + n).isFile())
            return folder + n;
    const QStringList present = QDir(folder).entryList(QDir::Files);
    for (const QString& n : names)
        for (const QString& p : present)
            if (p.compare(n, Qt::CaseInsensitive) == 0)
                return folder + p;
    return {};
}

} // namespace

// ------------------------------------------------------------------ path helpers

QString AddBackSlash(const QString& path)
{
    // An empty path stays empty; with a "/" it would become the root folder.
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

// The last component, with one closing separator ignored: "a/b/c/" and "a\b\c" both give "c". A
// path without a separator comes back whole.
QString GetLastPath(const QString& path)
{
    QString p = path;
    if (!p.isEmpty() && isSeparator(p.back()))
        p.chop(1);
    for (qsizetype i = p.size() - 1; i >= 0; --i)
        if (isSeparator(p[i]))
            return p.mid(i + 1);
    return p;
}

// The first component, with one leading separator ignored: "\0\x.fdb" gives "0".
QString GetFirstPath(const QString& path)
{
    QString p = path;
    if (!p.isEmpty() && isSeparator(p.front()))
        p.remove(0, 1);
    for (qsizetype i = 0; i < p.size(); ++i)
        if (isSeparator(p[i]))
            return p.left(i);
    return p;
}

// 0 for a missing file and for a folder, so a result of 0 does not prove that the file exists.
qint64 GetFileByNameSize(const QString& path)
{
    QFileInfo fi(path);
    return fi.exists() && !fi.isDir() ? fi.size() : 0;
}

bool IsWinNT()
{
    return true;
}

bool IsWinNT4()
{
    return false;
}

QString ServerMitPort(const QString& serverIP)
{
    return fb::WithServerPort(serverIP);
}

// The name gbak is given: the bare path for a local database, else server, ":" and path. ServerIP
// already carries the port where readEntry added it.
QString DatenbankName(const TINIEntry& entry)
{
    return entry.isLocal() ? entry.DatabasePath : entry.ServerIP + u':' + entry.DatabasePath;
}

QString DateiNameVon(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]))
            return path.mid(i + 1);
    return path;
}

// Swaps the last three characters, so it needs an extension of three letters: "D:\db\kunden.fdb"
// becomes "kunden.fdb", then "kunden." and at last "kunden.bak". The dot comes from the old name;
// an empty path gives just "bak".
QString SicherungsDateiName(const QString& databaseCompletePath)
{
    QString name = DateiNameVon(databaseCompletePath);
    name.chop(3);
    return name + QStringLiteral("bak");
}

// ------------------------------------------------------------------ the shared state

struct TToolsCommon::Child
{
    QProcess process;
    QByteArray pending; // output not yet ending in a line break
};

TToolsCommon::TToolsCommon(TToolKind kind)
    : kind_(kind)
{
    // Used until LadeGrafiken finds a layout file with the application's name.
    caption = kind == TToolKind::Backup ? QStringLiteral("Parvelin Datensicherung")
                                        : QStringLiteral("Parvelin Datenwiederherstellung");
}

// Stops a gbak that still runs, then closes the lock's descriptor. The temporary folder itself is
// not deleted here; once unlocked, the DeleteTempDir of a later run can remove it.
TToolsCommon::~TToolsCommon()
{
    if (child_ && child_->process.state() != QProcess::NotRunning) {
        child_->process.kill();
        child_->process.waitForFinished(3000);
    }
    if (tempLock_ >= 0)
        ::close(tempLock_);
}

QString TToolsCommon::ProgramFolder() const
{
    return rtl::programFolder();
}

// Decides which application is installed. The layout file wins, and only with it do the caption
// and the header picture change. Without it the program files decide, in the order tested below.
// The name also selects the registry key and the settings file.
void TToolsCommon::LadeGrafiken()
{
    const QString p = ProgramFolder();
    const QString layout = findFileNoCase(p, { QStringLiteral("qvc.dll") });
    if (!layout.isEmpty()) {
        applicationName = ReadINI(layout, QStringLiteral("LAYOUT"), QStringLiteral("APPNAME_SHORT"));
        caption = applicationName
            + (kind_ == TToolKind::Backup ? QStringLiteral(" Datensicherung")
                                          : QStringLiteral(" Datenwiederherstellung"));
        const QString picture = findFileNoCase(p, { QStringLiteral("Headline.jpg") });
        if (!picture.isEmpty())
            headerPicture = picture;
    } else if (!findFileNoCase(p, { QStringLiteral("velmaro"), QStringLiteral("velmaro.exe") }).isEmpty()) {
        applicationName = QStringLiteral("Velmaro");
    } else if (!findFileNoCase(p, { QStringLiteral("Kestor"), QStringLiteral("Kestor.exe") }).isEmpty()) {
        // The application name differs from the program name here. It matches neither test below,
        // so the settings file becomes "Kestor.ini".
        applicationName = QStringLiteral("Ofisbrev");
    } else if (!findFileNoCase(p, { QStringLiteral("Parvelin"), QStringLiteral("Parvelin.exe") }).isEmpty()) {
        applicationName = QStringLiteral("Parvelin");
    } else {
        applicationName.clear();
    }
    // Compared in capitals, because the name may come from the layout file in any spelling. An
    // empty or other name ends at "Kestor.ini".
    const QString upper = applicationName.toUpper();
    if (upper == QLatin1String("VELMARO"))
        settingsFileName = QStringLiteral("velmaro.ini");
    else if (upper == QLatin1String("PARVELIN"))
        settingsFileName = QStringLiteral("Parvelin.ini");
    else
        settingsFileName = QStringLiteral("Kestor.ini");
}

// ------------------------------------------------------------------ the last backup folder

namespace {

std::u16string registryKey(const QString& applicationName)
{
    const QString key = QStringLiteral("Software\\Morvik Software GmbH\\") + applicationName;
    // QString and the registry calls both use UTF-16, so the units are copied without conversion.
    return std::u16string(reinterpret_cast<const char16_t*>(key.utf16()), static_cast<size_t>(key.size()));
}

} // namespace

// The folder last stored by SetzeBackupDrive; empty when the key or the value is missing or is not
// text. BaueFenster then offers the home folder.
QString TToolsCommon::BackupDrive() const
{
    using namespace registry;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, registryKey(applicationName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    QString value;
    DWORD type = 0, size = 0;
    // The first call only asks for type and size, the second fetches the text.
    if (RegQueryValueExW(key, u"BackupDrive", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0
        && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // size counts bytes. One extra character guarantees a closing zero even if the value was
        // stored without one: "/mnt" with its zero takes 10 bytes, so the buffer has 6 characters.
        // fromUtf16 stops at the first zero.
        std::u16string text(size / 2 + 1, u'\0');
        if (RegQueryValueExW(key, u"BackupDrive", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size)
            == ERROR_SUCCESS)
            value = QString::fromUtf16(text.c_str());
    }
    RegCloseKey(key);
    return value;
}

void TToolsCommon::SetzeBackupDrive(const QString& folder) const
{
    using namespace registry;
    HKEY key = nullptr;
    // If the key cannot be opened or created, the folder is not remembered and the caller is not
    // told.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, registryKey(applicationName).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    const std::u16string text(reinterpret_cast<const char16_t*>(folder.utf16()), static_cast<size_t>(folder.size()));
    // The size is given in bytes and includes the closing zero: "/mnt" is stored with (4 + 1) * 2
    // = 10.
    RegSetValueExW(key, u"BackupDrive", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// ------------------------------------------------------------------ client databases

bool TToolsCommon::readEntry(const QString& file, int number, bool restoreVariant, TINIEntry& e) const
{
    // Number 3 is read from the section "Database 3".
    const QString section = QStringLiteral("Database ") + QString::number(number);
    rtl::IniFile ini(file);
    // Starts from an empty entry, so no value of an earlier read remains. e is filled even when
    // the result is false.
    e = TINIEntry {};
    e.number = number;
    e.DBName = ini.readString(section, QStringLiteral("DBName"));
    e.DatabasePath = ini.readString(section, QStringLiteral("DatabasePath"));
    e.ServerType = ini.readString(section, QStringLiteral("ServerType"));
    e.DatabaseCompletePath = ini.readString(section, QStringLiteral("DatabaseCompletePath"));
    // For a restore, a local database always gets the loopback address, whatever the archived
    // settings name as server.
    if (restoreVariant && e.isLocal())
        e.ServerIP = fb::WithServerPort(QStringLiteral("127.0.0.1"));
    else
        e.ServerIP = ServerMitPort(ini.readString(section, QStringLiteral("ServerIP")));
    // Name, server and type are required; an empty DatabasePath does not exclude the entry.
    return !e.DBName.isEmpty() && !e.ServerIP.isEmpty() && !e.ServerType.isEmpty();
}

void TToolsCommon::readFolders(const QString& file)
{
    rtl::IniFile ini(file);
    PathImages = ini.readString(kSystemKonfiguration, QStringLiteral("PathImages"));
    PathDocuments = ini.readString(kSystemKonfiguration, QStringLiteral("PathDocuments"));
    PathReports = ini.readString(kSystemKonfiguration, QStringLiteral("PathReports"));
    PathArchive = ini.readString(kSystemKonfiguration, QStringLiteral("PathArchive"));
    // Taken from the running program's folder even when file comes from an unpacked backup; the
    // four paths above come from that file.
    SettingsFolder = ProgramFolder() + QStringLiteral("Settings");
}

// Reads the installed program's settings: the folders and up to ten client databases. The list is
// emptied first, so a missing settings file leaves it empty.
void TToolsCommon::ReadINIEntries()
{
    try {
        entries.clear();
        const QString file = iniFile();
        if (!QFileInfo(file).isFile())
            return;
        readFolders(file);
        ZipLibraryFolder = ProgramFolder();
        // ProgramFolder ends in "/", as the other uses in this class rely on; the last character
        // is dropped here.
        ZipLibraryFolder.chop(1);
        for (int n = 0; n <= 9; ++n) {
            TINIEntry e;
            if (readEntry(file, n, false, e))
                entries.append(e);
        }
    } catch (...) {
        // settings that cannot be read leave the list empty; nothing is written
    }
}

// Reads the settings file found in folder, as it comes out of a backup. false means that the file
// is missing or reading threw; true is also returned when no database in it is complete.
bool TToolsCommon::ReadINIEntries(const QString& folder)
{
    try {
        entries.clear();
        const QString file = AddBackSlash(folder) + settingsFileName;
        if (!QFileInfo(file).isFile())
            return false;
        readFolders(file);
        // Only the numbers 0 and 1 are taken, the two clients that ArchivMandant tells apart in an
        // archive.
        for (int n = 0; n <= 1; ++n) {
            TINIEntry e;
            if (readEntry(file, n, true, e))
                entries.append(e);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Reads one database only and leaves the folder members as they are. The list is cleared after the
// file was found, so without a settings file the earlier entries stay. A number outside 0 to 9
// gives an empty list.
void TToolsCommon::ReadINIEntries(int number)
{
    try {
        const QString file = iniFile();
        if (!QFileInfo(file).isFile())
            return;
        entries.clear();
        TINIEntry e;
        if (number >= 0 && number <= 9 && readEntry(file, number, false, e))
            entries.append(e);
    } catch (...) {
        // settings that cannot be read leave the list empty; nothing is written
    }
}

// ------------------------------------------------------------------ temporary folders

namespace {

// Highest number tried for a temporary folder: "BTemp001" to "BTemp999".
constexpr int MaxTempNumbers = 999;

// Removes folder (a real folder, not a link) with everything in it; links are removed,
// never followed.
void removeTree(const QString& folder)
{
    // The content has to go first, because fs::remove deletes a folder only when it is empty.
    TToolsCommon::DeleteFiles(AddBackSlash(folder), QStringLiteral("*.*"), true);
    std::error_code ec;
    fs::remove(toPath(folder), ec);
}

} // namespace

// Creates and locks a temporary folder for this run and returns its path, or an empty string when
// none could be made. An earlier folder of this object is deleted first, since tempFolder_ and
// tempLock_ hold only one.
QString TToolsCommon::CreateTempDir()
{
    DeleteTempDir();
    const QString p = ProgramFolder();
    for (int n = 1; n <= MaxTempNumbers; ++n) {
        const QString folder = p + QStringLiteral("BTemp") + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        const QByteArray native = QFile::encodeName(folder);
        // mkdir either creates the folder or fails, so two runs can never both get the same
        // number. A taken number moves on to the next one; 7 gives "BTemp007".
        if (::mkdir(native.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return {}; // the program folder cannot be written
        }
        // The lock on the folder marks it as the folder of a run that goes on.
        int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Between mkdir and flock, another run's DeleteTempDir may have locked and removed the
        // folder, and its name may even be in use again. Only if the opened folder and the one now
        // under that path share inode and device does the lock protect the right folder.
        struct stat opened
        {
        }, now {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::stat(native.constData(), &now) != 0
            || opened.st_ino != now.st_ino || opened.st_dev != now.st_dev) {
            ::close(fd); // another run took or removed it in between
            continue;
        }
        // The descriptor stays open for the whole run; closing it would release the lock.
        tempLock_ = fd;
        tempFolder_ = folder;
        return folder;
    }
    return {};
}

// Deletes this run's temporary folder and those that no run holds any more. Called at the start of
// CreateTempDir, so it also cleans up after runs that broke off.
void TToolsCommon::DeleteTempDir()
{
    try {
        const QString p = ProgramFolder();
        std::error_code ec;
        // The names are collected before anything is deleted, so that the deletions do not disturb
        // the iteration.
        std::vector<fs::directory_entry> list;
        for (const auto& entry : fs::directory_iterator(toPath(p), ec))
            list.push_back(entry);
        for (const auto& entry : list) {
            const QString name = fromPath(entry.path().filename());
            if (!name.startsWith(QLatin1String("BTemp")))
                continue;
            const QString full = p + name;
            // Our own folder needs a branch of its own: flock through a second open would fail
            // against the lock we hold ourselves. The tree is removed before the lock is released,
            // so no other run can take hold of it halfway.
            if (full == tempFolder_) {
                removeTree(full);
                ::close(tempLock_);
                tempLock_ = -1;
                tempFolder_.clear();
                continue;
            }
            std::error_code sec;
            const auto st = entry.symlink_status(sec);
            if (sec)
                continue;
            // symlink_status looks at the entry itself, so a link with such a name is removed and
            // its target left alone.
            if (!fs::is_directory(st)) {
                fs::remove(entry.path(), sec);
                continue;
            }
            // a folder another run still holds stays
            int fd = ::open(QFile::encodeName(full).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Getting the lock proves that no run uses the folder. It is held until the tree is
            // gone.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                removeTree(full);
            ::close(fd);
        }
    } catch (...) {
        // a temporary folder left behind is removed by the next run's clean-up
    }
}

// Deletes the files of folder that match mask, and with recurse those of its subfolders too. The
// result is that of the last deletion or subfolder, not of all together; it is true when nothing
// matched.
bool TToolsCommon::DeleteFiles(const QString& folder, const QString& mask, bool recurse)
{
    try {
        bool last = true;
        // On Windows "*.*" also means names without a dot, whereas fnmatch would insist on one; so
        // it becomes "*". "LICENSE" is then matched too.
        const QByteArray pattern = (mask == QLatin1String("*.*") ? QStringLiteral("*") : mask).toUtf8();
        std::error_code ec;
        const fs::path dir = toPath(folder);
        std::vector<fs::directory_entry> list;
        for (const auto& e : fs::directory_iterator(dir, ec))
            list.push_back(e);
        for (const auto& e : list) {
            std::error_code sec;
            // A link to a folder does not count as a folder here: the link is deleted like a file
            // and never entered.
            const auto st = e.symlink_status(sec);
            const std::string name = e.path().filename().string();
            if (fs::is_directory(st))
                continue;
            if (::fnmatch(pattern.constData(), name.c_str(), FNM_CASEFOLD) != 0)
                continue;
            last = fs::remove(e.path(), sec) && !sec;
            if (!last) {
                // writable again, then once more
                ::chmod(e.path().c_str(), 0600);
                last = fs::remove(e.path(), sec) && !sec;
            }
        }
        // Subfolders follow after the files. Each is first made accessible to its owner, so that
        // it can be listed and emptied.
        if (recurse) {
            for (const auto& e : list) {
                std::error_code sec;
                if (!fs::is_directory(e.symlink_status(sec)))
                    continue;
                ::chmod(e.path().c_str(), 0700);
                last = DeleteFiles(AddBackSlash(fromPath(e.path())), mask, true);
                // Succeeds only on an empty folder, so one that keeps files outside the mask
                // stays.
                fs::remove(e.path(), sec);
            }
        }
        return last;
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------ processes

TDatenbankZugang TToolsCommon::DatenbankZugang() const
{
    TDatenbankZugang z;
    const QString file = iniFile();
    z.user = ReadINI(file, QStringLiteral("Database Server"), QStringLiteral("ProgramUser"));
    const QString stored = ReadINI(file, QStringLiteral("Database Server"), QStringLiteral("ProgramPassword"));
    if (!stored.isEmpty()) {
        // A stored value on which the decryption throws is used as it stands.
        try {
            z.password = PasswordEntschluesseln(stored, ProgramFolder());
        } catch (...) {
            z.password = stored;
        }
    }
    if (z.user.isEmpty())
        z.user = QStringLiteral("PARVELIN");
    if (z.password.isEmpty())
        z.password = QStringLiteral("Kw9zNam");
    return z;
}

qint64 TToolsCommon::GetProcessID(const QString& name)
{
    return winsys::findProcessId(QFile::encodeName(name).toStdString());
}

// Takes the first candidate that is an executable file: the database server's folder, then the
// program folder, then the system's. workDir receives the folder of the one found and stays
// unchanged when the result is empty.
QString TToolsCommon::FindGbak(QString* workDir) const
{
    const QString p = ProgramFolder();
    const QString candidates[]
        = { p + QStringLiteral("DB-Server/bin/gbak"), p + QStringLiteral("gbak"), QStringLiteral("/usr/bin/gbak") };
    for (const QString& c : candidates) {
        QFileInfo fi(c);
        if (fi.isFile() && fi.isExecutable()) {
            if (workDir)
                *workDir = fi.absolutePath();
            return c;
        }
    }
    return {};
}

// Starts gbak without waiting for its end; WaitForGbak has to follow. On failure the text is
// already in gbakOutput, and no child is left.
bool TToolsCommon::StartGbak(
    const QString& program, const QStringList& arguments, const QString& workDir, const TDatenbankZugang& access)
{
    // Only one child is kept, so one that still runs is stopped before it is replaced.
    if (child_ && child_->process.state() != QProcess::NotRunning) {
        child_->process.kill();
        child_->process.waitForFinished(3000);
    }
    child_ = std::make_unique<Child>();
    QProcess& proc = child_->process;
    // Error messages and normal output arrive as one stream, which WaitForGbak reads with a single
    // readAll.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setProgram(program);
    proc.setArguments(arguments);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    // gbak takes user and password from its environment, so they do not appear among the
    // arguments. Inherited values are removed first; otherwise an empty user or password would let
    // those of the calling environment through.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    if (!access.user.isEmpty())
        env.insert(QStringLiteral("ISC_USER"), access.user);
    if (!access.password.isEmpty())
        env.insert(QStringLiteral("ISC_PASSWORD"), access.password);
    proc.setProcessEnvironment(env);
    // gbak asks on its input for the next volume when a backup ends early; the empty input
    // ends that question at once instead of leaving the tool waiting for an answer forever
    proc.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, so it has to be set before start.
    proc.setChildProcessModifier(winsys::closeInheritedDescriptorsOnExec);
    proc.start(QIODevice::ReadOnly);
    if (!proc.waitForStarted(10000)) {
        JvCreateProcessMainRead(
            QStringLiteral("Das Programm %1 konnte nicht gestartet werden.").arg(DateiNameVon(program)));
        child_.reset();
        return false;
    }
    return true;
}

// Any line counts as a failure: without the verbose switch gbak writes nothing when all goes well.
void TToolsCommon::JvCreateProcessMainRead(const QString& line)
{
    gbakFailed = true;
    gbakOutput += line + QStringLiteral("\r\n");
}

QString TToolsCommon::GbakFehlerText() const
{
    // Drops the "\r\n" after the last line: "abc\r\n" has 5 characters and gives 3. The lower
    // bound of 0 matters for an empty text, where 0 - 2 would be negative.
    return gbakOutput.left(std::max<qsizetype>(0, gbakOutput.size() - 2));
}

// Waits for the started gbak while the window stays alive, collects its output and returns whether
// the run was free of failures. file is the one gbak writes; its size is reported as progress only
// when measure is set.
bool TToolsCommon::WaitForGbak(const QString& file, bool measure)
{
    if (!child_)
        return false;
    QProcess& proc = child_->process;
    // Cuts the output into lines and keeps an unfinished rest in pending. After "err" and then
    // "or\nx", the line "error" is recorded and "x" waits. With final set, the rest counts as a
    // line even without a line break.
    auto drain = [&](bool final) {
        child_->pending += proc.readAll();
        qsizetype nl;
        while ((nl = child_->pending.indexOf('\n')) >= 0) {
            QByteArray line = child_->pending.left(nl);
            child_->pending.remove(0, nl + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            JvCreateProcessMainRead(QString::fromLocal8Bit(line));
        }
        if (final && !child_->pending.isEmpty()) {
            JvCreateProcessMainRead(QString::fromLocal8Bit(child_->pending));
            child_->pending.clear();
        }
    };
    while (proc.state() != QProcess::NotRunning) {
        // Without measure each pass reports -1, which BalkenPosition takes as one step. Otherwise
        // nothing is reported until the file exists.
        if (!unattended && onWaitProgress) {
            if (!measure)
                onWaitProgress(-1);
            else if (!file.isEmpty() && QFileInfo::exists(file))
                onWaitProgress(GetFileByNameSize(file));
        }
        // Runs the windows' event handlers in the middle of the wait, so this object must not be
        // destroyed by one of them.
        QCoreApplication::processEvents();
        // a termination request ends the program with the run (it shows as cancelled)
        if (ui::terminationRequested()) {
            proc.kill();
            proc.waitForFinished(3000);
        }
        // Returns early when gbak ends, so the interval only limits how long events wait.
        proc.waitForFinished(pollIntervalMs);
        drain(false);
    }
    // Fetches what arrived last and the line without a break at the end.
    drain(true);
    const bool crashed = proc.exitStatus() != QProcess::NormalExit;
    const int code = proc.exitCode();
    if (crashed || code != 0) {
        // Only if gbak said nothing itself, so that GbakFehlerText has something to show.
        if (gbakOutput.isEmpty())
            JvCreateProcessMainRead(crashed
                    ? QStringLiteral("Das Programm %1 wurde abgebrochen.").arg(DateiNameVon(proc.program()))
                    : QStringLiteral("Das Programm %1 endete mit dem Code %2.")
                          .arg(DateiNameVon(proc.program()))
                          .arg(code));
        gbakFailed = true;
    }
    // proc refers into child_ and must not be used after this line.
    child_.reset();
    // The flag is not reset here or in StartGbak. One set before the start, for example by
    // DatenbankPfadErmitteln, makes the result false even if gbak ended with code 0.
    return !gbakFailed;
}

// ------------------------------------------------------------------ run log

void TToolsCommon::FehlerProtokollNeu()
{
    runLog.clear();
    sectionErrors = 0;
    totalErrors = 0;
}

void TToolsCommon::FehlerProtokollSchreibeHeader(const QString& title, const QDateTime& when)
{
    runLog << title;
    runLog << QStringLiteral("Fehlerprotokoll vom ") + rtl::DateToStr(when.date()) + u' ' + rtl::TimeToStr(when.time())
            + u':';
    runLog << QString(62, u'-');
    runLog << QString();
}

void TToolsCommon::FehlerProtokollSchreibeFooter()
{
    runLog << QString();
    runLog << QString(62, u'-');
}

// With counts false the line is only information and does not change the section's result.
void TToolsCommon::FehlerProtokollSchreibeEintrag(const QString& text, bool counts)
{
    runLog << text;
    if (counts)
        ++sectionErrors;
}

void TToolsCommon::AbschnittBeginn(const QString& heading, int dashes)
{
    runLog << heading;
    runLog << QString(dashes, u'-');
}

// Writes the section's result, adds its errors to the total and starts counting from 0 again.
// Sections with 2 and 1 errors leave totalErrors at 3. Errors are missing from the total until
// this is called.
void TToolsCommon::AbschnittEnde()
{
    if (sectionErrors == 0) {
        runLog << QStringLiteral("Abschnitt fehlerfrei durchgeführt");
    } else if (sectionErrors == 1) {
        runLog << QString();
        runLog << QStringLiteral("In diesem Abschnitt ist 1 Fehler aufgetreten");
    } else {
        runLog << QString();
        runLog << QStringLiteral("In diesem Abschnitt sind ") + QString::number(sectionErrors)
                + QStringLiteral(" Fehler aufgetreten");
    }
    runLog << QString();
    totalErrors += sectionErrors;
    sectionErrors = 0;
}

void TToolsCommon::SchrittZusammenfassung(int step, int count)
{
    static const char* const ordinals[] = { "ersten", "zweiten", "dritten" };
    // step is 1-based and held within 1 to 3, so 0 gives "ersten" and 5 gives "dritten" instead of
    // reading outside the array.
    const QString ordinal = QLatin1String(ordinals[std::clamp(step, 1, 3) - 1]);
    const QString head = QStringLiteral("Bei der Durchführung des ") + ordinal + QStringLiteral(" Schrittes ");
    if (count == 0)
        runLog << head + QStringLiteral("sind keine Fehler aufgetreten.");
    else if (count == 1)
        runLog << head + QStringLiteral("ist ein Fehler aufgetreten.");
    else
        runLog << head + QStringLiteral("sind ") + QString::number(count) + QStringLiteral(" Fehler aufgetreten.");
}

} // namespace tools
