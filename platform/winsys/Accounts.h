#pragma once
// Accounts as the administrator check asks for them: security identifiers (revision, 48-bit
// authority, sub-authorities), the account types of a name lookup, and a directory of users,
// groups and their membership, with the system's user and group database as the real one.
// Unix users and groups appear as S-1-22-1-<uid> and S-1-22-2-<gid>; the group of gid 0
// stands for the Administrators alias (S-1-5-32-544).
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace winsys {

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

// the Administrators alias, S-1-5-32-544
SID AdministratorsSid();
// the name part of a domain-qualified account name ("DOMAIN\name" gives "name")
QString AccountNamePart(const QString& qualified);
// the characters of a computer name that count
inline constexpr qsizetype kComputerNameChars = 15;

} // namespace winsys
