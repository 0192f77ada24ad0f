// The program brenlow in service mode, run as the service manager would run it.
#include "platform/winsys/ProcessTable.h"
#include "platform/winsys/ServiceControl.h"

#include "GuardianTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

using namespace guardian_test;
using namespace std::chrono_literals;

namespace {

// The file is read anew on each call. A missing or unreadable one leaves pid at 0, and the
// liveness check turns the number of a process that is gone into 0 too, so a stale file does not
// count as a running server.
pid_t serverPid(const GuardianHome& home)
{
    std::ifstream in(home.pidFile());
    long pid = 0;
    in >> pid;
    return pid > 0 && winsys::processAlive(static_cast<pid_t>(pid)) ? static_cast<pid_t>(pid) : 0;
}

} // namespace

TEST(Brenlow, ServiceModeAnswersWatchesAndStopsCleanly)
{
    GuardianHome home;
    const quint16 port = freePort();
    home.writeSettings(
        "[PARVELIN]\nInstallType=SERVER\n[DatabaseServer]\nServiceControl=direct\nGuardianPort=" + std::to_string(port)
        + "\n[MorvikDBServer]\nCommand=" + fakeDbServer() + "\nPidFile=" + home.pidFile() + "\n");

    QProcess brenlow;
    // GuardianHome has put BRENLOW_HOME into this process's environment, and the copy taken here
    // hands it to the child, so home must be built first.
    brenlow.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    brenlow.setProcessChannelMode(QProcess::ForwardedChannels);
    brenlow.start(brenlowExe(), { QStringLiteral("S") });
    ASSERT_TRUE(brenlow.waitForStarted(5000));

    std::optional<QByteArray> reply;
    // exchange gives nothing while the daemon is not listening yet, so the request is repeated.
    // The reply that ends the wait stays in `reply` for the checks below.
    ASSERT_TRUE(waitFor([&] { return (reply = exchange(port, request("?ECHO").toBytes(), 500ms)).has_value(); }, 10s));
    ASSERT_EQ(reply->size(), 2624);
    EXPECT_EQ(reply->mid(0, 6), QByteArray("\x05!ECHO"));
    EXPECT_EQ(reply->mid(6), QByteArray(2624 - 6, '\0'));
    EXPECT_FALSE(exchange(port, request("?echo").toBytes(), 400ms));

    // the database server is started by the watch (interval 3: every 4 seconds)
    ASSERT_TRUE(waitFor([&] { return serverPid(home) != 0; }, 8s));
    const pid_t first = serverPid(home);

    // killed, it runs again within the check interval
    kill(first, SIGKILL);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            pid_t p = serverPid(home);
            // The pid file may still hold the killed server's number, so a restart counts once the
            // number differs from first.
            return p != 0 && p != first;
        },
        8s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 7s);
    const pid_t second = serverPid(home);

    // stopping the guardian stops the database server
    kill(static_cast<pid_t>(brenlow.processId()), SIGTERM);
    ASSERT_TRUE(brenlow.waitForFinished(120000));
    // A process killed by the signal itself would report CrashExit; NormalExit with code 0 means
    // SIGTERM led to an orderly return.
    EXPECT_EQ(brenlow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brenlow.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return !winsys::processAlive(second); }, 3s));
    EXPECT_FALSE(exchange(port, request("?ECHO").toBytes(), 300ms));
}

TEST(Brenlow, PortInUseEndsTheServiceAtOnce)
{
    GuardianHome home;
    QTcpServer busy;
    // Port 0 lets the system choose. busy keeps listening until the test ends, so the port written
    // below is taken when brenlow starts.
    ASSERT_TRUE(busy.listen(QHostAddress::Any, 0));
    home.writeSettings("[PARVELIN]\nInstallType=SERVER\n[DatabaseServer]\nServiceControl=direct\nGuardianPort="
        + std::to_string(busy.serverPort()) + "\n[MorvikDBServer]\nCommand=" + fakeDbServer()
        + "\nPidFile=" + home.pidFile() + "\n");
    QProcess brenlow;
    brenlow.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    brenlow.start(brenlowExe(), { QStringLiteral("S") });
    ASSERT_TRUE(brenlow.waitForFinished(5000));
    EXPECT_EQ(brenlow.exitCode(), 1);
    EXPECT_EQ(serverPid(home), 0);
}
