// halvard-shellhost: which plug-ins it trusts, the overlay command, and the desktop files it
// exports, read by the desktop's own tools.
#include "gui/src/extensions/tests/PluginFixture.h"
#include "platform/native/MountManager.h"
#include "platform/registry/Registry.h"
#include "platform/shellext/ImageDrive.h"
#include "platform/shellext/Resources.h"
#include "platform/shellext/host/HandlerRegistry.h"
#include "platform/shellext/host/HostCommands.h"
#include "platform/shellext/host/SelectionMapper.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace shellex_test {
namespace {

namespace fs = std::filesystem;
using namespace shellext;

using Host = PluginFixture;

// Changes one condition at a time and expects a refusal for it. The steps share one plug-in
// folder, so each spoils a different library or restores what it changed; a new step must not
// reuse a library that an earlier one left spoiled.
TEST_F(Host, LoadsOnlyFromASafePluginFolder)
{
    std::string why;
    // The baseline: the untouched library is accepted, so the refusals below come from the changes
    // made before them.
    EXPECT_TRUE(shellhost::IsTrustedLibrary(PluginPath("elstow"), &why)) << why;
    // another folder
    const fs::path elsewhere = tmp->path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(PluginPath("elstow"), elsewhere / "libelstow.so");
    EXPECT_FALSE(shellhost::IsTrustedLibrary((elsewhere / "libelstow.so").string(), &why));
    // The reason is compared too, since a refusal for some other cause would also return false.
    EXPECT_NE(why.find("does not lie in the plug-in folder"), std::string::npos) << why;
    // a link inside the folder that points out of it
    fs::create_symlink(elsewhere / "libelstow.so", fs::path(plugins) / "liblink.so");
    EXPECT_FALSE(shellhost::IsTrustedLibrary(plugins + "/liblink.so", &why));
    // a file others may write
    fs::permissions(PluginPath("dunmere"), fs::perms(0775));
    // 0775 adds the group's write bit. The file keeps this mode to the end of the test, which is
    // why the later steps use elstow and fenwold.
    EXPECT_FALSE(shellhost::IsTrustedLibrary(PluginPath("dunmere"), &why));
    EXPECT_NE(why.find("writable by group or others"), std::string::npos) << why;
    // a folder others may write
    fs::permissions(plugins, fs::perms(0777));
    // libelstow.so itself is unchanged since it was accepted at the start; the 0777 folder around
    // it is enough to refuse it.
    EXPECT_FALSE(shellhost::IsTrustedLibrary(PluginPath("elstow"), &why));
    QString err;
    // The register command applies the same check and passes the reason on. Its exit code 1 means
    // a sound command that failed, unlike 2 for a wrong command line.
    EXPECT_EQ(RunHost({ "register", QString::fromStdString(PluginPath("elstow")) }, nullptr, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("writable by group or others"))) << err.toStdString();
    // Put back before the ownership step, or fenwold could be refused for its folder and not for
    // its owner.
    fs::permissions(plugins, fs::perms(0755));
    // a file not owned by root
    ASSERT_EQ(::chown(PluginPath("fenwold").c_str(), 1234, 1234), 0);
    EXPECT_FALSE(shellhost::IsTrustedLibrary(PluginPath("fenwold"), &why));
    EXPECT_NE(why.find("not owned by root"), std::string::npos) << why;
    // nothing was registered on the way
    EXPECT_TRUE(shellhost::HandlersOf(u"/x.kzi", shellhost::HandlerKind::ContextMenu).empty());
}

// Takes away the Approved value alone and leaves the class and file type keys in place, so the
// empty menu at the end can only come from the missing approval.
TEST_F(Host, RegisteredClassesNeedTheApprovedList)
{
    EXPECT_EQ(RunHost({ "register", QString::fromStdString(PluginPath("elstow")) }), 0);
    // Nothing is created at this path; the name is enough to find the handlers, as the .txt name
    // without any shows.
    EXPECT_EQ(shellhost::HandlersOf(u"/srv/x.kzi", shellhost::HandlerKind::ContextMenu),
        std::vector<std::u16string> { kMount });
    EXPECT_TRUE(shellhost::HandlersOf(u"/srv/x.txt", shellhost::HandlerKind::ContextMenu).empty());
    // a handler taken off the Approved list is no longer offered
    registry::HKEY key = nullptr;
    ASSERT_EQ(registry::RegOpenKeyExW(registry::HKEY_LOCAL_MACHINE,
                  u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", 0,
                  registry::KEY_SET_VALUE, &key),
        0);
    // Success here also proves that registration had written a value named by the class id, since
    // deleting a missing value returns an error.
    ASSERT_EQ(registry::RegDeleteValueW(key, kMount), 0);
    registry::RegCloseKey(key);
    QString out;
    // A menu without entries is an ordinary result: exit code 0 and no output.
    EXPECT_EQ(RunHost({ "menu", "/srv/x.kzi" }, &out), 0);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

// Runs the overlay command without a real mount: HALVARD_MEDIA_DIR makes a folder look like a
// drive, and a probe set by the test answers whether that drive holds an image.
TEST_F(Host, OverlayOfTheFolderOfAMountedImage)
{
    Register({ "fenwold" });
    // The probe compares the whole string, so the drive must arrive with its backslash, as "E:\".
    // TearDown clears the probe again.
    SetImageDriveProbe([](const std::u16string& drive) { return drive == u"E:\\"; });
    const fs::path media = tmp->path() / "media";
    fs::create_directories(media / "E");
    fs::create_directories(media / "E" / "dir");
    fs::create_directories(tmp->path() / "other");
    ::setenv("HALVARD_MEDIA_DIR", media.c_str(), 1);
    // A folder directly below the media folder and named by a letter becomes a drive: media/E
    // turns into E:\.
    EXPECT_EQ(shellhost::MapSelection((media / "E").string()), u"E:\\");
    // A folder deeper down is not translated and comes back as the path it was.
    EXPECT_EQ(
        shellhost::MapSelection((media / "E" / "dir").string()), shellext::FromUtf8((media / "E" / "dir").string()));
    QString out;
    EXPECT_EQ(RunHost({ "overlay", QString::fromStdString((media / "E").string()) }, &out), 0);
    // One line holds the drive, a tab and the icon file, which lies beside the plug-ins: with the
    // plug-ins in /t/shellext it ends in /t/shellext/selbrook-icon0.png.
    EXPECT_EQ(out, QStringLiteral("E:\\\t%1/selbrook-icon0.png\n").arg(QString::fromStdString(plugins)));
    // Exit code 1 means that no overlay claims the folder. The first folder lies inside the drive,
    // the second outside the media folder.
    EXPECT_EQ(RunHost({ "overlay", QString::fromStdString((media / "E" / "dir").string()) }), 1);
    EXPECT_EQ(RunHost({ "overlay", QString::fromStdString((tmp->path() / "other").string()) }), 1);
    ::unsetenv("HALVARD_MEDIA_DIR");
}

// Gives the volume of "/" the letter C in a letters file of the test's own, then checks that its
// mount root alone turns into the drive.
TEST_F(Host, TheMountRootOfALetteredVolumeIsItsDrive)
{
    // The letters file names a volume by this identity, so without one there is nothing to write
    // and the test is skipped.
    const std::string identity = native::DosPath::VolumeOf("/");
    if (identity.empty())
        GTEST_SKIP() << "the root volume has no identity here";
    const fs::path state = tmp->path() / "state";
    fs::create_directories(state);
    ::setenv("HALVARD_STATE_DIR", state.c_str(), 1);
    // The stream is a temporary, closed at the end of this statement, so the line is on disk
    // before MapSelection needs it. Letter and identity are separated by a tab.
    std::ofstream(state / "letters.tab") << "C:\t" << identity << "\n";
    EXPECT_EQ(shellhost::MapSelection("/"), u"C:\\");
    // a folder below it, and a file, stay paths
    EXPECT_EQ(shellhost::MapSelection(tmp->str()), FromUtf8(tmp->str()));
    const std::string file = tmp->writeFile("a.kzi", "x").string();
    EXPECT_EQ(shellhost::MapSelection(file), FromUtf8(file));
    ::unsetenv("HALVARD_STATE_DIR");
    EXPECT_EQ(shellhost::MapSelection("/"), u"/");
}

// Separates the two failure codes: 2 for a command line that cannot be understood, 1 for a sound
// command that cannot be carried out.
TEST_F(Host, WrongCommandLines)
{
    // In order: no command, an unknown command, a class id that is not a GUID, and an export
    // without its --prefix option.
    EXPECT_EQ(RunHost({}), 2);
    EXPECT_EQ(RunHost({ "frobnicate" }), 2);
    EXPECT_EQ(RunHost({ "invoke", "not-a-clsid", "/x.kzi" }), 2);
    EXPECT_EQ(RunHost({ "export-desktop", "/tmp" }), 2);
    // nothing registered: nothing to export
    QString err;
    // This command line is complete, but the test has registered no plug-in, so the code is 1 and
    // the reason goes to the error output.
    EXPECT_EQ(RunHost({ "export-desktop", "--prefix", QString::fromStdString((tmp->path() / "share").string()) },
                  nullptr, &err),
        1);
    EXPECT_TRUE(err.contains(QStringLiteral("not registered"))) << err.toStdString();
}

// ---- the desktop's view

class Desktop : public PluginFixture
{
protected:
    // runs a desktop tool with the test's data folders; its exit code and output
    int Tool(const QString& program, const QStringList& args, QString* output = nullptr)
    {
        // The environment is taken at each call, so what a test inserts counts for the tools it
        // runs afterwards. A tool that does not start, crashes or takes longer than 30 seconds
        // gives -1, which cannot pass for the expected 0.
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return -1;
        // Standard output comes first, then the error output, so a complaint is seen on whichever
        // stream the tool writes it. When waiting fails, the caller's string is left as it was.
        const QString text = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        if (output)
            *output = text;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static bool Have(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

    // Copied when the fixture is constructed, before SetUp sets the HALVARD_ variables of this
    // test. Tools that need those folders must have them inserted by hand.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Exports the desktop files and checks their text, then treats the export folder as an installed
// prefix and lets gio find the type, its handler and the program. The databases must be built
// before gio is asked, and the plug-ins registered and the recorder installed before the launch.
TEST_F(Desktop, ExportedFilesAreReadByTheDesktopTools)
{
    for (const char* tool : { "desktop-file-validate", "update-desktop-database", "update-mime-database", "gio" })
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed";
    // The path of the host program; its folder goes on PATH further down.
    const char* host = std::getenv("SHELLEXT_TEST_HOST");
    ASSERT_TRUE(host && *host);
    Register({ "corvent", "dunmere", "elstow", "fenwold" });
    InstallRecorder();
    const fs::path share = tmp->path() / "share";
    QString out;
    ASSERT_EQ(RunHost({ "export-desktop", "--prefix", QString::fromStdString(share.string()) }, &out), 0)
        << out.toStdString();
    // The command prints the files it wrote, relative to the prefix, one per line. The whole text
    // is compared, so a new file or another order must be entered here as well.
    EXPECT_EQ(out,
        QStringLiteral("mime/packages/halvard.xml\napplications/halvard-image-mount.desktop\n"
                       "applications/halvard-image-properties.desktop\nkio/servicemenus/halvard-image.desktop\n"
                       "kio/servicemenus/halvard-drive.desktop\n"));
    const QString mount = QString::fromStdString((share / "applications" / "halvard-image-mount.desktop").string());
    const QString properties
        = QString::fromStdString((share / "applications" / "halvard-image-properties.desktop").string());
    QString report;
    EXPECT_EQ(Tool("desktop-file-validate", { mount, properties }, &report), 0) << report.toStdString();
    // The validator can print warnings and still exit with 0, so its output must be empty as well.
    EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();
    const std::string mountText = testing_support::TempDir::readFile(mount.toStdString());
    // The id is that of the mount class. %f hands over a single file, while the properties entry
    // below uses %F and takes the whole selection.
    EXPECT_NE(
        mountText.find("Exec=halvard-shellhost invoke {E5EE7DC9-D673-434a-86E1-306EAFD4A4CF} %f\n"), std::string::npos);
    // Keeps the entry out of the application menus while it still serves as a handler of the image
    // type.
    EXPECT_NE(mountText.find("NoDisplay=true\n"), std::string::npos);
    EXPECT_NE(
        testing_support::TempDir::readFile(properties.toStdString()).find("Exec=halvard-shellhost properties %F\n"),
        std::string::npos);
    const std::string drive
        = testing_support::TempDir::readFile(share / "kio" / "servicemenus" / "halvard-drive.desktop");
    EXPECT_NE(
        drive.find("Exec=halvard-shellhost invoke {5B036813-4E35-4421-ADCB-E06925C7A7ED} %f\n"), std::string::npos);
    // Leaves the service menus where a person can look at them. Overwriting lets a second run into
    // the same output folder succeed.
    fs::copy(share / "kio" / "servicemenus", OutputFolder() + "/servicemenus",
        fs::copy_options::overwrite_existing | fs::copy_options::recursive);

    // the MIME database and the application cache of the prefix, as a package installation
    // makes them; the desktop sees the prefix as its user data folder
    ASSERT_EQ(Tool("update-mime-database", { QString::fromStdString((share / "mime").string()) }, &report), 0)
        << report.toStdString();
    ASSERT_EQ(
        Tool("update-desktop-database", { QString::fromStdString((share / "applications").string()) }, &report), 0)
        << report.toStdString();
    // With the prefix as user data folder, gio finds the type and the entries exported above. The
    // configuration folder is the test's own, so default applications chosen by the user who runs
    // the tests have no influence.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(share.string()));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((tmp->path() / "config").string()));
    // The Exec lines name halvard-shellhost without a folder, so the folder of the built host must
    // come first on PATH.
    environment.insert(QStringLiteral("PATH"),
        QString::fromStdString(fs::path(host).parent_path().string()) + u':'
            + environment.value(QStringLiteral("PATH")));
    // The host that gio starts is a separate process and learns the plug-in folder and the
    // registry from these two variables alone.
    environment.insert(QStringLiteral("HALVARD_SHELLEXT_DIR"), QString::fromStdString(plugins));
    environment.insert(
        QStringLiteral("HALVARD_REGISTRY_DIR"), QString::fromStdString((tmp->path() / "registry").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without a session bus and with GIO's local file access, the tools depend on no service of a
    // running desktop session.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    // The blanks in the name test the quoting on the way from gio through the host to the program.
    // The content is a single letter, so the type has to come from the file name.
    const std::string image = tmp->writeFile("Sicherung vom Montag.kzi", "x").string();
    ASSERT_EQ(Tool("gio", { "info", "-a", "standard::content-type", QString::fromStdString(image) }, &report), 0)
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("standard::content-type: application/x-halvard-image")))
        << report.toStdString();
    ASSERT_EQ(Tool("gio", { "mime", "application/x-halvard-image" }, &report), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("halvard-image-mount.desktop"))) << report.toStdString();

    // launching the entry on an image runs the mount command of the plug-in
    ASSERT_EQ(Tool("gio", { "launch", mount, QString::fromStdString(image) }, &report), 0) << report.toStdString();
    const auto recorded = Recorded();
    ASSERT_TRUE(recorded) << "the program was not started";
    // The image must arrive as one argument despite its blanks, after the mount switch.
    EXPECT_EQ(*recorded, (std::vector<std::string> { "/m", image }));
}

// The files the package installs: the same as the host exports from the registered
// plug-ins, the menu entry valid, and the polkit action valid by polkit's own DTD and
// naming the installed program, allowed to open its windows.
TEST_F(Desktop, PackagedFilesMatchTheExportAndThePolicyIsValid)
{
    for (const char* tool : { "desktop-file-validate", "xmllint" })
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed";
    // The first folder holds the files to compare with the export, the second the menu entry and
    // the polkit policy; the third value is the program path that both of those must name.
    const char* packaging = std::getenv("SHELLEXT_TEST_PACKAGING");
    const char* packaged = std::getenv("SHELLEXT_TEST_PACKAGED");
    const char* program = std::getenv("SHELLEXT_TEST_PROGRAM");
    ASSERT_TRUE(packaging && *packaging && packaged && *packaged && program && *program);
    Register({ "corvent", "dunmere", "elstow", "fenwold" });
    const fs::path share = tmp->path() / "share";
    ASSERT_EQ(RunHost({ "export-desktop", "--prefix", QString::fromStdString(share.string()) }), 0);
    // Compared as whole texts, so a change to what the host exports fails here until the packaged
    // copies are changed too.
    for (const char* file : { "mime/packages/halvard.xml", "applications/halvard-image-mount.desktop",
             "applications/halvard-image-properties.desktop", "kio/servicemenus/halvard-image.desktop",
             "kio/servicemenus/halvard-drive.desktop" })
        EXPECT_EQ(testing_support::TempDir::readFile(fs::path(packaging) / file),
            testing_support::TempDir::readFile(share / file))
            << file;

    const QString menuEntry = QString::fromStdString((fs::path(packaged) / "applications/halvard.desktop").string());
    QString report;
    EXPECT_EQ(Tool("desktop-file-validate", { menuEntry }, &report), 0) << report.toStdString();
    EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();
    // The line break in front ties the match to the start of a line, and the one behind it rules
    // out arguments after the program.
    EXPECT_NE(testing_support::TempDir::readFile(menuEntry.toStdString())
                  .find(std::string("\nExec=pkexec ") + program + "\n"),
        std::string::npos);

    const QString policy
        = QString::fromStdString((fs::path(packaged) / "polkit-1/actions/org.kelvo.halvard.policy").string());
    // The DTD is present only where polkit's files are installed. Without it the policy is checked
    // just for being well-formed XML; --nonet keeps xmllint off the network in both cases.
    constexpr char kDtd[] = "/usr/share/polkit-1/policyconfig-1.dtd";
    if (fs::exists(kDtd)) {
        EXPECT_EQ(Tool("xmllint", { "--noout", "--nonet", "--dtdvalid", kDtd, policy }, &report), 0)
            << report.toStdString();
    } else {
        EXPECT_EQ(Tool("xmllint", { "--noout", "--nonet", policy }, &report), 0) << report.toStdString();
    }
    // Reads one annotation of the run action by XPath. The exit code is not looked at: for a
    // missing annotation string() yields an empty text, which then fails the comparison. The trim
    // removes the line break that xmllint adds.
    auto annotation = [&](const char* key) {
        QString value;
        Tool("xmllint",
            { "--nonet", "--xpath",
                QStringLiteral("string(//action[@id='org.kelvo.halvard.run']/annotate[@key='%1'])")
                    .arg(QLatin1String(key)),
                policy },
            &value);
        return value.trimmed().toStdString();
    };
    // pkexec picks the action by this path, so it must equal the program in the menu entry's Exec
    // line.
    EXPECT_EQ(annotation("org.freedesktop.policykit.exec.path"), program);
    EXPECT_EQ(annotation("org.freedesktop.policykit.exec.allow_gui"), "true");
}

} // namespace
} // namespace shellex_test
