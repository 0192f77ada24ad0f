// In-memory tables: field types, editing with observers, locate, sorting, close.
#include "platform/memtable/MemTable.h"

#include <QDate>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes events as text lines, so a test can compare their exact order. Refreshes and the end of
// the table are not logged.
struct Recorder : memtable::Observer
{
    std::vector<std::string> log;
    void dataSetOpened(memtable::Table&) override { log.push_back("opened"); }
    void dataSetClosed(memtable::Table&) override { log.push_back("closed"); }
    // Reads the row at the time of the event, which shows that the table has moved before it tells
    // its observers.
    void dataSetScrolled(memtable::Table& t) override { log.push_back("scrolled " + std::to_string(t.recNo())); }
    void dataSetFieldChanged(memtable::Table& t, int f) override
    {
        log.push_back("field " + t.field(f).name.toStdString());
    }
    // The number is the position in State: 1 is Browse, 2 Edit, 3 Insert.
    void dataSetStateChanged(memtable::Table& t) override { log.push_back("state " + std::to_string(int(t.state()))); }
    void dataSetRowInserted(memtable::Table&, int row) override { log.push_back("inserted " + std::to_string(row)); }
    void dataSetRowRemoved(memtable::Table&, int row) override { log.push_back("removed " + std::to_string(row)); }
    void dataSetRowChanged(memtable::Table&, int row) override { log.push_back("changed " + std::to_string(row)); }
    void dataSetFlush(memtable::Table&) override { log.push_back("flush"); }
};

// Leaves the table open, so anything that must see the opening has to be set before. Tests also
// use the indexes: ID is 0 and NAME1 is 1.
void makeCustomers(memtable::Table& t)
{
    t.addField("ID", memtable::FieldType::Integer);
    // Five characters are few enough for the names in the tests to be cut: "Mahler" is kept as
    // "Mahle".
    t.addField("NAME1", memtable::FieldType::String, 5);
    t.addField("AMOUNT", memtable::FieldType::Currency);
    t.addField("SINCE", memtable::FieldType::Date);
    t.addField("ACTIVE", memtable::FieldType::Boolean);
    t.addField("NOTES", memtable::FieldType::Memo);
    t.open();
}

// Leaves the new row current. Without an amount NULL is written over NULL, which raises no field
// event.
void add(memtable::Table& t, int id, const QString& name, const QVariant& amount = {})
{
    t.append();
    t.setValue("ID", id);
    t.setValue("NAME1", name);
    t.setValue("AMOUNT", amount);
    t.post();
}

