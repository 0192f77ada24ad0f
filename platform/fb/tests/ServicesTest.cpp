// Backup and restore through the service manager, users, dialect, statistics.
#include "platform/fb/Services.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/winsys/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The query must yield a row whose first column is a number, as count(*) does: fields(0) is read
// straight after execute, with no test for an empty result.
int count(fb::Connection& c, const QString& sql)
{
    fb::Statement s(c);
    s.setSql(sql);
    s.execute();
    return s.fields(0).asInteger();
}

// Both backup tests rely on exactly these rows: i runs from 0 to 499, so A gets 500 rows, and B
// gets 2. Changing either number means changing the expected counts after the restores too.
void fill(fb::Connection& c)
{
    c.executeImmediate("create table A (ID integer not null primary key, NAME varchar(30))");
    c.executeImmediate("create table B (ID integer)");
    // The loop runs inside the engine as one statement. The round with i = 7 stores 'Größe 7', the
    // row that the embedded test reads back to check more than the count.
    c.executeImmediate("execute block as declare i integer = 0; begin while (i < 500) do begin "
                       "insert into A values (:i, 'Größe ' || :i); i = i + 1; end "
                       "insert into B values (1); insert into B values (2); end");
}

// every process's command line (what ps shows)
QString allCommandLines()
{
    // One line for each process, with a space after each argument, so that a plain contains() can
    // search the whole system at once.
    QString all;
    for (const winsys::ProcessEntry& p : winsys::listProcesses()) {
        for (const std::string& a : p.arguments)
            all += QString::fromLocal8Bit(a) + QLatin1Char(' ');
        all += QLatin1Char('\n');
    }
    return all;
}

TEST(FbServices, EmbeddedBackupRestoreKeepsRowCounts)
{
    testing_support::TestDatabase db;
    {
        // The scope drops this connection before the backup starts.
        auto c = db.connect();
        fill(*c);
    }
    fb::Services svc;
    QStringList lines;
    svc.onOutput = [&](const QString& l) { lines << l; };
    const QString fbk = QString::fromStdString((db.dir() / "db.fbk").string());
    svc.backup(db.filePath(), fbk);
    EXPECT_TRUE(QFile::exists(fbk));
    EXPECT_FALSE(lines.isEmpty());
    const QString restored = QString::fromStdString((db.dir() / "restored.fdb").string());
    svc.restore(fbk, restored);
    fb::Connection c;
    // The name is set after configure, so connect opens the restored file whatever name configure
    // has put there.
    db.configure(c);
    c.setDatabaseName(restored);
    c.connect();
    EXPECT_EQ(count(c, "select count(*) from A"), 500);
    EXPECT_EQ(count(c, "select count(*) from B"), 2);
    // Row counts would not show damaged text, so one value with letters outside ASCII is compared
    // as well.
    fb::Statement s(c);
    s.setSql("select NAME from A where ID = 7");
    s.execute();
    EXPECT_EQ(s.fields(0).asString(), QString::fromUtf8("Größe 7"));
    // The restore with replace below overwrites this very file, so the connection to it has to end
    // first.
    c.disconnect();
    // restoring over an existing file needs replace
    EXPECT_THROW(svc.restore(fbk, restored), fb::Error);
    svc.restore(fbk, restored, { .replace = true });
}

// The engine's service thread has left the engine when a service returns: a program may
// end (and unload the engine) right after it.
TEST(FbServices, AnEmbeddedServiceLeavesNoThreadOfItsOwn)
{
    testing_support::TestDatabase db;
    // On Linux /proc/self/task holds one folder for each thread of the process, named by the
    // thread's id.
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    fb::Services svc;
    // the first call starts what the engine keeps for the whole process
    svc.databaseStatistics(db.filePath(), true);
    // A thread that is merely slow to end shows up in some runs only, hence the repetition.
    for (int i = 0; i < 20; ++i) {
        // The list is taken anew in each round and compared by id, not by length: a thread that
        // ends meanwhile does no harm, a new one fails the test.
        const QStringList before = threads();
        svc.setSqlDialect(db.filePath(), 3);
        for (const QString& t : threads())
            ASSERT_TRUE(before.contains(t)) << "thread " << t.toStdString() << " after run " << i;
    }
}

