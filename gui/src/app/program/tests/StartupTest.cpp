// The start-up of the disk-imaging program: command line, refusals, single instance, the
// first message of the view and the engine access; the program itself as a second start.
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/program/GuiView.h"
#include "gui/src/app/program/tests/AppTestSupport.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace gui;
using halvard_test::AppEnvironment;

namespace {

// an application object whose administrator test and mode dialogs are recorded
struct RecordingApp
{
    RecordingApp(bool admin = true)
    {
        app.isAdministrator = [admin] { return admin; };
        app.runMountDialog = [this](const QString& path) {
            mounted.append(path);
            return 1;
        };
        app.runUnmountDialog = [this](QChar letter) {
            unmounted.append(letter.isNull() ? QStringLiteral("<none>") : QString(letter));
            return unmountStatus;
        };
    }
    ~RecordingApp() { app.ExitInstance(); }

    CGuiApp app;
    QStringList mounted, unmounted;
    int unmountStatus = 0; // what the unmount dialog ends with
};

} // namespace

TEST(CommandLine, SwitchesAreOneLowerCaseCharacter)
{
    struct Case
    {
        QStringList arguments;
        uint16_t mode;
        const char* fileName;
    };
    const Case cases[] = {
        { { "/m", "x.kzi" }, CGuiCommandLineInfo::Mount, "x.kzi" },
        { { "-m", "/home/anna/Sicherung.kzi" }, CGuiCommandLineInfo::Mount, "/home/anna/Sicherung.kzi" },
        { { "-u" }, CGuiCommandLineInfo::Unmount, "" },
        { { "/u", "E" }, CGuiCommandLineInfo::Unmount, "E" },
        { { "-u", "CD" }, CGuiCommandLineInfo::Unmount, "CD" },
        { { "/M", "x.kzi" }, CGuiCommandLineInfo::Normal, "x.kzi" },
        { { "/U" }, CGuiCommandLineInfo::Normal, "" },
        { { "/x", "/mount", "a.kzi", "b.kzi" }, CGuiCommandLineInfo::Normal, "a.kzi" },
        { { "/x.kzi" }, CGuiCommandLineInfo::Normal, "/x.kzi" },
        { {}, CGuiCommandLineInfo::Normal, "" },
    };
    for (const Case& c : cases) {
        CGuiCommandLineInfo info;
        info.Parse(c.arguments);
        EXPECT_EQ(info.mode, c.mode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(info.fileName, c.fileName) << c.arguments.join(' ').toStdString();
    }
}

TEST(Startup, ModesRunTheirDialogAndEnd)
{
    AppEnvironment env;
    const QString image = env.write("Sicherung.kzi", "Kelvo Kastervol ");
    struct Case
    {
        QStringList arguments;
        QStringList mounted, unmounted;
        int exitCode = 0;
    };
    const Case cases[] = {
        { { "/m", image }, { image }, {} },
        { { "/m", env.home() }, {}, {}, 2 }, // a folder: no dialog
        { { "/m", image + ".fehlt" }, {}, {}, 2 },
        { { "-u" }, {}, { "<none>" } },
        { { "/u", "E" }, {}, { "E" } },
        { { "-u", "CD" }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ui::test::MessageScript none;
        RecordingApp r;
        EXPECT_FALSE(r.app.InitInstance(c.arguments));
        EXPECT_EQ(r.app.exitCode(), c.exitCode);
        EXPECT_EQ(r.mounted, c.mounted);
        EXPECT_EQ(r.unmounted, c.unmounted);
        EXPECT_EQ(r.app.mainFrame(), nullptr);
        EXPECT_EQ(r.app.splash(), nullptr) << "no splash outside the normal mode";
    }

    // an unmount that failed (no image drive of the letter, say) ends with 1
    ui::test::MessageScript none;
    RecordingApp failed;
    failed.unmountStatus = native::STATUS_UNSUCCESSFUL;
    EXPECT_FALSE(failed.app.InitInstance({ "/u", "Q" }));
    EXPECT_EQ(failed.app.exitCode(), 1);
}

TEST(Startup, RefusalsShowTheirMessageAndEndWithFailure)
{
    {
        // no administrator
        AppEnvironment env;
        ui::test::MessageScript script;
        script.expect(
            QString::fromUtf8("Kelvo Kastervol benötigt Administratorrechte. Bitte starten Sie das Programm als root."),
            ui::Ok);
        RecordingApp r(false);
        EXPECT_FALSE(r.app.InitInstance({}));
        EXPECT_NE(r.app.exitCode(), 0);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].icon, ui::Icon::Error);
        EXPECT_EQ(script.shown()[0].caption, "Kelvo Kastervol");
        EXPECT_EQ(r.app.mainFrame(), nullptr);
    }
    {
        // the mount mode while another instance runs an exclusive operation
        AppEnvironment env;
        const QString image = env.write("x.kzi", "x");
        CSingleInstance other(env.runtimeFolder());
        ASSERT_TRUE(other.OpenExclusiveLock());
        ASSERT_TRUE(other.LockExclusive(true));
        std::unique_ptr<CResourceModule> m;
        ASSERT_EQ(CResourceModule::Read(env.home() + "/halvardrs.txt", &m), 0);
        QString text;
        ASSERT_TRUE(m->find(kMsgExclusiveRunning, &text));
        ui::test::MessageScript script;
        script.expect(text, ui::Ok);
        RecordingApp r;
        EXPECT_FALSE(r.app.InitInstance({ "/m", image }));
        EXPECT_NE(r.app.exitCode(), 0);
        EXPECT_TRUE(r.mounted.isEmpty());

        // once the operation has ended the mount mode starts, beside a normal instance
        other.LockExclusive(false);
        RecordingApp again;
        EXPECT_FALSE(again.app.InitInstance({ "/m", image }));
        EXPECT_EQ(again.mounted, QStringList { image });
    }
    {
        // no string file: the loader's own English message
        AppEnvironment env(false);
        ui::test::MessageScript script;
        script.expect("Resource DLL halvardrs.txt could not be loaded.", ui::Ok);
        RecordingApp r;
        EXPECT_FALSE(r.app.InitInstance({}));
        EXPECT_NE(r.app.exitCode(), 0);
    }
}

