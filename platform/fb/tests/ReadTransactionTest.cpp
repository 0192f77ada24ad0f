// The plain selects of an auto-commit transaction read in the connection's read-only read
// transaction: the transaction that writes holds no cursor and commits for good, so the
// database's oldest active and oldest snapshot transaction follow the work; what writes, and
// what must see rows not yet committed, stays in the transaction that writes.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TestDatabase;

const char* kSchema = R"(
create table T (ID integer not null primary key, NAME varchar(40), NOTES blob sub_type text);
create generator G;
create sequence S;
set term ^;
create procedure WRITES returns (N integer) as
begin
  insert into T (ID, NAME) values (1000 + gen_id(G, 1), 'procedure');
  select count(*) from T into :N;
  suspend;
end^
create procedure WRITES_LATER returns (N integer) as
begin
  N = 1;
  suspend;
  insert into T (ID, NAME) values (2000 + gen_id(G, 1), 'later');
  N = 2;
  suspend;
end^
set term ;^
commit;
)";

struct Markers
{
    qint64 oldestActive = 0, oldestSnapshot = 0, next = 0;
};

// the database's transaction markers, read in a transaction of their own (the monitoring
// tables keep one snapshot per transaction)
Markers markers(fb::Connection& c)
{
    fb::Transaction t(c);
    fb::Cursor q(c, &t);
    q.setSql("select MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT, MON$NEXT_TRANSACTION from MON$DATABASE");
    q.open();
    Markers m { q.fields(0).asInt64(), q.fields(1).asInt64(), q.fields(2).asInt64() };
    q.close();
    t.commit();
    return m;
}

class FbReadTransaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TestDatabase::fromTemplate("fb-read-transaction", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
        for (int id = 1; id <= 50; ++id)
            insert(id, QStringLiteral("Zeile %1").arg(id));
    }
    void insert(int id, const QString& name)
    {
        fb::Statement s(*conn);
        s.setSql("insert into T (ID, NAME, NOTES) values (:ID, :NAME, :NAME)");
        s.paramByName("ID").setInteger(id);
        s.paramByName("NAME").setString(name);
        s.execute();
    }
    // the rows another attachment sees
    int committedRows(const QString& where = QStringLiteral("1 = 1"))
    {
        auto other = db->connect();
        fb::Statement s(*other);
        s.setSql("select count(*) from T where " + where);
        s.execute();
        return s.fields(0).asInteger();
    }
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;
};

// A data set that holds its cursor open (rows come as they are needed) and a cursor half
// read do not keep the writes of the default transaction in one unit of work: the oldest
// active and oldest snapshot transaction pass the transactions that ran before.
TEST_F(FbReadTransaction, OpenCursorsOfTheDefaultTransactionLetTheMarkersAdvance)
{
    fb::Query q(*conn);
    q.setSql("select ID, NAME, NOTES from T where ID <= 50 order by ID");
    q.open();
    ASSERT_FALSE(q.allFetched());
    fb::Cursor c(*conn);
    c.setSql("select ID from T where ID <= 50 order by ID desc");
    c.open();
    ASSERT_FALSE(c.eof());
    const Markers before = markers(*conn);
    for (int id = 101; id <= 110; ++id)
        insert(id, "nachher");
    const Markers after = markers(*conn);
    EXPECT_GE(after.oldestActive, before.next);
    EXPECT_GE(after.oldestSnapshot, before.next);
    EXPECT_EQ(committedRows("ID > 100"), 10);

    // both read on where they stood, blobs included
    EXPECT_EQ(q.recordCount(), 50);
    ASSERT_TRUE(q.moveTo(49));
    EXPECT_EQ(q.fieldByName("NOTES").asString(), QString("Zeile 50"));
    int seen = 0;
    for (; !c.eof(); c.next())
        ++seen;
    EXPECT_EQ(seen, 50);
}

