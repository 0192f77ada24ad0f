// The building blocks of the disk-imaging program: registry helpers, the string file and
// its loader, the administrator walk, the log, the text and path helpers and the lists.
#include "gui/src/app/foundation/CheckAdminRights.h"
#include "gui/src/app/foundation/ErrorText.h"
#include "gui/src/app/foundation/FilterList.h"
#include "gui/src/app/foundation/Log.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/foundation/WindowLists.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/basement/CErrorInformation.h"
#include "platform/ui/testing/MessageScript.h"

#include <QDir>
#include <QPointer>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace gui;
using halvard_test::AppEnvironment;
using registry::HKEY_CURRENT_USER;
using registry::HKEY_LOCAL_MACHINE;

namespace {

// Shared base key of the registry tests. They write values directly into it, into a subtree below
// it, and name a subkey that must stay missing.
const QString kKey = QStringLiteral("SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Test");

// the working folder for the span of a test
class InFolder
{
public:
    // The initializer runs before the body, so old_ holds the folder that was current before the
    // switch. The working folder belongs to the whole process, so while this object lives every
    // relative path resolves against the new one.
    explicit InFolder(const QString& folder)
        : old_(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    // Restoring in the destructor also covers a test body that a failed ASSERT leaves early.
    // Otherwise later tests would start in the wrong folder.
    ~InFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

// the string file of the source tree as the program's texts
void UseSourceStrings(const AppEnvironment& env)
{
    // A fatal assertion returns from the function it stands in, here this helper. The calling test
    // is marked as failed but carries on with its next line.
    ASSERT_TRUE(env.UseStrings());
}

} // namespace

// ---- registry helpers

TEST(RegistryAccess, ValuesAreWrittenReadAndRemovedAsTheProgramExpects)
{
    AppEnvironment env;
    QString text;

    // an empty text removes the value instead of writing an empty one
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, kKey, "Name", "abc"), 1);
    // The write and read helpers report success as 1, and a read of a value that is not there as
    // 0.
    EXPECT_EQ(RegReadText(HKEY_CURRENT_USER, kKey, "Name", &text), 1);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(RegWriteString(HKEY_CURRENT_USER, kKey, "Name", ""), 1);
    EXPECT_EQ(RegReadText(HKEY_CURRENT_USER, kKey, "Name", &text), 0);
    // text still held "abc" from the earlier read, so this shows that a failed read empties its
    // output instead of leaving old content behind.
    EXPECT_TRUE(text.isEmpty());

    // REG_SZ stored without its terminator reads back exactly
    std::vector<uint8_t> data;
    registry::DWORD type = 0;
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, kKey, "Plain", "Sicherung"), 1);
    ASSERT_EQ(RegReadData(HKEY_CURRENT_USER, kKey, "Plain", &data, ViewDefault, &type), 1);
    EXPECT_EQ(type, registry::REG_SZ);
    // "Sicherung" has 9 characters of 2 bytes each, which makes 18. A stored terminator would make
    // it 20.
    EXPECT_EQ(data.size(), 18u) << "no terminator stored";
    EXPECT_EQ(RegReadText(HKEY_CURRENT_USER, kKey, "Plain", &text), 1);
    EXPECT_EQ(text, "Sicherung");
    // a value with a zero inside ends at the zero
    const char16_t withZero[] = u"ab\0cd";
    // The 10 bytes cover the 5 characters a, b, zero, c, d and leave out the zero that closes the
    // literal. The zero the reader stops at is therefore the one in the middle, and the value is
    // read as text although it was written as binary.
    ASSERT_EQ(RegWriteBinary(HKEY_CURRENT_USER, kKey, "Zero", withZero, 10), 1);
    EXPECT_EQ(RegReadText(HKEY_CURRENT_USER, kKey, "Zero", &text), 1);
    EXPECT_EQ(text, "ab");

    // an empty list stores one zero character; a list comes back in order
    ASSERT_EQ(RegWriteStringList(HKEY_CURRENT_USER, kKey, "Empty", {}), 1);
    ASSERT_EQ(RegReadData(HKEY_CURRENT_USER, kKey, "Empty", &data, ViewDefault, &type), 1);
    EXPECT_EQ(type, registry::REG_MULTI_SZ);
    EXPECT_EQ(data, (std::vector<uint8_t> { 0, 0 }));
    // The list starts filled so that a successful read of an empty value is seen to clear it, not
    // just to append nothing.
    QStringList list { "stale" };
    EXPECT_EQ(RegReadStringList(HKEY_CURRENT_USER, kKey, "Empty", &list), 1);
    EXPECT_TRUE(list.isEmpty());
    // The empty entry in the middle puts two zero characters in a row into the stored data. A
    // reader that took the first such pair for the end of the list would lose "*.iso".
    ASSERT_EQ(RegWriteStringList(HKEY_CURRENT_USER, kKey, "List", { "*.zip", "", "*.iso" }), 1);
    EXPECT_EQ(RegReadStringList(HKEY_CURRENT_USER, kKey, "List", &list), 1);
    EXPECT_EQ(list, (QStringList { "*.zip", "", "*.iso" }));

    // binary and DWORD values; no bytes removes
    const uint8_t bytes[] = { 1, 2, 3 };
    ASSERT_EQ(RegWriteBinary(HKEY_CURRENT_USER, kKey, "Bin", bytes, 3), 1);
    // RegReadBinary returns the number of bytes, not a success flag. A removed value therefore
    // reads as 0.
    EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, kKey, "Bin", &data), 3u);
    EXPECT_EQ(RegWriteBinary(HKEY_CURRENT_USER, kKey, "Bin", nullptr, 0), 1);
    EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, kKey, "Bin", &data), 0u);
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kKey, "Count", 0x01020304u), 1);
    ASSERT_EQ(RegReadData(HKEY_CURRENT_USER, kKey, "Count", &data, ViewDefault, &type), 1);
    EXPECT_EQ(type, registry::REG_DWORD);
    // The number is stored with its lowest byte first, so 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(data, (std::vector<uint8_t> { 4, 3, 2, 1 }));

    // a view names the same key on this system
    EXPECT_EQ(RegReadText(HKEY_CURRENT_USER, kKey, "Plain", &text, View32), 1);
    EXPECT_EQ(text, "Sicherung");

    // removing from a missing key succeeds
    EXPECT_EQ(RegRemoveValue(HKEY_CURRENT_USER, kKey + "\\Missing", "Nothing"), 1);
}

