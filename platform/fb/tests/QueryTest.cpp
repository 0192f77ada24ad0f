// Data sets: live posting by key with a generator link, callbacks and observers,
// locate and refresh, filters (rows and WHERE), lookups following a master field.
#include "platform/fb/Query.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"
#include "testing/LocalZone.h"

#include <gtest/gtest.h>

namespace {

const char* kSchema = R"(
create table SYS_OPTIONS (ID integer not null primary key, LOCATION integer, OPTIONNAME varchar(100),
  OPTIONVALUE varchar(100), EDITUSER integer default -100, EDITDATE timestamp);
create table BAS_CUSTOMERS (ID integer not null primary key, NAME1 varchar(40), CITY varchar(40), DISCOUNT numeric(5,2),
  NOTES blob sub_type text, TOTAL computed by (DISCOUNT * 2));
create table MOV_ORDERS (ID integer not null primary key, CUSTID integer, ORDERNO integer, LOCATION integer);
create generator MOV_ORD_PRIMARYKEY;
commit;
insert into BAS_CUSTOMERS (ID, NAME1, CITY, DISCOUNT) values (1, 'Müller', 'München', 3);
insert into BAS_CUSTOMERS (ID, NAME1, CITY, DISCOUNT) values (2, 'Maier', 'Augsburg', 0);
insert into BAS_CUSTOMERS (ID, NAME1, CITY, DISCOUNT) values (3, 'Schmidt', 'Mannheim', 5.5);
insert into BAS_CUSTOMERS (ID, NAME1, CITY, DISCOUNT) values (4, 'abc_Handel', 'Berlin', null);
commit;
)";

class FbQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testing_support::TestDatabase::fromTemplate("fb-query", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
    }
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;

    int count(const QString& sql)
    {
        fb::Statement s(*conn);
        s.setSql(sql);
        s.execute();
        return s.fields(0).asInteger();
    }

    // orders 20 (customer 1) and 21 (customer 3), their header read whole in the snapshot
    // transaction doc
    void twoOrders(fb::Transaction& doc, fb::Query& head)
    {
        conn->executeImmediate("insert into MOV_ORDERS values (20, 1, 200, 1000)");
        conn->executeImmediate("insert into MOV_ORDERS values (21, 3, 201, 1000)");
        doc.setIsolation(fb::Isolation::Concurrency);
        head.setSql("select * from MOV_ORDERS where ID in (20, 21) order by ID");
        head.setFetchWholeRows(true);
    }
};

