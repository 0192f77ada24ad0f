#include "guardian/daemon/uGuardianProtocol.h"

#include "GuardianTestSupport.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

QByteArray readRecord(QTcpSocket& s, std::chrono::milliseconds wait)
{
    QByteArray got;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < 2624 && std::chrono::steady_clock::now() < deadline) {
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
    slow->write(QByteArray(100, '\x05'));
    slow->waitForBytesWritten(1000);

    auto t0 = std::chrono::steady_clock::now();
    auto reply = exchange(server->port(), request("?ECHO").toBytes());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 2624);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1200ms); // not held up by the slow client

    EXPECT_TRUE(closedByServer(*slow, 6s));
}

// A connection that sends nothing, and one that falls silent after a request, are closed
// after the read time-out.
TEST_F(ServerFixture, SilentConnectionsTimeOut)
{
    auto silent = connectTo(server->port());
    auto once = connectTo(server->port());
    once->write(request("?ECHO").toBytes());
    EXPECT_EQ(readRecord(*once, 3s).size(), 2624);
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 2; }, 2s));

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(closedByServer(*silent, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_TRUE(closedByServer(*once, 2s));
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 0; }, 2s));
}

// At the limit a new client takes the place of the connection that has waited longest for a
// request; while every connection is busy with a request, the new one is closed.
TEST(GuardianServerLimit, NewClientTakesThePlaceOfTheLongestWaiting)
{
    GuardianHome home;
    GuardianServerOptions o;
    o.port = 0;
    o.anyAddress = false;
    o.maxConnections = 3;
    o.readTimeout = 20s;
    GuardianServer server(o);
    ASSERT_TRUE(server.start());

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectTo(server.port()));
        EXPECT_TRUE(waitFor([&] { return server.activeConnections() == i + 1; }, 2s));
    }
    // the second and third are in the middle of a request
    for (int i : { 1, 2 }) {
        held[i]->write(request("?ECHO").toBytes().left(100));
        held[i]->waitForBytesWritten(1000);
    }
    std::this_thread::sleep_for(300ms);

    auto reply = exchange(server.port(), request("?ECHO").toBytes());
    ASSERT_TRUE(reply) << "a new client was shut out by connections that ask nothing";
    EXPECT_EQ(reply->size(), 2624);
    EXPECT_TRUE(closedByServer(*held[0], 2s));
    EXPECT_TRUE(waitFor([&] { return server.activeConnections() == 2; }, 2s));

    // all three busy: a fourth client is closed, the busy ones stay
    held[0] = connectTo(server.port());
    held[0]->write(request("?ECHO").toBytes().left(100));
    held[0]->waitForBytesWritten(1000);
    EXPECT_TRUE(waitFor([&] { return server.activeConnections() == 3; }, 2s));
    std::this_thread::sleep_for(300ms);
    auto extra = connectTo(server.port());
    EXPECT_TRUE(closedByServer(*extra, 2s));
    for (int i : { 1, 2 }) {
        EXPECT_EQ(held[i]->state(), QAbstractSocket::ConnectedState);
        held[i]->write(request("?ECHO").toBytes().mid(100));
        EXPECT_EQ(readRecord(*held[i], 3s).size(), 2624);
    }
}

// A client that sends requests and never reads the replies is held back once its untaken
// replies pass the bound, and dropped when it takes none within the read time-out.
TEST_F(ServerFixture, ClientThatTakesNoRepliesIsHeldBackThenDropped)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    QByteArray burst;
    for (int i = 0; i < 100; ++i)
        burst += request("?ECHO").toBytes();
    // send until the server takes nothing more for half a second (or 128 MB went out)
    constexpr qint64 Limit = 128ll << 20;
    qint64 sent = 0;
    qint64 offset = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    int error = 0;
    while (sent < Limit && std::chrono::steady_clock::now() - lastProgress < 500ms) {
        const ssize_t n
            = ::send(fd, burst.constData() + offset, static_cast<size_t>(burst.size() - offset), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            offset = (offset + n) % burst.size();
            lastProgress = std::chrono::steady_clock::now();
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            break;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_EQ(error, 0);
    // what the socket buffers of both sides hold, and the two bounds
    EXPECT_LT(sent, 64ll << 20) << "the server went on reading requests whose replies are not taken";

    // then dropped: the next send fails
    const bool dropped = waitFor(
        [&] {
            const ssize_t n = ::send(fd, burst.constData(), 1, MSG_NOSIGNAL);
            return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        },
        6s);
    EXPECT_TRUE(dropped);
    ::close(fd);
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 0; }, 2s));
}

TEST_F(ServerFixture, PortInUseFailsAndStopEndsConnections)
{
    GuardianServerOptions o;
    o.port = server->port();
    o.anyAddress = false;
    GuardianServer second(o);
    EXPECT_FALSE(second.start());

    auto s = connectTo(server->port());
    EXPECT_TRUE(waitFor([&] { return server->activeConnections() == 1; }, 2s));
    server->stop();
    EXPECT_TRUE(closedByServer(*s, 2s));
}
