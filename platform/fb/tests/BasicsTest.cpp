// Connection, transactions, statements with :NAME parameters, fields, errors, scripts.
#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using testing_support::TestDatabase;

namespace {

// Only ID is required, so a test can insert just the columns it looks at and leave the rest null.
const char* kTable = "create table T (ID integer not null primary key, NAME varchar(40), AMOUNT numeric(15,2), "
                     "QTY double precision, D date, TS timestamp, NOTES blob sub_type text, DATA blob, FLAG smallint)";

TEST(FbBasics, InsertSelectWithNamedParameters)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate(kTable);
    fb::Statement ins(*c);
    ins.setSql("insert into T (ID, NAME, AMOUNT, QTY, D, TS, FLAG) values (:ID, :NAME, :AMOUNT, :QTY, :D, :TS, :ID)");
    // Seven markers but six parameters, since :ID stands for both ID and FLAG.
    ASSERT_EQ(ins.paramCount(), 6);
    ins.paramByName("ID").setInteger(1);
    // Lower case on purpose: parameters are found whatever the case of the name.
    ins.paramByName("name").setString("Erster");
    ins.paramByName("AMOUNT").setDouble(12.345);
    // Text with a decimal comma must reach the double precision column as 1.5.
    ins.paramByName("QTY").setString("1,5");
    ins.paramByName("D").setDate(QDate(2008, 3, 15));
    ins.paramByName("TS").setDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 160)));
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);
    // Only ID and NAME are set again; the other parameters keep the values of the first run.
    ins.paramByName("ID").setInteger(2);
    ins.paramByName("NAME").clear();
    ins.execute();

    fb::Cursor cur(*c);
    cur.setSql("select * from T where ID >= :LOW order by ID");
    cur.paramByName("LOW").setInteger(1);
    cur.open();
    ASSERT_FALSE(cur.eof());
    EXPECT_EQ(cur.fieldByName("ID").asInteger(), 1);
    EXPECT_EQ(cur.fieldByName("NAME").asString(), QString("Erster"));
    // 12.345 was sent to a column with two places, so 12.35 comes back, and as text with a decimal
    // comma.
    EXPECT_DOUBLE_EQ(cur.fieldByName("AMOUNT").asDouble(), 12.35);
    EXPECT_EQ(cur.fieldByName("AMOUNT").asString(), QString("12,35"));
    EXPECT_DOUBLE_EQ(cur.fieldByName("QTY").asDouble(), 1.5);
    EXPECT_EQ(cur.fieldByName("D").asDate(), QDate(2008, 3, 15));
    EXPECT_EQ(cur.fieldByName("TS").asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 160)));
    // FLAG was never set by name; its 1 comes from the second use of :ID.
    EXPECT_EQ(cur.fieldByName("FLAG").asInteger(), 1);
    // NOTES was not in the insert's column list.
    EXPECT_TRUE(cur.fieldByName("NOTES").isNull());
    ASSERT_TRUE(cur.next());
    EXPECT_TRUE(cur.fieldByName("NAME").isNull());
    // A null reads as an empty string, so only isNull tells the two apart.
    EXPECT_EQ(cur.fieldByName("NAME").asString(), QString());
    // The second row was the last: the failing next() is what brings the cursor to eof.
    EXPECT_FALSE(cur.next());
    EXPECT_TRUE(cur.eof());
    EXPECT_THROW(cur.fieldByName("NOPE"), fb::Error);
    EXPECT_THROW(ins.paramByName("NOPE"), fb::Error);
}