// records what a query tells its observers, from its construction to its end
struct Recorder : fb::DataSetObserver
{
    explicit Recorder(fb::Query& q)
        : watched(q)
    {
        watched.addObserver(this);
    }
    ~Recorder() override { watched.removeObserver(this); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    fb::Query& watched;
    std::vector<std::string> log;
    void dataSetOpened(fb::Query&) override { log.push_back("opened"); }
    void dataSetClosed(fb::Query&) override { log.push_back("closed"); }
    void dataSetScrolled(fb::Query& q) override { log.push_back("scrolled " + std::to_string(q.recNo())); }
    void dataSetFieldChanged(fb::Query& q, int f) override { log.push_back("field " + q.column(f).name.toStdString()); }
    void dataSetFlush(fb::Query&) override { log.push_back("flush"); }
    void dataSetRowInserted(fb::Query&, int row) override { log.push_back("inserted " + std::to_string(row)); }
};

TEST_F(FbQuery, LiveQueryAppendsWithGeneratorAndPostsEdits)
{
    fb::Transaction doc(*conn);
    doc.setIsolation(fb::Isolation::Concurrency);
    fb::Query q(*conn, &doc);
    q.setSql("select * from MOV_ORDERS WHERE ID=:ID");
    q.setRequestLive(true);
    q.setGeneratorLinks({ "ID=MOV_ORD_PRIMARYKEY" });
    std::vector<std::string> calls;
    q.beforeOpen = [&](fb::Query& s) {
        calls.push_back("beforeOpen");
        s.fieldByName("ORDERNO").def().displayFormat = "#,##0";
    };
    q.onNewRecord = [&](fb::Query& s) {
        calls.push_back("new " + std::to_string(s.fieldByName("ID").asInteger()));
        s.fieldByName("LOCATION").setInteger(1000);
    };
    q.beforePost = [&](fb::Query& s) {
        calls.push_back("beforePost");
        if (s.state() == fb::DataSetState::Insert)
            s.fieldByName("ORDERNO").setInteger(20240001);
    };
    q.afterClose = [&](fb::Query&) { calls.push_back("afterClose"); };
    Recorder rec(q);

    q.paramByName("ID").setInteger(-1000);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    q.append();
    EXPECT_EQ(q.state(), fb::DataSetState::Insert);
    q.fieldByName("CUSTID").setInteger(3);
    EXPECT_TRUE(q.post());
    EXPECT_EQ(q.state(), fb::DataSetState::Browse);
    const int id = q.fieldByName("ID").asInteger();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(q.rowCount(), 1);
    q.close();
    EXPECT_EQ(calls, (std::vector<std::string> { "beforeOpen", "new 1", "beforePost", "afterClose" }));
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "flush"), rec.log.end());
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "field CUSTID"), rec.log.end());
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "inserted 0"), rec.log.end());

    // open by key, edit, post; other connections see it only after commit
    q.paramByName("ID").setInteger(id);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("ORDERNO").asInteger(), 20240001);
    EXPECT_EQ(q.fieldByName("ORDERNO").column().displayFormat, QString("#,##0"));
    EXPECT_THROW(q.fieldByName("ORDERNO").setInteger(5), fb::Error); // not in edit
    q.edit();
    q.fieldByName("ORDERNO").setInteger(20240002);
    q.post();
    EXPECT_EQ(q.fieldByName("ORDERNO").asInteger(), 20240002);
    auto other = db->connect();
    fb::Statement s(*other);
    s.setSql("select count(*) from MOV_ORDERS");
    s.execute();
    EXPECT_EQ(s.fields(0).asInteger(), 0);
    doc.commit();
    s.execute();
    EXPECT_EQ(s.fields(0).asInteger(), 1);
    EXPECT_TRUE(q.active()); // the rows stay after the commit

    q.remove();
    EXPECT_TRUE(q.isEmpty());
    doc.commit();
    EXPECT_EQ(count("select count(*) from MOV_ORDERS"), 0);
}

// A data set writes each post with the columns that changed, under the text of its current
// columns: alternating column sets and a new text with its columns in another order land
// each value in its own column.
TEST_F(FbQuery, PostsWriteTheChangedColumnsOfTheCurrentText)
{
    fb::Transaction doc(*conn);
    fb::Query q(*conn, &doc);
    q.setRequestLive(true);
    q.setGeneratorLinks({ "ID=MOV_ORD_PRIMARYKEY" });
    auto zeile = [&](int id) {
        fb::Statement s(*conn, &doc);
        s.setSql("select CUSTID, ORDERNO, LOCATION from MOV_ORDERS where ID = :ID");
        s.paramByName("ID").setInteger(id);
        s.execute();
        auto zahl = [&](int i) { return s.fields(i).isNull() ? -1 : s.fields(i).asInteger(); };
        return std::vector<int> { zahl(0), zahl(1), zahl(2) };
    };
    struct Schritt
    {
        const char* sql; // the data set's text for this step
        bool neu; // append, else edit the row of the step before
        std::vector<std::pair<const char*, int>> werte;
        std::vector<int> erwartet; // CUSTID, ORDERNO, LOCATION (-1 null)
    };
    const char* vorwaerts = "select * from MOV_ORDERS where ID = :ID";
    const char* rueckwaerts = "select LOCATION, ORDERNO, CUSTID, ID from MOV_ORDERS where ID = :ID";
    // the new text's insert of step 5 writes the same column indexes as step 1
    const std::vector<Schritt> schritte {
        { vorwaerts, true, { { "CUSTID", 3 }, { "ORDERNO", 7 }, { "LOCATION", 1000 } }, { 3, 7, 1000 } },
        { vorwaerts, false, { { "ORDERNO", 8 } }, { 3, 8, 1000 } },
        { vorwaerts, false, { { "LOCATION", 2000 }, { "CUSTID", 4 } }, { 4, 8, 2000 } },
        { vorwaerts, false, { { "ORDERNO", 9 } }, { 4, 9, 2000 } },
        { rueckwaerts, true, { { "CUSTID", 5 }, { "ORDERNO", 10 }, { "LOCATION", 3000 } }, { 5, 10, 3000 } },
        { rueckwaerts, false, { { "ORDERNO", 11 }, { "LOCATION", 4000 } }, { 5, 11, 4000 } },
        { vorwaerts, true, { { "CUSTID", 6 } }, { 6, -1, -1 } },
    };
    int id = 0;
    for (size_t i = 0; i < schritte.size(); ++i) {
        const Schritt& schritt = schritte[i];
        SCOPED_TRACE(i);
        if (q.sql() != QString::fromLatin1(schritt.sql)) {
            q.close();
            q.setSql(schritt.sql);
        }
        if (schritt.neu) {
            q.paramByName("ID").setInteger(-1);
            q.open();
            q.append();
            id = q.fieldByName("ID").asInteger();
        } else {
            if (!q.active()) {
                q.paramByName("ID").setInteger(id);
                q.open();
            }
            q.edit();
        }
        for (const auto& [feld, wert] : schritt.werte)
            q.fieldByName(feld).setInteger(wert);
        ASSERT_TRUE(q.post());
        EXPECT_EQ(zeile(id), schritt.erwartet);
    }
}

