/*
 * Runs the tray form inside the test process and plays its timer by hand: each call of
 * TimerMainTimer is one tick, so no test waits for real intervals. Settings are written before the
 * form is built, because construction already takes the interval and starts the server. The fake
 * server then runs as a child of the test process, and its process number, the restart counter and
 * the log grid show what the form did.
 */
#include "guardian/daemon/uFormMain.h"
#include "guardian/daemon/uServerFunktionen.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/winsys/ProcessTable.h"

#include "GuardianTestSupport.h"

#include <QLabel>
#include <QTableWidget>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace guardian;
using namespace guardian_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct TrayFixture : ::testing::Test
{
    GuardianHome home;
    void settings(const std::string& keepAlive)
    {
        // The tray settings name folder and file separately, so the fake server's path is split
        // here.
        const fs::path fake(fakeDbServer());
        home.writeSettings("[DatabaseServer]\nPathFireBird=" + fake.parent_path().string()
            + "\nNameFireBird=" + fake.filename().string() + "\nKeepAliveInterval=" + keepAlive + "\n");
    }
    pid_t server() { return GetProcessID(QString::fromStdString(fakeDbServer())); }
    void TearDown() override
    {
        // Kills just the children of this process; the same program started by another test run is
        // left alone.
        for (pid_t p : winsys::findProcessIds(fakeDbServer()))
            if (winsys::ProcessEntry e; winsys::readProcess(p, e) && e.parentPid == getpid())
                kill(p, SIGKILL);
    }
};

} // namespace

TEST_F(TrayFixture, StartsWatchesAndEndsTheServer)
{
    settings("3");
    auto form = std::make_unique<TFormMain>(QStringList { "a" });
    ASSERT_TRUE(form->started());
    EXPECT_EQ(form->keepAliveInterval(), 3);
    const pid_t first = server();
    ASSERT_NE(first, 0);
    EXPECT_EQ(form->LabelRestarts->text(), QStringLiteral("0"));
    EXPECT_EQ(form->StringGrid1->item(0, 0)->text(), QStringLiteral("Server gestartet"));
    // The grid has one row more than there were starts: 2 now, 3 after the restart below.
    EXPECT_EQ(form->StringGrid1->rowCount(), 2);
    EXPECT_EQ(form->StringGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("Aktion"));

    form->resize(360, 260);
    form->show();
    form->grab().save(QStringLiteral("brenlow_tray.png"));

    kill(first, SIGKILL);
    // The killed server must be gone first, or the check could still find it and start nothing.
    ASSERT_TRUE(waitFor([&] { return !winsys::processAlive(first); }, 2s));
    // the check runs once the tick counter has passed the interval: the fifth tick
    for (int i = 0; i < 4; ++i)
        form->TimerMainTimer();
    // With interval 3 these four ticks find the counter at 0, 1, 2 and 3, none of them past it;
    // the fifth finds 4 and checks.
    EXPECT_EQ(form->restartCount(), 0);
    form->TimerMainTimer();
    EXPECT_EQ(form->restartCount(), 1);
    EXPECT_EQ(form->LabelRestarts->text(), QStringLiteral("1"));
    const pid_t second = server();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(form->StringGrid1->rowCount(), 3);

    // the server lives as long as the tray guardian
    form.reset();
    EXPECT_TRUE(waitFor([&] { return !winsys::processAlive(second); }, 3s));
}

TEST_F(TrayFixture, FailedStartIsRetriedAtTheNextTick)
{
    // The folder exists but the program does not, which gives 252. The form itself still counts as
    // started.
    home.writeSettings(
        "[DatabaseServer]\nPathFireBird=" + home.str() + "\nNameFireBird=missing\nKeepAliveInterval=0\n");
    TFormMain form({ "A" });
    ASSERT_TRUE(form.started());
    EXPECT_EQ(form.keepAliveInterval(), 0);
    EXPECT_EQ(StartService98(), 252);
    form.TimerMainTimer(); // tick 0: no check yet
    form.TimerMainTimer(); // check fails: the counter is set past the interval
    // 2 is past the interval 0, so the next tick checks again. The failed start is not counted as
    // a restart.
    EXPECT_EQ(form.tickCounter(), 2);
    EXPECT_EQ(form.restartCount(), 0);
}

TEST_F(TrayFixture, WithoutArgumentItRefusesAndLeavesTheServerAlone)
{
    settings("x");
    // Must be in place before the form is built, since the constructor shows the message.
    ui::test::MessageScript script;
    script.expect(QStringLiteral("Diese Anwendung kann nicht direkt gestartet werden."), ui::Ok);
    TFormMain form({});
    EXPECT_FALSE(form.started());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().caption, QStringLiteral("Fehler..."));
    EXPECT_EQ(script.shown().first().icon, ui::Icon::Error);
    EXPECT_EQ(server(), 0);
}

TEST_F(TrayFixture, SettingsAndSingleInstance)
{
    settings("abc");
    TFormMain form({ "A" });
    // A value that is no number falls back to 3.
    EXPECT_EQ(form.keepAliveInterval(), 3);

    TrayInstanceLock one;
    EXPECT_TRUE(one.acquired());
    TrayInstanceLock two;
    EXPECT_FALSE(two.acquired());

    // The form's constructor has already started it.
    EXPECT_EQ(StartService98(), 0); // already running counts as started
    fs::remove(home / "Brenlow.ini");
    // The codes follow the settings step by step: 255 without the file, 254 without PathFireBird,
    // 253 when that folder does not exist.
    EXPECT_EQ(StartService98(), 255);
    home.writeSettings("[DatabaseServer]\nNameFireBird=x\n");
    EXPECT_EQ(StartService98(), 254);
    home.writeSettings("[DatabaseServer]\nPathFireBird=/no/such/folder\nNameFireBird=x\n");
    EXPECT_EQ(StartService98(), 253);
}