// an amount goes into a two-place column rounded half away from zero as the decimal it is,
// whether a number or a typed text; the server reads it back
TEST(FbBasics, AmountsRoundHalfAwayFromZeroToTheirPlaces)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate(kTable);
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00; 1.01 requires rounding the decimal as written. 0.2849 must become 0.28, which rules
    // out rounding in two steps (0.285, then 0.29). The negative cases show that halves move away
    // from zero, and 1e-20 is a number whose text has an exponent.
    const struct
    {
        QVariant value;
        const char* stored;
    } cases[] = {
        { 0.285, "0.29" },
        { 1.005, "1.01" },
        { -0.285, "-0.29" },
        { 2.675, "2.68" },
        { 0.005, "0.01" },
        { 0.2849, "0.28" },
        { 1.0049999, "1.00" },
        { 123456789012.125, "123456789012.13" },
        { 1e-20, "0.00" },
        { 12, "12.00" },
        { QString("0,285"), "0.29" },
        { QString("-1,005"), "-1.01" },
    };
    fb::Statement ins(*c);
    ins.setSql("insert into T (ID, AMOUNT) values (:ID, :AMOUNT)");
    // IDs count up from 1 in the order of the cases, so the ordered select below returns the rows
    // in step with the array.
    int id = 0;
    for (const auto& k : cases) {
        ins.paramByName("ID").setInteger(++id);
        ins.paramByName("AMOUNT").setValue(k.value);
        ins.execute();
    }
    fb::Cursor cur(*c);
    // The server turns the stored amount into text, so the client's own number formatting, with
    // its comma, plays no part in the comparison.
    cur.setSql("select cast(AMOUNT as varchar(30)) from T order by ID");
    cur.open();
    for (const auto& k : cases) {
        // Stops the test if a row is missing, before a field is read past the end.
        ASSERT_FALSE(cur.eof());
        EXPECT_EQ(cur.fields(0).asString(), QString(k.stored)) << k.value.toString().toStdString();
        cur.next();
    }
}

TEST(FbBasics, AnExecuteBlockTakesNamedParametersInItsHeadOnly)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate(kTable);
    fb::Statement s(*c);
    // ":NAME" in the head are parameters (one repeats), in the body the block's variables
    s.setSql("execute block (ID integer = :ID, NAME varchar(40) = :NAME, AS_TOO integer = :ID) returns (N integer) "
             "as\ndeclare variable X integer;\nbegin\n  X = :ID + :AS_TOO;\n"
             "  insert into T (ID, NAME, QTY) values (:ID, :NAME, :X);\n"
             "  select count(*) from T into :N; -- ':NOT_A_PARAMETER'\n  suspend;\nend");
    // The head uses :ID twice and :NAME once, which makes two. The markers in the body and the one
    // in the trailing comment do not count.
    ASSERT_EQ(s.paramCount(), 2);
    // Fills both ID and AS_TOO, so the block computes X = 7 + 7 = 14 and stores it in QTY.
    s.paramByName("ID").setInteger(7);
    s.paramByName("NAME").setString("Block");
    s.execute();
    // The block's suspend delivers one row, which execute itself makes available.
    ASSERT_TRUE(s.hasRow());
    // The table was empty, so the count after the block's own insert is 1.
    EXPECT_EQ(s.fields(0).asInteger(), 1);
    // X exists only as a variable in the block's body, so it is not a parameter.
    EXPECT_THROW(s.paramByName("X"), fb::Error);

    fb::Cursor t(*c);
    t.setSql("select NAME, QTY from T where ID = 7");
    t.open();
    ASSERT_FALSE(t.eof());
    EXPECT_EQ(t.fieldByName("NAME").asString(), QString("Block"));
    EXPECT_DOUBLE_EQ(t.fieldByName("QTY").asDouble(), 14);
}

TEST(FbBasics, ErrorCarriesCodeAndParsableText)
{
    TestDatabase db;
    auto c = db.connect();
    fb::Statement s(*c);
    // Outside the try block: the error is expected from execute, not from setting the text.
    s.setSql("select * from NO_SUCH_TABLE");
    try {
        s.execute();
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        // The general DSQL code comes first; the SQL code -204 tells more closely that the table
        // is unknown.
        EXPECT_EQ(e.code(), fb::isc::dsql_error);
        EXPECT_EQ(e.sqlCode(), -204);
        // the code stands after the first ":" up to the line break, the next label begins with "I"
        const QString text = e.message();
        // Reads the message the way a parser of it would: find the first ":", then the next "I",
        // and take what lies between as the code.
        const int colon = text.indexOf(':');
        const int nextI = text.indexOf('I', colon);
        // The nine digits must follow the colon directly, without a space.
        EXPECT_EQ(text.mid(colon + 1, 9), QString("335544569"));
        // Between colon and label there may be white space after the number, but nothing else.
        EXPECT_EQ(text.mid(colon + 1, nextI - colon - 1).trimmed(), QString("335544569"));
        EXPECT_TRUE(text.contains("NO_SUCH_TABLE")) << text.toStdString();
    }
}