TEST_F(FbQuery, AnEmptyOpenReadsNoRowAndTakesANewOne)
{
    // a row of the key: an open would show it, the empty open does not ask for it
    db->runScript("insert into MOV_ORDERS (ID, ORDERNO) values (-1000, 7); commit;");
    fb::Transaction doc(*conn);
    doc.setIsolation(fb::Isolation::Concurrency);
    fb::Query q(*conn, &doc);
    q.setSql("select * from MOV_ORDERS WHERE ID=:ID");
    q.setRequestLive(true);
    q.setGeneratorLinks({ "ID=MOV_ORD_PRIMARYKEY" });
    int geoeffnet = 0;
    q.beforeOpen = [&](fb::Query&) { ++geoeffnet; };
    Recorder rec(q);

    q.paramByName("ID").setInteger(-1000);
    q.openEmpty();
    EXPECT_TRUE(q.active());
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_EQ(rec.log.front(), "opened");
    q.append();
    q.fieldByName("ORDERNO").setInteger(8);
    q.post();
    EXPECT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 1);
    EXPECT_EQ(count("select count(*) from MOV_ORDERS"), 1); // the new row is not committed yet
    doc.commit();
    EXPECT_EQ(count("select count(*) from MOV_ORDERS"), 2);

    // a refresh reads as an open does
    q.refresh();
    ASSERT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.fieldByName("ORDERNO").asInteger(), 7);
    doc.commit();
}

TEST_F(FbQuery, OptionRowWithDefaultsAndComputedColumns)
{
    // the option reader: a live query, no row, append and post in the auto-commit transaction
    fb::Query q(*conn);
    q.setSql("SELECT * FROM SYS_OPTIONS WHERE ID =:OPTIONID");
    q.setRequestLive(true);
    q.paramByName("OPTIONID").setInteger(47);
    q.open();
    ASSERT_TRUE(q.isEmpty());
    q.append();
    q.fieldByName("ID").setInteger(47);
    q.fieldByName("OPTIONNAME").setString("Alphanumerische Artikelnummern");
    q.fieldByName("OPTIONVALUE").setString("0");
    q.post();
    q.close();
    auto other = db->connect();
    fb::Statement s(*other);
    s.setSql("select OPTIONVALUE, EDITUSER from SYS_OPTIONS where ID = 47");
    s.execute();
    EXPECT_EQ(s.fields(0).asString(), QString("0"));
    EXPECT_EQ(s.fields(1).asInteger(), -100); // the column default applies to columns not set

    // a table with a computed column posts only stored columns
    fb::Table t(*conn);
    t.setTableName("BAS_CUSTOMERS");
    t.open();
    ASSERT_TRUE(t.locate("ID", 3));
    EXPECT_DOUBLE_EQ(t.fieldByName("TOTAL").asDouble(), 11.0);
    t.edit();
    t.fieldByName("DISCOUNT").setDouble(1.25);
    t.fieldByName("NOTES").setString("Größe € 5");
    t.post();
    t.refresh();
    EXPECT_EQ(t.fieldByName("ID").asInteger(), 3); // the refresh keeps the row
    EXPECT_EQ(t.fieldByName("NOTES").asString(), QString::fromUtf8("Größe € 5"));
    EXPECT_DOUBLE_EQ(t.fieldByName("TOTAL").asDouble(), 2.5);
    EXPECT_THROW(t.setTableName("X; drop table Y"), fb::Error);
}

