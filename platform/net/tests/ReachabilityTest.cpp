#include "platform/net/Reachability.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A port of 127.0.0.1 where nothing listens: taken from a listener that is closed again.
quint16 closedPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

TEST(IsPortOpen, ListenerAndClosedPort)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(net::isPortOpen(QStringLiteral("127.0.0.1"), server.serverPort()));
    // an empty host is the local machine
    EXPECT_TRUE(net::isPortOpen(QString(), server.serverPort()));
    EXPECT_FALSE(net::isPortOpen(QStringLiteral("127.0.0.1"), closedPort(), 500ms));
}

TEST(IsPlainHostName, Cases)
{
    struct Case
    {
        const char* host;
        bool plain;
    };
    const Case cases[] = {
        { "127.0.0.1", true },
        { "server-01.local", true },
        { "::1", true },
        { "", false },
        { "-c5", false },
        { "host name", false },
        { "host;rm", false },
        { "host/5143", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::isPlainHostName(QString::fromUtf8(c.host)), c.plain) << c.host;
}

TEST(Ping, LoopbackAnswersAndOddTextsDoNot)
{
    EXPECT_TRUE(net::ping(QStringLiteral("127.0.0.1"), 2000ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(net::ping(QString(), 2000ms));
    EXPECT_FALSE(net::ping(QStringLiteral("-f"), 2000ms));
    EXPECT_FALSE(net::ping(QStringLiteral("127.0.0.1; true"), 2000ms));
    // texts that are refused send nothing and wait for nothing
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}
