// One filter text selects the same rows in a data set's fetched rows, in an in-memory table and
// on the server (the WHERE condition a data set writes, with its literals bound as parameters):
// "like", "starting", "containing", "is null", upper(), date literals and number literals mean
// one thing on all three legs.
#include "platform/fb/Connection.h"
#include "platform/fb/Field.h"
#include "platform/fb/Filter.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/memtable/Filter.h"
#include "platform/memtable/MemTable.h"

#include <QDate>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs each filter of a case table against the same five rows held in three forms and compares the
// ids that pass with one expected list. kRows is the single source: the constructors of
// DataSetRows, TableRows and ServerRows load it into raw row buffers, a memory table and a
// database table. Their passing() methods take the same arguments; the first two parse the filter
// and test row after row, the third lets a query filter on the server. Results are compared as
// ordered lists, so the three forms have to keep the rows in one order.
struct Row
{
    // Ids ascend with the position in kRows: the server leg sorts by ID, the other two report in
    // array order, and the lists agree only while both orders are the same.
    int id;
    const char* name;
    // A default QVariant is NULL, as in row 3; the 0.0 of row 5 is a value, so "AMOUNT is null"
    // finds row 3 alone.
    QVariant amount;
    QDate since;
};

// Row 4 holds '.', '%' and '_' as data, and row 2 an apostrophe that a filter text has to double.
// The ü of row 1 takes two bytes in UTF-8, so 'M_ller' finds it only if '_' stands for a character
// and not for a byte.
const Row kRows[] = {
    { 1, "Müller", 1234.5, QDate(2026, 2, 1) }, { 2, "O'Brien", 12.5, QDate(2025, 12, 24) },
    { 3, "maier", {}, QDate() }, { 4, "a.c%_x", 99.99, QDate(2026, 3, 10) },
    { 5, "", 0.0, QDate(2024, 1, 8) }, // an empty name is a name, not NULL
};

// the rows in a data set's row layout, as the server delivers them
struct DataSetRows
{
    std::vector<fb::Column> columns;
    std::vector<std::vector<uint8_t>> rows;
    // No column here is a blob, but both values::set and matches take a store.
    fb::BlobStore blobs;

    DataSetRows()
    {
        unsigned length = 0;
        // Appends one column behind those already laid out; length is captured by reference and
        // carries the end of the row from call to call. The order of the calls fixes the indexes 0
        // to 3 used for the values below.
        auto add = [&](const char* name, fb::FieldType type, unsigned size) {
            fb::Column c;
            c.name = QString::fromLatin1(name);
            c.type = type;
            c.length = size;
            c.offset = length;
            // The null indicator takes two bytes at an even offset behind the value. ID lies at 0
            // with its indicator at 4, NAME1 at 6 and 26, AMOUNT at 28 and 36, SINCE at 38 and 42,
            // which makes length 44.
            c.nullOffset = c.offset + size + (size & 1);
            length = c.nullOffset + 2;
            columns.push_back(c);
        };
        add("ID", fb::FieldType::Integer, 4);
        add("NAME1", fb::FieldType::Char, 20);
        add("AMOUNT", fb::FieldType::Double, 8);
        add("SINCE", fb::FieldType::Date, 4);
        for (const Row& r : kRows) {
            // Rounds the row up to a multiple of eight, here from 44 to 48 bytes, all zero at
            // first.
            std::vector<uint8_t> row((length + 7) & ~7u, 0);
            fb::values::set(columns[0], row.data(), blobs, r.id);
            fb::values::set(columns[1], row.data(), blobs, QString::fromUtf8(r.name));
            fb::values::set(columns[2], row.data(), blobs, r.amount);
            // An invalid date has to become an empty QVariant: one built from an invalid QDate
            // would still carry the date type and report itself valid.
            fb::values::set(columns[3], row.data(), blobs, r.since.isValid() ? QVariant(r.since) : QVariant());
            rows.push_back(std::move(row));
        }
    }

