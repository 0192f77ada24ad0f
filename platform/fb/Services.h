#pragma once
// The server's service manager: backup and restore, users, SQL dialect, statistics.
// Everything goes through the client library (no program is started, no password
// appears on a command line). With an empty server the embedded engine does the work.
#include "platform/fb/Error.h"
#include "platform/fb/Handle.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace fb {

struct BackupOptions
{
    bool ignoreChecksums = false;
    bool ignoreLimbo = false;
    bool metadataOnly = false;
    bool noGarbageCollect = false;
};

struct RestoreOptions
{
    bool replace = false; // overwrite an existing database
    int pageSize = 0; // 0: as in the backup
    bool deactivateIndexes = false;
    bool noValidity = false;
    bool oneAtATime = false; // commit after each table
};

struct UserData
{
    QString name;
    QString password;
    QString firstName, middleName, lastName;
};

class Services
{
public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // "host" or "host/5143"; empty: the embedded engine of this process
    void setServer(const QString& server) { server_ = server; }
    const QString& server() const { return server_; }
    void setUserName(const QString& u) { user_ = u; }
    void setPassword(const QString& p) { password_ = p; }

    // every line the service reports (verbose output), as it arrives
    std::function<void(const QString& line)> onOutput;
    // the lines of the last action
    const QStringList& output() const { return output_; }

    // database and backup file are paths on the server
    void backup(const QString& database, const QString& backupFile, const BackupOptions& options = {});
    void restore(const QString& backupFile, const QString& database, const RestoreOptions& options = {});
    void addUser(const UserData& user);
    void modifyUser(const UserData& user);
    void deleteUser(const QString& name);
    void setSqlDialect(const QString& database, int dialect);
    // header page and table statistics as the service prints them
    QString databaseStatistics(const QString& database, bool headerOnly = false);

private:
    void run(const std::vector<uint8_t>& spb, const QString& what);
    ServiceHandle attach();

    QString server_, user_ = QStringLiteral("SYSDBA"), password_;
    QStringList output_;
};

} // namespace fb
