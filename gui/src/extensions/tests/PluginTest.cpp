// The four plug-ins loaded as the host loads them: registration, the mount and unmount
// commands, the overlay and the property page.
#include "gui/src/extensions/shellex-common/ShellExCommon.h"
#include "gui/src/extensions/tests/PluginFixture.h"
#include "gui/src/image/testing/ImageBuilder.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "platform/shellext/ImageDrive.h"
#include "platform/shellext/Resources.h"
#include "platform/shellext/Spawn.h"
#include "platform/shellext/host/HandlerRegistry.h"
#include "platform/shellext/host/HostCommands.h"
#include "platform/ui/testing/MessageScript.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTextStream>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace shellex_test {
namespace {

namespace fs = std::filesystem;
using namespace shellext;

// Opens the key for reading and closes it again at once, so the caller has no handle to release.
// Any nonzero result counts as absent, so a key that exists but cannot be opened for reading is
// reported as missing too.
bool KeyExists(registry::HKEY root, const std::u16string& path)
{
    registry::HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, path.c_str(), 0, registry::KEY_READ, &key) != 0)
        return false;
    registry::RegCloseKey(key);
    return true;
}

// Replaces left to right and resumes the search behind the inserted text, so a replacement that
// itself contains the pattern is not replaced again. The pattern must not be empty: an empty one
// matches at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- the frame's helpers

TEST(Frame, ClassIdTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // The two accepted texts differ only in letter case. The rejected ones with digits each break
    // one rule: no braces, one digit short, a G that is no hex digit, a plus sign where a hyphen
    // belongs.
    const Case cases[] = {
        { "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}", true },
        { "{e5ee7dc9-d673-434A-86e1-306eafd4a4cf}", true },
        { "E5EE7DC9-D673-434a-86E1-306EAFD4A4CF", false },
        { "{E5EE7DC9-D673-434a-86E1-306EAFD4A4C}", false },
        { "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CG}", false },
        { "{E5EE7DC9+D673-434a-86E1-306EAFD4A4CF}", false },
        { "HalvardUnmount", false },
        { "", false },
    };
    for (const Case& c : cases) {
        GUID g;
        EXPECT_EQ(GuidFromString(c.text, &g), c.valid) << c.text;
    }
    GUID lower, upper;
    ASSERT_TRUE(GuidFromString("{e5ee7dc9-d673-434a-86e1-306eafd4a4cf}", &lower));
    ASSERT_TRUE(GuidFromString("{E5EE7DC9-D673-434A-86E1-306EAFD4A4CF}", &upper));
    // Case is lost on reading, so both spellings give the same value. Writing it back yields upper
    // case with braces, which means a class id does not come back letter for letter as it was
    // typed; compare values, not texts.
    EXPECT_TRUE(lower == upper);
    EXPECT_EQ(GuidToString(lower), "{E5EE7DC9-D673-434A-86E1-306EAFD4A4CF}");
}

TEST(Frame, CompactedPathsAndDroppedNames)
{
    struct Case
    {
        const char16_t* path;
        UINT max;
        const char16_t* expected;
    };
    // The limit counts the terminating null, so 25 leaves room for 24 characters. The name with 24
    // digits fits unchanged, the one with 25 becomes 21 digits plus three dots. With 20, "/s",
    // three dots and "/sicherung.kzi" make 2 + 3 + 14 = 19; when the file name alone is too long,
    // the folder is dropped and the name is cut.
    const Case cases[] = {
        { u"montag", 25, u"montag" },
        { u"123456789012345678901234", 25, u"123456789012345678901234" },
        { u"1234567890123456789012345", 25, u"123456789012345678901..." },
        { u"/srv/backup/sicherung.kzi", 20, u"/s.../sicherung.kzi" },
        { u"/srv/backup/eine-sehr-lange-sicherung.kzi", 20, u"eine-sehr-lange-..." },
        { u"abcdef", 3, u".." },
    };
    for (const Case& c : cases) {
        WCHAR out[64] {};
        EXPECT_TRUE(PathCompactPathExW(out, c.path, c.max, 0));
        EXPECT_EQ(std::u16string(out), c.expected) << ToUtf8(c.path);
        // Strictly less, because the terminator must still fit within the limit.
        EXPECT_LT(std::u16string(out).size(), c.max);
    }

    IDataObject* data = CreateDropDataObject({ u"/a/erste.kzi", u"/b" });
    FORMATETC format;
    format.cfFormat = CF_HDROP;
    STGMEDIUM medium;
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    // The handle stays usable as a drop list only between lock and unlock, so each query below
    // runs before GlobalUnlock.
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // Without a buffer the call returns the length the name needs, not counting the terminator:
    // "/a/erste.kzi" has 12 characters.
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 12u);
    WCHAR small[5];
    // A buffer of 5 takes 4 characters and the terminator, so the name is cut to "/a/e" and the
    // return value is the number copied, not the full length.
    EXPECT_EQ(DragQueryFileW(drop, 0, small, 5), 4u);
    EXPECT_EQ(std::u16string(small), u"/a/e");
    // The list holds two files, so index 2 is the first one past the end and yields 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, small, 5), 0u);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    // GetData hands the medium to the caller, who has to release it; the count returns to zero
    // only if every medium was given back.
    EXPECT_EQ(OpenMediums(), 0);
    format.cfFormat = 1; // text
    EXPECT_EQ(data->GetData(&format, &medium), DV_E_FORMATETC);
    data->Release();
}

// ---- registration

using Registration = PluginFixture;