    std::vector<int> passing(const QString& filter, bool ci)
    {
        const fb::Filter f = fb::Filter::parse(filter, columns, ci);
        std::vector<int> ids;
        for (size_t i = 0; i < rows.size(); ++i)
            if (f.matches(rows[i].data(), blobs))
                ids.push_back(kRows[i].id);
        return ids;
    }
};

struct TableRows
{
    memtable::Table table;

    TableRows()
    {
        table.addField("ID", memtable::FieldType::Integer);
        table.addField("NAME1", memtable::FieldType::String, 20);
        table.addField("AMOUNT", memtable::FieldType::Float);
        table.addField("SINCE", memtable::FieldType::Date);
        // The fields are declared before the table opens, the rows appended after it.
        table.open();
        for (const Row& r : kRows) {
            table.append();
            table.setValue("ID", r.id);
            table.setValue("NAME1", QString::fromUtf8(r.name));
            table.setValue("AMOUNT", r.amount);
            table.setValue("SINCE", r.since.isValid() ? QVariant(r.since) : QVariant());
            table.post();
        }
    }

    std::vector<int> passing(const QString& filter, bool ci)
    {
        const memtable::Filter f = memtable::Filter::parse(filter, table, ci);
        std::vector<int> ids;
        // Takes the row number in the table for the index in kRows, which holds because the
        // constructor posts one record per entry, in order.
        for (int i = 0; i < int(std::size(kRows)); ++i)
            if (f.matches(table, i))
                ids.push_back(kRows[i].id);
        return ids;
    }
};

// the rows in a table of a database, filtered by the server through a data set's WHERE
// condition and its bound literals (the test server when one is configured, else the embedded
// engine: the same SQL)
struct ServerRows
{
    std::unique_ptr<testing_support::ServerTestDatabase> server;
    std::unique_ptr<testing_support::TestDatabase> local;
    // Declared after both databases and therefore destroyed before them, so the connection is gone
    // when its database is torn down.
    std::unique_ptr<fb::Connection> conn;

    ServerRows()
    {
        // Just one of server and local is created, the other stays null; from here on the code
        // uses conn alone.
        if (testing_support::serverConfigured()) {
            server = std::make_unique<testing_support::ServerTestDatabase>();
            conn = server->connect();
        } else {
            local = std::make_unique<testing_support::TestDatabase>();
            conn = local->connect();
        }
        run("create table T (ID integer not null primary key, NAME1 varchar(20), AMOUNT double precision, SINCE date)");
        // Firebird lets a new table be used by inserts only after the create statement is
        // committed.
        conn->defaultTransaction().commit();
        for (const Row& r : kRows) {
            fb::Statement s(*conn);
            s.setSql("insert into T (ID, NAME1, AMOUNT, SINCE) values (:ID, :NAME1, :AMOUNT, :SINCE)");
            s.paramByName("ID").setValue(r.id);
            s.paramByName("NAME1").setValue(QString::fromUtf8(r.name));
            s.paramByName("AMOUNT").setValue(r.amount);
            s.paramByName("SINCE").setValue(r.since.isValid() ? QVariant(r.since) : QVariant());
            s.execute();
        }
        conn->defaultTransaction().commit();
    }

    void run(const char* sql)
    {
        fb::Statement s(*conn);
        s.setSql(sql);
        s.execute();
    }

    // Builds a fresh query for each filter, so no filter or case flag carries over from the case
    // before.
    std::vector<int> passing(const QString& filter, bool ci)
    {
        fb::Query q(*conn);
        q.setSql("select ID, NAME1, AMOUNT, SINCE from T order by ID");
        q.setServerFilter(true);
        q.setFilter(filter);
        q.setFilterCaseInsensitive(ci);
        // The filter is complete and switched on before open(), so the rows are already selected
        // by the server when the first one is read.
        q.setFiltered(true);
        q.open();
        std::vector<int> ids;
        for (q.first(); !q.eof(); q.next())
            ids.push_back(q.fieldByName("ID").asInteger());
        return ids;
    }
};