TEST(FbBasics, ExceptionTextFromTheDatabase)
{
    TestDatabase db;
    // runScript uses a connection of its own and commits, so the exception already exists when c
    // connects. The umlauts and the € sign have to survive both the way in and the way back.
    db.runScript(QString::fromUtf8("create exception E_GROSS 'Größe € ungültig';"));
    auto c = db.connect();
    fb::Statement s(*c);
    s.setSql("execute block as begin exception E_GROSS; end");
    try {
        s.execute();
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.serverText().contains(QString::fromUtf8("Größe € ungültig"))) << e.what();
    }
}

TEST(FbBasics, OpenMissingFileGivesIoError)
{
    testing_support::TempDir dir;
    // Sets nothing but the file name, so this also covers a connection with its default settings.
    fb::Connection c;
    c.setDatabaseName(QString::fromStdString((dir / "missing.fdb").string()));
    try {
        c.connect();
        FAIL() << "connected";
    } catch (const fb::Error& e) {
        EXPECT_EQ(e.code(), fb::isc::io_error) << e.what();
    }
    // A failed connect must leave the object in the unconnected state.
    EXPECT_FALSE(c.connected());
}

TEST(FbBasics, ConnectionFacts)
{
    TestDatabase db;
    auto c = db.connect();
    EXPECT_EQ(c->databaseFileName(), db.filePath());
    // The count covers the whole database: c alone gives 1, and c2 raises what c sees to 2.
    EXPECT_EQ(c->attachmentCount(), 1);
    auto c2 = db.connect();
    EXPECT_EQ(c->attachmentCount(), 2);
    c2->disconnect();
    EXPECT_EQ(c->databaseSqlDialect(), 3);
    c->executeImmediate("create generator G_TEST");
    // A new generator starts at 0. The default step of 1 gives 1, and a step of 5 then gives 6.
    EXPECT_EQ(c->genId("G_TEST"), 1);
    EXPECT_EQ(c->genId("G_TEST", 5), 6);
    // The argument must be a plain name; text with further SQL in it has to end in an error.
    EXPECT_THROW(c->genId("G; drop table X"), fb::Error);
}

TEST(FbBasics, Dialect1Database)
{
    TestDatabase db(1);
    auto c = db.connect();
    EXPECT_EQ(c->databaseSqlDialect(), 1);
    // In dialect 1 the type DATE holds a time of day as well, which is why the test expects
    // 03:04:05 back from WHEN_.
    c->executeImmediate("create table D1 (ID integer, WHEN_ date, PRICE numeric(15,2))");
    fb::Statement s(*c);
    s.setSql("insert into D1 values (:ID, :W, :P)");
    s.paramByName("ID").setInteger(1);
    s.paramByName("W").setDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    s.paramByName("P").setDouble(2.5);
    s.execute();
    // The same object goes from an insert to a select; the new text must replace the old statement
    // and its parameters.
    s.setSql("select WHEN_, PRICE from D1");
    s.execute();
    EXPECT_EQ(s.fieldByName("WHEN_").asDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_DOUBLE_EQ(s.fieldByName("PRICE").asDouble(), 2.5);
}

TEST(FbBasics, SavepointRollbackRemovesOnlyLaterRows)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate("create table S (ID integer)");
    fb::Transaction t(*c);
    // Set before the first statement starts the transaction.
    t.setIsolation(fb::Isolation::Concurrency);
    // the second round in a transaction of its own, with the savepoint statements kept
    for (int runde = 0; runde < 2; ++runde) {
        // Belongs to one round, so the second round prepares its insert after the first commit.
        fb::Statement s(*c, &t);
        s.setSql("insert into S values (:ID)");
        s.paramByName("ID").setInteger(10 * runde + 1);
        s.execute();
        // Round 0 inserts 1 before the savepoint and 2 and 3 after it, round 1 inserts 11, then 12
        // and 13. Using the same name again in the next transaction must work.
        t.savepoint("RPos");
        s.paramByName("ID").setInteger(10 * runde + 2);
        s.execute();
        s.paramByName("ID").setInteger(10 * runde + 3);
        s.execute();
        // Undoes only what came after the savepoint. The transaction stays open, so the commit
        // still keeps the first row.
        t.rollbackTo("RPos");
        t.commit();
    }
    fb::Cursor cur(*c);
    cur.setSql("select list(ID) from (select ID from S order by ID)");
    cur.open();
    // One row per round is left: 10 * 0 + 1 and 10 * 1 + 1.
    EXPECT_EQ(cur.fields(0).asString(), QString("1,11"));
    // A savepoint name has to be a plain name too.
    EXPECT_THROW(t.savepoint("x; drop table S"), fb::Error);
}