TEST_F(Registration, RegisterWritesTheKeysAndValuesOfAllFour)
{
    Register({ "corvent", "dunmere", "elstow", "fenwold" });
    // The plug-in folder is replaced by a fixed mark, since its path is not part of what is
    // compared and would tie the golden file to one machine.
    const std::string text = ReplaceAll(HiveText(), plugins, "@PLUGINS@");
    // Written before the comparison, so that after a mismatch the actual hive is at hand to set
    // beside the golden file.
    std::ofstream(OutputFolder() + "/registration.reg") << text;
    const char* golden = std::getenv("SHELLEXT_TEST_GOLDEN");
    // A missing golden folder fails the test instead of letting the comparison drop out unnoticed.
    ASSERT_TRUE(golden && *golden);
    EXPECT_EQ(text, testing_support::TempDir::readFile(fs::path(golden) / "registration.reg"));

    // registering again gives the same hive
    Register({ "corvent", "dunmere", "elstow", "fenwold" });
    EXPECT_EQ(ReplaceAll(HiveText(), plugins, "@PLUGINS@"), text);
}

TEST_F(Registration, UnregisteringCorventKeepsTheFileType)
{
    Register({ "corvent", "elstow" });
    shellhost::Library corvent;
    std::string why;
    ASSERT_TRUE(shellhost::LoadLibrary(PluginPath("corvent"), &corvent, &why)) << why;
    auto unregister = reinterpret_cast<DllUnregisterServerFn>(shellhost::Symbol(corvent, "DllUnregisterServer"));
    // Corvent is the one being unregistered, while Elstow still hangs on the same file type. The
    // checks below therefore split in two: the extension and its type must survive, and Corvent's
    // class, program ids, type library, handler entry and approval must go.
    ASSERT_EQ(unregister(), S_OK);

    const registry::HKEY classes = registry::HKEY_CLASSES_ROOT;
    EXPECT_TRUE(KeyExists(classes, u".kzi"));
    EXPECT_TRUE(KeyExists(classes, u"Kelvo Kastervol Backup Container"));
    EXPECT_EQ(shellhost::FileTypeOf(u".kzi"), u"Kelvo Kastervol Backup Container");
    EXPECT_FALSE(KeyExists(classes,
        u"Kelvo Kastervol Backup Container\\ShellEx\\PropertySheetHandlers\\{E3DA96C0-D8BB-4F60-9990-15472150492B}"));
    EXPECT_FALSE(KeyExists(classes, std::u16string(u"CLSID\\") + kPropPage));
    EXPECT_FALSE(KeyExists(classes, u"ShellEx.HalvardPropPage"));
    EXPECT_FALSE(KeyExists(classes, u"ShellEx.HalvardPropPage.1"));
    EXPECT_FALSE(KeyExists(classes, u"TypeLib\\{71234E79-AFE0-4325-893C-1535B444EE84}"));
    EXPECT_FALSE(shellhost::IsApproved(kPropPage));
    // Elstow's registration is untouched
    EXPECT_TRUE(KeyExists(classes, std::u16string(u"CLSID\\") + kMount + u"\\InprocServer32"));
    // Looks the handlers up through the file type, as opposed to checking single keys: the context
    // menu of Elstow is still found for a .kzi name, while the list of property sheet handlers is
    // now empty.
    EXPECT_EQ(shellhost::HandlersOf(u"/x/y.kzi", shellhost::HandlerKind::ContextMenu),
        std::vector<std::u16string> { kMount });
    EXPECT_TRUE(shellhost::HandlersOf(u"/x/y.kzi", shellhost::HandlerKind::PropertySheet).empty());
}