TEST(FilterMeaning, DataSetsMemoryTablesAndTheServerSelectTheSameRows)
{
    // ids is what each of the three legs has to return, in ascending order. NULL matches no
    // comparison: row 3 has no SINCE and is missing from "SINCE < '24.12.2025' or SINCE >
    // '9.3.2026'", which leaves 5 (8.1.2024) and 4 (10.3.2026). Literals that are no date or
    // number, such as '31.02.2026' or 'zwölf', select nothing and must not raise an error.
    struct Case
    {
        const char* filter;
        bool ci;
        std::vector<int> ids;
    } cases[] = {
        { "NAME1 like 'M_ller'", false, { 1 } },
        { "NAME1 like 'm%'", false, { 3 } },
        { "NAME1 like 'm%'", true, { 1, 3 } },
        { "NAME1 like 'MÜLL%'", true, { 1 } },
        { "NAME1 like '%er'", false, { 1, 3 } },
        { "NAME1 like '%r%n'", false, { 2 } },
        { "NAME1 like 'a.c%'", false, { 4 } }, // a point is a point, not any character
        { "NAME1 like 'a_c%'", false, { 4 } },
        { "NAME1 like '%'", false, { 1, 2, 3, 4, 5 } },
        { "NAME1 like ''", false, { 5 } },
        { "NAME1 like 'O''Brien'", false, { 2 } },
        { "NAME1 starting with 'm'", false, { 3 } }, // "starting" follows the case flag
        { "NAME1 starting with 'm'", true, { 1, 3 } },
        { "NAME1 starting with 'MÜ'", true, { 1 } },
        { "NAME1 starting with ''", false, { 1, 2, 3, 4, 5 } },
        { "NAME1 containing 'ER'", false, { 1, 3 } }, // "containing" never minds the case
        { "NAME1 containing 'ü'", false, { 1 } },
        { "not NAME1 containing 'er'", true, { 2, 4, 5 } },
        { "NAME1 is null", false, {} },
        { "NAME1 is not null", false, { 1, 2, 3, 4, 5 } },
        { "NAME1 = ''", false, { 5 } },
        { "AMOUNT is null", false, { 3 } },
        { "AMOUNT is not null and NAME1 <> ''", false, { 1, 2, 4 } },
        { "upper(NAME1) = 'MAIER'", false, { 3 } },
        { "upper(NAME1) = 'MÜLLER'", false, { 1 } },
        { "upper(NAME1) starting with 'O''B'", false, { 2 } },
        { "SINCE = '1.2.2026'", false, { 1 } }, // as typed, without leading zeros
        { "SINCE = '01.02.2026'", false, { 1 } },
        { "SINCE = '2026-02-01'", false, { 1 } },
        { "SINCE < '24.12.2025' or SINCE > '9.3.2026'", false, { 4, 5 } },
        { "SINCE >= '24.12.2025 00:00'", false, { 1, 2, 4 } },
        { "SINCE = '31.02.2026'", false, {} },
        { "AMOUNT = '1.234,5'", false, { 1 } }, // an amount as typed
        { "AMOUNT > '12,5'", false, { 1, 4 } },
        { "AMOUNT = 12.5", false, { 2 } },
        { "AMOUNT >= 99.99 and AMOUNT < 2000", false, { 1, 4 } },
        { "AMOUNT = 'zwölf'", false, {} },
    };
    // Built once for all cases, which only read from them.
    DataSetRows dataSet;
    TableRows table;
    ServerRows server;
    for (const Case& c : cases) {
        const QString filter = QString::fromUtf8(c.filter);
        EXPECT_EQ(dataSet.passing(filter, c.ci), c.ids) << c.filter << " (data set)";
        EXPECT_EQ(table.passing(filter, c.ci), c.ids) << c.filter << " (memory table)";
        // An fb::Error for one filter is recorded as a failure of that case, and the loop goes on
        // with the next.
        try {
            EXPECT_EQ(server.passing(filter, c.ci), c.ids) << c.filter << " (server)";
        } catch (const fb::Error& e) {
            ADD_FAILURE() << c.filter << " (server): " << e.what();
        }
    }
}

} // namespace