// Builds a tree with nested and sibling keys next to a value in the parent, deletes the tree, and
// checks that the tree is gone while the parent's value is still there.
TEST(RegistryAccess, DeleteKeyTreeRemovesEveryLevel)
{
    AppEnvironment env;
    const QString base = kKey + "\\Tree";
    // Each write also creates the missing keys on its path. A\B has a child of its own and a
    // sibling B2 whose name begins the same way, so the deletion has to deal with depth as well as
    // with several children of one key.
    for (const char* sub : { "\\A", "\\A\\B", "\\A\\B\\C", "\\A\\B2", "\\D" })
        ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, base + sub, "V", 1), 1);
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kKey, "Kept", 7), 1);

    // Success is 0 here, a registry status code, unlike the 1 of the write helpers. That is why
    // the second deletion further down can report ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, base), 0);
    registry::HKEY k = nullptr;
    EXPECT_NE(registry::RegOpenKeyExW(HKEY_CURRENT_USER, base.toStdU16String().c_str(), 0, registry::KEY_READ, &k),
        registry::ERROR_SUCCESS);
    std::vector<uint8_t> data;
    // 4 is the byte length of the DWORD written to the parent, not its value 7.
    EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, kKey, "Kept", &data), 4u) << "the parent keeps its values";
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, base), registry::ERROR_FILE_NOT_FOUND);
}

// The lookup must fail for an empty program name and for an unregistered one before the
// registration is written. The same call then succeeds, so the difference comes from the two
// values alone.
TEST(RegistryAccess, AppPathsFolderAndReplaceAll)
{
    AppEnvironment env;
    QString folder;
    EXPECT_EQ(GetAppPathsFolder("", &folder), 0);
    EXPECT_EQ(GetAppPathsFolder("halvard", &folder), 0);
    // kAppPathsKey carries a %s where the program name goes.
    const QString key = QString::fromLatin1(kAppPathsKey).replace("%s", "halvard");
    // The empty value name addresses the default value of the key, which holds the program file.
    // "Path" holds the folder, and the result must be a folder without the file name.
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, "", "/opt/halvard/bin/halvard"), 1);
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, "Path", "/opt/halvard/bin"), 1);
    EXPECT_EQ(GetAppPathsFolder("halvard", &folder), 1);
    EXPECT_EQ(folder, "/opt/halvard/bin");

    struct Case
    {
        const char *source, *find, *replacement, *expected;
    };
    // The search is case-sensitive, so "%S" stays. It runs from the left without overlap: in "aaa"
    // the first two characters become "b" and the single "a" left over is kept, giving "ba".
    const Case cases[] = {
        { "a%sb%s", "%s", "XY", "aXYbXY" },
        { "%S stays", "%s", "x", "%S stays" },
        { "aaa", "aa", "b", "ba" },
        { "", "x", "y", "" },
        { "kein Treffer", "zz", "y", "kein Treffer" },
    };
    for (const Case& c : cases) {
        // The old content must be replaced in every case, also when the source is empty or nothing
        // is found.
        QString target = "old";
        ReplaceAll(&target, c.source, c.find, c.replacement);
        EXPECT_EQ(target, c.expected) << c.source;
    }
}

// ---- the string file and its loader