TEST(MemTable, ValuesAreStoredAsTheFieldTypeSays)
{
    memtable::Table t;
    makeCustomers(t);
    t.append();
    // A text, a number with too many decimals, a date with a time and an int for a Boolean: each
    // has to be converted on its way in.
    t.setValue("ID", "42");
    t.setValue("NAME1", QString::fromUtf8("Müller"));
    t.setValue("AMOUNT", 1234.56789);
    t.setValue("SINCE", QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    t.setValue("ACTIVE", 1);
    t.setValue("NOTES", QString(300, 'x'));
    t.post();
    EXPECT_EQ(t.value("ID").typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.value("ID").toInt(), 42);
    EXPECT_EQ(t.value("NAME1").toString(), QString::fromUtf8("Mülle")); // cut to the size
    EXPECT_DOUBLE_EQ(t.value("AMOUNT").toDouble(), 1234.5679);
    EXPECT_EQ(t.value("SINCE").toDate(), QDate(2026, 12, 14));
    EXPECT_EQ(t.value("ACTIVE").toBool(), true);
    EXPECT_EQ(t.value("NOTES").toString().size(), 300); // memos have no size
    EXPECT_TRUE(t.isNull(0, t.fieldByName("AMOUNT")) == false);
    // An invalid QVariant sets a field that had a value back to NULL.
    t.edit();
    t.setValue("AMOUNT", QVariant());
    t.post();
    EXPECT_TRUE(t.value("AMOUNT").isNull());
}

// Checks the order in which observers and callbacks are called during an insert, and that an edit
// without a change reports no field.
TEST(MemTable, EditingReportsToObserversAndCallbacks)
{
    Recorder rec; // outlives the table, which tells it when it goes
    memtable::Table t;
    t.addObserver(&rec);
    std::vector<std::string> calls;
    // Runs inside append(), so "field ACTIVE" comes before the fields that add() writes.
    t.onNewRecord = [&](memtable::Table& s) {
        calls.push_back("new");
        s.setValue("ACTIVE", true);
    };
    // Writes a second field from within the callback, which the table allows: NOTES is reported
    // like any other change.
    t.setFieldChange("NAME1", [&](memtable::Table& s, int) {
        calls.push_back("change");
        s.setValue("NOTES", "von " + s.value("NAME1").toString());
    });
    makeCustomers(t);
    add(t, 1, "Maier");
    EXPECT_EQ(calls, (std::vector<std::string> { "new", "change" }));
    EXPECT_EQ(t.value("NOTES").toString(), "von Maier");
    // AMOUNT is missing because it stays NULL. "flush" comes while the row is still in insert
    // state, and "inserted 0" after the return to browse state.
    EXPECT_EQ(rec.log,
        (std::vector<std::string> { "opened", "state 3", "field ACTIVE", "field ID", "field NAME1", "field NOTES",
            "flush", "state 1", "inserted 0" }));
    // setting a field to the value it has is no change
    rec.log.clear();
    t.edit();
    // The int 1 is converted to the stored integer type before it is compared, so it counts as the
    // same value.
    t.setValue("ID", 1);
    EXPECT_FALSE(t.modified());
    t.cancel();
    // cancel() reports a scroll although row 0 stays current, so that bound widgets show the
    // stored values again.
    EXPECT_EQ(rec.log, (std::vector<std::string> { "state 2", "state 1", "scrolled 0" }));
}

TEST(MemTable, RefusedPostKeepsTheRowInEdit)
{
    memtable::Table t;
    makeCustomers(t);
    add(t, 1, "Maier");
    t.beforePost = [](memtable::Table& s) {
        if (s.value("NAME1").toString().isEmpty())
            throw std::runtime_error("Name fehlt");
    };
    // The emptied name is only in the copy. After the refusal it can still be read there and the
    // state is still Edit.
    t.edit();
    t.setValue("NAME1", QVariant());
    EXPECT_THROW(t.post(), std::runtime_error);
    EXPECT_EQ(t.state(), memtable::State::Edit);
    EXPECT_TRUE(t.value("NAME1").isNull());
    // Goes on in the same edit, without another edit(), and this time beforePost lets the row
    // through.
    t.setValue("NAME1", "Kurz");
    t.post();
    // Reads by row index, which gives the stored row and so proves that the post arrived.
    EXPECT_EQ(t.value(0, 1).toString(), "Kurz");
}

TEST(MemTable, InsertDeleteLocateAndRecIds)
{
    memtable::Table t;
    makeCustomers(t);
    add(t, 1, "Maier", 10.0);
    add(t, 3, "Zeh", 30.0);
    t.first();
    t.next();
    // Zeh is current at index 1. The new row takes that place and Zeh moves to 2.
    t.insert(); // before the current row
    t.setValue("ID", 2);
    t.setValue("NAME1", "Ölmann");
    t.post();
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.value(1, 0).toInt(), 2);
    EXPECT_EQ(t.recNo(), 1);
    // Kept to show further down that the id is gone once its row is deleted.
    const auto id = t.recId(1);
    EXPECT_NE(id, t.recId(0));

    // row is the expected index, -1 for not found. The braces of opt give caseInsensitive first,
    // then partialKey.
    struct Locate
    {
        QString field;
        QVariant value;
        memtable::LocateOptions opt;
        int row;
    } cases[] = {
        { "ID", 3, {}, 2 }, { "ID", "3", {}, 2 }, // converted to the field's type
        { "NAME1", "zeh", {}, -1 }, { "NAME1", "zeh", { true, false }, 2 },
        { "NAME1", QString::fromUtf8("Öl"), { false, true }, 1 }, { "AMOUNT", 10, {}, 0 },
        { "AMOUNT", QVariant(), {}, 1 }, // NULL finds NULL
    };
    for (const auto& c : cases) {
        // Puts the current row back to the start, so no case depends on where the one before it
        // ended.
        t.first();
        const bool found = t.locate(c.field, c.value, c.opt);
        EXPECT_EQ(found ? t.recNo() : -1, c.row) << c.field.toStdString() << " " << c.value.toString().toStdString();
    }
    t.moveTo(1);
    // Deletes Ölmann at index 1. Zeh moves up from 2 to 1 and becomes current, which is why ID
    // reads 3.
    t.remove();
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.rowOfRecId(id), -1);
    EXPECT_EQ(t.value("ID").toInt(), 3);
    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.recNo(), -1);
}

