/*
 * Exercises GuardianServer over real loopback sockets: whole and split records, a stalled client,
 * the connection limit, a port in use and stopping. The fixture starts a fresh server for each
 * test with a limit of three connections and a short read timeout, and the timing checks below
 * depend on those values. The socket helpers poll with short waits, because no Qt event loop runs
 * in the test body.
 */
#include "guardian/uGuardianProtocol.h"

#include "GuardianTestSupport.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace guardian;
using namespace guardian_test;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(s->waitForConnected(3000));
    return s;
}

// Returns whatever has arrived when the record is full, the time is up or the peer has closed, so
// callers check the size; an empty result means no reply.
QByteArray readRecord(QTcpSocket& s, std::chrono::milliseconds wait)
{
    QByteArray got;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < 2624 && std::chrono::steady_clock::now() < deadline) {
        // Bytes already buffered are taken before the state is looked at, so a reply followed at
        // once by a close is not lost.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(50)) {
            if (s.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        got += s.readAll();
    }
    return got;
}

// true when the server has closed the connection within the time
bool closedByServer(QTcpSocket& s, std::chrono::milliseconds wait)
{
    return waitFor(
        [&] {
            // The wait also lets the socket notice the close; data that arrives meanwhile is
            // thrown away.
            s.waitForReadyRead(20);
            s.readAll();
            return s.state() != QAbstractSocket::ConnectedState;
        },
        wait);
}

struct ServerFixture : ::testing::Test
{
    GuardianHome home;
    std::unique_ptr<GuardianServer> server;
    void SetUp() override
    {
        GuardianServerOptions o;
        // Port 0 lets the system pick a free port, so tests do not collide with a running
        // guardian; the real number comes from port().
        o.port = 0;
        o.anyAddress = false;
        o.maxConnections = 3;
        o.readTimeout = 1500ms;
        server = std::make_unique<GuardianServer>(o);
        ASSERT_TRUE(server->start());
        ASSERT_NE(server->port(), 0);
    }
};

} // namespace

TEST_F(ServerFixture, AnswersWholeRecordsAndSeveralRequestsPerConnection)
{
    auto s = connectTo(server->port());
    for (int i = 0; i < 3; ++i) {
        // the record may arrive in pieces
        QByteArray rec = request("?ECHO").toBytes();
        s->write(rec.left(1000));
        s->flush();
        s->waitForBytesWritten(1000);
        s->write(rec.mid(1000));
        QByteArray reply = readRecord(*s, 3s);
        ASSERT_EQ(reply.size(), 2624);
        // Length byte 5 and five characters make the six bytes compared; the rest of the reply
        // must be zero.
        EXPECT_EQ(reply.mid(0, 6), QByteArray("\x05!ECHO"));
        EXPECT_EQ(reply.mid(6), QByteArray(2624 - 6, '\0'));
    }
    // no reply to a lower-case command, and the connection still serves the next request
    s->write(request("?echo").toBytes());
    EXPECT_TRUE(readRecord(*s, 300ms).isEmpty());
    s->write(request("?ECHO").toBytes());
    EXPECT_EQ(readRecord(*s, 3s).size(), 2624);
}

TEST_F(ServerFixture, ShortRecordIsDroppedWhileOthersAreServed)
{
    auto slow = connectTo(server->port());
    // 100 of 2624 bytes: the server has to go on waiting for the rest until its read timeout.
    slow->write(QByteArray(100, '\x05'));
    slow->waitForBytesWritten(1000);

    auto t0 = std::chrono::steady_clock::now();
    auto reply = exchange(server->port(), request("?ECHO").toBytes());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 2624);
    // The bound lies below the 1500 ms read timeout, so a server that handled its clients one
    // after the other would miss it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1200ms); // not held up by the slow client

    EXPECT_TRUE(closedByServer(*slow, 6s));
}

TEST_F(ServerFixture, ConnectionsAreBounded)
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(connectTo(server->port()));
    // A client can be connected before the server has counted it, so the test waits for all three
    // before it tries a fourth.
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 3; }, 2s));
    auto extra = connectTo(server->port());
    EXPECT_TRUE(closedByServer(*extra, 2s));

    idle.front()->disconnectFromHost();
    idle.erase(idle.begin());
    // The slot must be seen as free first, or the next request could still be turned away.
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 2; }, 2s));
    auto reply = exchange(server->port(), request("?ECHO").toBytes());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 2624);
}

TEST_F(ServerFixture, PortInUseFailsAndStopEndsConnections)
{
    GuardianServerOptions o;
    o.port = server->port();
    o.anyAddress = false;
    GuardianServer second(o);
    EXPECT_FALSE(second.start());

    auto s = connectTo(server->port());
    // Makes sure that stop() meets a connection the server already holds.
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 1; }, 2s));
    server->stop();
    EXPECT_TRUE(closedByServer(*s, 2s));
}