TEST(FbServices, BackupToBadPathFailsAndSaysSo)
{
    testing_support::TestDatabase db;
    fb::Services svc;
    try {
        svc.backup(db.filePath(), "/nonexistent-folder/x/db.fbk");
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains("/nonexistent-folder/x/db.fbk")) << e.what();
        EXPECT_TRUE(e.message().contains("failed")) << e.what();
    }
    // Here the source is missing and the target folder is good, the reverse of the case above.
    EXPECT_THROW(
        svc.backup(db.filePath() + ".missing", QString::fromStdString((db.dir() / "m.fbk").string())), fb::Error);
}

TEST(FbServices, ServerBackupShowsNoPassword)
{
    auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db;
    {
        auto c = db.connect();
        fill(*c);
    }
    fb::Services svc;
    svc.setServer(cfg->server);
    svc.setUserName(cfg->user);
    svc.setPassword(cfg->password);
    bool leaked = false;
    int looks = 0;
    svc.onOutput = [&](const QString&) {
        if (looks++ % 20 == 0)
            leaked = leaked || allCommandLines().contains(cfg->password);
    };
    const QString fbk = QString::fromStdString((db.path().parent_path() / "srv.fbk").string());
    svc.backup(QString::fromStdString(db.path().string()), fbk);
    EXPECT_GT(looks, 0);
    EXPECT_FALSE(leaked);
    const QString restored = QString::fromStdString((db.path().parent_path() / "srv-restored.fdb").string());
    svc.restore(fbk, restored);
    fb::Connection c;
    db.configure(c);
    c.setDatabaseName(restored);
    c.connect();
    EXPECT_EQ(count(c, "select count(*) from A"), 500);
    EXPECT_EQ(count(c, "select count(*) from B"), 2);
    // The restored database is a second one beside the one db made, so the test drops it itself.
    c.dropDatabase();

    // a bad path on the server
    EXPECT_THROW(svc.backup(QString::fromStdString(db.path().string()), "/nonexistent-folder/srv.fbk"), fb::Error);
    // wrong password
    fb::Services bad;
    bad.setServer(cfg->server);
    bad.setUserName(cfg->user);
    bad.setPassword("not-the-password");
    try {
        // A fresh file name rules out an existing backup as the reason for the error.
        bad.backup(QString::fromStdString(db.path().string()), fbk + "2");
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        EXPECT_EQ(e.code(), fb::isc::login) << e.what();
    }
}

TEST(FbServices, ServerUsersAndDialect)
{
    auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db(1);
    fb::Services svc;
    svc.setServer(cfg->server);
    svc.setUserName(cfg->user);
    svc.setPassword(cfg->password);
    // The process id keeps test runs that share a server at the same time from using the same
    // user.
    const QString user = "VTEST_" + QString::number(QCoreApplication::applicationPid());
    // Clears a user left behind by an earlier run with the same process id. Usually there is none,
    // and that error is ignored.
    try {
        svc.deleteUser(user);
    } catch (const fb::Error&) {
    }
    svc.addUser({ user, "pw-one", "Max", "", "Muster" });
    {
        fb::Connection c;
        db.configure(c);
        c.setUserName(user);
        c.setPassword("pw-one");
        c.connect();
        c.disconnect();
        // The password changes while the user is disconnected. The old one must then fail and the
        // new one must work, which shows that the change reached the server.
        svc.modifyUser({ user, "pw-two", "", "", "" });
        c.setPassword("pw-one");
        EXPECT_THROW(c.connect(), fb::Error);
        c.setPassword("pw-two");
        c.connect();
    }
    svc.deleteUser(user);

    svc.setSqlDialect(QString::fromStdString(db.path().string()), 3);
    // The connection is opened after the change, so it reports the dialect now stored in the
    // database.
    auto c = db.connect();
    EXPECT_EQ(c->databaseSqlDialect(), 3);
    c->disconnect();
    const QString stats = svc.databaseStatistics(QString::fromStdString(db.path().string()), true);
    EXPECT_TRUE(stats.contains("Database header page information")) << stats.toStdString();
}

} // namespace