TEST(FbBasics, TransactionErrorHandlerCanSuppress)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate("create table U (ID integer not null primary key)");
    c->executeImmediate("insert into U values (1)");
    fb::Transaction t(*c);
    long seen = 0;
    // With raise set to false the error is swallowed and execute reports failure through its
    // return value instead.
    t.onError = [&](const fb::Error& e, bool& raise) {
        seen = e.code();
        raise = false;
    };
    fb::Statement s(*c, &t);
    s.setSql("insert into U values (1)");
    EXPECT_FALSE(s.execute());
    // A duplicate primary key is reported with the unique key code.
    EXPECT_EQ(seen, fb::isc::unique_key_violation);
    t.onError = nullptr;
    // Without a handler the same statement throws again, so suppressing an error leaves nothing
    // behind in it.
    EXPECT_THROW(s.execute(), fb::Error);
}

TEST(FbBasics, ObjectsMayOutliveConnectionAndTransaction)
{
    TestDatabase db;
    auto c = db.connect();
    // On the heap so that it can end before the cursor using it, against the usual order of
    // destruction.
    auto t = std::make_unique<fb::Transaction>(*c);
    fb::Cursor cur(*c, t.get());
    cur.setSql("select rdb$relation_id from rdb$database");
    cur.open();
    t.reset(); // rolls back; the cursor lets go
    fb::Statement s(*c);
    s.setSql("select 1 from rdb$database");
    s.execute();
    EXPECT_TRUE(s.prepared());
    c->disconnect();
    // Disconnecting takes the prepared state from the statement, but it keeps its text for the
    // next execute.
    EXPECT_FALSE(s.prepared());
    c->connect();
    EXPECT_TRUE(s.execute()); // prepared again on the new attachment
    // cur and s now outlive their connection, so their destructors must also cope with its
    // absence.
    c.reset();
    EXPECT_FALSE(s.prepared());
}

TEST(FbTestDatabase, TemplatesAreBuiltOnceAndCopied)
{
    int builds = 0;
    // The table is committed before the insert because Firebird needs the DDL committed before the
    // table can be used. The insert is left open for the template code to commit.
    auto build = [&](fb::Connection& c) {
        ++builds;
        c.executeImmediate("create table TPL (ID integer)");
        c.defaultTransaction().commit();
        c.executeImmediate("insert into TPL values (1)");
    };
    // The process id keeps the key apart from other runs; a template file left under the same key
    // would be reused and builds would stay 0.
    const std::string key = "fbtest-" + std::to_string(::getpid());
    auto a = TestDatabase::fromRunTemplate(key, build);
    auto b = TestDatabase::fromRunTemplate(key, build);
    // The second call found the finished file and only copied it.
    EXPECT_EQ(builds, 1);
    EXPECT_NE(a->path(), b->path());
    auto ca = a->connect();
    ca->executeImmediate("insert into TPL values (2)");
    auto cb = b->connect();
    fb::Statement s(*cb);
    s.setSql("select count(*) from TPL");
    s.execute();
    EXPECT_EQ(s.fields(0).asInteger(), 1); // the copies are independent
    // Templates of one process are kept apart from the run's files, so the builder runs once more,
    // now for dialect 1.
    auto d1 = TestDatabase::fromTemplate("fbtest-process", build, 1);
    EXPECT_EQ(d1->dialect(), 1);
    EXPECT_EQ(builds, 2);
    // The run template outlives the test, so the file and its lock file are removed by hand. The
    // path is built with the default dialect 3, as in the calls above.
    const auto tpl = TestDatabase::runTemplatePath(key);
    std::filesystem::remove(tpl);
    std::filesystem::remove(tpl.string() + ".lock");
}