// a key of two fields, declared in another order than the columns: an edit and a delete
// reach the one row that has both values
TEST_F(FbQuery, ACompositeKeyPostsByEveryKeyField)
{
    db->runScript("create table JAHRESNUMMER (JAHR integer not null, NR integer not null, TEXT varchar(20), "
                  "ANZAHL computed by (NR * 2), primary key (NR, JAHR));\n"
                  "commit;\n"
                  "insert into JAHRESNUMMER (JAHR, NR, TEXT) values (2025, 1, 'alt');\n"
                  "insert into JAHRESNUMMER (JAHR, NR, TEXT) values (2026, 1, 'alt');\n"
                  "insert into JAHRESNUMMER (JAHR, NR, TEXT) values (2026, 2, 'alt');\n"
                  "commit;\n");
    conn = db->connect();
    fb::Table t(*conn);
    t.setTableName("JAHRESNUMMER");
    t.open();
    ASSERT_TRUE(t.locate(QStringList { "JAHR", "NR" }, QVariantList { 2026, 1 }));
    t.edit();
    t.fieldByName("TEXT").setString("neu");
    t.post();
    ASSERT_TRUE(t.locate(QStringList { "JAHR", "NR" }, QVariantList { 2026, 2 }));
    t.remove();

    auto other = db->connect();
    fb::Cursor c(*other);
    c.setSql("select JAHR, NR, TEXT from JAHRESNUMMER order by JAHR, NR");
    QStringList zeilen;
    for (c.open(); !c.eof(); c.next())
        zeilen << QString("%1/%2 %3")
                      .arg(c.fields(0).asInteger())
                      .arg(c.fields(1).asInteger())
                      .arg(c.fields(2).asString());
    EXPECT_EQ(zeilen, (QStringList { "2025/1 alt", "2026/1 neu" }));
}

TEST_F(FbQuery, ReadOnlyQueryRefusesEdits)
{
    fb::Query q(*conn);
    q.setSql("select * from BAS_CUSTOMERS order by ID");
    q.open();
    EXPECT_THROW(q.edit(), fb::Error);
    EXPECT_THROW(q.append(), fb::Error);
}

// a text that fills its column comes back whole, read row by row and by the cell
TEST_F(FbQuery, TextsThatFillTheirColumnComeBackWhole)
{
    const QString full = QString("x").repeated(40), umlauts = QString::fromUtf8("ÄÖÜäöüß€").repeated(5);
    db->runScript(
        "insert into BAS_CUSTOMERS (ID, NAME1, CITY) values (5, '" + full + "', '" + umlauts + "');\ncommit;\n");
    fb::Query q(*conn);
    q.setSql("select NAME1, CITY, cast(NAME1 as char(40)) as FIXED from BAS_CUSTOMERS where ID = 5");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("NAME1").asString(), full);
    EXPECT_EQ(q.fieldByName("CITY").asString(), umlauts);
    EXPECT_EQ(q.fieldByName("FIXED").asString(), full);
    EXPECT_EQ(q.value(0, 1).toString(), umlauts);
}

TEST_F(FbQuery, MovingFetchingAndCounting)
{
    fb::Query q(*conn);
    q.setSql("select ID, NAME1 from BAS_CUSTOMERS order by ID");
    q.open();
    EXPECT_EQ(q.rowCount(), 1); // fetched on demand
    EXPECT_FALSE(q.allFetched());
    EXPECT_EQ(q.serverRecordCount(), 4);
    EXPECT_EQ(q.rowCount(), 1);
    std::vector<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids.push_back(q.fieldByName("ID").asInteger());
    EXPECT_EQ(ids, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_TRUE(q.prior());
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 3);
    EXPECT_EQ(q.value(0, 1).toString(), QString("Müller"));
    EXPECT_EQ(q.text(1, 0), QString("2"));
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_TRUE(q.locate("NAME1", "schm", { true, true }));
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_FALSE(q.locate("NAME1", "Nobody"));
    EXPECT_TRUE(q.moveTo(0));
    EXPECT_FALSE(q.moveTo(10));
}

