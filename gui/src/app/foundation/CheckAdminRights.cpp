/*
 * Decides in two separate ways whether administrator rights are there. The plain CheckAdminRights
 * looks only at the effective user id; the other one builds a CCheckAdminRights, whose Check
 * starts SearchGroup at the top level. SearchGroup finds the Administrators group by its SID and
 * calls itself for nested groups, handing down the host to ask and the group's type, which selects
 * how the members are listed. Nested group names gather in visited_, which Check empties before
 * each walk, so one object can serve several checks in turn but not at the same time.
 */
#include "gui/src/app/foundation/CheckAdminRights.h"

#include "gui/src/app/foundation/Log.h"

#include <unistd.h>

namespace {

constexpr int kLevel = CLog::kAlwaysLevel;
constexpr const char* kChannel = "GOC";
constexpr qsizetype kPathChars = 999;

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

// ---- the walk

CCheckAdminRights::CCheckAdminRights(AccountDirectory* directory)
    : directory_(directory)
{
    // Without a directory from the caller the object makes and owns the system one. A directory
    // passed in stays the caller's and has to outlive this object, which keeps only the pointer.
    if (!directory_) {
        ownDirectory_ = std::make_unique<NssAccountDirectory>();
        directory_ = ownDirectory_.get();
    }
    adminSid_ = winsys::AdministratorsSid();
    computerName_ = directory_->ComputerName().left(winsys::kComputerNameChars);
    CLog::GetInstance().Configure(kChannel, 0, kLevel, 1);
    CLog::GetInstance().Write(kLevel, kChannel, "Log initialisiert");
}

CCheckAdminRights::~CCheckAdminRights() = default;

QString CCheckAdminRights::Indent(int depth)
{
    // Three blanks for each level, so depth 2 gives six; zero or a negative depth gives an empty
    // string.
    return QString(depth > 0 ? depth * 3 : 0, u' ');
}

bool CCheckAdminRights::IsVisited(const QString& name) const
{
    // Names are compared whole but without regard to case: "CORP\Ops" matches "corp\ops", but not
    // "Ops".
    return visited_.contains(name, Qt::CaseInsensitive);
}

void CCheckAdminRights::AddVisited(const QString& name)
{
    if (!IsVisited(name))
        visited_.append(name);
}

QString CCheckAdminRights::ConvertPSIDToString(const SID* sid)
{
    if (!sid || !sid->IsValid()) {
        CLog::GetInstance().Write(kLevel, kChannel, "ConvertPSIDToString(): IsValidSid() failed.");
        return QString();
    }
    const auto& a = sid->authority;
    QString text = QStringLiteral("S-%1-").arg(sid->revision);
    // The authority is six bytes, highest first. With the first two zero, the other four form a
    // decimal number: 0,0,0,0,1,2 gives 1 * 256 + 2 = 258. Otherwise all six are written in hex,
    // since the value no longer fits in 32 bits.
    if (a[0] != 0 || a[1] != 0) {
        text += QString::asprintf("0x%02hx%02hx%02hx%02hx%02hx%02hx", static_cast<unsigned short>(a[0]),
            static_cast<unsigned short>(a[1]), static_cast<unsigned short>(a[2]), static_cast<unsigned short>(a[3]),
            static_cast<unsigned short>(a[4]), static_cast<unsigned short>(a[5]));
    } else {
        const unsigned long value = (static_cast<unsigned long>(a[2]) << 24) | (static_cast<unsigned long>(a[3]) << 16)
            | (static_cast<unsigned long>(a[4]) << 8) | a[5];
        text += QString::number(value);
    }
    for (uint32_t sub : sid->subAuthorities)
        text += QStringLiteral("-%1").arg(sub);
    return text;
}

int CCheckAdminRights::GetCurrentUserSid(SID* sid)
{
    if (!sid)
        return 87;
    QString name, domain;
    if (!directory_->CurrentUser(&name, &domain))
        return 31;
    QString foundDomain;
    int type = 0;
    // The name is qualified with its domain, so that an account of the same name elsewhere is not
    // meant. The domain and type found are not used.
    if (!directory_->LookupAccountName(QString(), domain + u'\\' + name, sid, &foundDomain, &type))
        return 31;
    return 0;
}

bool CCheckAdminRights::Lookup(const QString& host, const QString& name, SID* sid, QString* domain, int* type)
{
    return directory_->LookupAccountName(host, name, sid, domain, type);
}

int CCheckAdminRights::Check(const QString& host, const SID* user)
{
    CLog& log = CLog::GetInstance();
    log.Write(kLevel, kChannel, "AdminRights(host = '%s', pusersid = 0x%llx)", U8(host).constData(),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user)));
    // Declared outside the branch because user may point to it until the walk is over.
    SID own;
    if (!user) {
        log.Write(kLevel, kChannel, "Check(): psidUser == NULL -> retrieving SID");
        if (GetCurrentUserSid(&own) != 0)
            return -1;
        user = &own;
    }
    // Names left from an earlier check would make this walk skip their groups.
    ClearVisited();
    log.Write(kLevel, kChannel, "User-SID = %s", U8(ConvertPSIDToString(user)).constData());
    // The empty group name selects the top level of SearchGroup; type and path have no meaning
    // there yet.
    const int result = SearchGroup(host, QString(), user, 0, QString(), 0);
    log.Write(kLevel, kChannel, "Check() returns %i", result);
    return result;
}