// Selects that only read leave the default transaction unstarted; statements that write, lock
// or run a block run in it and are committed after they succeed.
TEST_F(FbReadTransaction, WhatWritesRunsInTheDefaultTransactionAndIsCommitted)
{
    fb::Transaction& tra = conn->defaultTransaction();
    struct Case
    {
        const char* sql;
        bool writes;
    };
    const Case cases[] = {
        { "select count(*) from T", false },
        { "with X as (select ID from T) select max(ID) from X", false },
        { "/* numbers */ select gen_id(G, 1) from rdb$database", false },
        { "select next value for S from rdb$database", false },
        { "select ID from T where ID = 1 with lock", true },
        { "select ID from T where ID = 2 for update", true },
        { "execute block returns (N integer) as begin insert into T (ID, NAME) values (3001, 'block'); "
          "N = 1; suspend; end",
            true },
        { "update T set NAME = 'neu' where ID = 3", true },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        ASSERT_FALSE(tra.started());
        fb::Statement s(*conn);
        s.setSql(k.sql);
        ASSERT_TRUE(s.execute());
        EXPECT_FALSE(tra.started()); // read apart, or written and committed
    }
    EXPECT_EQ(committedRows("ID = 3001"), 1);
    EXPECT_EQ(committedRows("NAME = 'neu'"), 1);

    // generators count on wherever they are read
    fb::Statement g(*conn);
    g.setSql("select gen_id(G, 1) from rdb$database");
    g.execute();
    const qint64 first = g.fields(0).asInt64();
    fb::Cursor n(*conn);
    n.setSql("select gen_id(G, 1) from rdb$database");
    n.open();
    EXPECT_EQ(n.fields(0).asInt64(), first + 1);
    EXPECT_EQ(conn->genId("G"), first + 2);
}

// The read transaction refuses a selectable procedure that writes: refused before its first
// row, the select runs again where it may write, for a statement, a cursor and a data set.
TEST_F(FbReadTransaction, ASelectableProcedureThatWritesRunsInTheDefaultTransaction)
{
    fb::Statement s(*conn);
    s.setSql("select N from WRITES");
    ASSERT_TRUE(s.execute());
    EXPECT_EQ(s.fields(0).asInteger(), 51);
    EXPECT_FALSE(conn->defaultTransaction().started()); // committed
    EXPECT_EQ(committedRows("NAME = 'procedure'"), 1);

    fb::Cursor c(*conn);
    c.setSql("select N from WRITES");
    c.open();
    ASSERT_FALSE(c.eof());
    EXPECT_EQ(c.fields(0).asInteger(), 52);
    c.close();

    fb::Query q(*conn);
    q.setSql("select N as NUMBER_OF_ROWS from WRITES");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("NUMBER_OF_ROWS").asInteger(), 53);
    q.close();
    // what the cursors wrote is committed with the next write
    insert(60, "danach");
    EXPECT_EQ(committedRows("NAME = 'procedure'"), 3);

    // one that writes after its first row fails there once; it then runs where it may write
    fb::Cursor later(*conn);
    later.setSql("select N from WRITES_LATER");
    later.open();
    ASSERT_FALSE(later.eof());
    EXPECT_THROW(later.next(), fb::Error);
    later.close();
    later.open();
    int rows = 0;
    for (; !later.eof(); later.next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

// With auto-commit switched off, the default transaction's reads see the rows it wrote and has
// not committed; switched on again, the next write commits them.
TEST_F(FbReadTransaction, ReadsWithAutoCommitOffSeeTheirOwnRows)
{
    fb::Transaction& tra = conn->defaultTransaction();
    tra.setAutoCommit(false);
    insert(70, "eigene");
    EXPECT_EQ(committedRows("ID = 70"), 0);

    fb::Statement s(*conn);
    s.setSql("select NAME from T where ID = 70");
    s.execute();
    ASSERT_TRUE(s.hasRow());
    EXPECT_EQ(s.fields(0).asString(), QString("eigene"));
    fb::Cursor c(*conn);
    c.setSql("select NAME from T where ID = 70");
    c.open();
    ASSERT_FALSE(c.eof());
    c.close();
    fb::Query q(*conn);
    q.setSql("select ID, NAME from T where ID >= 70");
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    q.close();

    // rows written while auto-commit was off are read where they were written until committed
    tra.setAutoCommit(true);
    c.open();
    EXPECT_FALSE(c.eof());
    c.close();
    insert(71, "danach");
    EXPECT_FALSE(tra.started());
    EXPECT_EQ(committedRows("ID in (70, 71)"), 2);
}

// A cursor read apart for a transaction of the program ends with that transaction, and the
// read transaction ends cleanly with the connection.
TEST_F(FbReadTransaction, CursorsReadApartEndWithTheirTransactionAndTheConnection)
{
    auto t = std::make_unique<fb::Transaction>(*conn);
    t->setAutoCommit(true);
    fb::Cursor c(*conn, t.get());
    c.setSql("select ID from T order by ID");
    c.open();
    ASSERT_FALSE(c.eof());
    EXPECT_FALSE(t->started());
    t.reset();
    EXPECT_FALSE(c.next()); // no further rows

    fb::Query q(*conn);
    q.setSql("select ID, NOTES from T order by ID");
    q.open();
    ASSERT_FALSE(q.allFetched());
    conn->disconnect(); // the open data set takes the rest of its rows first
    EXPECT_EQ(q.recordCount(), 50);
    conn->connect();
    q.open();
    EXPECT_EQ(q.recordCount(), 50);
    q.close();
    conn.reset();
}

} // namespace
