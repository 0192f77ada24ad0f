// One filter text selects the same rows in a data set's fetched rows and in an in-memory
// table: "like", date literals and number literals mean one thing in both.
#include "platform/fb/Field.h"
#include "platform/fb/Filter.h"
#include "platform/memtable/Filter.h"
#include "platform/memtable/MemTable.h"

#include <QDate>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row
{
    int id;
    const char* name;
    QVariant amount;
    QDate since;
};

const Row kRows[] = {
    { 1, "Müller", 1234.5, QDate(2026, 2, 1) },
    { 2, "O'Brien", 12.5, QDate(2025, 12, 24) },
    { 3, "maier", {}, QDate() },
    { 4, "a.c%_x", 99.99, QDate(2026, 3, 10) },
};

// the rows in a data set's row layout, as the server delivers them
struct DataSetRows
{
    std::vector<fb::Column> columns;
    std::vector<std::vector<uint8_t>> rows;
    fb::BlobStore blobs;

    DataSetRows()
    {
        unsigned length = 0;
        auto add = [&](const char* name, fb::FieldType type, unsigned size) {
            fb::Column c;
            c.name = QString::fromLatin1(name);
            c.type = type;
            c.length = size;
            c.offset = length;
            c.nullOffset = c.offset + size + (size & 1);
            length = c.nullOffset + 2;
            columns.push_back(c);
        };
        add("ID", fb::FieldType::Integer, 4);
        add("NAME1", fb::FieldType::Char, 20);
        add("AMOUNT", fb::FieldType::Double, 8);
        add("SINCE", fb::FieldType::Date, 4);
        for (const Row& r : kRows) {
            std::vector<uint8_t> row((length + 7) & ~7u, 0);
            fb::values::set(columns[0], row.data(), blobs, r.id);
            fb::values::set(columns[1], row.data(), blobs, QString::fromUtf8(r.name));
            fb::values::set(columns[2], row.data(), blobs, r.amount);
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
        for (int i = 0; i < int(std::size(kRows)); ++i)
            if (f.matches(table, i))
                ids.push_back(kRows[i].id);
        return ids;
    }
};

TEST(FilterMeaning, DataSetsAndMemoryTablesSelectTheSameRows)
{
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
        { "NAME1 like '%'", false, { 1, 2, 3, 4 } },
        { "NAME1 like ''", false, {} },
        { "NAME1 like 'O''Brien'", false, { 2 } },
        { "SINCE = '1.2.2026'", false, { 1 } }, // as typed, without leading zeros
        { "SINCE = '01.02.2026'", false, { 1 } },
        { "SINCE = '2026-02-01'", false, { 1 } },
        { "SINCE < '24.12.2025' or SINCE > '9.3.2026'", false, { 4 } },
        { "SINCE >= '24.12.2025 00:00'", false, { 1, 2, 4 } },
        { "SINCE = '31.02.2026'", false, {} },
        { "AMOUNT = '1.234,5'", false, { 1 } }, // an amount as typed
        { "AMOUNT > '12,5'", false, { 1, 4 } },
        { "AMOUNT = 12.5", false, { 2 } },
        { "AMOUNT >= 99.99 and AMOUNT < 2000", false, { 1, 4 } },
        { "AMOUNT = 'zwölf'", false, {} },
    };
    DataSetRows dataSet;
    TableRows table;
    for (const Case& c : cases) {
        const QString filter = QString::fromUtf8(c.filter);
        EXPECT_EQ(dataSet.passing(filter, c.ci), c.ids) << c.filter << " (data set)";
        EXPECT_EQ(table.passing(filter, c.ci), c.ids) << c.filter << " (memory table)";
    }
}

} // namespace