TEST_F(Registration, AReadOnlyApprovedKeyRegistersNothing)
{
    // The switch is static state of the store and not of this test, so it is set back below before
    // the hive is examined.
    registry::Store::setReadOnly(registry::Root::LocalMachine, true);
    for (const char* name : { "corvent", "dunmere", "elstow" }) {
        SCOPED_TRACE(name);
        shellhost::Library library;
        std::string why;
        ASSERT_TRUE(shellhost::LoadLibrary(PluginPath(name), &library, &why)) << why;
        auto fn = reinterpret_cast<DllRegisterServerFn>(shellhost::Symbol(library, "DllRegisterServer"));
        // The error has to reach the caller as a result code; a plug-in that swallowed it would
        // count as registered.
        EXPECT_EQ(fn(), E_ACCESSDENIED);
    }
    registry::Store::setReadOnly(registry::Root::LocalMachine, false);
    // No class key may be left behind by the refused attempts, so a failure must not end in a
    // half-written registration. The search through the whole hive text also covers places other
    // than the classes root.
    EXPECT_FALSE(KeyExists(registry::HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_EQ(HiveText().find("CLSID"), std::string::npos);
}

TEST_F(Registration, EachPluginExportsTheFourEntryPoints)
{
    for (const char* name : { "corvent", "dunmere", "elstow", "fenwold" }) {
        SCOPED_TRACE(name);
        // The quotes keep a plug-in path with spaces together, since popen passes the line to a
        // shell.
        const std::string command = "nm -D --defined-only '" + PluginPath(name) + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // pclose waits for nm and returns its exit status. Without this check a failed nm would
        // leave the output empty, and the two searches below that expect to find nothing would
        // pass for the wrong reason.
        ASSERT_EQ(::pclose(pipe), 0);
        // nm prints one line per symbol with a T for exported code. The leading blank and the
        // closing newline pin the whole name, so a longer name that merely starts the same way
        // does not match.
        for (const char* entry : { "DllRegisterServer", "DllUnregisterServer", "DllCanUnloadNow", "DllGetClassObject" })
            EXPECT_NE(output.find(std::string(" T ") + entry + "\n"), std::string::npos) << entry;
        // nothing else of the code linked into the plug-in is exported
        EXPECT_EQ(output.find("shellex"), std::string::npos);
        EXPECT_EQ(output.find("image"), std::string::npos);
    }
}

TEST_F(Registration, AModuleWithLivingObjectsStaysLoaded)
{
    Register({ "elstow" });
    shellhost::Library library;
    std::string why;
    ASSERT_TRUE(shellhost::LoadLibrary(PluginPath("elstow"), &library, &why));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(shellhost::Symbol(library, "DllCanUnloadNow"));
    auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
    ASSERT_NE(menu, nullptr);
    // The module answers S_FALSE as long as one of its objects lives and S_OK after the last
    // release. A host unloads on S_OK, so a miscount here would pull the code away from under a
    // living object.
    EXPECT_EQ(canUnload(), S_FALSE);
    menu->Release();
    EXPECT_EQ(canUnload(), S_OK);
    // another class id is not this module's
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(shellhost::Symbol(library, "DllGetClassObject"));
    GUID other;
    ASSERT_TRUE(GuidFromString(ToUtf8(kUnmount), &other));
    void* factory = nullptr;
    // The class id is well formed but belongs to Dunmere, so Elstow has to refuse it by its own
    // table and not by a parsing error.
    EXPECT_EQ(getClass(other, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
}

// ---- mount and unmount commands

using Commands = PluginFixture;

TEST_F(Commands, MenuOfAnImageNamesItsFile)
{
    Register({ "elstow", "dunmere" });
    QString out;
    EXPECT_EQ(RunHost({ "menu", "/srv/a b/x.kzi" }, &out), 0);
    EXPECT_EQ(out,
        QStringLiteral(
            "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}\t„x.kzi“ einbinden\tBindet das Image als Laufwerk ein\n"));

    // several files: the item names the first one; the item carries bitmap 140
    auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
    ASSERT_EQ(InitializeWith(menu, { u"/srv/first.kzi", u"/srv/second.kzi" }), S_OK);
    Menu items;
    // An item already in the menu makes the position visible: the new item must land at index 1,
    // behind it, and take 40, the first id of the range 40 to 50. The return value 1 is the number
    // of ids used up, from which a host works out where the next handler's range begins.
    items.items.push_back({ 7, u"Öffnen", {}, {} });
    EXPECT_EQ(menu->QueryContextMenu(&items, 1, 40, 50, CMF_NORMAL), 1);
    ASSERT_EQ(items.items.size(), 2u);
    EXPECT_EQ(items.items[1].id, 40u);
    EXPECT_EQ(items.items[1].text, u"„first.kzi“ einbinden");
    EXPECT_EQ(items.items[1].checkedBitmap, plugins + "/selbrook-140.png");
    // only a default-item query adds nothing
    Menu none;
    EXPECT_EQ(menu->QueryContextMenu(&none, 0, 1, 2, CMF_DEFAULTONLY), 0);
    EXPECT_TRUE(none.items.empty());
    menu->Release();
}

TEST_F(Commands, InvokeStartsTheProgramWithTheImageAsOneArgument)
{
    Register({ "elstow" });
    InstallRecorder();
    // The name holds a blank, both kinds of quotes and a command substitution. If it passed
    // through a shell or were split at blanks anywhere between host and program, the recorded
    // arguments would differ from it.
    const std::string image = "/srv/a b/it's \"x\" $(id).kzi";
    QString out;
    ASSERT_EQ(RunHost({ "invoke", "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}", QString::fromStdString(image) }, &out), 0);
    const auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded, (std::vector<std::string> { "/m", image }));
}

TEST_F(Commands, UnmountTakesOnlyADriveRoot)
{
    Register({ "dunmere" });
    std::vector<std::u16string> asked;
    // Stands in for the question whether a drive is a mounted image, says yes to everything and
    // notes each drive asked about. So a missing item below comes from the name that was dropped,
    // not from the answer.
    SetImageDriveProbe([&](const std::u16string& drive) {
        asked.push_back(drive);
        return true;
    });
    struct Case
    {
        std::vector<std::u16string> names;
        DataObjectOptions options;
        HRESULT result;
    };
    DataObjectOptions noDrop;
    noDrop.offerDrop = false;
    DataObjectOptions lockFails;
    lockFails.lockFails = true;
    const Case cases[] = {
        { { u"E:\\" }, {}, S_OK },
        { { u"E:\\", u"F:\\" }, {}, S_OK },
        { { u"E:" }, {}, E_INVALIDARG },
        { { u"E:\\dir" }, {}, E_INVALIDARG },
        { { u"/media/halvard/E" }, {}, E_INVALIDARG },
        { {}, {}, E_INVALIDARG },
        { { u"E:\\" }, noDrop, E_INVALIDARG },
        { { u"E:\\" }, lockFails, E_INVALIDARG },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.empty() ? std::string("(none)") : ToUtf8(c.names.front()));
        auto* menu = Create<IContextMenu>(kUnmount, IID_IContextMenu);
        EXPECT_EQ(InitializeWith(menu, c.names, c.options), c.result);
        // Holds for the refused cases as well: the medium must be released on each way out of the
        // initialization, including a failed lock.
        EXPECT_EQ(OpenMediums(), 0);
        // Emptied after the initialization, so the list holds just what the menu query itself
        // asks.
        asked.clear();
        Menu items;
        // Also called on a handler whose initialization failed; it must then add nothing and
        // return 0 instead of working with a drive it never got.
        const HRESULT added = menu->QueryContextMenu(&items, 0, 1, 10, CMF_NORMAL);
        if (c.result == S_OK) {
            EXPECT_EQ(added, 1);
            // The probe gets the drive without its backslash, E: for E:\, and is asked exactly
            // once per query.
            EXPECT_EQ(asked, std::vector<std::u16string> { u"E:" });
            ASSERT_EQ(items.items.size(), 1u);
            EXPECT_EQ(items.items[0].text, u"Laufwerk E: aushängen");
            EXPECT_EQ(items.items[0].uncheckedBitmap, plugins + "/selbrook-160.png");
        } else {
            EXPECT_EQ(added, 0);
            EXPECT_TRUE(items.items.empty());
        }
        menu->Release();
    }
    // a drive that is no mounted image gets no item
    SetImageDriveProbe([](const std::u16string&) { return false; });
    auto* menu = Create<IContextMenu>(kUnmount, IID_IContextMenu);
    ASSERT_EQ(InitializeWith(menu, { u"C:\\" }), S_OK);
    Menu items;
    EXPECT_EQ(menu->QueryContextMenu(&items, 0, 1, 10, CMF_NORMAL), 0);
    EXPECT_TRUE(items.items.empty());
    menu->Release();
}

TEST_F(Commands, UnmountStartsTheProgramWithTheLetter)
{
    Register({ "dunmere" });
    InstallRecorder();
    SetImageDriveProbe([](const std::u16string&) { return true; });
    // The variable names the parent folder, so that "E" below it can be turned back into drive E.
    // It applies to the whole process and is removed right after the call, ahead of the assertion
    // that could leave the test early.
    const fs::path media = tmp->path() / "media";
    fs::create_directories(media / "E");
    ::setenv("HALVARD_MEDIA_DIR", media.c_str(), 1);
    // the folder of the mounted volume is handed over as its drive
    EXPECT_EQ(
        RunHost({ "invoke", "{5B036813-4E35-4421-ADCB-E06925C7A7ED}", QString::fromStdString((media / "E").string()) }),
        0);
    ::unsetenv("HALVARD_MEDIA_DIR");
    const auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    // The program receives the bare letter, without colon or backslash, although the host was
    // given a folder.
    EXPECT_EQ(*recorded, (std::vector<std::string> { "/u", "E" }));
}

// pkexec gets the program and each argument as one element, whatever they hold
TEST(Frame, PkexecArgumentsKeepEachArgumentWhole)
{
    // Blanks, quotes, both forms of command substitution, a semicolon and a tilde: each would be
    // changed by a shell, so an argument that arrives unaltered was not put through one.
    const std::string image = "/srv/a b/it's \"x\" $(id) `id`; rm -rf ~.kzi";
    struct Case
    {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // An empty expected list stands for a refusal and cannot be mistaken for a result, since an
    // accepted call has at least the pkexec path as its first element. The explicit length 3 is
    // needed to get the NUL into the argument; built from the literal alone, the string would end
    // after "a".
    const Case cases[] = {
        { "mount", "/usr/bin/halvard", { "/m", image }, { kPkexecPath, "/usr/bin/halvard", "/m", image } },
        { "unmount", "/usr/bin/halvard", { "/u", "E" }, { kPkexecPath, "/usr/bin/halvard", "/u", "E" } },
        { "no arguments", "/opt/halvard bin/halvard", {}, { kPkexecPath, "/opt/halvard bin/halvard" } },
        { "an argument like an option stays behind the program", "/usr/bin/halvard", { "--user", "root" },
            { kPkexecPath, "/usr/bin/halvard", "--user", "root" } },
        // pkexec would look a bare name up in PATH, and read an option where a '-' starts it
        { "a program not given by its path", "halvard", { "/m", image }, {} },
        { "a program that reads as an option", "--user=root", {}, {} },
        { "no program", "", {}, {} },
        { "a NUL inside an argument", "/usr/bin/halvard", { "/m", std::string("a\0b", 3) }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElevatedArguments(kPkexecPath, c.program, c.args), c.expected) << c.what;
}

TEST_F(Commands, AsADesktopUserTheProgramStartsThroughPkexec)
{
    Register({ "elstow" });
    InstallRecorder();
    // a pkexec that writes down its arguments instead of asking for the rights
    const std::string pkexec = (tmp->path() / "polkit" / "pkexec").string();
    // The arguments go to a temporary name first and are then renamed, so the record file appears
    // in one step with its full content and a reader cannot catch it half written.
    tmp->writeFile("polkit/pkexec",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + recordFile + ".tmp'\nmv '" + recordFile
            + ".tmp' '" + recordFile + "'\n");
    fs::permissions(pkexec, fs::perms(0755));
    SetElevation(Elevation { false, pkexec });
    EXPECT_TRUE(CanStartAsAdministrator());
    const std::string image = "/srv/a b/it's \"x\" $(id).kzi";
    ASSERT_EQ(RunHost({ "invoke", "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}", QString::fromStdString(image) }), 0);
    // the host stays pkexec's living parent until pkexec has done its work
    WaitForElevatedPrograms();
    // Checked before the record is read, to show that the wait above really lasted until the child
    // had finished its last step, the rename.
    EXPECT_TRUE(fs::exists(recordFile)) << "returned before pkexec ended";
    const auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    // The folder name contains a blank on purpose: the program path, too, must reach pkexec as one
    // element.
    const std::string program = (tmp->path() / "bin dir" / "halvard").string();
    EXPECT_EQ(*recorded, (std::vector<std::string> { program, "/m", image }));
}

TEST_F(Commands, WithoutPkexecTheUserIsToldAndNothingStarts)
{
    Register({ "elstow" });
    InstallRecorder();
    SetElevation(Elevation { false, (tmp->path() / "nowhere" / "pkexec").string() });
    EXPECT_FALSE(CanStartAsAdministrator());
    ui::test::MessageScript script;
    // The expected box and its answer must be in place before the command runs, because the
    // message is raised from inside InvokeCommand.
    script.expect(QString::fromStdU16String(shellex::kNoElevationText), ui::Ok);
    auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
    ASSERT_EQ(InitializeWith(menu, { u"/srv/x.kzi" }), S_OK);
    CMINVOKECOMMANDINFO info;
    // A command is given as its offset from the first id, packed into the pointer; 0 is the single
    // item this handler adds. Text in the same field would be read as a verb.
    info.lpVerb = MAKEINTRESOURCEA(0);
    // Succeeds although no program starts, since the user has already been told by the message
    // box. A missing program path, by contrast, gives E_ABORT.
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    menu->Release();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().caption, QStringLiteral("Halvard"));
    EXPECT_EQ(script.shown().front().icon, ui::Icon::Error);
    EXPECT_FALSE(fs::exists(recordFile));
    // Called directly, without a menu, the spawn function reports the missing pkexec as an error
    // number; the message box is the work of the command above it.
    EXPECT_EQ(SpawnAsAdministrator("/usr/bin/halvard", { "/m", "/srv/x.kzi" }), ENOEXEC);

    // with the rights already, pkexec is not needed
    SetElevation(Elevation { true, (tmp->path() / "nowhere" / "pkexec").string() });
    EXPECT_TRUE(CanStartAsAdministrator());
}

TEST_F(Commands, CommandStringsAndVerbs)
{
    Register({ "elstow", "dunmere" });
    struct Case
    {
        const char16_t* clsid;
        std::uintptr_t command;
        UINT flags;
        HRESULT result;
        std::u16string text;
    };
    // The handlers offer help texts only, and only for offset 0. Verb names and verb validation
    // are refused, and offset 1 is refused even for a help text, because each handler has a single
    // command.
    const Case cases[] = {
        { kMount, 0, GCS_VERBA, E_INVALIDARG, u"" },
        { kMount, 0, GCS_VALIDATEA, E_INVALIDARG, u"" },
        { kMount, 1, GCS_HELPTEXTW, E_INVALIDARG, u"" },
        { kMount, 0, GCS_HELPTEXTW, S_OK, u"Bindet das Image als Laufwerk ein" },
        { kMount, 0, GCS_HELPTEXTA, S_OK, u"Bindet das Image als Laufwerk ein" },
        { kUnmount, 0, GCS_VERBA, E_INVALIDARG, u"" },
        { kUnmount, 0, GCS_HELPTEXTW, S_OK, u"Unmounten des ausgewählten Laufwerks" },
        { kUnmount, 0, GCS_HELPTEXTA, S_OK, u"Unmounten des ausgewählten Laufwerks" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.clsid) + " flags " + std::to_string(c.flags));
        auto* menu = Create<IContextMenu>(c.clsid, IID_IContextMenu);
        char buffer[600] {};
        // The length 300 counts characters, not bytes. The wide variants need two bytes for each,
        // hence the 600 bytes of the buffer.
        EXPECT_EQ(menu->GetCommandString(c.command, c.flags, nullptr, buffer, 300), c.result);
        // The flag tells which of the two encodings the handler wrote. Reading the 8-bit answer as
        // UTF-16, or the other way round, would give garbage even for a correct text.
        if (c.result == S_OK && (c.flags & GCS_UNICODE)) {
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), c.text);
        } else if (c.result == S_OK) { // 8-bit: Latin-1
            EXPECT_EQ(QString::fromLatin1(buffer).toStdU16String(), c.text);
        }
        // a verb given as text, or another command offset
        CMINVOKECOMMANDINFO info;
        info.lpVerb = "open";
        EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
        info.lpVerb = MAKEINTRESOURCEA(1);
        EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
        menu->Release();
    }
}