TEST_F(FbQuery, FilterOnRowsAndOnTheServer)
{
    struct Case
    {
        const char* filter;
        bool ci;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        { "NAME1 starting with 'M'", false, { 1, 2 } },
        { "NAME1 like 'M_ller'", false, { 1 } },
        { "NAME1 like 'm%'", true, { 1, 2 } },
        { "upper(CITY) = 'BERLIN'", false, { 4 } },
        { "CITY containing 'MANN'", false, { 3 } },
        { "DISCOUNT > 2 and not (CITY = 'München')", false, { 3 } },
        { "DISCOUNT is null or ID = 2", false, { 2, 4 } },
        { "(NAME1 = 'Maier' or NAME1 = 'Schmidt') and ID <> 2", false, { 3 } },
        { "NAME1 like 'abc\\_%' or NAME1 like 'abc_H%'", false, { 4 } },
        { "NAME1 = 'x'' or ''1''=''1'", false, {} },
    };
    for (bool server : { false, true }) {
        for (const Case& c : cases) {
            fb::Query q(*conn);
            q.setSql("select * from BAS_CUSTOMERS order by ID");
            q.setServerFilter(server);
            q.setFilter(c.filter);
            q.setFilterCaseInsensitive(c.ci);
            q.setFiltered(true);
            q.open();
            std::vector<int> ids;
            for (q.first(); !q.eof(); q.next())
                ids.push_back(q.fieldByName("ID").asInteger());
            EXPECT_EQ(ids, c.ids) << c.filter << (server ? " (server)" : " (rows)");
            if (server) {
                EXPECT_EQ(q.serverRecordCount(), qint64(c.ids.size())) << c.filter;
            }
        }
    }
    // switching the filter on an open data set
    fb::Query q(*conn);
    q.setSql("select * from BAS_CUSTOMERS order by ID");
    q.open();
    q.setFilter("CITY starting with 'M'");
    q.setFiltered(true);
    EXPECT_EQ(q.recordCount(), 2);
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

TEST(FbQueryDialect1, PostsAndFiltersWithoutQuotedNames)
{
    testing_support::TestDatabase db(1);
    db.runScript("create table ARTIKEL (ID integer not null primary key, ARTNO varchar(20), CREATED date);\n"
                 "insert into ARTIKEL values (1, 'A-1', '01.02.2003');\n");
    auto c = db.connect();
    fb::Table t(*c);
    t.setTableName("ARTIKEL");
    t.open();
    EXPECT_EQ(t.fieldByName("CREATED").asDateTime(), QDateTime(QDate(2003, 2, 1), QTime(0, 0)));
    t.edit();
    t.fieldByName("ARTNO").setString("A-2");
    t.post();
    t.append();
    t.fieldByName("ID").setInteger(2);
    t.fieldByName("ARTNO").setString("B-1");
    t.post();
    fb::Query q(*c);
    q.setSql("select * from ARTIKEL order by ID");
    q.setServerFilter(true);
    q.setFilter("ARTNO starting with 'A'");
    q.setFiltered(true);
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("ARTNO").asString(), QString("A-2"));
}

TEST(FbFilter, SyntaxErrorsAndSql)
{
    std::vector<fb::Column> cols(2);
    cols[0].name = "NAME1";
    cols[0].type = fb::FieldType::VarChar;
    cols[1].name = "ID";
    cols[1].type = fb::FieldType::Integer;
    for (const char* bad : { "NAME1 = ", "NOPE = 1", "NAME1 = 'open", "(ID = 1", "ID = 1; drop table X", "ID ~ 2" })
        EXPECT_THROW(fb::Filter::parse(bad, cols), fb::Error) << bad;
    auto sql = fb::Filter::parse("NAME1 starting with 'A' or id = 5", cols, true).toSql("F_", "T.");
    EXPECT_EQ(sql.where.toStdString(), "((UPPER(T.\"NAME1\") STARTING WITH UPPER(:F_0)) OR (T.\"ID\" = :F_1))");
    ASSERT_EQ(sql.values.size(), 2u);
    EXPECT_EQ(sql.values[0].toString(), QString("A"));
    EXPECT_EQ(sql.values[1].toLongLong(), 5);
    EXPECT_TRUE(fb::sqlLike("Müller", "M_ll%", false));
    EXPECT_FALSE(fb::sqlLike("Müller", "m%", false));
    EXPECT_TRUE(fb::sqlLike("Müller", "m%R", true));
}