TEST(FbScript, SetTermTriggerCommitWork)
{
    TestDatabase db;
    auto c = db.connect();
    fb::Transaction t(*c);
    fb::Script s(*c, &t);
    // SET TERM makes "^" the terminator, so the semicolons in the trigger body, in its comment and
    // in its literal do not split it.
    s.setSql(R"(/* a schema step */
create table A (ID integer not null, NAME varchar(20), EDITDATE timestamp);
create generator A_GEN;
COMMIT WORK;
-- trigger with a body full of ";"
SET TERM ^ ;
create trigger A_BI for A before insert as
begin
  if (new.ID is null) then new.ID = gen_id(A_GEN, 1); /* ; inside */
  new.NAME = upper(new.NAME) || ';';
end^
SET TERM ; ^
COMMIT WORK;
insert into A (ID, NAME) values (null, 'x');
insert into A (ID, NAME) values (null, 'it''s');
commit;
)");
    std::vector<int> progress;
    s.onProgress = [&](int p) { progress.push_back(p); };
    s.execute();
    // Two creates, the trigger, two inserts and three commits make 8; the two SET TERM lines are
    // not counted.
    EXPECT_EQ(s.statementsExecuted(), 8);
    // Progress is given as a position in the text, so the last report equals its length.
    EXPECT_EQ(progress.back(), s.sql().size());
    fb::Cursor cur(*c);
    cur.setSql("select ID, NAME from A order by ID");
    cur.open();
    // The trigger turns 'x' into "X" and appends ";".
    EXPECT_EQ(cur.fieldByName("NAME").asString(), QString("X;"));
    cur.next();
    EXPECT_EQ(cur.fieldByName("ID").asInteger(), 2);
    // The doubled quote in the script is one quote in the value.
    EXPECT_EQ(cur.fieldByName("NAME").asString(), QString("IT'S;"));
}

TEST(FbScript, FailingStatementReportedWithPosition)
{
    TestDatabase db;
    auto c = db.connect();
    fb::Transaction t(*c);
    fb::Script s(*c, &t);
    const QString text = "create table B (ID integer);\ncommit work;\ninsert into B values (1);\n"
                         "commit;\n\ninsert into NOPE values (2);\ninsert into B values (3);\n";
    s.setSql(text);
    try {
        s.execute();
        FAIL() << "no error";
    } catch (const fb::ScriptError& e) {
        EXPECT_EQ(e.code(), fb::isc::dsql_error);
        EXPECT_EQ(e.line(), 6);
        // The position is that of the statement's first character, not of the line break or blank
        // line before it.
        EXPECT_EQ(e.position(), text.indexOf("insert into NOPE"));
        // The reported statement comes without its semicolon.
        EXPECT_EQ(e.statement(), QString("insert into NOPE values (2)"));
        EXPECT_TRUE(e.message().contains("line 6")) << e.what();
    }
    t.rollback();
    // what was committed before the failing statement stays
    fb::Statement q(*c);
    q.setSql("select count(*) from B");
    q.execute();
    EXPECT_EQ(q.fields(0).asInteger(), 1);
}

// A run cut off after its first commit is run again from the place it noted there.
TEST(FbScript, ResumesAfterTheNotedCommit)
{
    TestDatabase db;
    auto c = db.connect();
    const QString text = "create table R (ID integer not null primary key);\ncommit work;\n"
                         "insert into R values (1);\ninsert into R values (2);\ncommit;\n"
                         "insert into R values (3);\ncommit;\n";
    std::vector<int> notes;
    {
        fb::Transaction t(*c);
        fb::Script s(*c, &t);
        s.setSql(text);
        // Receives how many statements are done at that commit, commits themselves not included.
        s.beforeCommit = [&](int done) { notes.push_back(done); };
        s.beforeStatement = [](int n) {
            // n is the number of statements before this one, so 3 means the fourth, the insert of
            // 3.
            if (n == 3)
                throw std::runtime_error("cut off");
        };
        // An exception thrown by a callback leaves execute as it is, not wrapped into a script
        // error.
        EXPECT_THROW(s.execute(), std::runtime_error);
        t.rollback();
    }
    // One statement stood before the first commit and three before the second; the third commit
    // was never reached.
    EXPECT_EQ(notes, (std::vector<int> { 1, 3 }));
    EXPECT_EQ(fb::Script::sqlStatementCount(fb::Script::split(text)), 4);
    // the second run skips the three statements noted and runs the fourth
    fb::Transaction t(*c);
    fb::Script s(*c, &t);
    s.setSql(text);
    // Resumes with 3, the last number noted, so the create and the first two inserts are passed
    // over.
    s.setResumePoint(notes.back());
    std::vector<int> ran;
    s.beforeStatement = [&](int n) { ran.push_back(n); };
    s.execute();
    // The numbers go on from the start of the text: the fourth statement is still 3, not 0.
    EXPECT_EQ(ran, (std::vector<int> { 3 }));
    fb::Statement q(*c);
    q.setSql("select count(*), sum(ID) from R");
    q.execute();
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    // 1 + 2 + 3: no row is missing, and none was inserted twice, which the primary key would have
    // refused.
    EXPECT_EQ(q.fields(1).asInteger(), 6);
}