// Covers the three ways a row gets its place: sorting existing rows, posting a new one and posting
// an edit that changes the sort value.
TEST(MemTable, SortFieldKeepsRowsInOrderAsTheyArePosted)
{
    memtable::Table t;
    makeCustomers(t);
    // The IDs run from 1 to 4 in this order. No sort field is set yet, so the rows stay as they
    // were added.
    for (const char* name : { "Zeh", "Maier", "Äpfel", "Mahler" })
        add(t, t.rowCount() + 1, QString::fromUtf8(name));
    t.setSortField("NAME1");
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, 1).toString();
        return out.join(",");
    };
    EXPECT_EQ(names(), QString::fromUtf8("Äpfel,Mahle,Maier,Zeh"));
    add(t, 9, "Berg");
    EXPECT_EQ(names(), QString::fromUtf8("Äpfel,Berg,Mahle,Maier,Zeh"));
    EXPECT_EQ(t.value("ID").toInt(), 9); // the new row is current where it was sorted in
    t.first();
    t.edit();
    // Turns the first name, Äpfel, into the last one. The row has to move from index 0 to 4 and
    // stay current.
    t.setValue("NAME1", "Zz");
    t.post();
    EXPECT_EQ(names(), QString::fromUtf8("Berg,Mahle,Maier,Zeh,Zz"));
    EXPECT_EQ(t.recNo(), 4);
    // The IDs now run 9, 4, 3, 2, 1. Zz has ID 3 and moves from index 4 to 2, and the current row
    // follows it.
    t.setSortField("ID", true);
    EXPECT_EQ(t.value(0, 0).toInt(), 9);
    EXPECT_EQ(t.value("NAME1").toString(), "Zz"); // the current row stays current
}

TEST(MemTable, CloseDropsRowsAndMisuseThrows)
{
    memtable::Table t;
    EXPECT_THROW(t.open(), memtable::Error); // no fields
    makeCustomers(t);
    add(t, 1, "Maier");
    EXPECT_THROW(t.addField("X", memtable::FieldType::Integer), memtable::Error);
    EXPECT_THROW(t.setValue("ID", 2), memtable::Error); // not in edit
    EXPECT_THROW(t.fieldByName("NOPE"), memtable::Error);
    t.close();
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_THROW(t.first(), memtable::Error);
    // The fields outlive close(), so the table opens again without adding them, and without its
    // old rows.
    t.open();
    EXPECT_TRUE(t.isEmpty());
    t.setReadOnly(true);
    EXPECT_THROW(t.append(), memtable::Error);
}

} // namespace

namespace {

// the names of the rows a filter lets through
std::string passing(memtable::Table& t)
{
    // Asks accepts() for each row and does not move the current one, so the filter is tested apart
    // from navigation.
    std::string out;
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.accepts(r))
            out += (out.empty() ? "" : ",") + t.value(r, 1).toString().toStdString();
    return out;
}

} // namespace

