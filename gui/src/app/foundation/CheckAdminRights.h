#pragma once
// The administrator check. The program works on raw disks and volumes and refuses to start
// for a user without administrator rights: on this system that is a process whose
// effective user is root. The group walk of CCheckAdminRights finds a user in the
// Administrators alias the way nested groups are resolved in a directory (local groups,
// domain groups at their domain controller, circular nesting stopped), over an account
// directory: the system's user and group database, or a fake in tests. Every step is
// written to the log channel "GOC" with level 15.
#include "platform/winsys/Accounts.h"

#include <QString>
#include <QStringList>
#include <memory>

using winsys::AccountDirectory;
using winsys::NssAccountDirectory;
using winsys::SID;
using enum winsys::SID_NAME_USE;
using winsys::SidTypeName;

class CCheckAdminRights
{
public:
    // builds the Administrators SID (S-1-5-32-544), reads the computer name, configures the
    // log channel "GOC" (level 15) and writes "Log initialisiert"
    explicit CCheckAdminRights(AccountDirectory* directory = nullptr);
    virtual ~CCheckAdminRights();

    // 1 the user (the current one when none is given) is an administrator, 0 not, -1 error
    int Check(const QString& host, const SID* user);
    int SearchGroup(
        const QString& host, const QString& groupName, const SID* user, int sidType, const QString& path, int depth);

    // "S-1-5-32-544"; an authority with its two high bytes set as "0x" and 12 hex digits;
    // empty (and a log line) for an invalid SID
    QString ConvertPSIDToString(const SID* sid);
    static QString Indent(int depth);
    bool IsVisited(const QString& name) const;
    void AddVisited(const QString& name);
    void ClearVisited() { visited_.clear(); }

    // the SID of the current user; 0 success, 87 without arguments, 31 on failure
    int GetCurrentUserSid(SID* sid);

private:
    bool Lookup(const QString& host, const QString& name, SID* sid, QString* domain, int* type);

    std::unique_ptr<AccountDirectory> ownDirectory_;
    AccountDirectory* directory_;
    QStringList visited_;
    SID adminSid_;
    QString computerName_;
};

// true exactly when the process may work on raw devices: the effective user is root
bool CheckAdminRights();
// the walk over the account directory for a host and user (none: this computer, the
// current user); true when it answers 1
bool CheckAdminRights(const QString& host, const SID* user, AccountDirectory* directory);