// Answers 1 when the user is found, 0 when not and -1 on an error. An empty groupName means the
// top level; below it, sidType decides between a domain group and a local one. The path serves the
// log alone, the depth its indentation.
int CCheckAdminRights::SearchGroup(
    const QString& hostIn, const QString& groupName, const SID* user, int sidType, const QString& path, int depth)
{
    CLog& log = CLog::GetInstance();
    const QByteArray userText = user ? U8(ConvertPSIDToString(user)) : QByteArray("NULL");
    log.Write(kLevel, kChannel, "SearchGroup(host=%s, groupname=%s, pusersid=%s, use=%i, path=%s)",
        U8(hostIn).constData(), U8(groupName).constData(), userText.constData(), sidType, U8(path).constData());
    if (!user) {
        log.Write(kLevel, kChannel, "pusersid is NULL");
        return -1;
    }
    const QByteArray indent = U8(Indent(depth));

    auto lookupLine
        = [&](int index, const QString& name, const QString& domain, const QString& from, int type, const SID& sid) {
              log.Write(kLevel, kChannel, "%s %i: lookup '%s' in Domain '%s' from '%s' [Type=%s] SID = '%s'",
                  indent.constData(), index, U8(name).constData(), U8(domain).constData(), U8(from).constData(),
                  SidTypeName(type), U8(ConvertPSIDToString(&sid)).constData());
          };

    // the top level: the Administrators alias among the host's local groups
    if (groupName.isEmpty()) {
        log.Write(kLevel, kChannel, "looking for BUILTIN_LocalAdmins group SID=%s",
            U8(ConvertPSIDToString(&adminSid_)).constData());
        QStringList groups;
        // An empty list is no error and ends in 0; only a failed enumeration gives -1.
        if (const int rc = directory_->LocalGroups(hostIn, &groups); rc != 0) {
            log.Write(kLevel, kChannel, "NetLocalGroupEnum() failed, error %i", rc);
            return -1;
        }
        log.Write(kLevel, kChannel, "%i element(s) found in 'root' %s", int(groups.size()), U8(hostIn).constData());
        for (int i = 0; i < groups.size(); ++i) {
            SID sid;
            QString domain;
            int type = 0;
            // A name that cannot be resolved is passed over, so one stale entry does not end the
            // search.
            if (!Lookup(hostIn, groups[i], &sid, &domain, &type))
                continue;
            lookupLine(i, groups[i], domain, hostIn, type, sid);
            // Compared by SID, because the name of this group differs with the language of the
            // system. The first match settles the answer, and the remaining groups are not looked
            // at.
            if (sid == adminSid_) {
                log.Write(kLevel, kChannel, "BUILTIN_LocalAdmins group found");
                return SearchGroup(hostIn, groups[i], user, type, groups[i], depth + 1);
            }
        }
        return 0;
    }

    // a domain group: its users, asked at the host
    if (sidType == SidTypeGroup) {
        log.Write(kLevel, kChannel,
            "NetGroupGetUsers(host = %s, groupname = %s, 0, &pbuffer, MAX_PREFERRED_LENGTH, &dwRead, &dwTotal, "
            "&handle)",
            U8(hostIn).constData(), U8(groupName).constData());
        QStringList users;
        // Unlike the other two listings, a failure here is logged and counts as not found. The
        // members are only compared with the user; nothing is descended into from a domain group.
        if (const int rc = directory_->GroupUsers(hostIn, winsys::AccountNamePart(groupName), &users); rc != 0) {
            log.Write(kLevel, kChannel, "Error: NetGroupGetUsers() failed %i", rc);
            if (rc == 5)
                log.Write(kLevel, kChannel, "Error 5: Access is denied.");
            else if (rc == 53)
                log.Write(kLevel, kChannel, "Error 53: The network path was not found.");
            else if (rc == 2220)
                log.Write(kLevel, kChannel, "Error 2220: The group name could not be found.");
            return 0;
        }
        log.Write(kLevel, kChannel, "%i element(s) found in %s", int(users.size()), U8(groupName).constData());
        for (int i = 0; i < users.size(); ++i) {
            SID sid;
            QString domain;
            int type = 0;
            if (!Lookup(hostIn, users[i], &sid, &domain, &type))
                continue;
            log.Write(kLevel, kChannel, "%s %i: lookup '%s/%s' in Domain '%s' from '%s' [Type=%s] SID = '%s'",
                indent.constData(), i, U8(groupName).constData(), U8(users[i]).constData(), U8(domain).constData(),
                U8(hostIn).constData(), SidTypeName(type), U8(ConvertPSIDToString(&sid)).constData());
            if (sid == *user) {
                log.Write(
                    kLevel, kChannel, "user '%s' found in '%s'!", U8(users[i]).constData(), U8(groupName).constData());
                return 1;
            }
        }
        return 0;
    }

    // Other types, a user for example, have no members to list.
    if (sidType != SidTypeAlias)
        return 0;

    // a local group: its users first, then the groups nested in it
    QStringList members;
    if (const int rc = directory_->LocalGroupMembers(hostIn, groupName, &members); rc != 0) {
        log.Write(kLevel, kChannel, "NetLocalGroupGetMembers() failed, error %i", rc);
        return -1;
    }
    log.Write(kLevel, kChannel, "%i element(s) found in %s", int(members.size()), U8(groupName).constData());
    // An empty host stands for this computer. The lookups below need its real name, while the
    // member list above is asked with the host as it was given.
    const QString host = hostIn.isEmpty() ? computerName_ : hostIn;
    // A bare name equal to the host's would be taken for the computer itself. For host PC1 the
    // member "pc1" is therefore looked up as "PC1\pc1"; other names go through unchanged.
    auto lookupName = [&](const QString& member) {
        return member.compare(host, Qt::CaseInsensitive) == 0 ? QStringLiteral("%1\\%2").arg(host, member) : member;
    };

    // All direct users are compared before a nested group is opened, so a direct member is found
    // without asking for a domain controller.
    for (int i = 0; i < members.size(); ++i) {
        SID sid;
        QString domain;
        int type = 0;
        if (!Lookup(host, lookupName(members[i]), &sid, &domain, &type) || type != SidTypeUser)
            continue;
        lookupLine(i, members[i], domain, host, type, sid);
        if (sid == *user) {
            log.Write(kLevel, kChannel, "user found!");
            return 1;
        }
    }
    for (int i = 0; i < members.size(); ++i) {
        SID sid;
        QString domain;
        int type = 0;
        if (!Lookup(host, lookupName(members[i]), &sid, &domain, &type))
            continue;
        if (type != SidTypeGroup && type != SidTypeAlias)
            continue;
        lookupLine(i, members[i], domain, host, type, sid);
        QString controller;
        // The nested group is asked at the controller of the domain its lookup gave. Without a
        // controller the whole loop ends with -1, even if more groups would follow.
        if (const int rc = directory_->GetDCName(domain, &controller); rc != 0) {
            log.Write(kLevel, kChannel, "NetGetDCName(0, %s, ...) failed, error %i", U8(domain).constData(), rc);
            return -1;
        }
        // Grows by one name per level, as in "Administrators/Staff", and is cut to 999 characters.
        // The cut affects only the log, as the search goes by members[i].
        const QString newPath = (path.isEmpty() ? members[i] : path + u'/' + members[i]).left(kPathChars);
        if (IsVisited(members[i])) {
            log.Write(kLevel, kChannel, "preventing circulation: '%s/%s' in Domain '%s' from '%s'",
                U8(path).constData(), U8(members[i]).constData(), U8(domain).constData(), U8(controller).constData());
            continue;
        }
        // Recorded before the descent, or a circle would never end: if A holds B and B holds A,
        // then A and B are recorded on the way down and the second A is skipped.
        AddVisited(members[i]);
        // Only a hit ends the loop; after 0 or -1 from a nested group the next member gets its
        // turn.
        if (SearchGroup(controller, members[i], user, type, newPath, depth + 1) == 1)
            return 1;
    }
    return 0;
}

bool CheckAdminRights()
{
    // The effective id counts, not the real one, so a program started through sudo passes.
    return geteuid() == 0;
}

bool CheckAdminRights(const QString& host, const SID* user, AccountDirectory* directory)
{
    CCheckAdminRights check(directory);
    // An error (-1) is answered like "not an administrator".
    return check.Check(host, user) == 1;
}