TEST_F(Commands, WithoutAppPathsNothingStarts)
{
    Register({ "elstow" });
    // The recorder is not installed here, so the path is set by hand; the last check needs a place
    // to look for a record that must not exist.
    recordFile = (tmp->path() / "record.txt").string();
    auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
    ASSERT_EQ(InitializeWith(menu, { u"/srv/x.kzi" }), S_OK);
    CMINVOKECOMMANDINFO info;
    info.lpVerb = MAKEINTRESOURCEA(0);
    // Without a registered program path there is nothing to start, and the handler says so through
    // its result. The host passes this on as a nonzero exit code.
    EXPECT_EQ(menu->InvokeCommand(&info), E_ABORT);
    menu->Release();
    EXPECT_NE(RunHost({ "invoke", "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}", "/srv/x.kzi" }), 0);
    EXPECT_FALSE(fs::exists(recordFile));
}

TEST_F(Commands, WithoutTheResourceLibraryThereIsNoItem)
{
    Register({ "elstow", "fenwold" });
    // Removed after the registration, so the plug-ins are registered normally and miss the library
    // only when they need a text or an icon.
    for (const char* f : { "selbrook", "selbrook-140.png", "selbrook-160.png", "selbrook-icon0.png" })
        fs::remove(fs::path(plugins) / f);
    auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
    ASSERT_EQ(InitializeWith(menu, { u"/srv/x.kzi" }), S_OK);
    Menu items;
    EXPECT_EQ(menu->QueryContextMenu(&items, 0, 1, 10, CMF_NORMAL), 0);
    EXPECT_TRUE(items.items.empty());
    menu->Release();
    auto* icon = Create<IShellIconOverlayIdentifier>(kIcon, IID_IShellIconOverlayIdentifier);
    char16_t file[300] {};
    // Starts at -1 so that the check below can tell whether it was written: with S_FALSE the index
    // must stay as the caller left it.
    int index = -1;
    DWORD flags = 0;
    EXPECT_EQ(icon->GetOverlayInfo(file, 300, &index, &flags), S_FALSE);
    EXPECT_EQ(index, -1);
    icon->Release();
}