TEST(ResourceLibrary, VersionRuleAndSearchOrder)
{
    // With false the home folder starts without a string file. The first load depends on that, and
    // the later steps put their own versions there.
    AppEnvironment env(false);
    const QString caption = "Kelvo Kastervol";
    // The smallest usable string file: the version on the first line, then one text as number, tab
    // and content.
    auto stringFile = [](const char* version) { return std::string(version) + "\n291\tHalvard\n"; };

    // missing everywhere, also when the working folder holds one
    env.write("cwd/halvardrs.txt", stringFile("1.0.1.0"));
    {
        // The working folder now holds a file with the right name and version. The load must still
        // fail, which shows that the working folder is not part of the search.
        InFolder cwd(QString::fromStdString((env.dir() / "cwd").string()));
        ui::test::MessageScript script;
        script.expect("Resource DLL halvardrs.txt could not be loaded.", ui::Ok);
        EXPECT_EQ(
            LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, caption), nullptr);
        // A fatal check, because the next lines index the first entry.
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, caption);
        EXPECT_EQ(script.shown()[0].icon, ui::Icon::Error);
        // a relative alternative path is not searched either
        script.expect("could not be loaded", ui::Ok);
        EXPECT_EQ(
            LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, "halvardrs.txt", caption),
            nullptr);
    }

    // only in the folder of the App Paths registration
    const QString registered = env.write("elsewhere/halvardrs.txt", stringFile("1.0.1.0"));
    const QString key = QString::fromLatin1(kAppPathsKey).replace("%s", kProgramFileName);
    // The registration stays in place for the rest of the test, so from here on a matching file
    // can be reached through it in every later step.
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, "Path", QFileInfo(registered).path()), 1);
    {
        ui::test::MessageScript none;
        QString path;
        auto m = LoadResourceDll(
            kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, caption, nullptr, &path);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(path, registered);
    }

    // the program folder comes first; the private number of the version does not count
    const QString own = env.write("home/halvardrs.txt", stringFile("1.0.1.7"));
    {
        ui::test::MessageScript none;
        MODULE_VERSION found;
        auto m = LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, caption, &found);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->path(), own);
        // The version handed back is the one read from the file, including its last number, not
        // the required one.
        EXPECT_EQ(ModuleVersionText(found), "1.0.1.7");
        QString text;
        EXPECT_TRUE(m->find(291, &text));
        EXPECT_EQ(text, "Halvard");
    }

    // another build number is refused, naming both versions and the path
    env.write("home/halvardrs.txt", stringFile("1.0.2.0"));
    {
        ui::test::MessageScript script;
        script.expect(
            "The version of resource DLL is not compatible (1.0.2.0, required is 1.0.1.0).\n\n" + own, ui::Ok);
        EXPECT_EQ(
            LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, caption), nullptr);
    }

    // no version line
    env.write("home/halvardrs.txt", "291\tHalvard\n");
    {
        // The first line is a text entry here, so no version can be read from it. This has its own
        // message, separate from the one for a version that does not match.
        ui::test::MessageScript script;
        script.expect("Failed querying revision of resource DLL:\n\n" + own, ui::Ok);
        EXPECT_EQ(
            LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, caption), nullptr);
    }

    // a caption past 80 characters fails without a message
    {
        // The file without a version line is still in the home folder and would bring up the
        // message from the step before. That none appears shows that the caption is checked before
        // the file is reported on.
        ui::test::MessageScript none;
        EXPECT_EQ(
            LoadResourceDll(kResourceLibraryName, kProgramFileName, kResourceLibraryVersion, {}, QString(81, u'x')),
            nullptr);
    }
}

// Reads a hand-written file, makes it the program's current string module and fetches texts
// through the global functions, so parsing and lookup are tested together.
TEST(ResourceLibrary, StringsByIdWithEscapesAndTheMissingIdMessage)
{
    AppEnvironment env(false);
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows: joined to the version, the 1 would become part of the last escape. The file
    // also has CRLF line ends, a comment and a blank line, none of which may end up in a text.
    const QString path = env.write("home/halvardrs.txt",
        "\xEF\xBB\xBF"
        "1.0.1.0\r\n# comment\r\n100\tZeile 1\\nZeile 2\\t\\\\x\r\n\r\n101\tÄnderung\r\n");
    std::unique_ptr<CResourceModule> m;
    ASSERT_EQ(CResourceModule::Read(path, &m), 0);
    // Ownership moves from m to the shared module that MakeResString and LoadResString read from.
    // m is null afterwards.
    SetResourceModule(std::shared_ptr<const CResourceModule>(std::move(m)));

    EXPECT_EQ(MakeResString(100), "Zeile 1\nZeile 2\t\\x");
    EXPECT_EQ(MakeResString(101), QString::fromUtf8("Änderung"));
    ui::test::MessageScript script;
    script.expect("MAKECSTRRESOURCE called with wrong ID: 9999", ui::Ok);
    // For an unknown number the old text is replaced by a single blank, not by an empty string and
    // not left as it was.
    QString text = "old";
    LoadResString(text, 9999);
    EXPECT_EQ(text, " ");
}

TEST(ResourceLibrary, AMissingHelperProgramIsReported)
{
    // the helper is looked for beside the program file only (here: the test program's folder)
    AppEnvironment env;
    // The expected message is itself taken from the string file, so the texts must be loaded
    // before the script is set up.
    UseSourceStrings(env);
    // A file with the helper's name in the home folder is a decoy: the call must still report the
    // helper as missing.
    env.write("home/halvardbw", "#!/bin/sh\n");
    ui::test::MessageScript script;
    script.expect(MakeResString(582), ui::Ok);
    EXPECT_FALSE(StartHelperProgram());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].icon, ui::Icon::Error);
}

// Checks the string file in the home folder against what the program relies on: a compatible
// version, one text word for word, and the presence of a list of numbers. Passing nullptr for the
// text asks only whether a number exists.
TEST(ResourceLibrary, TheShippedStringFileHoldsTheProgramsTexts)
{
    AppEnvironment env;
    std::unique_ptr<CResourceModule> m;
    ASSERT_EQ(CResourceModule::Read(env.home() + "/halvardrs.txt", &m), 0);
    EXPECT_TRUE(SameModuleVersion(m->version(), kResourceLibraryVersion));
    QString text;
    ASSERT_TRUE(m->find(579, &text));
    EXPECT_EQ(text,
        QString::fromUtf8("Kelvo Kastervol benötigt Administratorrechte. Bitte starten Sie das Programm als root."));
    // the texts the start-up, the engine names and the path checks use are all there
    for (uint32_t id : { 257u, 258u, 259u, 263u, 264u, 291u, 507u, 510u, 562u, 565u, 576u, 580u, 582u, 583u })
        EXPECT_TRUE(m->find(id, nullptr)) << id;
}