TEST_F(FbQuery, LookupFollowsMasterField)
{
    fb::Transaction doc(*conn);
    conn->executeImmediate("insert into MOV_ORDERS values (10, 1, 100, 1000)");
    conn->executeImmediate("insert into MOV_ORDERS values (11, 3, 101, 1000)");
    fb::Query head(*conn, &doc);
    head.setSql("select * from MOV_ORDERS order by ID");
    head.setRequestLive(true);
    fb::Table cust(*conn);
    cust.setTableName("BAS_CUSTOMERS");
    cust.setMasterSource(&head, "CUSTID", "ID");
    int reads = 0;
    cust.afterOpen = [&](fb::Query&) { ++reads; };
    head.beforeOpen = [&](fb::Query&) { cust.open(); };
    head.open();
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Müller"));
    head.next();
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Schmidt"));
    // a changed field in edit re-reads the lookup at once
    head.edit();
    head.fieldByName("CUSTID").setInteger(2);
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Maier"));
    head.cancel();
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Schmidt"));
    const int before = reads;
    head.first();
    head.last();
    EXPECT_EQ(reads, before + 2);
    head.fieldByName("CUSTID"); // no change of the value: no re-read
    head.refresh();
    EXPECT_EQ(reads, before + 2);
}

// a master row without a key: the lookup stands open and empty (no row can match), takes a
// new row and follows the key once it is set
TEST_F(FbQuery, LookupOfANullKeyIsOpenAndEmptyAndFollowsTheKeySet)
{
    fb::Transaction doc(*conn);
    conn->executeImmediate("insert into MOV_ORDERS values (12, null, 102, 1000)");
    fb::Query head(*conn, &doc);
    head.setSql("select * from MOV_ORDERS where ID = 12");
    head.setRequestLive(true);
    fb::Table cust(*conn, &doc);
    cust.setTableName("BAS_CUSTOMERS");
    cust.setMasterSource(&head, "CUSTID", "ID");
    head.beforeOpen = [&](fb::Query&) { cust.open(); };
    head.open();
    ASSERT_TRUE(cust.active());
    EXPECT_TRUE(cust.isEmpty());
    EXPECT_TRUE(cust.eof());
    EXPECT_EQ(cust.recordCount(), 0);

    cust.append();
    cust.fieldByName("ID").setInteger(5);
    cust.fieldByName("NAME1").setString("Neu");
    ASSERT_TRUE(cust.post());
    head.edit();
    head.fieldByName("CUSTID").setInteger(5);
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Neu"));
    head.fieldByName("CUSTID").clear();
    EXPECT_TRUE(cust.isEmpty());
    head.fieldByName("CUSTID").setInteger(3);
    EXPECT_EQ(cust.fieldByName("NAME1").asString(), QString("Schmidt"));
    head.cancel();
    doc.rollback();
}