TEST_F(Commands, TheResourceLibraryBesideThePluginComesFirst)
{
    Register({ "elstow" });
    // a second library in the program folder that App Paths names
    const fs::path program = tmp->path() / "programm";
    fs::create_directories(program);
    std::ifstream in(plugins + "/selbrook");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("„%s“ einbinden");
    ASSERT_NE(at, std::string::npos);
    // The copy differs from the library beside the plug-in in this one text, so the item itself
    // shows which of the two was read.
    text.replace(at, std::string("„%s“ einbinden").size(), "%s aus dem Programmordner");
    std::ofstream(program / "selbrook") << text;
    registry::HKEY key = nullptr;
    ASSERT_EQ(registry::RegCreateKeyExW(registry::HKEY_LOCAL_MACHINE,
                  u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\halvard", 0, nullptr, 0,
                  registry::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        0);
    const std::u16string folder = FromUtf8(program.string());
    // The size is in bytes and includes the terminating null: a folder of n UTF-16 units takes (n
    // + 1) * 2 bytes.
    ASSERT_EQ(registry::RegSetValueExW(key, u"Path", 0, registry::REG_SZ,
                  reinterpret_cast<const registry::BYTE*>(folder.c_str()),
                  static_cast<registry::DWORD>((folder.size() + 1) * 2)),
        0);
    registry::RegCloseKey(key);

    // Creates a new handler on each call, so the library is looked up under the conditions of that
    // moment. The items keep their own text and can be read after the handler is released.
    const auto itemText = [&] {
        auto* menu = Create<IContextMenu>(kMount, IID_IContextMenu);
        EXPECT_EQ(InitializeWith(menu, { u"/srv/x.kzi" }), S_OK);
        Menu items;
        menu->QueryContextMenu(&items, 0, 1, 10, CMF_NORMAL);
        menu->Release();
        return items.items.empty() ? std::u16string(u"<none>") : items.items[0].text;
    };
    EXPECT_EQ(itemText(), u"„x.kzi“ einbinden");
    // With its neighbour gone, the plug-in falls back to the folder from App Paths. Had that
    // folder been tried first, the check above would already have shown the other text.
    fs::remove(fs::path(plugins) / "selbrook");
    EXPECT_EQ(itemText(), u"x.kzi aus dem Programmordner");
}

// ---- overlay

using Overlay = PluginFixture;

TEST_F(Overlay, OnlyTheDriveOfAMountedImageIsAMember)
{
    Register({ "fenwold" });
    int asked = 0;
    SetImageDriveProbe([&](const std::u16string& drive) {
        ++asked;
        return drive[0] == u'E';
    });
    auto* icon = Create<IShellIconOverlayIdentifier>(kIcon, IID_IShellIconOverlayIdentifier);
    struct Case
    {
        const char16_t* path;
        HRESULT result;
        bool asksTheDriver;
    };
    // The last column keeps a cost in check: the form of the path is tested first, and the driver
    // is asked only for a drive root with or without backslash. An overlay handler is queried for
    // each item a folder view shows, so ordinary files must be turned away without that question.
    const Case cases[] = {
        { u"E:", S_OK, true },
        { u"E:\\", S_OK, true },
        { u"F:\\", S_FALSE, true },
        { u"E:\\dir", S_FALSE, false },
        { u"E:\\file.txt", S_FALSE, false },
        { u"/media/halvard/E", S_FALSE, false },
        { u"E", S_FALSE, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        // Reset for each path, so an earlier question does not count for this one.
        asked = 0;
        EXPECT_EQ(icon->IsMemberOf(c.path, 0), c.result);
        EXPECT_EQ(asked > 0, c.asksTheDriver);
    }
    int priority = -1;
    EXPECT_EQ(icon->GetPriority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
    // the icon file is the resource library; a short buffer cuts it
    char16_t file[600] {};
    int index = -1;
    DWORD flags = 0;
    ASSERT_EQ(icon->GetOverlayInfo(file, 600, &index, &flags), S_OK);
    EXPECT_EQ(ToUtf8(file), plugins + "/selbrook");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(flags, ISIOI_ICONFILE | ISIOI_ICONINDEX);
    EXPECT_TRUE(fs::exists(IconFileOf(ToUtf8(file), index)));
    char16_t shortFile[6] {};
    // Cutting is not an error: six units hold five characters and the terminator, which gives the
    // first five characters of the path and still S_OK.
    ASSERT_EQ(icon->GetOverlayInfo(shortFile, 6, &index, &flags), S_OK);
    EXPECT_EQ(ToUtf8(shortFile), plugins.substr(0, 5));
    icon->Release();
}

// ---- property page

// a drive of the image: (kind, description, [regions: offset, length, flags]), volumes on flags 4
image_test::ImageLayout TwoDriveImage()
{
    // Object numbers are unique across drives, regions and volumes, and they tie the records
    // together: volume 3 lies on region 2 of drive 1, volume 8 on region 7 of drive 6.
    image_test::ImageLayout layout;
    layout.header.guid.fill(3);
    layout.header.user = u"anna";
    layout.header.computer = u"pc1";
    layout.header.format = 1;
    layout.header.creationTime = 133'500'000'000'000'000ull;
    image::DriveWithRegions gpt;
    gpt.drive.objectNumber = 1;
    gpt.drive.bytesPerSector = 512;
    gpt.drive.sectorCount = 32768; // 16 MiB
    gpt.drive.kind = 2;
    // The regions meet without a gap: the first runs from 1048576 for 8388608 bytes and ends at
    // 9437184, where the free one begins.
    gpt.regions = {
        { 2, 1048576, 8388608, 4 }, { 4, 9437184, 1572864, 0 }, // 1.5 MiB free
        { 5, 0, 1048576, 0x10 }, // the table track: no node
    };
    image::DriveWithRegions mbr;
    mbr.drive.objectNumber = 6;
    mbr.drive.bytesPerSector = 512;
    // 65536 sectors of 512 bytes are 33554432 bytes, shown as 32 MB in the tree.
    mbr.drive.sectorCount = 65536;
    mbr.drive.kind = 1;
    mbr.drive.description = u"Platte";
    mbr.regions = { { 7, 1048576, 4194304, 4 } };
    layout.table.drives = { gpt, mbr };
    image::VolumeRecord data;
    data.objectNumber = 3;
    data.size = 8388608;
    data.clusterSize = 4096;
    // Has to agree with the size: 2048 clusters of 4096 bytes are the 8388608 bytes of volume and
    // region.
    data.totalClusters = 2048;
    data.letter = 'e';
    data.label = u"DATEN";
    data.regions = { 2 };
    // Left without label and letter, to bring out the text the tree uses for an unnamed volume.
    image::VolumeRecord plain;
    plain.objectNumber = 8;
    plain.size = 4194304;
    plain.clusterSize = 4096;
    plain.totalClusters = 1024;
    plain.regions = { 7 };
    layout.table.volumes = { data, plain };
    // One run for region 2 with a single block of zeros is all the stored data; the property page
    // reads the descriptions, not the sectors. It sits in one segment, so one file is written.
    image_test::RunLayout run;
    run.type = image::RecordRegionStart;
    run.object = 2;
    run.blocks = { image_test::BlockLayout { image_test::BlockLayout::Zero, 65536 } };
    layout.segments = { { run } };
    return layout;
}

// Adds the Corvent registration to the common fixture and reads pages back as plain text, so tests
// compare strings and need not know the widgets.
class PropertyPage : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before anything is registered.
        if (IsSkipped())
            return;
        Register({ "corvent" });
    }
    // Plays the host: creates the handler, hands it the names and lets it add its pages to a new
    // sheet. The handler is released before the sheet is returned, so the pages must live on
    // without the caller's reference. Returns null if the handler cannot be created.
    std::unique_ptr<PropertySheet> Sheet(const std::vector<std::u16string>& names)
    {
        auto sheet = std::make_unique<PropertySheet>(QStringLiteral("Eigenschaften"));
        auto* page = Create<IShellPropSheetExt>(kPropPage, IID_IShellPropSheetExt);
        if (!page)
            return nullptr;
        EXPECT_EQ(InitializeWith(page, names), S_OK);
        // The sheet travels through the untyped parameter, which the handler passes back to
        // AddPage with each page it adds.
        EXPECT_EQ(page->AddPages(&PropertySheet::AddPage, reinterpret_cast<LPARAM>(sheet.get())), S_OK);
        page->Release();
        return sheet;
    }
    static QString Value(QWidget* page, int id)
    {
        auto* label = page->findChild<QLabel*>(QString::number(id));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Flattens the two levels of the tree into lines, drives at the margin and their children
    // indented by two blanks. A child of a collapsed drive gets " (closed)" added, so comparing
    // with plain lines also checks that the drives are expanded.
    static QStringList Tree(QWidget* page)
    {
        QStringList lines;
        auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("1521"));
        if (!tree)
            return lines;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            lines << item->text(0);
            for (int k = 0; k < item->childCount(); ++k)
                lines << QStringLiteral("  ") + item->child(k)->text(0) + (item->isExpanded() ? "" : " (closed)");
        }
        return lines;
    }
};