// ---- the administrator walk

namespace {

// A directory of users and groups, with failures to order.
class FakeDirectory : public AccountDirectory
{
public:
    struct Account
    {
        SID sid;
        QString domain;
        int type;
    };

    // Equals the domain of the local accounts set up in Directory(). Accounts of the other domain,
    // FIRMA, are the ones that need a domain controller.
    QString ComputerName() override { return "PC1"; }
    // The fixed user who is looked up when Check gets no SID.
    bool CurrentUser(QString* name, QString* domain) override
    {
        *name = "anna";
        *domain = "PC1";
        return true;
    }
    // The list is filled even when an error is ordered, so the caller has to go by the return
    // value.
    int LocalGroups(const QString&, QStringList* names) override
    {
        *names = localGroups;
        return localGroupsError;
    }
    int LocalGroupMembers(const QString&, const QString& group, QStringList* out) override
    {
        *out = members.value(group.mid(group.lastIndexOf('\\') + 1));
        return 0;
    }
    // Unlike LocalGroupMembers this takes the group name as it comes, so the caller must pass it
    // without a domain in front. An ordered error leaves the output untouched.
    int GroupUsers(const QString&, const QString& group, QStringList* out) override
    {
        if (groupUsersError)
            return groupUsersError;
        *out = members.value(group);
        return 0;
    }
    bool LookupAccountName(const QString&, const QString& name, SID* sid, QString* domain, int* type) override
    {
        // Accounts are found by plain name alone. The domain in front of the name is dropped and
        // not compared, so two accounts of the same name in different domains cannot coexist here.
        const QString plain = name.mid(name.lastIndexOf('\\') + 1);
        auto it = accounts.find(plain);
        if (it == accounts.end())
            return false;
        *sid = it->second.sid;
        *domain = it->second.domain;
        *type = it->second.type;
        return true;
    }
    int GetDCName(const QString& domain, QString* controller) override
    {
        *controller = "DC-" + domain;
        return dcError;
    }

    // Adding a name a second time replaces the earlier account.
    void Add(const QString& name, SID sid, const QString& domain, int type)
    {
        accounts[name] = Account { std::move(sid), domain, type };
    }

    QStringList localGroups;
    QMap<QString, QStringList> members;
    std::map<QString, Account> accounts;
    // Return codes for the matching calls, where 0 means success. A test case sets one of them to
    // make that call fail.
    int localGroupsError = 0, groupUsersError = 0, dcError = 0;
};

// Builds a SID whose text is S-1-5-21-1-2-3 followed by the given number, so 1000 gives
// S-1-5-21-1-2-3-1000. The walk is asked for a SID, not for a name.
SID UserSid(uint32_t rid)
{
    return SID::Make(5, { 21, 1, 2, 3, rid });
}

// Users, Administrators; Administrators holds bert directly and the domain group
// "Domain Admins" (holding carl) and the local group "Ops" (holding dora)
FakeDirectory Directory()
{
    // Returned by value, so each test case can alter its own copy without affecting the next.
    FakeDirectory d;
    d.localGroups = { "Users", "Administrators" };
    d.Add("Users", SID::Make(5, { 32, 545 }), "BUILTIN", SidTypeAlias);
    d.Add("Administrators", SID::Make(5, { 32, 544 }), "BUILTIN", SidTypeAlias);
    d.Add("bert", UserSid(1001), "PC1", SidTypeUser);
    d.Add("carl", UserSid(1002), "FIRMA", SidTypeUser);
    d.Add("dora", UserSid(1003), "PC1", SidTypeUser);
    d.Add("emil", UserSid(1004), "PC1", SidTypeUser);
    // anna is the current user and a member of no group, so a check without a given user must come
    // out negative.
    d.Add("anna", UserSid(1000), "PC1", SidTypeUser);
    d.Add("Domain Admins", SID::Make(5, { 21, 9, 9, 9, 512 }), "FIRMA", SidTypeGroup);
    d.Add("Ops", SID::Make(5, { 21, 1, 2, 3, 2000 }), "PC1", SidTypeAlias);
    d.members["Users"] = { "PC1\\emil" };
    d.members["Administrators"] = { "PC1\\bert", "FIRMA\\Domain Admins", "PC1\\Ops" };
    // carl stands without a domain because this list is served by GroupUsers, while the lists for
    // local groups carry names with their domain.
    d.members["Domain Admins"] = { "carl" };
    d.members["Ops"] = { "PC1\\dora" };
    return d;
}

// the log lines of the span of a test
class LogLines
{
public:
    // Takes over the output of the one global log. The callback keeps a pointer to this object, so
    // the object must stay in place until the destructor clears the output.
    LogLines()
    {
        CLog::GetInstance().SetOutput(
            [this](int, const QString& channel, const QString& text) { lines.append(channel + ": " + text); });
    }
    ~LogLines() { CLog::GetInstance().SetOutput({}); }
    bool contains(const QString& piece) const
    {
        for (const QString& l : lines)
            if (l.contains(piece))
                return true;
        return false;
    }
    QStringList lines;
};

} // namespace