// A lookup that keeps the rows of its last key takes them again for that key within one round
// of its snapshot transaction (blobs too), reads anew in the next round, and reads anew after
// its owner dropped them for a write of its own.
TEST_F(FbQuery, LookupKeepsTheRowsOfItsLastKeyWithinOneSnapshotRound)
{
    conn->executeImmediate("update BAS_CUSTOMERS set NOTES = 'Notiz eins' where ID = 1");
    fb::Transaction doc(*conn);
    fb::Query head(*conn, &doc);
    twoOrders(doc, head);
    fb::Table cust(*conn, &doc);
    cust.setTableName("BAS_CUSTOMERS");
    cust.setMasterSource(&head, "CUSTID", "ID");
    cust.setKeepsLastRows(true);
    head.beforeOpen = [&](fb::Query&) { cust.open(); };
    auto kunde = [&](int order) {
        head.first();
        if (order == 21)
            head.next();
        return cust.fieldByName("NAME1").asString() + QLatin1Char('/') + cust.fieldByName("NOTES").asString();
    };
    head.open();
    EXPECT_EQ(kunde(20), QString("Müller/Notiz eins"));
    EXPECT_EQ(kunde(21), QString("Schmidt/"));
    EXPECT_EQ(kunde(20), QString("Müller/Notiz eins"));

    // another attachment's change: not in this snapshot, read in the transaction's next round
    {
        auto other = db->connect();
        other->executeImmediate("update BAS_CUSTOMERS set NAME1 = 'Müller-Neu' where ID = 1");
    }
    EXPECT_EQ(kunde(20), QString("Müller/Notiz eins"));
    EXPECT_EQ(kunde(21), QString("Schmidt/"));
    doc.commit();
    EXPECT_EQ(kunde(20), QString("Müller-Neu/Notiz eins"));

    // a write of the transaction itself: the owner drops what the lookup keeps
    EXPECT_EQ(kunde(21), QString("Schmidt/"));
    fb::Statement s(*conn, &doc);
    s.setSql("update BAS_CUSTOMERS set NOTES = 'Notiz zwei' where ID = 1");
    s.execute();
    cust.dropKeptRows();
    EXPECT_EQ(kunde(20), QString("Müller-Neu/Notiz zwei"));
    // opened again for the key it holds, it reads again
    s.setSql("update BAS_CUSTOMERS set NOTES = 'Notiz drei' where ID = 1");
    s.execute();
    cust.open();
    EXPECT_EQ(cust.fieldByName("NOTES").asString(), QString("Notiz drei"));
    doc.rollback();
}

// A lookup reading committed rows may keep them by the rounds of the snapshot transaction its
// owner reads in. Its owner suspends what it keeps at the end of that transaction and confirms
// the keys it found unchanged: only those are taken in the next round (also when confirmed
// before the transaction starts again), the others are read again.
TEST_F(FbQuery, LookupRowsConfirmedByTheOwnerAreTakenInTheNextRound)
{
    fb::Transaction doc(*conn);
    fb::Query head(*conn, &doc);
    twoOrders(doc, head);
    fb::Table cust(*conn);
    cust.setTableName("BAS_CUSTOMERS");
    cust.setMasterSource(&head, "CUSTID", "ID");
    cust.setKeepsLastRows(true, &doc);
    head.beforeOpen = [&](fb::Query&) { cust.open(); };
    auto kunde = [&](int order) {
        head.first();
        if (order == 21)
            head.next();
        return cust.fieldByName("NAME1").asString();
    };
    auto other = db->connect();
    head.open();
    EXPECT_EQ(kunde(20), QString("Müller"));
    EXPECT_EQ(kunde(21), QString("Schmidt"));
    // kept within the round of the document transaction, though read in committed rows
    other->executeImmediate("update BAS_CUSTOMERS set NAME1 = 'Müller-Neu' where ID = 1");
    EXPECT_EQ(kunde(20), QString("Müller"));

    // the owner's check (here: none) confirms customer 3 only, before the next round starts
    other->executeImmediate("update BAS_CUSTOMERS set NAME1 = 'Schmidt-Neu' where ID = 3");
    doc.commit();
    cust.suspendKeptRows();
    cust.confirmKeptRows([](const QVariant& key) { return key.toInt() == 3; });
    doc.start();
    EXPECT_EQ(kunde(21), QString("Schmidt")) << "confirmed: taken as kept";
    EXPECT_EQ(kunde(20), QString("Müller-Neu"));
    // suspended and not confirmed: read again
    doc.commit();
    cust.suspendKeptRows();
    cust.confirmKeptRows([](const QVariant&) { return false; });
    EXPECT_EQ(kunde(21), QString("Schmidt-Neu"));
    doc.rollback();
}