TEST_F(PropertyPage, AtMostAHundredImagePages)
{
    std::vector<std::u16string> many;
    // None of these files is created; the handler gives a page to a name that cannot be opened as
    // well.
    for (int i = 0; i < 150; ++i)
        many.push_back(FromUtf8((tmp->path() / ("img" + std::to_string(i) + ".kzi")).string()));
    EXPECT_EQ(Sheet(many)->PageCount(), 100);

    // folders do not count against the limit
    std::vector<std::u16string> mixed;
    for (int i = 0; i < 100; ++i) {
        // True for 3, 23, 43, 63 and 83, so five folders are mixed among the 100 images. If
        // folders used up places, the sheet would end with 95 pages.
        if (i % 20 == 3) {
            const fs::path folder = tmp->path() / ("folder" + std::to_string(i));
            fs::create_directories(folder);
            mixed.push_back(FromUtf8(folder.string()));
        }
        mixed.push_back(FromUtf8((tmp->path() / ("img" + std::to_string(i) + ".kzi")).string()));
    }
    ASSERT_EQ(mixed.size(), 105u);
    EXPECT_EQ(Sheet(mixed)->PageCount(), 100);

    // only folders: the handler takes nothing
    auto* page = Create<IShellPropSheetExt>(kPropPage, IID_IShellPropSheetExt);
    EXPECT_EQ(InitializeWith(page, { FromUtf8(tmp->str()) }), E_FAIL);
    page->Release();
}