namespace {

// the names of the services' slots that are empty
QStringList EmptySlots(const ProgramServices& services)
{
    // a slot added to ProgramServices is named here too, so that the test below sees it
    static_assert(sizeof(ProgramServices) == 2 * sizeof(std::function<void()>), "name the new slot in EmptySlots()");
    QStringList empty;
    if (!services.engine)
        empty << QStringLiteral("engine");
    if (!services.singleInstance)
        empty << QStringLiteral("singleInstance");
    return empty;
}

} // namespace

// The layers below the application object reach it only through the services it lends them:
// every slot is filled while it lives (an empty one would leave a window without its engine)
// and empty again after its end.
TEST(Startup, TheApplicationObjectFillsEveryServiceWhileItLives)
{
    AppEnvironment env;
    const QStringList all = EmptySlots(ProgramServices());
    EXPECT_EQ(EmptySlots(Services()), all) << "no application object yet";
    {
        RecordingApp r;
        EXPECT_EQ(EmptySlots(Services()), QStringList()) << "empty slots while the application object lives";
        image::CImageEngine* engine = r.app.CreateEngine();
        EXPECT_NE(engine, nullptr);
        EXPECT_EQ(Engine(), engine) << "the helpers' engine is the application object's";
    }
    EXPECT_EQ(EmptySlots(Services()), all);
    EXPECT_EQ(Engine(), nullptr);
}

TEST(Startup, NormalModeOpensTheMainFrameAndRunsTheStartCommand)
{
    AppEnvironment env;
    ui::test::MessageScript none;
    RecordingApp r;
    ASSERT_TRUE(r.app.InitInstance({ "/M", "x.kzi" }));
    EXPECT_TRUE(r.app.commandLine().fileName.isEmpty()) << "the file name is cleared";
    CMainFrame* frame = r.app.mainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Kelvo Kastervol");
    EXPECT_TRUE(frame->isVisible());
    ASSERT_NE(r.app.splash(), nullptr);
    EXPECT_TRUE(r.app.splash()->isVisible());

    QList<uint32_t> commands;
    QObject::connect(r.app.document(), &CGuiDoc::commandExecuted,
        [&](uint32_t id, uint64_t argument) { commands.append(id + uint32_t(argument)); });
    ui::test::processEvents();
    EXPECT_EQ(commands, QList<uint32_t> { kPageStart }) << "no stored settings: the start page";
    EXPECT_EQ(r.app.document()->GetCurrentPage(), kPageStart);
    EXPECT_EQ(r.app.document()->GetTitle(), MakeResString(291));

    // a second startup message finds the page set and runs nothing
    EXPECT_EQ(frame->GetActiveView()->OnStartup(), kPageStart);
    EXPECT_EQ(commands.size(), 1);

    // the engine: made once, initialised with the display names of the string file
    image::CImageEngine* engine = r.app.CreateEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->IsInitialized());
    EXPECT_EQ(r.app.CreateEngine(), engine);
    const basement::CUString* name = engine->FindImplementationName(basement::kImageRegistryGuid, 2);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(QString::fromUtf16(name->c_str(), name->GetLengthInChars()), MakeResString(257));

    // the splash closes after its time
    QPointer<QWidget> splash = r.app.splash();
    QElapsedTimer t;
    t.start();
    while (splash && splash->isVisible() && t.elapsed() < 4000)
        ui::test::processEvents(50);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());

    EXPECT_TRUE(ui::test::grabTo(frame, halvard_test::OutputFolder() + "/main-window.png"));
}

