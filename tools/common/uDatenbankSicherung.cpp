/*
 * Runs gbak to back up or restore one client database and reports through the shared gbakFailed
 * and gbakOutput of TToolsCommon. Both main functions clear these two first, then find gbak, start
 * it and wait for it, and finally judge the file it wrote. SichereDatenbank asks the server for
 * the database's file name beforehand, because the backup file is named after it.
 */
#include "tools/common/uDatenbankSicherung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Error.h"
#include "platform/fb/ServerFacts.h"
#include "platform/rtl/FileReplace.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace tools {

namespace {

// Whether the server is this machine, with or without the port in the address. WaitForGbak takes
// the result as its measure argument: only then can the size of the growing file be read here.
bool lokalerServer(const TINIEntry& entry)
{
    return entry.ServerIP == fb::WithServerPort(QStringLiteral("127.0.0.1"))
        || entry.ServerIP == QLatin1String("127.0.0.1");
}

} // namespace

bool DatenbankPfadErmitteln(TToolsCommon& tools, TINIEntry& entry)
{
    const TDatenbankZugang access = tools.DatenbankZugang();
    try {
        fb::Connection con;
        con.setProtocol(entry.isLocal() ? fb::Protocol::Local : fb::Protocol::Tcp);
        con.setServer(entry.ServerIP);
        con.setDatabaseName(entry.DatabasePath);
        con.setUserName(access.user);
        con.setPassword(access.password);
        con.connect();
        const QString name = con.databaseFileName();
        con.disconnect();
        // An empty answer keeps the path the entry already has.
        if (!name.isEmpty()) {
            entry.DatabaseCompletePath = name;
            WriteINI(tools.ProgramFolder() + tools.settingsFileName,
                QStringLiteral("Database ") + QString::number(entry.number), QStringLiteral("DatabaseCompletePath"),
                name);
        }
        return true;
    } catch (const fb::Error& e) {
        if (e.code() == fb::isc::io_error)
            return true;
    } catch (const std::exception&) {
    }
    // Reached by every other database error and by any standard exception from the connection or
    // from storing the name.
    tools.gbakFailed = true;
    tools.gbakOutput = QStringLiteral("DB konnte nicht connectet werden  ");
    return false;
}

bool SichereDatenbank(TToolsCommon& tools, TINIEntry& entry, const QString& folder, QString* backupFileOut)
{
    tools.gbakFailed = false;
    tools.gbakOutput.clear();
    // Must follow the reset above: a failure flag set here has to last until WaitForGbak, which
    // returns false while it is set. It must also come before the next line, which needs the
    // updated DatabaseCompletePath.
    DatenbankPfadErmitteln(tools, entry);
    const QString backupFile = AddBackSlash(folder) + SicherungsDateiName(entry.DatabaseCompletePath);
    if (backupFileOut)
        *backupFileOut = backupFile;
    // Without this, an older backup could pass the size check below although gbak wrote nothing.
    QFile::remove(backupFile);
    QString workDir;
    const QString gbak = tools.FindGbak(&workDir);
    bool ok = false;
    if (gbak.isEmpty()) {
        tools.gbakFailed = true;
    } else if (tools.StartGbak(gbak, { QStringLiteral("-b"), DatenbankName(entry), backupFile }, workDir,
                   tools.DatenbankZugang())) {
        ok = tools.WaitForGbak(backupFile, lokalerServer(entry));
    }
    // a connection failure before still counts: the backup may have worked all the same
    ok = ok && QFileInfo(backupFile).size() > 0;
    if (!ok)
        QFile::remove(backupFile);
    return ok;
}

bool StelleDatenbankWiederHer(TToolsCommon& tools, const TINIEntry& entry, const QString& backupFile)
{
    tools.gbakFailed = false;
    tools.gbakOutput.clear();
    QString workDir;
    const QString gbak = tools.FindGbak(&workDir);
    if (gbak.isEmpty() || !QFileInfo(backupFile).isFile()) {
        tools.gbakFailed = true;
        return false;
    }
    const TDatenbankZugang access = tools.DatenbankZugang();
    // On another machine gbak replaces the database in place (-rep), as no file can be renamed
    // there from here.
    if (!entry.isLocal()) {
        if (!tools.StartGbak(gbak, { QStringLiteral("-rep"), backupFile, DatenbankName(entry) }, workDir, access))
            return false;
        return tools.WaitForGbak(entry.DatabaseCompletePath, lokalerServer(entry));
    }
    // on this machine: into a new file first, which then takes the old one's place
    const QString target = entry.DatabasePath;
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString fresh = target + QStringLiteral(".restore");
    // gbak -c does not write over an existing database, so a leftover of an interrupted restore
    // has to go first.
    QFile::remove(fresh);
    bool ok = tools.StartGbak(gbak, { QStringLiteral("-c"), backupFile, fresh }, workDir, access)
        && tools.WaitForGbak(fresh, true) && QFileInfo(fresh).size() > 0;
    // one step: the old file stays until the new one takes its name
    if (ok)
        ok = rtl::publishFile(fresh, target) == 0;
    // The unfinished new file goes; the database under its own name was not touched by gbak.
    if (!ok)
        QFile::remove(fresh);
    return ok;
}

} // namespace tools