// The caller may replace a statement's text or leave it out; a left-out statement counts
// as done for the places noted at commits.
TEST(FbScript, StatementTextReplacesOrLeavesOut)
{
    TestDatabase db;
    auto c = db.connect();
    fb::Transaction t(*c);
    fb::Script s(*c, &t);
    s.setSql("create table S (ID integer);\ncommit;\ninsert into S values (1);\ninsert into S values (2);\n"
             "insert into S values (3);\ncommit;\n");
    std::vector<int> notes;
    s.beforeCommit = [&](int done) { notes.push_back(done); };
    // An empty result leaves the statement out. The text arrives without its semicolon, so it can
    // be matched by its ending.
    s.statementText = [](const QString& text) {
        if (text.endsWith("(2)"))
            return QString();
        return text.endsWith("(3)") ? QString("insert into S values (30)") : text;
    };
    s.execute();
    // The last commit notes 4 although only three statements ran. Without counting the left-out
    // one, a resume from this number would start at the wrong statement.
    EXPECT_EQ(notes, (std::vector<int> { 1, 4 }));
    fb::Statement q(*c);
    q.setSql("select count(*), sum(ID) from S");
    q.execute();
    EXPECT_EQ(q.fields(0).asInteger(), 2);
    // 1 from the unchanged insert and 30 from the replaced one.
    EXPECT_EQ(q.fields(1).asInteger(), 31);
}

TEST(FbScript, SplitKeepsLiteralsAndComments)
{
    auto items = fb::Script::split(
        "select ';' from rdb$database; -- x;y\n/* ; */ select 1 from rdb$database;\nset names win1252;");
    ASSERT_EQ(items.size(), 3u);
    // The ";" in the literal does not end the statement, and the one that does is not part of the
    // text.
    EXPECT_EQ(items[0].text, QString("select ';' from rdb$database"));
    EXPECT_EQ(items[1].kind, fb::Script::Kind::Sql);
    // SET NAMES is recognised but is not sent as SQL.
    EXPECT_EQ(items[2].kind, fb::Script::Kind::Ignored);
    // A literal or comment still open at the end of the text is an error, not a last statement.
    EXPECT_THROW(fb::Script::split("select 'open from x;"), fb::Error);
    EXPECT_THROW(fb::Script::split("select 1 from x; /* open ;"), fb::Error);
    items = fb::Script::split("-- lead\n/* a */ commit work;\nselect 'it''s;' from x;");
    ASSERT_EQ(items.size(), 2u);
    // Leading comments do not hide the commit.
    EXPECT_EQ(items[0].kind, fb::Script::Kind::Commit);
    EXPECT_EQ(items[1].text, QString("select 'it''s;' from x"));
}

// Parameters, and the choice of the read transaction, look past literals, quoted names and
// comments: a ":x" or a "with lock" inside them is text.
TEST(FbStatementText, ParametersAndPlainSelectsSkipLiteralsAndComments)
{
    struct Case
    {
        const char* sql;
        // Null when the text has no parameters and must come back unchanged.
        const char* parsed;
        // Names are expected in upper case, in the order of their markers.
        std::vector<QString> names;
        bool plainSelect;
    };
    // WITH LOCK, CURRENT_TRANSACTION and MON$ tables make a select not plain, even with a comment
    // between WITH and LOCK or with the table name quoted. The name "A""MON$" only contains MON$
    // and 'MON$X' is a literal, so that select stays plain. An unclosed literal swallows the rest
    // of the text without an error, unlike in Script::split.
    const Case cases[] = {
        { "select ':a', \"x:y\" from t where a = :A -- :c\n and b = /* :d */ :b_1",
            "select ':a', \"x:y\" from t where a = ? -- :c\n and b = /* :d */ ?", { "A", "B_1" }, true },
        { "select 'it''s :x' from t where a = :y", "select 'it''s :x' from t where a = ?", { "Y" }, true },
        { "-- lead\n/* with lock */ select 'with lock' from t", nullptr, {}, true },
        { "select * from t with lock", nullptr, {}, false },
        { "select * from t with /* c */ lock", nullptr, {}, false },
        { "select 'a''b', current_transaction from t", nullptr, {}, false },
        { "select * from \"MON$ATTACHMENTS\"", nullptr, {}, false },
        { "select * from \"A\"\"MON$\" where 'MON$X' = ''", nullptr, {}, true },
        { "update t set a = ':x'", nullptr, {}, false },
        { "select ':open from t", "select ':open from t", {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const fb::ParsedSql p = fb::parseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.parsed ? c.parsed : c.sql));
        EXPECT_EQ(p.names, c.names);
        EXPECT_EQ(fb::isPlainSelect(QString::fromUtf8(c.sql)), c.plainSelect);
    }
}

} // namespace