// The rows differ in case, umlauts, a quote within a name and NULL values, so that each filter has
// something to tell apart.
TEST(MemTableFilter, FilterTextsSelectTheRowsTheySay)
{
    memtable::Table t;
    t.addField("ID", memtable::FieldType::Integer);
    t.addField("NAME1", memtable::FieldType::String, 20);
    t.addField("AMOUNT", memtable::FieldType::Currency);
    t.addField("SINCE", memtable::FieldType::Date);
    t.addField("CITY", memtable::FieldType::String, 20);
    t.open();
    struct Row
    {
        int id;
        const char* name;
        QVariant amount;
        QDate since;
        const char* city;
    } rows[] = {
        { 1, "Müller", 1234.5, QDate(2026, 1, 5), "München" },
        { 2, "O'Brien", 10.0, QDate(2025, 12, 24), "Köln" },
        { 3, "maier", {}, QDate(), "" },
        { 4, "Adler", 99.99, QDate(2026, 3, 1), "Augsburg" },
    };
    for (const Row& r : rows) {
        t.append();
        t.setValue("ID", r.id);
        t.setValue("NAME1", QString::fromUtf8(r.name));
        t.setValue("AMOUNT", r.amount);
        // An invalid date is passed as an empty QVariant, so that the field is stored as NULL.
        t.setValue("SINCE", r.since.isValid() ? QVariant(r.since) : QVariant());
        t.setValue("CITY", QString::fromUtf8(r.city));
        t.post();
    }
    // Filtering is on before any text is set. The empty filter lets all rows pass.
    t.setFiltered(true);
    struct Case
    {
        const char* filter;
        const char* names;
    } cases[] = {
        { "", "Müller,O'Brien,maier,Adler" }, { "NAME1 like 'M%'", "Müller" },
        { "NAME1 starting with 'm'", "maier" }, // with regard to case, as the flag says
        { "NAME1 containing 'BRI'", "O'Brien" },
        { "NAME1 = 'O''Brien'", "O'Brien" }, // a doubled quote is one quote, never more
        { "upper(NAME1) = 'MAIER'", "maier" }, { "AMOUNT >= 99.99 and AMOUNT < 2000", "Müller,Adler" },
        { "AMOUNT is null", "maier" }, { "not (AMOUNT is null) and ID <> 1", "O'Brien,Adler" },
        { "SINCE < '01.01.2026' or \"CITY\" = 'Augsburg'", "O'Brien,Adler" }, { "SINCE = '2026-01-05'", "Müller" },
        { "CITY like 'K_ln'", "O'Brien" }, { "ID = 1 or ID = 3 and NAME1 = 'x'", "Müller" }, // and binds closer than or
    };
    // Each text replaces the one before. For the AMOUNT range, 99.99 itself passes, 10.0 is too
    // small and the NULL of maier matches neither bound.
    for (const Case& c : cases) {
        t.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(passing(t), c.names) << c.filter;
    }

    // navigation passes over hidden rows; a hidden current row gives way to the first shown
    t.setFilter("ID >= 2");
    // Row 0 has ID 1 and is hidden, so the first shown row is the one with ID 2.
    t.first();
    EXPECT_EQ(t.value("ID").toInt(), 2);
    t.last();
    EXPECT_EQ(t.value("ID").toInt(), 4);
    EXPECT_TRUE(t.prior());
    EXPECT_EQ(t.value("ID").toInt(), 3);
    // The row with ID 1 exists, but locate() passes over hidden rows.
    EXPECT_FALSE(t.locate("ID", 1));
    t.setFilter("ID = 4 or ID = 1");
    t.first();
    // Steps from row 0 to row 3 in one call, over the two hidden rows between them.
    EXPECT_TRUE(t.next());
    EXPECT_EQ(t.value("ID").toInt(), 4);
    EXPECT_FALSE(t.next());
    // The failed next() left ID 4 current. This filter hides it, so setFilter() itself moves to ID
    // 1.
    t.setFilter("ID = 1");
    EXPECT_EQ(t.value("ID").toInt(), 1);

    // a bad filter throws and leaves the one before in place
    for (const char* bad : { "NAME1 like", "GONE = 1", "NAME1 = 'open", "(ID = 1", "ID = 1; drop table X" }) {
        // An unfinished condition, an unknown field, an open quote, an open bracket and text
        // behind a complete condition: all have to throw while parsing, before the old filter is
        // replaced.
        EXPECT_THROW(t.setFilter(bad), memtable::Error) << bad;
        EXPECT_EQ(t.filter(), "ID = 1") << bad;
    }
    // Switching filtering off shows all rows again; the filter text is not cleared by it.
    t.setFiltered(false);
    EXPECT_EQ(passing(t), "Müller,O'Brien,maier,Adler");
}