// Each case alters a fresh directory, runs the walk for one user and checks both the result and a
// line in the log, which shows that the result came about in the intended way.
TEST(CheckAdminRights, GroupWalkFindsUsersThroughNestedGroups)
{
    struct Case
    {
        const char* what;
        uint32_t rid;
        std::function<void(FakeDirectory&)> change;
        int expected;
        const char* logged;
    };
    // Check gives 1 for found, 0 for not found and -1 when the walk could not be completed. A
    // direct member is still found while the controller is unreachable, but a user who can only be
    // reached through the domain group gives -1. Denied access to that group counts as not found,
    // not as a failure.
    const Case cases[] = {
        { "a direct member", 1001, {}, 1, "user found!" },
        { "a user of a domain group inside Administrators", 1002, {}, 1,
            "user 'carl' found in 'FIRMA\\Domain Admins'!" },
        { "a user of a nested local group", 1003, {}, 1, "user found!" },
        { "a user of another group", 1004, {}, 0, "Check() returns 0" },
        { "the domain controller cannot be asked", 1002, [](FakeDirectory& d) { d.dcError = 1355; }, -1,
            "NetGetDCName(0, FIRMA, ...) failed, error 1355" },
        { "a direct member while the controller is unreachable", 1001, [](FakeDirectory& d) { d.dcError = 1355; }, 1,
            "user found!" },
        { "access to the domain group is denied", 1002, [](FakeDirectory& d) { d.groupUsersError = 5; }, 0,
            "Error 5: Access is denied." },
        { "the local groups cannot be listed", 1001, [](FakeDirectory& d) { d.localGroupsError = 53; }, -1,
            "NetLocalGroupEnum() failed, error 53" },
        { "two groups containing each other", 1004,
            [](FakeDirectory& d) {
                // Ops contains Ring and Ring contains Ops, so following members blindly would not
                // end. The walk for emil goes from Administrators to Ops, to Ring, meets Ops again
                // and stops there with 0.
                d.Add("Ring", SID::Make(5, { 21, 1, 2, 3, 2001 }), "PC1", SidTypeAlias);
                d.members["Ops"].append("PC1\\Ring");
                d.members["Ring"] = { "PC1\\Ops" };
            },
            0, "preventing circulation: 'Administrators/PC1\\Ops/PC1\\Ring/PC1\\Ops' in Domain 'PC1'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDirectory d = Directory();
        if (c.change)
            c.change(d);
        // Set up before the checker so that its opening log line is caught too, and destroyed
        // after it.
        LogLines log;
        CCheckAdminRights check(&d);
        const SID user = UserSid(c.rid);
        EXPECT_EQ(check.Check(QString(), &user), c.expected);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines.join("\n").toStdString();
        EXPECT_TRUE(log.contains("GOC: Log initialisiert"));
        // The short form knows only yes and no: both 0 and -1 become false, so a walk that failed
        // does not grant administrator rights.
        EXPECT_EQ(CheckAdminRights(QString(), &user, &d), c.expected == 1);
    }

    // no user given: the current one (anna, no administrator)
    FakeDirectory d = Directory();
    LogLines log;
    CCheckAdminRights check(&d);
    // Without a SID the walk takes the current user's name from the directory and looks up its
    // SID, which must end in anna's 1000.
    EXPECT_EQ(check.Check(QString(), nullptr), 0);
    EXPECT_TRUE(log.contains("Check(): psidUser == NULL -> retrieving SID"));
    EXPECT_TRUE(log.contains("User-SID = S-1-5-21-1-2-3-1000"));
}

// Covers the text form of SIDs, the memory of visited groups and the check without arguments,
// which must agree with the effective user of the process.
TEST(CheckAdminRights, SidTextsAndTheProcessCheck)
{
    FakeDirectory d = Directory();
    LogLines log;
    CCheckAdminRights check(&d);
    const SID admins = SID::Make(5, { 32, 544 });
    EXPECT_EQ(check.ConvertPSIDToString(&admins), "S-1-5-32-544");
    // An authority that does not fit into 32 bits is written in hexadecimal, while small ones such
    // as 5 or 16 are decimal.
    const SID wide = SID::Make(0x123456789abcull, { 7 });
    EXPECT_EQ(check.ConvertPSIDToString(&wide), "S-1-0x123456789abc-7");
    // Without sub-authorities the text ends after the authority, with no trailing dash.
    const SID noSubs = SID::Make(16, {});
    EXPECT_EQ(check.ConvertPSIDToString(&noSubs), "S-1-16");
    // 1 is the only valid revision, so the copy with 2 must be rejected with an empty text and a
    // log line.
    SID broken = admins;
    broken.revision = 2;
    EXPECT_TRUE(check.ConvertPSIDToString(&broken).isEmpty());
    EXPECT_TRUE(log.contains("ConvertPSIDToString(): IsValidSid() failed."));
    EXPECT_EQ(CCheckAdminRights::Indent(2), "      ");
    // Visited groups are compared without regard to case. A group spelled differently at another
    // place would otherwise be walked again.
    check.AddVisited("Ops");
    check.AddVisited("OPS");
    EXPECT_TRUE(check.IsVisited("ops"));

    // Holds for whichever user runs the tests. The walk over the real account database below needs
    // root and is left out for others.
    EXPECT_EQ(CheckAdminRights(), ::geteuid() == 0);
    // the system's own database: root is found through its primary group
    if (::geteuid() == 0) {
        NssAccountDirectory nss;
        CCheckAdminRights real(&nss);
        EXPECT_EQ(real.Check(QString(), nullptr), 1);
    }
}

TEST(Log, LevelFilterAndParent)
{
    CLog log;
    QStringList got;
    // The log's output is collected as "level channel text" in one list that the whole test
    // shares, so later checks either skip the first entries or clear the list.
    log.SetOutput([&](int level, const QString& channel, const QString& text) {
        got.append(QStringLiteral("%1 %2 %3").arg(level).arg(channel, text));
    });
    // before configuration only level 15 passes
    log.Write(3, "GOC", "early %d", 3);
    log.Write(15, "GOC", "always");
    EXPECT_EQ(got, QStringList { "15 GOC always" });

    // A missing channel name is refused with an error code.
    EXPECT_EQ(log.Configure(nullptr, 0, 15, 1), CLog::kInvalidArgument);
    EXPECT_EQ(log.Configure("GOC", 0, 5, 1), 0);
    // With the limit at 5 the levels 0 and 5 pass and 6 does not. Level 15 passes in spite of the
    // limit, but 16 does not, so it is that one level which is exempt and not everything from 15
    // up.
    for (int level : { 0, 5, 6, 15, 16 })
        log.Write(level, "GOC", "level %i", level);
    EXPECT_EQ(got.mid(1), (QStringList { "0 GOC level 0", "5 GOC level 5", "15 GOC level 15" }));
    // A negative limit is raised to 0.
    EXPECT_EQ(log.Configure("GOC", 0, -4, 1), 0);
    EXPECT_EQ(log.maxLevel(), 0);

    // a child hands every message to its parent and takes its level
    CLog child;
    ASSERT_EQ(log.Configure("GOC", 0, 15, 1), 0);
    // The child has no output and no configuration of its own. What it writes at level 9 arrives
    // through the parent's output under the child's channel name, because the parent's limit is
    // now 15.
    child.SetParent(&log);
    EXPECT_EQ(child.maxLevel(), 15);
    got.clear();
    child.Write(9, "SUB", "%s/%s", "a", "b");
    EXPECT_EQ(got, QStringList { "9 SUB a/b" });
}

// ---- text and path helpers

TEST(ResourceText, LinesTitlesAndTheImageExtension)
{
    struct Lines
    {
        const char *text, *line1, *line2, *title;
    };
    // With two line breaks the text has three parts, the last being the title. With one break the
    // second part serves as the title too, and without any break the whole text is the title while
    // both lines stay empty. The & is dropped from a title.
    const Lines lines[] = {
        { "Erstellt ein Image\nImage erstellen\n&Image erstellen", "Erstellt ein Image", "Image erstellen",
            "Image erstellen" },
        { "Kopf\nRest ohne zweiten Umbruch", "Kopf", "Rest ohne zweiten Umbruch", "Rest ohne zweiten Umbruch" },
        { "&Nur eine Zeile", "", "", "Nur eine Zeile" },
    };
    for (const Lines& l : lines) {
        EXPECT_EQ(StringLine1(l.text), l.line1) << l.text;
        EXPECT_EQ(StringLine2(l.text), l.line2) << l.text;
        EXPECT_EQ(StringTitle(l.text), l.title) << l.text;
    }

    // An existing extension is recognised in either case and left as written, and a trailing dot
    // is not doubled. Any other extension is kept and extended. A dot in a folder name does not
    // count as the start of an extension.
    const std::pair<const char*, const char*> extensions[] = {
        { "x.KZI", "x.KZI" },
        { "x.kzi", "x.kzi" },
        { "x.", "x.kzi" },
        { "x", "x.kzi" },
        { "sicherung.img", "sicherung.img.kzi" },
        { "/daten.v2/sicherung", "/daten.v2/sicherung.kzi" },
    };
    for (const auto& [in, out] : extensions)
        EXPECT_EQ(EnsureImageExtension(in), out) << in;
}

TEST(ResourceText, CheckTargetFolderAndImagePath)
{
    AppEnvironment env;
    UseSourceStrings(env);
    const QString base = QString::fromStdString(env.dir().str());
    // Declared after env, so the working folder is restored before env is destroyed. The relative
    // paths in the cases resolve against base.
    InFolder cwd(base);

    struct Case
    {
        QString path;
        ui::Button answer; // to the question whether to create the folder; NoButton: not asked
        bool expected;
        QString written;
        uint32_t message; // 0: none besides the question
    };
    // Accepted paths come back trimmed, with forward slashes, absolute and with ".." resolved,
    // while the one with a double slash is refused and left as typed. In the last case the user
    // agrees to create the folder but that fails, so the question is followed by a second message.
    const Case cases[] = {
        { "/a//b", ui::NoButton, false, "/a//b", kMsgInvalidPath },
        { "  home  ", ui::NoButton, true, base + "/home", 0 },
        { "home\\sub\\..", ui::NoButton, true, base + "/home", 0 },
        { "", ui::NoButton, true, "/", 0 },
        { base + "/neu/tiefer", ui::Yes, true, base + "/neu/tiefer", 0 },
        { base + "/nicht", ui::No, false, base + "/nicht", 0 },
        { base + "/catalog.ini/unter", ui::Yes, false, base + "/catalog.ini/unter", kMsgFolderNotCreated },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ui::test::MessageScript script;
        // The order of the two expectations follows the run: first the question, then the message
        // about the outcome. Matching the first 20 characters is enough to tell the texts apart
        // from whatever follows in them.
        if (c.answer != ui::NoButton)
            script.expect(LoadStringLine1(kMsgCreateFolder).left(20), c.answer);
        if (c.message)
            script.expect(MakeResString(c.message).left(20), ui::Ok);
        QString path = c.path;
        EXPECT_EQ(CheckTargetFolder(&path), c.expected);
        EXPECT_EQ(path, c.written);
    }
    // The missing parent "neu" was created along with the folder itself.
    EXPECT_TRUE(QFileInfo(base + "/neu/tiefer").isDir());

    // Both outputs must keep these values when the check fails, so a caller does not end up with
    // half a result.
    QString folder = "unchanged", name = "unchanged";
    {
        ui::test::MessageScript script;
        script.expect(MakeResString(kMsgNoFileName).left(20), ui::Ok);
        // A path that ends in a slash names a folder but no file, which has a message of its own.
        QString path = "home/";
        EXPECT_FALSE(CheckImagePath(&path, &folder, &name));
        EXPECT_EQ(path, "home/");
        script.expect(MakeResString(kMsgInvalidPath).left(20), ui::Ok);
        path = "home//x.kzi";
        EXPECT_FALSE(CheckImagePath(&path, &folder, &name));
        EXPECT_EQ(folder, "unchanged");
    }
    ui::test::MessageScript none;
    QString path = " home\\sicherung.kzi ";
    EXPECT_TRUE(CheckImagePath(&path, &folder, &name));
    EXPECT_EQ(path, base + "/home/sicherung.kzi");
    EXPECT_EQ(folder, base + "/home");
    EXPECT_EQ(name, "sicherung.kzi");
    // A bare file name belongs to the working folder, which is base here.
    path = "ohne-ordner.kzi";
    EXPECT_TRUE(CheckImagePath(&path, &folder, &name));
    EXPECT_EQ(folder, base);

    // the summary of what was read: every part of every image of a chain
    env.write("basis.kzi", "12345");
    env.write("basis(1).kzi", "123");
    env.write("inc1.kzi", "12");
    env.write("inc2.kzi", "1");
    struct Summary
    {
        QStringList images;
        QString said;
    };
    // The chain has one part each for inc2 and inc1 and two for basis, so 4 parts and 1 + 2 + 5 +
    // 3 = 11 bytes. The last case gives 5 + 3 = 8 bytes although the later part is named. The
    // 61000 milliseconds appear as one minute and one second.
    const Summary summaries[] = {
        { { base + "/inc2.kzi" }, "Gelesen: 1 Teil, 1 Bytes, Dauer 00:01:01" },
        { { base + "/inc2.kzi", base + "/inc1.kzi", base + "/basis.kzi" },
            "Gelesen: 4 Teile, 11 Bytes, Dauer 00:01:01" },
        // an image opened by a later part: all of its parts
        { { base + "/basis(1).kzi" }, "Gelesen: 2 Teile, 8 Bytes, Dauer 00:01:01" },
    };
    for (const Summary& c : summaries)
        EXPECT_EQ(ImageFilesSummary(QStringLiteral("Gelesen"), c.images, 61000), c.said);

    const QString victim = env.write("weg.txt", "x");
    EXPECT_TRUE(DeleteFileSilently(victim));
    // The file is gone after the first call, so the second reports failure. A folder is refused as
    // well.
    EXPECT_FALSE(DeleteFileSilently(victim));
    EXPECT_FALSE(DeleteFileSilently(base + "/home"));

    std::tm t {};
    // std::tm counts years from 1900 and months from 0, so 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 18;
    t.tm_min = 5;
    t.tm_sec = 9;
    const QString when = FormatDateTime(t);
    // Only the time and the separator are compared, which leaves the form of the date open.
    EXPECT_TRUE(when.contains("18:05:09")) << when.toStdString();
    EXPECT_TRUE(when.contains(", ")) << when.toStdString();
}

// ---- lists

TEST(FilterList, DefaultMasksAppendAssignAndTheRegistryForm)
{
    AppEnvironment env;
    // The size is checked fatally first because the next lines index into the list.
    ASSERT_EQ(DefaultExcludeMasks().size(), 2u);
    EXPECT_EQ(DefaultExcludeMasks()[0], "pagefile.sys");
    EXPECT_EQ(DefaultExcludeMasks()[1], "hiberfil.sys");
    ASSERT_EQ(DefaultNoCompressMasks().size(), 26u);
    EXPECT_EQ(DefaultNoCompressMasks().front(), "*.7z");
    EXPECT_EQ(DefaultNoCompressMasks()[11], "*.z");
    EXPECT_EQ(DefaultNoCompressMasks().back(), "*.wmv");

    CFilterList masks;
    // Appending nothing is reported with a nonzero code and leaves the list as it was.
    EXPECT_EQ(masks.AppendAll({}), 87);
    EXPECT_TRUE(masks.isEmpty());
    EXPECT_EQ(masks.AppendAll(DefaultNoCompressMasks()), 0);
    EXPECT_EQ(masks.AppendAll({ "*.zip" }), 0);
    EXPECT_EQ(masks.size(), 27) << "duplicates are kept";

    CFilterList copy;
    copy.append("old");
    copy.Assign(masks);
    EXPECT_EQ(copy, masks);
    // Assigning a list to itself must not empty it, as clearing first and copying afterwards
    // would.
    copy.Assign(copy);
    EXPECT_EQ(copy.size(), 27);

    const QString key = QString::fromLatin1("SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0\\Templates");
    ASSERT_EQ(masks.Save(HKEY_CURRENT_USER, key, "FilterCompress01"), 1);
    CFilterList loaded;
    // Loading replaces the content, so this entry must be gone afterwards.
    loaded.append("replaced");
    EXPECT_EQ(loaded.Load(HKEY_CURRENT_USER, key, "FilterCompress01"), 1);
    EXPECT_EQ(loaded, masks);

    // an empty list stores no value; loading a missing value leaves the list empty
    CFilterList empty;
    // Saved under the name that still holds the 27 masks, so the empty list has to remove that
    // value. Otherwise the old masks would come back at the next load.
    ASSERT_EQ(empty.Save(HKEY_CURRENT_USER, key, "FilterCompress01"), 1);
    std::vector<uint8_t> data;
    EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, key, "FilterCompress01", &data), 0u);
    // loaded still holds 27 entries at this point, and a failed load must clear them.
    EXPECT_EQ(loaded.Load(HKEY_CURRENT_USER, key, "FilterCompress01"), 0);
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(WindowLists, ImageFilesNewestFirstAndTabs)
{
    CImageFileList files;
    // Each record is created here and its ownership passes to the list.
    auto add = [&](const char* path, const char* date) {
        auto r = std::make_unique<_IMGFILE_PROPERTIES>();
        r->path = path;
        r->date = date;
        files.AddOrReplace(std::move(r));
    };
    // The stamps run from year down to second at fixed width, so comparing them as text gives the
    // order in time. An empty stamp sorts behind all others.
    add("/a.kzi", "20261214093000");
    add("/leer.kzi", "");
    add("/b.kzi", "20261214120000");
    add("/alt.kzi", "20251231235959");
    add("/c.kzi", "20261215000001");
    auto order = [&] {
        QStringList paths;
        for (const auto& f : files)
            paths.append(f->path);
        return paths;
    };
    EXPECT_EQ(order(), (QStringList { "/c.kzi", "/b.kzi", "/a.kzi", "/alt.kzi", "/leer.kzi" }));
    // a known path keeps one record with the new stamp, at its place
    add("/alt.kzi", "20261216080000");
    EXPECT_EQ(order(), (QStringList { "/alt.kzi", "/c.kzi", "/b.kzi", "/a.kzi", "/leer.kzi" }));
    add("/A.kzi", "20200101000000");
    EXPECT_EQ(files.size(), 6u) << "paths compare exactly";
    files.DeleteAll();
    EXPECT_TRUE(files.empty());

    CTabList tabs;
    tabs.push_back(std::make_unique<_TAB_PROPERTIES>(_TAB_PROPERTIES { 33002, "Erstellen" }));
    tabs.push_back(std::make_unique<_TAB_PROPERTIES>(_TAB_PROPERTIES { 33003, "Wiederherstellen" }));
    ASSERT_NE(tabs.Find(33003), nullptr);
    EXPECT_EQ(tabs.Find(33003)->text, "Wiederherstellen");
    EXPECT_EQ(tabs.Find(1), nullptr);

    CDialogList dialogs;
    // A QPointer turns null when its widget is destroyed, so it can show later that the list
    // really deleted the dialog.
    QPointer<QWidget> w = new QWidget;
    dialogs.push_back(std::make_unique<_DIALOG_PROPERTIES>());
    // Hands ownership of the widget to the list's record. w merely observes it and must not be
    // used to delete it.
    dialogs.back()->dialog.reset(w.data());
    dialogs.DeleteAll();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(dialogs.empty());
}