TEST(Startup, TheStartCommandComesFromTheStoredSettings)
{
    struct Case
    {
        std::array<uint32_t, 6> general;
        uint32_t size;
        uint32_t expected;
    };
    const Case cases[] = {
        { { 0, 33002, 0, 1, 1, 10 }, 24, 33002 }, { { 0, 0, 33003, 1, 1, 10 }, 24, 33003 },
        { { 0, 0, 0, 1, 1, 10 }, 24, 33001 }, { { 1, 33002, 0, 1, 1, 10 }, 24, 33001 }, // another format: the defaults
        { { 0, 33002, 0, 1, 1, 10 }, 20, 33001 }, // a short block: the defaults
    };
    for (const Case& c : cases) {
        AppEnvironment env;
        ASSERT_EQ(RegWriteBinary(registry::HKEY_CURRENT_USER, QString::fromLatin1(kSettingsKey) + "\\Settings",
                      "General", c.general.data(), c.size),
            1);
        CGuiDoc doc;
        doc.LoadGeneralSettings();
        CGuiView view(&doc);
        QList<uint32_t> commands;
        QObject::connect(&doc, &CGuiDoc::commandExecuted, [&](uint32_t id, uint64_t) { commands.append(id); });
        ui::test::MessageScript none;
        ASSERT_TRUE(env.UseStrings());
        view.OnStartup();
        EXPECT_EQ(commands, QList<uint32_t> { c.expected });
    }
}

TEST(Startup, ExclusiveLockIsTestedNotHeld)
{
    AppEnvironment env;
    CSingleInstance a(env.runtimeFolder()), b(env.runtimeFolder());
    ASSERT_TRUE(a.OpenExclusiveLock());
    ASSERT_TRUE(b.OpenExclusiveLock());
    EXPECT_EQ(a.TestExclusiveLock(), 1);
    EXPECT_EQ(a.TestExclusiveLock(), 1) << "a test leaves the lock free";
    EXPECT_TRUE(a.LockExclusive(true));
    EXPECT_EQ(b.TestExclusiveLock(), 0);
    EXPECT_FALSE(b.LockExclusive(true));
    EXPECT_TRUE(a.LockExclusive(false));
    EXPECT_EQ(b.TestExclusiveLock(), 1);
}

TEST(Startup, ASecondStartBringsTheFirstWindowForwardAndEnds)
{
    const char* program = std::getenv("HALVARD_TEST_PROGRAM");
    if (!program || !*program)
        GTEST_SKIP() << "HALVARD_TEST_PROGRAM names no program";
    AppEnvironment env;
    ui::test::MessageScript none;
    RecordingApp first;
    ASSERT_TRUE(first.app.InitInstance({}));
    ASSERT_EQ(first.app.singleInstance()->activations(), 0);

    // the program itself, as a second start of the same user
    QProcess second;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(e);
    QElapsedTimer t;
    t.start();
    second.start(QString::fromLocal8Bit(program), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // (a bound against a hang, not a speed: a loaded machine starts slowly)
    while (second.state() != QProcess::NotRunning && t.elapsed() < 30000)
        ui::test::processEvents(20);
    ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    for (int i = 0; i < 50 && first.app.singleInstance()->activations() == 0; ++i)
        ui::test::processEvents(20);
    EXPECT_EQ(first.app.singleInstance()->activations(), 1);

    // the mount mode of the program ends at once for a missing image, beside the first
    QProcess mount;
    mount.setProcessEnvironment(e);
    mount.start(QString::fromLocal8Bit(program), { "/m", env.home() + "/fehlt.kzi" });
    ASSERT_TRUE(mount.waitForFinished(120000));
    EXPECT_EQ(mount.exitCode(), 2);
    EXPECT_EQ(first.app.singleInstance()->activations(), 1);
}

TEST(Startup, ATerminationRequestEndsTheProgramAfterItSavedTheSettings)
{
    const char* program = std::getenv("HALVARD_TEST_PROGRAM");
    if (!program || !*program)
        GTEST_SKIP() << "HALVARD_TEST_PROGRAM names no program";
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program starts only for an administrator";
    AppEnvironment env;
    QProcess run;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(e);
    run.start(QString::fromLocal8Bit(program), {});
    ASSERT_TRUE(run.waitForStarted(10000));
    // the instance listens once it is past its single-instance test
    const QString socket = env.runtimeFolder() + QStringLiteral("/halvard-%1").arg(::geteuid());
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(socket) && run.state() != QProcess::NotRunning && t.elapsed() < 30000)
        ui::test::processEvents(20);
    ASSERT_TRUE(QFileInfo::exists(socket)) << run.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    // (a bound against a hang, not a speed)
    ASSERT_TRUE(run.waitForFinished(120000)) << "the program did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::vector<uint8_t> general;
    EXPECT_EQ(RegReadBinary(
                  registry::HKEY_CURRENT_USER, QString::fromLatin1(kSettingsKey) + "\\Settings", "General", &general),
        24u)
        << "the settings were written on the way out";
}
