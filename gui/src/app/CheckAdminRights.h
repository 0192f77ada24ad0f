#pragma once
// The administrator check. The program works on raw disks and volumes and refuses to start
// for a user without administrator rights: on this system that is a process whose
// effective user is root. The group walk of CCheckAdminRights finds a user in the
// Administrators alias the way nested groups are resolved in a directory (local groups,
// domain groups at their domain controller, circular nesting stopped), over an account
// directory: the system's user and group database, or a fake in tests. Every step is
// written to the log channel "GOC" with level 15.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A security identifier: revision, 48-bit authority, sub-authorities.
struct SID
{
    uint8_t revision = 1;
    std::array<uint8_t, 6> authority {};
    std::vector<uint32_t> subAuthorities;

    static SID Make(uint64_t authority, std::vector<uint32_t> subs);
    bool IsValid() const { return revision == 1 && subAuthorities.size() <= 15; }
    bool operator==(const SID& other) const = default;
};

enum SID_NAME_USE : int {
    SidTypeNone = 0,
    SidTypeUser = 1,
    SidTypeGroup = 2,
    SidTypeDomain = 3,
    SidTypeAlias = 4,
    SidTypeWellKnownGroup = 5,
    SidTypeDeletedAccount = 6,
    SidTypeInvalid = 7,
    SidTypeUnknown = 8,
    SidTypeComputer = 9,
};

// the type's name in log lines ("none", "SidTypeUser", ...)
const char* SidTypeName(int type);

// Users, groups and their membership as the walk asks for them. Results that are error
// codes are 0 on success.
class AccountDirectory
{
public:
    virtual ~AccountDirectory() = default;
    // this computer's name (at most 15 characters are used)
    virtual QString ComputerName() = 0;
    // name and domain of the user the process runs for; false when unknown
    virtual bool CurrentUser(QString* name, QString* domain) = 0;
    // the local groups of a host
    virtual int LocalGroups(const QString& host, QStringList* names) = 0;
    // the members of a local group, domain-qualified ("DOMAIN\name")
    virtual int LocalGroupMembers(const QString& host, const QString& group, QStringList* members) = 0;
    // the users of a domain group, asked at a host (5, 53 and 2220 are the known failures)
    virtual int GroupUsers(const QString& host, const QString& group, QStringList* users) = 0;
    // the SID, domain and SID type of an account ("localhost" is this computer)
    virtual bool LookupAccountName(const QString& host, const QString& name, SID* sid, QString* domain, int* type) = 0;
    // the domain controller of a domain
    virtual int GetDCName(const QString& domain, QString* controller) = 0;
};

// The system's user and group database: groups are local groups (the group of gid 0 is
// the Administrators alias, listed under that name), a group's members are its listed
// users and the users whose primary group it is; there are no domain groups.
class NssAccountDirectory : public AccountDirectory
{
public:
    QString ComputerName() override;
    bool CurrentUser(QString* name, QString* domain) override;
    int LocalGroups(const QString& host, QStringList* names) override;
    int LocalGroupMembers(const QString& host, const QString& group, QStringList* members) override;
    int GroupUsers(const QString& host, const QString& group, QStringList* users) override;
    bool LookupAccountName(const QString& host, const QString& name, SID* sid, QString* domain, int* type) override;
    int GetDCName(const QString& domain, QString* controller) override;
};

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
