// A server that goes away under an open connection and comes back: the error says in German
// that the connection is lost, a reconnect while the server is still away keeps the old state,
// and once the server answers a reconnect takes the connection up again, so that a row typed
// before is posted and committed after all. The server is one of the test's own.
#include "platform/fb/ConnectionLost.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/OwnServer.h"
#include "platform/fb/testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionLost, TheServerGoesAwayAndComesBack)
{
    const auto konto = testing_support::serverConfig();
    if (!konto)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::OwnServer server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();

    fb::Connection c;
    c.setProtocol(fb::Protocol::Tcp);
    c.setServer(server.server());
    c.setDatabaseName(QString::fromStdString((server.folder() / "lost.fdb").string()));
    c.setUserName(konto->user);
    c.setPassword(konto->password);
    c.createDatabase(8192, false);
    c.executeImmediate(QStringLiteral("create table KUNDE (ID integer not null primary key, NAME varchar(40))"));
    std::vector<fb::Error> gemeldet;
    c.onError = [&](const fb::Error& e, bool&) { gemeldet.push_back(e); };
    int verbunden = 0;
    c.afterConnect = [&](fb::Connection&) { ++verbunden; };

    // a row typed into a data set of a transaction of its own, not yet posted
    fb::Transaction t(c);
    fb::Query q(c, &t);
    q.setSql(QStringLiteral("select ID, NAME from KUNDE"));
    q.setRequestLive(true);
    q.open();
    q.append();
    q.fieldByName(QStringLiteral("ID")).setInteger(1);
    q.fieldByName(QStringLiteral("NAME")).setString(QStringLiteral("Müller"));

    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    try {
        q.post();
        FAIL() << "posted without a server";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(fb::connectionLost(e)) << e.code();
        EXPECT_EQ(e.message().toStdString(), fb::connectionLostText().toStdString());
        EXPECT_FALSE(e.message().contains(QStringLiteral("ISC ERROR")));
    }
    ASSERT_FALSE(gemeldet.empty());
    EXPECT_TRUE(fb::connectionLost(gemeldet.front()));
    EXPECT_EQ(q.state(), fb::DataSetState::Insert);

    // while the server is away a reconnect fails and leaves everything as it was
    EXPECT_THROW(fb::reconnect(c), fb::Error);
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(q.state(), fb::DataSetState::Insert);
    EXPECT_EQ(verbunden, 0);

    // back: taken up again, the typed row posted and committed
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    fb::reconnect(c);
    EXPECT_EQ(verbunden, 1);
    EXPECT_EQ(q.state(), fb::DataSetState::Insert);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Müller"));
    ASSERT_TRUE(q.post());
    t.commit();
    q.close();

    fb::Cursor lesen(c);
    lesen.setSql(QStringLiteral("select NAME from KUNDE where ID = 1"));
    lesen.open();
    ASSERT_FALSE(lesen.eof());
    EXPECT_EQ(lesen.fields(0).asString(), QStringLiteral("Müller"));
    lesen.close();
    c.dropDatabase();
}

} // namespace