// Statements let go are kept prepared for the next one of the same text; that must never
// share one handle between two live statements nor outlive a change of the table.
TEST(FbBasics, KeptStatementsAreTakenOnceAndGoWithTheMetadata)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate("create table K (ID integer not null primary key, NAME varchar(20))");
    c->executeImmediate("insert into K (ID, NAME) values (1, 'eins')");
    c->executeImmediate("insert into K (ID, NAME) values (2, 'zwei')");
    const QString abfrage = QStringLiteral("select * from K order by ID");
    // The first round leaves its statements behind when the cursors go, and the second can take
    // them up again.
    for (int runde = 0; runde < 2; ++runde) {
        // two cursors of one text open at once, the second time with the kept handle
        fb::Cursor a(*c), b(*c);
        a.setSql(abfrage);
        b.setSql(abfrage);
        a.open();
        b.open();
        ASSERT_FALSE(a.eof());
        ASSERT_FALSE(b.eof());
        // Only a moves on. With one handle between the two cursors, b would not still stand on the
        // first row.
        EXPECT_TRUE(a.next());
        EXPECT_EQ(a.fieldByName("NAME").asString(), QStringLiteral("zwei"));
        EXPECT_EQ(b.fieldByName("NAME").asString(), QStringLiteral("eins"));
    }

    // another attachment changes the table while this one keeps its statements
    auto andere = db.connect();
    andere->executeImmediate("alter table K add MENGE integer");
    andere->disconnect();
    // and this one, while one of its statements of the old form is still prepared: neither
    // that one nor the kept ones come back
    {
        fb::Cursor vorher(*c);
        vorher.setSql(abfrage);
        vorher.open();
        // Closed but still alive, so its statement is prepared while the table changes and is
        // released only afterwards.
        vorher.close();
        c->executeImmediate("alter table K add PREIS numeric(15,2)");
    }
    fb::Cursor neu(*c);
    neu.setSql(abfrage);
    neu.open();
    // ID, NAME, MENGE and PREIS. A statement kept from before either change would lack a column.
    EXPECT_EQ(neu.fieldCount(), 4);
}

// A write kept prepared runs the triggers and checks another attachment added after it was
// prepared, as a write prepared anew does.
TEST(FbBasics, AKeptWriteRunsTheTriggersAndChecksAddedSince)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate("create table W (ID integer not null primary key, NAME varchar(20))");
    const QString einfuegen = QStringLiteral("insert into W (ID, NAME) values (:ID, :NAME)");
    // Each call has its own transaction and statement, so the insert is released at the end and
    // the next call with the same text can use the kept one.
    auto schreiben = [&](int id, const char* name) {
        fb::Transaction t(*c);
        fb::Statement s(*c, &t);
        s.setSql(einfuegen);
        s.paramByName("ID").setInteger(id);
        s.paramByName("NAME").setString(QString::fromLatin1(name));
        s.execute();
        t.commit();
    };
    auto name = [&](int id) {
        fb::Statement s(*c);
        s.setSql("select NAME from W where ID = :ID");
        s.paramByName("ID").setInteger(id);
        s.execute();
        return s.fields(0).asString();
    };
    // Prepares the insert before the trigger and the check exist.
    schreiben(1, "eins");
    EXPECT_EQ(name(1), QStringLiteral("eins"));

    auto andere = db.connect();
    andere->executeImmediate("create trigger W_BI for W before insert as begin new.NAME = upper(new.NAME); end");
    andere->executeImmediate("alter table W add constraint W_ID check (ID < 100)");
    andere->disconnect();

    schreiben(2, "zwei");
    // The upper case shows that the trigger ran although the text was prepared before it was
    // created.
    EXPECT_EQ(name(2), QStringLiteral("ZWEI"));
    // 200 breaks the check ID < 100; the exception leaves the lambda before its commit.
    EXPECT_THROW(schreiben(200, "zweihundert"), fb::Error);
}