TEST_F(PropertyPage, TitlesOfOneAndOfSeveralImages)
{
    const auto one = Sheet({ u"/srv/backup/a.kzi" });
    ASSERT_EQ(one->PageCount(), 1);
    EXPECT_EQ(one->PageTitle(0), QStringLiteral("Kelvo Kastervol"));
    const auto two = Sheet({ u"/srv/backup/montag.kzi", u"/srv/backup/sicherung-des-servers-vom-dezember.kzi" });
    ASSERT_EQ(two->PageCount(), 2);
    // With several images the page title has to tell them apart, so it is the file name without
    // folder and extension instead of the fixed title.
    EXPECT_EQ(two->PageTitle(0), QStringLiteral("montag"));
    // "sicherung-des-servers" has 21 characters and with the three dots reaches 24, the most a
    // title may have.
    EXPECT_EQ(two->PageTitle(1), QStringLiteral("sicherung-des-servers..."));
    EXPECT_LE(two->PageTitle(1).size(), 24);
}

TEST_F(PropertyPage, FactsAndDiskTreeOfAnImage)
{
    const auto paths = image_test::WriteImageSegments(TwoDriveImage(), tmp->str(), "zwei.kzi");
    ASSERT_EQ(paths.size(), 1u);
    const auto sheet = Sheet({ FromUtf8(paths.front()) });
    ASSERT_EQ(sheet->PageCount(), 1);
    QWidget* page = sheet->PageWidget(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Value(page, 1503), QStringLiteral("Image-Datei:"));
    EXPECT_EQ(Value(page, 1505), QStringLiteral("Erstellt am:"));
    // The time is checked by its form alone, two digits in each place, so the test does not rest
    // on one particular clock reading.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d, \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Value(page, 1513))
                    .hasMatch())
        << Value(page, 1513).toStdString();
    EXPECT_EQ(Value(page, 1514), QStringLiteral("pc1"));
    EXPECT_EQ(Value(page, 1515), QStringLiteral("anna"));
    EXPECT_EQ(Value(page, 1516), QStringLiteral("Image der belegten Sektoren"));
    EXPECT_EQ(Value(page, 1517), QStringLiteral("Nein"));
    EXPECT_EQ(Value(page, 1518), QStringLiteral("Nein"));
    EXPECT_EQ(Value(page, 1519), QStringLiteral("Nein"));
    EXPECT_EQ(Value(page, 1520), QStringLiteral("1"));
    // Sizes are cut to whole megabytes, not rounded: the free region of 1.5 MiB appears as 1 MB.
    // The region with flag 0x10 has no line, and the volume letter stored as a small e is shown as
    // E:.
    EXPECT_EQ(Tree(page),
        (QStringList { QStringLiteral("Ohne Namen (, 16 MB)"), QStringLiteral("  DATEN E: (Volume, 8 MB)"),
            QStringLiteral("  Nicht zugeordnet (1 MB)"), QStringLiteral("Platte (Basisdatenträger, 32 MB)"),
            QStringLiteral("  Ohne Namen (Volume, 4 MB)") }));

    QWidget* window = sheet->Window();
    // Gives the window its preferred size first, so the saved picture shows the whole layout.
    window->resize(window->sizeHint());
    const QString file = QString::fromStdString(OutputFolder() + "/property-page.png");
    EXPECT_TRUE(window->grab().save(file));
}