TEST_F(FbQuery, LockProbeInTheDocumentTransaction)
{
    // two workstations; the probe takes the row lock, a second probe meets the lock conflict
    auto other = db->connect();
    conn->executeImmediate("insert into MOV_ORDERS values (20, 1, 200, 1000)");
    struct Workstation
    {
        fb::Transaction tra;
        bool active = false, found = false;
        explicit Workstation(fb::Connection& c)
            : tra(c)
        {
            tra.setIsolation(fb::Isolation::Concurrency);
            tra.setLockWait(false);
            tra.onError = [this](const fb::Error& e, bool& raise) {
                if (e.code() == fb::isc::lock_conflict && active) {
                    raise = false;
                    found = true;
                }
            };
        }
        bool probe(fb::Connection& c, int id)
        {
            tra.refresh(true);
            fb::Statement s(c, &tra);
            found = false;
            active = true;
            s.setSql("UPDATE MOV_ORDERS SET LOCATION=LOCATION WHERE ID=:ORDERID;");
            s.paramByName("ORDERID").setInteger(id);
            s.execute();
            active = false;
            return found;
        }
    };
    Workstation a(*conn), b(*other);
    EXPECT_FALSE(a.probe(*conn, 20));
    EXPECT_TRUE(b.probe(*other, 20));
    a.tra.commit();
    EXPECT_FALSE(b.probe(*other, 20));
    // other errors still raise
    b.active = true;
    fb::Statement bad(*other, &b.tra);
    bad.setSql("UPDATE NO_TABLE SET X=1");
    EXPECT_THROW(bad.execute(), fb::Error);
}

} // namespace

// A local time that a change to summer time leaves out is no moment, yet a stored value: a
// row that holds one posts it unchanged, and a day whose midnight is left out is stored as
// that day. The zones' own changes: 29.03.2026 02:00 -> 03:00 and 25.10.2026 03:00 -> 02:00 in
// Berlin, 04.11.2018 00:00 -> 01:00 in São Paulo.
TEST(FbQueryDialect1, StoredTimesAndDaysStayAsTheyAreAroundChangesOfSummerTime)
{
    struct Fall
    {
        const char* zone;
        QDateTime stored; // in the row before (in UTC terms: the date and time as they stand)
        QDate day; // set as a day into the date column
    };
    const Fall faelle[] = {
        { "Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC), QDate(2026, 3, 29) },
        { "Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::UTC), QDate(2026, 10, 25) },
        { "America/Sao_Paulo", QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC), QDate(2018, 11, 4) },
        { "America/Sao_Paulo", QDateTime(QDate(2018, 11, 3), QTime(23, 59, 59), Qt::UTC), QDate(2018, 11, 5) },
    };
    testing_support::LocalZone lokaleZone;

    testing_support::TestDatabase db(1);
    db.runScript("create table BELEG (ID integer not null primary key, NR integer, BELEGDATUM date, "
                 "GEAENDERT date);\n");
    auto c = db.connect();
    int id = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(f.zone), f.stored.toString(Qt::ISODate)).toStdString());
        lokaleZone.set(f.zone);
        ++id;
        {
            fb::Statement s(*c);
            s.setSql("insert into BELEG (ID, NR, GEAENDERT) values (:ID, 1, :G)");
            s.paramByName("ID").setInteger(id);
            s.paramByName("G").setDateTime(f.stored);
            s.execute();
        }
        fb::Table t(*c);
        t.setTableName("BELEG");
        t.open();
        ASSERT_TRUE(t.locate({ QStringLiteral("ID") }, { id }, {}));
        EXPECT_EQ(t.fieldByName("GEAENDERT").asStoredDateTime(), f.stored);
        t.edit();
        t.fieldByName("NR").setInteger(2);
        t.fieldByName("BELEGDATUM").setDate(f.day);
        EXPECT_NO_THROW(t.post());
        // a new row that takes the stored time over from the first
        const QDateTime uebernommen = t.fieldByName("GEAENDERT").asStoredDateTime();
        t.append();
        t.fieldByName("ID").setInteger(id + 100);
        t.fieldByName("GEAENDERT").setDateTime(uebernommen);
        EXPECT_NO_THROW(t.post());

        fb::Cursor q(*c);
        q.setSql("select NR, BELEGDATUM, GEAENDERT from BELEG where ID = :ID");
        q.paramByName("ID").setInteger(id);
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.fieldByName("NR").asInteger(), 2);
        EXPECT_EQ(q.fieldByName("BELEGDATUM").asDate(), f.day);
        EXPECT_EQ(q.fieldByName("BELEGDATUM").asTime(), QTime(0, 0));
        EXPECT_EQ(q.fieldByName("GEAENDERT").asStoredDateTime(), f.stored);
        q.close();
        q.paramByName("ID").setInteger(id + 100);
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.fieldByName("GEAENDERT").asStoredDateTime(), f.stored);
    }
}
