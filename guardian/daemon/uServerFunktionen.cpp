/*
 * Ties the shared winsys service routines to the guardian's own settings file and program folder,
 * and adds a directly supervised server program and a listing of database files. The NT routines
 * hand ServiceSettings() and the service name on and pass the numeric code back unchanged.
 * StartService98 and KillProcess both build their configuration in trayConfig, so that a stop
 * finds the pid file a start has used. No state is kept here between calls: the folder, the
 * settings file and its values are looked up each time.
 */
#include "guardian/daemon/uServerFunktionen.h"

#include "guardian/protocol/uGuardianRecord.h"
#include "platform/fb/ServerFacts.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <thread>

namespace guardian {

using namespace std::chrono_literals;

QString ProgramFolder()
{
    return rtl::programFolder(HomeVariable);
}

// The exact spelling wins. Only when it is missing is the folder searched without regard to case,
// so "brenlow.INI" is found too.
QString SettingsFile()
{
    const QString folder = ProgramFolder();
    const QString exact = folder + QStringLiteral("Brenlow.ini");
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& n : names)
        if (n.compare(QLatin1String("Brenlow.ini"), Qt::CaseInsensitive) == 0)
            return folder + n;
    // Nothing matched: the path of the missing file is still returned, so callers get a usable
    // name and SettingsFileExists answers false.
    return exact;
}

bool SettingsFileExists()
{
    return QFileInfo(SettingsFile()).isFile();
}

QString ReadSetting(const QString& section, const QString& key)
{
    return ReadINI(SettingsFile(), section, key);
}

winsys::ServiceSettings ServiceSettings()
{
    return { SettingsFile(), ProgramFolder() };
}

winsys::ServiceConfig ServiceConfigFor(const QString& serviceName)
{
    return winsys::ServiceConfigFor(ServiceSettings(), serviceName);
}

bool IsWinNT()
{
    return true;
}

int IsServiceInstalledNT(const QString& serviceName)
{
    return winsys::IsServiceInstalledNT(ServiceSettings(), serviceName);
}

int IsServiceRunningNT(const QString& serviceName)
{
    return winsys::IsServiceRunningNT(ServiceSettings(), serviceName);
}

int StartServiceNT(const QString& serviceName)
{
    return winsys::StartServiceNT(ServiceSettings(), serviceName);
}

int StopServiceNT(const QString& serviceName)
{
    return winsys::StopServiceNT(ServiceSettings(), serviceName);
}

bool IsDBServerRunning()
{
    // Any code other than 0 counts as not running, including those for a service or manager that
    // could not be opened.
    return IsServiceRunningNT(QLatin1String(DBServerService)) == 0;
}

QString TrayServerProgram()
{
    QString path = ReadSetting(QStringLiteral("DatabaseServer"), QStringLiteral("PathFireBird"));
    QString name = ReadSetting(QStringLiteral("DatabaseServer"), QStringLiteral("NameFireBird"));
    if (path.isEmpty() || name.isEmpty())
        return {};
    // The setting may be written with or without the final slash: "/opt/fb" and "firebird" give
    // "/opt/fb/firebird".
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + name;
}

namespace {

// Start and stop must get the same result from this for one program, because the pid file is what
// links them.
winsys::ServiceConfig trayConfig(const QString& program)
{
    winsys::ServiceConfig c;
    c.name = "tray server";
    c.backend = winsys::ServiceBackend::Direct;
    c.command = { program.toStdString() };
    QString args = ReadSetting(QStringLiteral("DatabaseServer"), QStringLiteral("ArgumentsFireBird"));
    if (args.isEmpty())
        args = QStringLiteral("-p %1").arg(fb::kServerPort);
    // The program stays the first element and is never split, so its path may contain blanks; only
    // the arguments are taken apart.
    for (auto& a : winsys::splitCommandLine(args.toStdString()))
        c.command.push_back(a);
    // Named after the program's file name alone: "/opt/fb/firebird" gives "firebird.pid" in the
    // program folder.
    c.pidFile = (ProgramFolder() + QFileInfo(program).fileName() + QStringLiteral(".pid")).toStdString();
    c.workDir = QFileInfo(program).absolutePath().toStdString();
    return c;
}

} // namespace

int StartService98()
{
    try {
        QString program;
        // A nonzero state is already one of this routine's result codes and goes straight to the
        // caller; on 0 the program path is used for the start.
        if (const int state = winsys::TrayServerProgramState(SettingsFile(), &program))
            return state;
        auto sc = winsys::makeServiceControl(trayConfig(program));
        return sc->start(2000ms) ? 0 : 251;
    } catch (...) {
        return 249;
    }
}

pid_t GetProcessID(const QString& executablePathOrName)
{
    return winsys::findProcessId(executablePathOrName.toStdString());
}

bool IsServiceRunning98(const QString& executablePath)
{
    // A server process has no window here: a live process of that program is enough.
    return GetProcessID(executablePath) != 0;
}

void KillProcess(const QString& executablePath)
{
    // With an empty path, trayConfig would describe a command without a program and a pid file
    // named just ".pid".
    if (executablePath.isEmpty())
        return;
    // our own supervised server first (with its pid file), then any process of the program
    auto sc = winsys::makeServiceControl(trayConfig(executablePath));
    sc->stop(3000ms);
    // Reached whatever stop() achieved, so a server started by other means is ended too. SIGKILL
    // cannot be caught, so that process gets no orderly shutdown.
    if (pid_t pid = GetProcessID(executablePath))
        ::kill(pid, SIGKILL);
}

// Without a configured or existing folder the record is left as it came; the name fields are
// cleared only once the folder has been read.
void ListDatabases(TGuardianRecord& record)
{
    try {
        QString path = ReadSetting(QStringLiteral("PARVELIN"), QStringLiteral("PathDatabase"));
        if (path.isEmpty())
            return;
        QDir dir(path);
        if (!dir.exists())
            return;
        QStringList names;
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& fi : entries) {
            const QString n = fi.fileName();
            if (!n.endsWith(QLatin1String(".GDB"), Qt::CaseInsensitive))
                continue;
            // Skips names with "LEER" anywhere and in any case, such as "Leer.gdb" or
            // "KundeLeer.GDB".
            if (n.toUpper().contains(QLatin1String("LEER")))
                continue;
            names << n;
        }
        std::stable_sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // All ten fields are emptied first, so three files leave fields 3 to 9 blank; of twelve
        // files the last two in sort order are dropped.
        for (int i = 0; i < TGuardianRecord::DatabaseNameCount; ++i)
            record.setText(TGuardianRecord::DatabaseName(i), QString());
        for (int i = 0; i < TGuardianRecord::DatabaseNameCount && i < names.size(); ++i)
            record.setText(TGuardianRecord::DatabaseName(i), names[i]);
    } catch (...) {
        // the names only list the folder's files; the next request lists them afresh
    }
}

} // namespace guardian