// Sends an error record through its text form and back, then checks the names for its parts. The
// functions are reached through a table that is filled by LoadErrorTextLibrary and emptied by
// FreeErrorTextLibrary, so all calls through it have to lie between the two.
TEST(ErrorText, RecordTextAndNames)
{
    LoadErrorTextLibrary();
    ASSERT_NE(ErrorText().BuildErrorInformationFromErrorString, nullptr);
    basement::CErrorInformation e;
    e.Set(0xC0000022u, basement::ModuleImage, 17, 412, basement::ErrorLockVolume);
    basement::WCHAR buffer[41];
    // Tells ToString how many characters the buffer can take. It is passed by address.
    uint32_t size = 41;
    ASSERT_EQ(e.ToString(buffer, &size), 1);
    uint32_t record[5] = {};
    EXPECT_EQ(ErrorText().BuildErrorInformationFromErrorString(basement::CUString(buffer), record), 0);
    // The five fields come back in the order in which Set took them, with the module and the error
    // code as plain numbers, 2 and 106.
    EXPECT_EQ(record[0], 0xC0000022u);
    EXPECT_EQ(record[1], 2u);
    EXPECT_EQ(record[2], 17u);
    EXPECT_EQ(record[3], 412u);
    EXPECT_EQ(record[4], 106u);
    // A text too short to hold a record is refused with a nonzero code.
    EXPECT_EQ(BuildErrorInformationFromErrorString(basement::CUString(u"12"), record), 87);

    basement::CUString text;
    // Reads text anew at each call, since every lookup below writes its result into the same
    // string.
    auto str = [&] { return QString::fromUtf16(text.c_str(), text.GetLengthInChars()); };
    EXPECT_EQ(ErrorText().GetNTSTATUSAsString(0xC0000022u, &text), 0);
    EXPECT_EQ(str(), "STATUS_ACCESS_DENIED (0xC0000022)");
    // A status without a known name still succeeds and gives just the number, without the brackets
    // used behind a name.
    EXPECT_EQ(ErrorText().GetNTSTATUSAsString(0xC0FFEE00u, &text), 0);
    EXPECT_EQ(str(), "0xC0FFEE00");
    EXPECT_EQ(ErrorText().GetModuleIDAsString(2, &text), 0);
    EXPECT_EQ(str(), "image");
    EXPECT_EQ(ErrorText().GetErrorCodeAsString(106, &text), 0);
    EXPECT_EQ(str(), "volume could not be locked (106)");
    FreeErrorTextLibrary();
    EXPECT_EQ(ErrorText().GetFileIDAsString, nullptr);
}
