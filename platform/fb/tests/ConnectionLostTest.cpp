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

#include <functional>

namespace {

// a server of the test's own with a connection c to a new database on it
class ConnectionLost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto konto = testing_support::serverConfig();
        if (!konto)
            GTEST_SKIP() << testing_support::noServerMessage();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        c.setProtocol(fb::Protocol::Tcp);
        c.setServer(server.server());
        c.setDatabaseName(QString::fromStdString((server.folder() / "lost.fdb").string()));
        c.setUserName(konto->user);
        c.setPassword(konto->password);
        c.createDatabase(8192, false);
    }

    // a table KUNDE; the connection takes itself up again where a statement meets it lost
    // (counted in versuche), and its errors are noted in gemeldet
    void wiederVerbindend()
    {
        c.executeImmediate(QStringLiteral("create table KUNDE (ID integer not null primary key, NAME varchar(40))"));
        c.reconnectWhenLost = [this](fb::Connection& x) {
            ++versuche;
            fb::reconnect(x);
            return true;
        };
        c.onError = [this](const fb::Error& e, bool&) { gemeldet.push_back(e); };
    }

    testing_support::OwnServer server;
    fb::Connection c;
    int versuche = 0;
    std::vector<fb::Error> gemeldet;
};

TEST_F(ConnectionLost, TheServerGoesAwayAndComesBack)
{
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

// Rows posted in a transaction that the lost connection took with it: the server never kept
// them, yet the data sets showed them as stored. After the reconnect a row inserted in that
// transaction is being inserted again and a changed one edited again, with everything typed
// since, so that one post and a commit store each row once.
TEST_F(ConnectionLost, RowsPostedInTheLostTransactionArePostedAgain)
{
    c.executeImmediate(QStringLiteral(
        "create table KUNDE (ID integer not null primary key, NAME varchar(40), ORT varchar(40), RABATT integer)"));
    c.executeImmediate(QStringLiteral("insert into KUNDE (ID, NAME, ORT, RABATT) values (7, 'Alt', 'Berlin', 1)"));
    c.defaultTransaction().commit();

    fb::Transaction t(c);
    t.setAutoCommit(false);
    auto zeilen = [&](const QString& where) {
        auto q = std::make_unique<fb::Query>(c, &t);
        q->setSql(QStringLiteral("select ID, NAME, ORT, RABATT from KUNDE where ") + where);
        q->setRequestLive(true);
        q->open();
        return q;
    };
    auto setze = [](fb::Query& q, const char* spalte, const QVariant& wert) {
        q.fieldByName(QString::fromLatin1(spalte)).setValue(wert);
    };
    auto wert = [](fb::Query& q, const char* spalte) { return q.fieldByName(QString::fromLatin1(spalte)).value(); };

    // a new row posted at once, then typed on (the form's way), its last change not yet posted
    auto neu = zeilen(QStringLiteral("ID = -1"));
    neu->append();
    setze(*neu, "ID", 1);
    setze(*neu, "RABATT", 3);
    ASSERT_TRUE(neu->post());
    neu->edit();
    setze(*neu, "NAME", QStringLiteral("Müller"));
    ASSERT_TRUE(neu->post());
    neu->edit();
    setze(*neu, "ORT", QStringLiteral("Köln"));
    // a stored row changed and posted, then left in browse
    auto alt = zeilen(QStringLiteral("ID = 7"));
    alt->edit();
    setze(*alt, "NAME", QStringLiteral("Neu"));
    ASSERT_TRUE(alt->post());
    // a row posted and deleted again in the same transaction is gone for good
    auto weg = zeilen(QStringLiteral("ID = -1"));
    weg->append();
    setze(*weg, "ID", 9);
    ASSERT_TRUE(weg->post());
    weg->remove();

    // a grid: one row posted, the next one being typed; only the row being typed is taken up
    // again, the posted one goes back to what the database holds (none)
    auto raster = zeilen(QStringLiteral("ID = -1"));
    raster->append();
    setze(*raster, "ID", 11);
    ASSERT_TRUE(raster->post());
    raster->append();
    setze(*raster, "ID", 12);
    setze(*raster, "NAME", QStringLiteral("Zwei"));

    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    EXPECT_THROW(neu->post(), fb::Error);
    EXPECT_EQ(neu->state(), fb::DataSetState::Edit);
    EXPECT_THROW(fb::reconnect(c), fb::Error);
    EXPECT_EQ(neu->state(), fb::DataSetState::Edit) << "a reconnect that failed changes nothing";

    ASSERT_TRUE(server.start()) << server.output().toStdString();
    fb::reconnect(c);
    EXPECT_FALSE(t.started());
    ASSERT_EQ(neu->state(), fb::DataSetState::Insert);
    EXPECT_EQ(neu->rowCount(), 0);
    EXPECT_EQ(wert(*neu, "ID").toInt(), 1);
    EXPECT_EQ(wert(*neu, "NAME").toString(), QStringLiteral("Müller"));
    EXPECT_EQ(wert(*neu, "ORT").toString(), QStringLiteral("Köln"));
    EXPECT_EQ(wert(*neu, "RABATT").toInt(), 3);
    ASSERT_EQ(alt->state(), fb::DataSetState::Edit);
    EXPECT_EQ(wert(*alt, "NAME").toString(), QStringLiteral("Neu"));
    EXPECT_EQ(weg->state(), fb::DataSetState::Browse);
    EXPECT_EQ(weg->rowCount(), 0);

    ASSERT_EQ(raster->state(), fb::DataSetState::Insert);
    EXPECT_EQ(raster->rowCount(), 0);
    EXPECT_EQ(wert(*raster, "ID").toInt(), 12);

    ASSERT_TRUE(neu->post());
    ASSERT_TRUE(alt->post());
    ASSERT_TRUE(raster->post());
    t.commit();
    // committed: a later reconnect has nothing to take up again
    neu->edit();
    EXPECT_EQ(neu->state(), fb::DataSetState::Edit);
    neu->cancel();
    neu->close();
    alt->close();
    weg->close();
    raster->close();

    fb::Cursor lesen(c);
    lesen.setSql(QStringLiteral("select ID, NAME, ORT, RABATT from KUNDE order by ID"));
    lesen.open();
    std::vector<QString> gelesen;
    for (; !lesen.eof(); lesen.next())
        gelesen.push_back(QStringLiteral("%1 %2 %3 %4")
                              .arg(lesen.fields(0).asInteger())
                              .arg(lesen.fields(1).asString(), lesen.fields(2).asString())
                              .arg(lesen.fields(3).asInteger()));
    lesen.close();
    EXPECT_EQ(gelesen,
        (std::vector<QString> {
            QStringLiteral("1 Müller Köln 3"), QStringLiteral("7 Neu Berlin 1"), QStringLiteral("12 Zwei  0") }));
    c.dropDatabase();
}

// The server restarted while the program sat idle: the attachment is dead, and the program
// learns so only when an action fails. Where nothing of the lost attachment needs keeping,
// that first action takes the connection up again (reconnectWhenLost) and works.
TEST_F(ConnectionLost, AfterARestartWhileIdleTheFirstActionWorks)
{
    wiederVerbindend();
    c.executeImmediate(QStringLiteral("insert into KUNDE (ID, NAME) values (1, 'Alt')"));
    auto zaehlen = [&](const QString& where) {
        fb::Cursor lesen(c);
        lesen.setSql(QStringLiteral("select count(*) from KUNDE where ") + where);
        lesen.open();
        return lesen.fields(0).asInteger();
    };
    // what the program holds while it sits idle: a read done (its read transaction stays
    // open), a data set of the default transaction open
    EXPECT_EQ(zaehlen(QStringLiteral("ID = 1")), 1);
    fb::Query liste(c);
    liste.setSql(QStringLiteral("select ID, NAME from KUNDE"));
    liste.setRequestLive(true);
    liste.open();
    fb::Transaction gelesen(c);
    fb::Query imGelesenen(c, &gelesen);
    imGelesenen.setSql(QStringLiteral("select ID, NAME from KUNDE"));

    struct Fall
    {
        const char* was;
        std::function<void()> vorher; // before the restart (none: nothing)
        std::function<void()> tun;
        QString pruefen; // the rows that tell it worked
    };
    const Fall faelle[] = {
        { "a read in the default transaction", {}, [&] { EXPECT_EQ(zaehlen(QStringLiteral("ID = 1")), 1); },
            QStringLiteral("ID = 1") },
        { "a row posted by a data set of the default transaction", {},
            [&] {
                liste.append();
                liste.fieldByName(QStringLiteral("ID")).setInteger(2);
                liste.fieldByName(QStringLiteral("NAME")).setString(QStringLiteral("Gespeichert"));
                ASSERT_TRUE(liste.post());
                EXPECT_EQ(liste.state(), fb::DataSetState::Browse);
            },
            QStringLiteral("ID = 2 and NAME = 'Gespeichert'") },
        { "a data set opened again", {},
            [&] {
                liste.open();
                EXPECT_EQ(liste.recordCount(), 2);
            },
            QStringLiteral("ID = 2") },
        { "a statement that begins a transaction", {},
            [&] {
                fb::Transaction t(c);
                fb::Statement s(c, &t);
                s.setSql(QStringLiteral("insert into KUNDE (ID, NAME) values (3, 'Eigene')"));
                ASSERT_TRUE(s.execute());
                t.commit();
            },
            QStringLiteral("ID = 3") },
        { "a plain select in a transaction that had begun and wrote nothing",
            [&] {
                imGelesenen.open();
                ASSERT_TRUE(gelesen.started());
            },
            [&] {
                imGelesenen.open();
                EXPECT_EQ(imGelesenen.recordCount(), 3);
            },
            QStringLiteral("ID = 3") },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        if (f.vorher)
            f.vorher();
        ASSERT_TRUE(server.stop()) << server.output().toStdString();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        const int vorher = versuche;
        try {
            f.tun();
        } catch (const fb::Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        EXPECT_EQ(versuche, vorher + 1);
        EXPECT_TRUE(gemeldet.empty()) << gemeldet.front().message().toStdString();
        gemeldet.clear();
        EXPECT_EQ(zaehlen(f.pruefen), 1);
    }
    liste.close();
    imGelesenen.close();
    gelesen.commit();
    c.dropDatabase();
}

// Where the lost attachment held something of worth, or the server is still away, the error
// of the lost connection passes on as before and the program decides.
TEST_F(ConnectionLost, NoQuietRetryWhereTheLostAttachmentHeldWrites)
{
    wiederVerbindend();
    auto verloren = [&](const std::function<void()>& tun) {
        gemeldet.clear();
        try {
            tun();
            ADD_FAILURE() << "ran on the lost attachment";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(fb::connectionLost(e)) << e.message().toStdString();
        }
        ASSERT_EQ(gemeldet.size(), 1u);
        EXPECT_TRUE(fb::connectionLost(gemeldet.front()));
    };
    auto lesen = [&] {
        fb::Cursor l(c);
        l.setSql(QStringLiteral("select count(*) from KUNDE"));
        l.open();
    };

    // a write not committed in a transaction: neither a read elsewhere nor a write in it
    // takes the connection up again behind its back
    fb::Transaction t(c);
    fb::Statement s(c, &t);
    s.setSql(QStringLiteral("insert into KUNDE (ID, NAME) values (1, 'Offen')"));
    ASSERT_TRUE(s.execute());
    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    verloren(lesen);
    s.setSql(QStringLiteral("insert into KUNDE (ID, NAME) values (2, 'Offen')"));
    verloren([&] { s.execute(); });
    EXPECT_EQ(versuche, 0);
    fb::reconnect(c);

    // a write in a transaction begun by a read: it may belong to what was read
    fb::Transaction begonnen(c);
    fb::Statement r(c, &begonnen);
    r.setSql(QStringLiteral("select count(*) from KUNDE"));
    ASSERT_TRUE(r.execute());
    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    fb::Statement w(c, &begonnen);
    w.setSql(QStringLiteral("insert into KUNDE (ID, NAME) values (3, 'Begonnen')"));
    verloren([&] { w.execute(); });
    EXPECT_EQ(versuche, 0);

    // the server still away: the handler's reconnect fails, the error passes on
    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    verloren(lesen);
    EXPECT_EQ(versuche, 1);
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    lesen();
    EXPECT_EQ(versuche, 2);
    c.dropDatabase();
}

// Writes by plain statements in a transaction the lost connection took with it: nothing takes
// them up again. The transaction does not go on as if they were there: after the reconnect its
// statements, posts and its commit say in German that the entries are lost, until its owner
// rolls it back; then it works as a new one. Rows a data set posted in another transaction and
// a transaction that only set a savepoint and took a lock go on as before.
TEST_F(ConnectionLost, StatementWritesLostWithTheConnectionAreSaid)
{
    c.executeImmediate(QStringLiteral("create table KUNDE (ID integer not null primary key, NAME varchar(40))"));
    auto neuerKunde = [&](fb::Transaction& t, int id) {
        fb::Statement s(c, &t);
        s.setSql(QStringLiteral("insert into KUNDE (ID, NAME) values (%1, 'Statement')").arg(id));
        s.execute();
    };
    auto verloren = [&](const std::function<void()>& tun) {
        try {
            tun();
            ADD_FAILURE() << "went on as if the lost writes were there";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(fb::writesLost(e)) << e.message().toStdString();
            EXPECT_FALSE(fb::connectionLost(e));
            EXPECT_EQ(e.message(), fb::writesLostText());
        }
    };

    fb::Transaction geschrieben(c); // a row inserted by a statement
    neuerKunde(geschrieben, 1);
    fb::Transaction gepostet(c); // a row posted by a data set
    fb::Query q(c, &gepostet);
    q.setSql(QStringLiteral("select ID, NAME from KUNDE where ID = -1"));
    q.setRequestLive(true);
    q.open();
    q.append();
    q.fieldByName(QStringLiteral("ID")).setInteger(2);
    ASSERT_TRUE(q.post());
    fb::Transaction gesichert(c); // only a savepoint and a lock
    gesichert.savepoint(QStringLiteral("NUR"));
    fb::Statement sperre(c, &gesichert);
    sperre.setSql(QStringLiteral("update KUNDE set NAME = NAME where ID = 2"));
    sperre.setLostWithoutHarm(true);
    sperre.execute();

    ASSERT_TRUE(server.stop()) << server.output().toStdString();
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    fb::reconnect(c);

    EXPECT_TRUE(geschrieben.writesLost());
    EXPECT_TRUE(geschrieben.started()) << "an owner that ends only a started transaction meets the loss";
    verloren([&] { neuerKunde(geschrieben, 3); });
    verloren([&] { geschrieben.commit(); });
    verloren([&] { geschrieben.savepoint(QStringLiteral("DANACH")); });
    EXPECT_FALSE(gepostet.writesLost());
    EXPECT_FALSE(gesichert.writesLost());
    ASSERT_EQ(q.state(), fb::DataSetState::Insert);
    ASSERT_TRUE(q.post());
    gepostet.commit();
    gesichert.commit();

    // the owner takes note: rolled back, the transaction is a new one
    geschrieben.rollback();
    EXPECT_FALSE(geschrieben.writesLost());
    EXPECT_FALSE(geschrieben.started());
    neuerKunde(geschrieben, 4);
    geschrieben.commit();
    q.close();

    fb::Cursor lesen(c);
    lesen.setSql(QStringLiteral("select list(ID) from (select ID from KUNDE order by ID)"));
    lesen.open();
    EXPECT_EQ(lesen.fields(0).asString(), QStringLiteral("2,4"));
    lesen.close();
    c.dropDatabase();
}

} // namespace
