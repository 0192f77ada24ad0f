/*
 * Answers account questions from the Unix passwd and group databases in the form of Windows
 * accounts. Users and groups become SIDs under authority 22, and the group with gid 0 is presented
 * as the Administrators alias in listing, membership and lookup alike. Names are reduced to the
 * part after the last backslash before they are looked up, and the host arguments are ignored, so
 * each answer describes this computer. Members and looked-up accounts are qualified with
 * ComputerName, which keeps the two comparable.
 */
#include "platform/winsys/Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace winsys {

namespace {

// the authority and sub-authorities of the Administrators alias
constexpr uint64_t kNtAuthority = 5;
constexpr uint32_t kBuiltinDomain = 32;
constexpr uint32_t kAdministratorsAlias = 544;
// Unix users and groups as SIDs: S-1-22-1-<uid>, S-1-22-2-<gid>
constexpr uint64_t kUnixAuthority = 22;
// the group of gid 0 stands for the Administrators alias under this name
constexpr const char* kAdministratorsName = "Administrators";

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

// Stores the authority with its most significant byte first: 5 becomes 0, 0, 0, 0, 0, 5. Bits
// above the lower 48 are dropped.
SID SID::Make(uint64_t authority, std::vector<uint32_t> subs)
{
    SID s;
    for (int i = 0; i < 6; ++i)
        s.authority[5 - i] = static_cast<uint8_t>(authority >> (8 * i));
    s.subAuthorities = std::move(subs);
    return s;
}

const char* SidTypeName(int type)
{
    static const char* const names[] = { "none", "SidTypeUser", "SidTypeGroup", "SidTypeDomain", "SidTypeAlias",
        "SidTypeWellKnownGroup", "SidTypeDeletedAccount", "SidTypeInvalid", "SidTypeUnknown", "SidTypeComputer" };
    // The table is indexed by the SID_NAME_USE values, so both must keep the same order. Numbers
    // outside 0 to 9 read as "none".
    return type >= 0 && type <= 9 ? names[type] : "none";
}

QString AccountNamePart(const QString& qualified)
{
    // The last backslash counts, and a name without one comes back unchanged.
    const qsizetype slash = qualified.lastIndexOf(u'\\');
    return slash < 0 ? qualified : qualified.mid(slash + 1);
}

SID AdministratorsSid()
{
    return SID::Make(kNtAuthority, { kBuiltinDomain, kAdministratorsAlias });
}

// ---- the system's user and group database

QString NssAccountDirectory::ComputerName()
{
    // Zero-filled and passed one byte short, so the text stays terminated even when the host name
    // is cut. The result keeps 15 characters: "build-server-0001" becomes "build-server-00".
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("localhost");
    return QString::fromUtf8(name).left(kComputerNameChars);
}

bool NssAccountDirectory::CurrentUser(QString* name, QString* domain)
{
    // Goes by the effective user id, the one permissions are checked against. Either output
    // pointer may be null, and neither is written when the user has no passwd entry.
    const passwd* pw = getpwuid(geteuid());
    if (!pw)
        return false;
    if (name)
        *name = QString::fromUtf8(pw->pw_name);
    if (domain)
        *domain = ComputerName();
    return true;
}

int NssAccountDirectory::LocalGroups(const QString&, QStringList* names)
{
    names->clear();
    // Rewinds the process-wide group cursor, so the listing is complete even if an earlier
    // enumeration stopped halfway.
    setgrent();
    while (const group* g = getgrent())
        names->append(g->gr_gid == 0 ? QString::fromLatin1(kAdministratorsName) : QString::fromUtf8(g->gr_name));
    endgrent();
    return 0;
}

int NssAccountDirectory::LocalGroupMembers(const QString&, const QString& groupName, QStringList* members)
{
    members->clear();
    const QString plain = AccountNamePart(groupName);
    // The alias name is not a Unix group name, so it is translated to gid 0. The temporary from U8
    // lives until the end of this expression, long enough for getgrnam.
    const group* g = plain == QLatin1String(kAdministratorsName) ? getgrgid(0) : getgrnam(U8(plain).constData());
    if (!g)
        return 2220;
    const gid_t gid = g->gr_gid;
    const QString host = ComputerName();
    for (char** m = g->gr_mem; m && *m; ++m)
        members->append(host + u'\\' + QString::fromUtf8(*m));
    // A group entry lists just its supplementary members. Users who have the group as their
    // primary one are found by their passwd entries, and a user found both ways is added once.
    setpwent();
    while (const passwd* pw = getpwent())
        if (pw->pw_gid == gid) {
            const QString qualified = host + u'\\' + QString::fromUtf8(pw->pw_name);
            if (!members->contains(qualified))
                members->append(qualified);
        }
    endpwent();
    return 0;
}

int NssAccountDirectory::GroupUsers(const QString&, const QString&, QStringList* users)
{
    users->clear();
    // With no domain groups here, every request ends with the same code as an unknown local group.
    return 2220;
}

// Tries the alias first, then users, then groups. Where a user and a group share a name the user
// wins: "alice" with uid 1000 gives S-1-22-1-1000. The outputs are left untouched when nothing
// matches.
bool NssAccountDirectory::LookupAccountName(const QString&, const QString& name, SID* sid, QString* domain, int* type)
{
    if (AccountNamePart(name) == QLatin1String(kAdministratorsName)) {
        *sid = AdministratorsSid();
        *domain = QStringLiteral("BUILTIN");
        *type = SidTypeAlias;
        return true;
    }
    const QByteArray plain = U8(AccountNamePart(name));
    if (const passwd* pw = getpwnam(plain.constData())) {
        *sid = SID::Make(kUnixAuthority, { 1, static_cast<uint32_t>(pw->pw_uid) });
        *domain = ComputerName();
        *type = SidTypeUser;
        return true;
    }
    // Gid 0 is left out because that group is known by its alias name alone.
    if (const group* g = getgrnam(plain.constData()); g && g->gr_gid != 0) {
        *sid = SID::Make(kUnixAuthority, { 2, static_cast<uint32_t>(g->gr_gid) });
        *domain = ComputerName();
        *type = SidTypeAlias;
        return true;
    }
    return false;
}

int NssAccountDirectory::GetDCName(const QString&, QString* controller)
{
    *controller = ComputerName();
    // Succeeds for any domain, naming this computer as its controller.
    return 0;
}

} // namespace winsys
