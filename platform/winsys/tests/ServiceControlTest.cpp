#include "platform/winsys/ServiceControl.h"
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"

#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace winsys;
using namespace std::chrono_literals;

namespace {
// the stand-in server program, as the test's registration names it
std::string fakeServer()
{
    return testing_support::PathFromEnv("WINSYS_FAKE_SERVER");
}
} // namespace

namespace {

struct DirectFixture : ::testing::Test
{
    testing_support::TempDir dir;
    ServiceConfig cfg;
    void SetUp() override
    {
        cfg.name = "MorvikDBServer";
        cfg.backend = ServiceBackend::Direct;
        cfg.command = { fakeServer() };
        cfg.pidFile = (dir / "server.pid").string();
    }
    void TearDown() override
    {
        if (pid_t p = directServicePid(cfg))
            kill(p, SIGKILL);
    }
};

} // namespace

TEST_F(DirectFixture, StartStateStop)
{
    auto sc = makeServiceControl(cfg);
    EXPECT_EQ(sc->backend(), ServiceBackend::Direct);
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    ASSERT_TRUE(sc->start());
    EXPECT_EQ(sc->state(), ServiceState::Running);
    pid_t pid = directServicePid(cfg);
    ASSERT_GT(pid, 0);

    // a second start leaves the running process alone
    EXPECT_TRUE(sc->start());
    EXPECT_EQ(directServicePid(cfg), pid);

    // another controller (as a second process would build it) sees the same state
    EXPECT_TRUE(makeServiceControl(cfg)->running());

    EXPECT_TRUE(sc->stop());
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(std::ifstream(cfg.pidFile).good());
}

TEST_F(DirectFixture, KilledServerIsSeenAsStoppedAndStartsAgain)
{
    auto sc = makeServiceControl(cfg);
    ASSERT_TRUE(sc->start());
    pid_t first = directServicePid(cfg);
    kill(first, SIGKILL);
    for (int i = 0; i < 100 && sc->running(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    ASSERT_TRUE(sc->start());
    EXPECT_NE(directServicePid(cfg), first);
    EXPECT_TRUE(sc->stop());
}

TEST_F(DirectFixture, ServerIgnoringTermIsKilled)
{
    cfg.command = { fakeServer(), "--ignore-term" };
    auto sc = makeServiceControl(cfg);
    ASSERT_TRUE(sc->start());
    pid_t pid = directServicePid(cfg);
    EXPECT_TRUE(sc->stop(300ms));
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(DirectFixture, FailuresAndForeignPids)
{
    // a program that ends at once has not started (a plain system program, so that the
    // time it needs to end stays far below the start window even on a loaded machine)
    cfg.command = { "/bin/false" };
    EXPECT_FALSE(makeServiceControl(cfg)->start());

    // a missing program is not installed
    cfg.command = { (dir / "missing").string() };
    EXPECT_EQ(makeServiceControl(cfg)->state(), ServiceState::NotInstalled);
    EXPECT_FALSE(makeServiceControl(cfg)->start());

    // a pid file naming a live process of another program does not count as running,
    // and stopping does not touch that process
    cfg.command = { fakeServer() };
    std::ofstream(cfg.pidFile) << getpid() << "\n";
    auto sc = makeServiceControl(cfg);
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    EXPECT_TRUE(sc->stop());
    EXPECT_TRUE(processAlive(getpid()));
}

TEST(ServiceControl, AutoPicksDirectWithoutSystemdOrUnit)
{
    ServiceConfig c;
    c.command = { "/bin/true" };
    EXPECT_EQ(makeServiceControl(c)->backend(), ServiceBackend::Direct);
    c.unit = "firebird3.0.service";
    EXPECT_EQ(
        makeServiceControl(c)->backend(), machineRunsSystemd() ? ServiceBackend::Systemd : ServiceBackend::Direct);
    c.backend = ServiceBackend::Systemd;
    EXPECT_EQ(makeServiceControl(c)->backend(), ServiceBackend::Systemd);
}

TEST(ServiceControl, SystemdBackendReadsSystemctl)
{
    // a stand-in for systemctl that records its arguments and answers "show"
    testing_support::TempDir dir;
    auto log = dir / "args.log";
    auto script = dir.writeFile("systemctl",
        "#!/bin/sh\n"
        "echo \"$@\" >> '"
            + log.string()
            + "'\n"
              "case \"$1\" in\n"
              "  show) if [ -f '"
            + (dir / "active").string()
            + "' ]; then s=active; else s=inactive; fi\n"
              "        printf 'LoadState=loaded\\nActiveState=%s\\n' \"$s\";;\n"
              "  start) touch '"
            + (dir / "active").string()
            + "';;\n"
              "  stop) rm -f '"
            + (dir / "active").string()
            + "';;\n"
              "esac\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    ServiceConfig c;
    c.backend = ServiceBackend::Systemd;
    c.unit = "firebird3.0.service";
    c.systemctl = script.string();
    auto sc = makeServiceControl(c);
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    EXPECT_TRUE(sc->start(2s));
    EXPECT_EQ(sc->state(), ServiceState::Running);
    EXPECT_TRUE(sc->stop(2s));
    EXPECT_EQ(sc->state(), ServiceState::Stopped);
    std::string args = testing_support::TempDir::readFile(log);
    EXPECT_NE(args.find("start --no-block -- firebird3.0.service"), std::string::npos) << args;
    EXPECT_NE(args.find("stop --no-block -- firebird3.0.service"), std::string::npos) << args;

    c.unit = "missing.service";
    auto script2 = dir.writeFile("systemctl2", "#!/bin/sh\nprintf 'LoadState=not-found\\nActiveState=inactive\\n'\n");
    ASSERT_EQ(chmod(script2.c_str(), 0755), 0);
    c.systemctl = script2.string();
    EXPECT_EQ(makeServiceControl(c)->state(), ServiceState::NotInstalled);
}