TEST_F(PropertyPage, AnUnreadableFileShowsDashes)
{
    // Two different failures, a file whose content is no image and a path that does not exist,
    // must lead to the same page.
    const std::string broken = tmp->writeFile("kaputt.kzi", "no image at all").string();
    const auto sheet = Sheet({ FromUtf8(broken), u"/srv/nicht-da.kzi" });
    ASSERT_EQ(sheet->PageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        QWidget* page = sheet->PageWidget(p);
        // These ids are the value labels; the captions beside them have ids of their own and are
        // not replaced by dashes.
        for (int id = 1513; id <= 1520; ++id)
            EXPECT_EQ(Value(page, id), QStringLiteral("-")) << id;
        EXPECT_EQ(Tree(page), QStringList { QStringLiteral("Das Image enthält keine Laufwerke") });
    }
    // OK reaches every page, which takes it
    EXPECT_TRUE(sheet->Apply());
    QWidget* window = sheet->Window();
    window->resize(window->sizeHint());
    EXPECT_TRUE(window->grab().save(QString::fromStdString(OutputFolder() + "/property-page-unreadable.png")));
}

TEST_F(PropertyPage, AMissingTextRaisesTheInternalErrorBox)
{
    // a resource library without text 526
    std::ifstream in(plugins + "/selbrook");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("526\t");
    ASSERT_NE(at, std::string::npos);
    // Removes the whole line, from the number through its newline: for a line at 40 whose newline
    // is at 60, that is 60 + 1 - 40 = 21 characters. A leftover newline would put an empty line
    // into the library.
    text.erase(at, text.find('\n', at) + 1 - at);
    std::ofstream(plugins + "/selbrook", std::ios::trunc) << text;

    ui::test::MessageScript script;
    // The box comes up while the page is being filled, so it has to be expected before the sheet
    // is built.
    script.expect(QStringLiteral("MAKESTRRESOURCE called with wrong ID: 526 (716)"), ui::Ok);
    const auto sheet = Sheet({ u"/srv/nicht-da.kzi" });
    QWidget* page = sheet->PageWidget(0);
    // The placeholder line is still added, just with empty text: a missing resource costs the
    // wording but not the page.
    EXPECT_EQ(Tree(page), QStringList { QString() });
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().caption, QStringLiteral("INTERNAL ERROR"));
    EXPECT_EQ(script.shown().front().icon, ui::Icon::Error);
}

} // namespace
} // namespace shellex_test
