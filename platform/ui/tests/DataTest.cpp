// Data binding: bound widgets over Firebird data sets and in-memory tables; German order
// of text against the server's DE_DE collation.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/GermanCollation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

// Two rows the tests rely on: row 1 is Müller in München and comes first, row 2 is Maier in
// Augsburg. SALUTATION, KIND and NOTES stay NULL in both, which the tests use for empty controls.
// The table is committed before rows are inserted into it.
const char* kSchema = R"(
create table BAS_CUSTOMERS (ID integer not null primary key, NAME1 varchar(40), CITY varchar(40),
  AMOUNT numeric(15,2), ACTIVE char(1), SALUTATION varchar(20), KIND integer, NOTES blob sub_type text);
commit;
insert into BAS_CUSTOMERS (ID, NAME1, CITY, AMOUNT, ACTIVE) values (1, 'Müller', 'München', 1234.5, 'T');
insert into BAS_CUSTOMERS (ID, NAME1, CITY, AMOUNT, ACTIVE) values (2, 'Maier', 'Augsburg', 0, 'F');
commit;
)";

// Sends the event straight to the widget, so its focus handling runs even when the form is neither
// shown nor active. The application's real focus does not move.
void focusIn(QWidget* w)
{
    QFocusEvent e(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(w, &e);
}

// The counterpart of focusIn; for a number edit this is the moment when the typed text goes to the
// field and the formatted text returns.
void focusOut(QWidget* w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(w, &e);
}

// Gives each test its own database, a live query standing on row 1 and a data source over it.
// Members are destroyed in reverse order: form goes first and takes the source and bound widgets
// with it, while the query, connection and database they refer to still exist.
class Binding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testing_support::TestDatabase::fromTemplate("ui-data", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
        q = std::make_unique<fb::Query>(*conn);
        q->setSql("select * from BAS_CUSTOMERS order by ID");
        // Makes the result editable; a query opened without it shows its bound controls as
        // read-only.
        q->setRequestLive(true);
        // Set before open, since the hook runs during it; the format is then in place before a
        // widget shows the amount.
        q->beforeOpen = [](fb::Query& s) { s.fieldByName("AMOUNT").def().displayFormat = "#,##0.00 €"; };
        q->open();
        source = new ui::DataSource(*q, &form);
    }
    // Reads the column with a statement of its own, so the answer comes from the database and not
    // from the query's row buffer. It also sees rows that were posted but not yet committed. The
    // field name is pasted into the SQL and must be a plain column name; the id goes in as a
    // parameter.
    QVariant stored(const QString& field, int id = 1)
    {
        fb::Statement s(*conn);
        s.setSql("select " + field + " from BAS_CUSTOMERS where ID = :ID");
        s.paramByName("ID").setInteger(id);
        s.execute();
        return s.fields(0).value();
    }

    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;
    std::unique_ptr<fb::Query> q;
    QWidget form;
    ui::DataSource* source = nullptr;
};

TEST_F(Binding, TextTypedAndPostedWithoutLeavingTheEditIsStored)
{
    auto* name = new QLineEdit(&form);
    auto* notes = new QPlainTextEdit(&form);
    ui::bind(name, source, "NAME1");
    ui::bind(notes, source, "NOTES");
    EXPECT_EQ(name->text(), QString::fromUtf8("Müller"));
    EXPECT_EQ(name->property("dataField").toString(), "NAME1");
    name->selectAll();
    ui::test::typeInto(name, "Schulz");
    EXPECT_EQ(q->state(), fb::DataSetState::Edit); // the first change puts the set into edit
    notes->setFocus();
    notes->insertPlainText("Zeile");
    // Leaving a field normally hands its text over. Here the post itself has to collect the
    // pending text from both edits first.
    q->post(); // neither edit lost its focus
    q->transaction().commit();
    EXPECT_EQ(stored("NAME1").toString(), "Schulz");
    EXPECT_EQ(stored("NOTES").toString(), "Zeile");
}

TEST_F(Binding, FieldsChangedByCodeShowAtOnce)
{
    auto* city = new QLineEdit(&form);
    ui::bind(city, source, "CITY");
    // A change of NAME1 makes code write CITY. The bound edit must follow at once, although nobody
    // typed into it and nothing has been posted.
    q->setFieldChange("NAME1", [](fb::Query& s, fb::Field) { s.fieldByName("CITY").setString("Hamburg"); });
    q->edit();
    q->fieldByName("NAME1").setString("Neu");
    EXPECT_EQ(city->text(), "Hamburg");
    // Cancelling restores the old row values, and the edit has to go back with them from Hamburg
    // to München.
    q->cancel();
    EXPECT_EQ(city->text(), QString::fromUtf8("München"));
    q->next();
    EXPECT_EQ(city->text(), "Augsburg");
}

TEST_F(Binding, AmountsShowTheirFormatAndEditPlain)
{
    auto* amount = new ui::DbNumberEdit(&form);
    auto* plain = new QLineEdit(&form);
    ui::bind(amount, source, "AMOUNT");
    ui::bind(plain, source, "AMOUNT");
    EXPECT_EQ(amount->text(), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(plain->text(), QString::fromUtf8("1.234,50 €"));
    // With the focus the edit drops the thousands point and the currency sign, 1.234,50 € becoming
    // 1234,50. After leaving, 99,5 is stored as 99.5 and both edits show 99,50 €, the plain one
    // because it is bound to the same field.
    focusIn(amount);
    EXPECT_EQ(amount->text(), "1234,50");
    amount->selectAll();
    ui::test::typeInto(amount, "99,5");
    focusOut(amount);
    EXPECT_DOUBLE_EQ(q->fieldByName("AMOUNT").asDouble(), 99.5);
    EXPECT_EQ(amount->text(), QString::fromUtf8("99,50 €"));
    EXPECT_EQ(plain->text(), QString::fromUtf8("99,50 €"));
}

// a key that cannot belong to a number is refused, and the balloon says so; the field's
// text is then the rest of what was typed
TEST_F(Binding, ANumberFieldRefusesLettersWithAWord)
{
    // Refusal works key by key and the rest stays: of "1a2,5" the letter is dropped and 12,5
    // remains; of "7 €" just the 7 is left. A leading minus and thousands points are accepted
    // without a balloon.
    struct Case
    {
        const char* typed;
        const char* shown;
        bool refused;
    } cases[] = {
        { "abc", "", true },
        { "1a2,5", "12,5", true },
        { "-3", "-3", false },
        { "1.234,50", "1.234,50", false },
        { "7 €", "7", true },
    };
    for (const Case& c : cases) {
        auto* amount = new ui::DbNumberEdit(&form);
        amount->show();
        focusIn(amount);
        ui::test::typeInto(amount, QString::fromUtf8(c.typed));
        EXPECT_EQ(amount->text(), QString::fromUtf8(c.shown)) << c.typed;
        // The refusal balloon may not exist as long as nothing was refused, hence the test for
        // null first.
        const bool gesagt = amount->refusal() && amount->refusal()->isShowing() && !amount->refusal()->text().isEmpty();
        EXPECT_EQ(gesagt, c.refused) << c.typed;
        // A new edit for each row, so a balloon from the row before cannot count for the next one.
        delete amount;
    }
}

TEST_F(Binding, ATextLongerThanItsColumnIsCutWithAWord)
{
    // NAME1 holds 40 characters: typed or pasted, the rest is cut and the user told so
    struct Case
    {
        const char* wie;
        bool einfuegen;
    } cases[] = { { "typed", false }, { "pasted", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wie);
        auto* name = new QLineEdit(&form);
        ui::bind(name, source, "NAME1");
        name->show();
        name->selectAll();
        // 300 characters against a column of 40, so 260 must be dropped, both key by key and in
        // one paste.
        const QString lang(300, QLatin1Char('x'));
        if (c.einfuegen) {
            QGuiApplication::clipboard()->setText(lang);
            ui::test::pressKey(name, Qt::Key_V, Qt::ControlModifier);
        } else {
            ui::test::typeInto(name, lang);
        }
        EXPECT_EQ(name->text(), QString(40, QLatin1Char('x')));
        auto* hinweis = name->findChild<ui::BalloonHint*>(QStringLiteral("BalloonHintZuLang"));
        // The balloon is a child of the edit and is found by its object name; without it the next
        // lines would dereference null.
        ASSERT_TRUE(hinweis);
        EXPECT_TRUE(hinweis->isShowing());
        EXPECT_EQ(hinweis->text(), QString::fromUtf8("In dieses Feld passen höchstens 40 Zeichen."));
        // Drops the cut text from the row again, so that the second case starts from the stored
        // name.
        q->cancel();
        delete name;
    }
}

TEST_F(Binding, EmptiedTextStoresNull)
{
    struct Case
    {
        const char* field;
        // A plain function pointer, so that one table can hold widgets of different types; the
        // explicit return type makes the three lambdas convert to it.
        QWidget* (*make)(QWidget*);
    } cases[] = {
        { "CITY", [](QWidget* p) -> QWidget* { return new QLineEdit(p); } },
        { "AMOUNT", [](QWidget* p) -> QWidget* { return new ui::DbNumberEdit(p); } },
        { "NOTES", [](QWidget* p) -> QWidget* { return new QPlainTextEdit(p); } },
    };
    // NOTES is NULL in the test data. Without a value here, its row would pass even if clearing
    // the widget stored nothing.
    q->edit();
    q->fieldByName("NOTES").setString("x");
    q->post();
    for (const auto& c : cases) {
        QWidget* w = c.make(&form);
        ui::bind(w, source, c.field);
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            le->selectAll();
            ui::test::typeInto(le, QString(QChar(0x08))); // backspace
            le->clear();
            // QLineEdit emits textEdited for a user's input but not for clear, so the signal is
            // sent by hand to make this count as an edit. The plain text edit below needs no such
            // help, as its clear reports a change itself.
            emit le->textEdited(QString());
        } else {
            static_cast<QPlainTextEdit*>(w)->clear();
        }
        // A NULL is expected, not an empty string or a zero, for the text, number and blob column
        // alike.
        q->post();
        EXPECT_TRUE(stored(c.field).isNull()) << c.field;
    }
}

TEST_F(Binding, InvalidInputKeepsTheRowInEditWithTheTypedText)
{
    auto* amount = new ui::DbNumberEdit(&form);
    ui::bind(amount, source, "AMOUNT");
    ui::test::MessageScript boxes;
    // One box is expected, for leaving the field. The later post must throw without showing a
    // second one, which the script would report as unexpected.
    boxes.expect("kein gültiger Gleitkommawert", ui::Ok);
    // letters typed are refused at the key; pasted they reach the field
    amount->selectAll();
    // insert bypasses the key check, as a paste does, and emits no textEdited; the two signals
    // that follow play the user's edit and the leaving of the field.
    amount->insert("12x");
    emit amount->textEdited(amount->text());
    emit amount->editingFinished();
    EXPECT_EQ(amount->text(), "12x");
    // The exception keeps the wrong text from being lost: the row stays in edit and the user can
    // correct what was typed.
    EXPECT_THROW(q->post(), std::invalid_argument); // the post stops
    EXPECT_EQ(q->state(), fb::DataSetState::Edit);
    EXPECT_EQ(amount->text(), "12x");
}

TEST_F(Binding, ChecksCombosAndRadioGroupsWriteAtOnce)
{
    auto* active = new QCheckBox(&form);
    // The pair gives the stored values for checked and unchecked, so one click turns T into F.
    ui::bind(active, source, "ACTIVE", { QString("T"), QString("F") });
    auto* salutation = new QComboBox(&form);
    salutation->setEditable(true);
    salutation->addItems({ "Herr", "Frau", "Firma" });
    ui::BindOptions typed;
    // Lets text that is not among the items be stored, as "Frau Dr." is below.
    typed.typedText = true;
    ui::bind(salutation, source, "SALUTATION", typed);
    QWidget box(&form);
    QButtonGroup group;
    // The button ids are the values written to KIND, so a click on button 2 stores 2.
    for (int id : { 0, 1, 2 })
        group.addButton(new QRadioButton(&box), id);
    ui::bind(&group, &box, source, "KIND");

    EXPECT_TRUE(active->isChecked());
    active->click();
    EXPECT_EQ(q->fieldByName("ACTIVE").asString(), "F");
    salutation->setFocus();
    salutation->lineEdit()->selectAll();
    ui::test::typeInto(salutation->lineEdit(), "Frau Dr.");
    emit salutation->lineEdit()->editingFinished();
    EXPECT_EQ(q->fieldByName("SALUTATION").asString(), "Frau Dr."); // free text is kept
    group.button(2)->click();
    EXPECT_EQ(q->fieldByName("KIND").asInteger(), 2);
    q->post();
    // Row 2 has F, NULL and NULL in these columns. A NULL must clear the radio group and the
    // combo, not leave the choice of row 1 standing.
    q->next();
    EXPECT_FALSE(active->isChecked());
    EXPECT_EQ(group.checkedId(), -1);
    EXPECT_EQ(salutation->currentText(), "");
}

TEST_F(Binding, LookupAndValueListCombosStoreKeysAndValues)
{
    memtable::Table places;
    places.addField("NAME", memtable::FieldType::String, 40);
    places.addField("PLZ", memtable::FieldType::String, 5);
    places.open();
    for (const auto& [name, plz] : { std::pair { "Augsburg", "86150" }, std::pair { "München", "80331" } }) {
        places.append();
        places.setValue("NAME", QString::fromUtf8(name));
        places.setValue("PLZ", plz);
        places.post();
    }
    ui::DataSource placesSource(places);
    auto* city = new ui::LookupCombo(&form);
    // The key stored in CITY is the name itself; the list gives the columns shown in the
    // drop-down.
    city->setLookup(&placesSource, "NAME", { "NAME", "PLZ" });
    ui::bind(city, source, "CITY");
    auto* kind = new ui::ValueListCombo(&form);
    kind->setItems({ { 1, "Privat" }, { 2, "Firma" } });
    ui::bind(kind, source, "KIND");

    EXPECT_EQ(city->currentText(), QString::fromUtf8("München"));
    EXPECT_EQ(city->model()->columnCount(), 2); // code and name in the drop-down
    EXPECT_EQ(kind->currentIndex(), -1); // NULL: no item

    // choosing writes the key at once (auto-edit); the post stores it
    city->setCurrentIndex(city->findText("Augsburg"));
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user, so
    // the test sends it.
    emit city->activated(city->currentIndex());
    // Index and stored value differ: index 1 is "Firma", whose value is 2.
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_EQ(q->state(), fb::DataSetState::Edit);
    q->post();
    EXPECT_EQ(stored("CITY").toString(), "Augsburg");
    EXPECT_EQ(stored("KIND").toInt(), 2);

    // Delete empties the lookup: NULL
    ui::test::pressKey(city, Qt::Key_Delete);
    q->post();
    EXPECT_TRUE(stored("CITY").isNull());

    // a field changed by code shows; rows added to the lookup come in, the value stays
    q->edit();
    q->fieldByName("CITY").setValue(QString::fromUtf8("Berlin"));
    EXPECT_EQ(city->currentIndex(), -1); // not (yet) in the lookup
    // The new row reaches the combo through its data source, raising the count from 2 to 3 without
    // another call to setLookup.
    places.append();
    places.setValue("NAME", "Berlin");
    places.setValue("PLZ", "10115");
    places.post();
    EXPECT_EQ(city->count(), 3);
    q->fieldByName("CITY").setValue(QString::fromUtf8("Berlin"));
    EXPECT_EQ(city->currentText(), "Berlin");
    q->cancel();
}

// A name typed into an editable lookup and posted without leaving the box (a shortcut, a
// button that takes no focus; the box's current item is still the old one) stores the typed
// entry's key, in any case; the entry becomes the box's item.
TEST_F(Binding, ANameTypedIntoAnEditableLookupStoresItsKey)
{
    memtable::Table kinds;
    kinds.addField("ID", memtable::FieldType::Integer);
    kinds.addField("LABEL", memtable::FieldType::String, 20);
    kinds.open();
    for (const auto& [id, label] : { std::pair { 1, "Privat" }, std::pair { 2, "Firma" } }) {
        kinds.append();
        kinds.setValue("ID", id);
        kinds.setValue("LABEL", label);
        kinds.post();
    }
    ui::DataSource kindsSource(kinds);
    auto* kind = new ui::LookupCombo(&form);
    // Here the key and the shown text differ: ID is stored, LABEL is what the user sees and types.
    kind->setLookup(&kindsSource, "ID", { "LABEL" });
    kind->setEditable(true);
    // Keeps Qt from adding typed text to the list as an item of its own, which would have no key.
    kind->setInsertPolicy(QComboBox::NoInsert);
    ui::bind(kind, source, "KIND");
    q->edit();
    q->fieldByName("KIND").setValue(1);
    // Starts from "Privat", so the first typed name, "Firma", has to change the stored key from 1
    // to 2.
    q->post();
    ASSERT_EQ(kind->currentText(), "Privat");

    // Each row gives the typed text, the key to be stored and the text shown afterwards. "privat"
    // finds key 1 regardless of case, and the box then shows the entry's own spelling, "Privat".
    for (const auto& [typed, key, shown] : { std::tuple { "Firma", 2, "Firma" }, std::tuple { "privat", 1, "Privat" },
             std::tuple { "FIRMA", 2, "Firma" } }) {
        SCOPED_TRACE(typed);
        kind->lineEdit()->selectAll();
        ui::test::typeInto(kind->lineEdit(), QString::fromUtf8(typed));
        q->post();
        EXPECT_EQ(stored("KIND").toInt(), key);
        EXPECT_EQ(kind->currentText().toStdString(), shown);
    }
}

TEST_F(Binding, ReadOnlySetsAndFrozenControls)
{
    auto* city = new QLineEdit(&form);
    ui::bind(city, source, "CITY");
    EXPECT_FALSE(city->isReadOnly());
    {
        // Holds back updates for the length of the block: the query already stands on row 2 while
        // the edit still shows row 1.
        ui::ControlsFrozen guard(*source);
        q->next();
        EXPECT_EQ(city->text(), QString::fromUtf8("München")); // no updates during bulk work
    }
    EXPECT_EQ(city->text(), "Augsburg"); // one refresh at the end
    fb::Query ro(*conn);
    ro.setSql("select * from BAS_CUSTOMERS");
    ro.open();
    // This query was not opened as live, so the edit becomes read-only with the switch, and it
    // shows the first row of the new set.
    source->setDataSet(ro); // switching the set while bound
    EXPECT_TRUE(city->isReadOnly());
    EXPECT_EQ(city->text(), QString::fromUtf8("München"));
    ui::test::typeInto(city, "x");
    EXPECT_EQ(ro.state(), fb::DataSetState::Browse);
    EXPECT_EQ(city->text(), QString::fromUtf8("München"));
    // The second query is a local and is destroyed before the fixture's source, so the source must
    // let go of it first.
    source->clearDataSet();
}

TEST(MemBinding, StringsAreCutToTheFieldSize)
{
    memtable::Table t;
    // The size counts characters, not bytes: of the six letters in Müller five remain, although ü
    // takes two bytes in UTF-8.
    t.addField("NAME1", memtable::FieldType::String, 5);
    t.addField("AMOUNT", memtable::FieldType::Currency);
    // Fields are numbered in the order they were added, so 1 is AMOUNT.
    t.fieldDef(1).displayFormat = "#,##0.00 €";
    t.open();
    t.append();
    t.post();
    QWidget form;
    ui::DataSource source(t);
    auto* name = new QLineEdit(&form);
    auto* amount = new ui::DbNumberEdit(&form);
    ui::bind(name, &source, "NAME1");
    ui::bind(amount, &source, "AMOUNT");
    ui::test::typeInto(name, QString::fromUtf8("Müller"));
    emit name->editingFinished();
    EXPECT_EQ(name->text(), QString::fromUtf8("Mülle")); // shows what was stored
    ui::test::typeInto(amount, "1.234,5");
    // The amount was typed but never left; the post must still take 1.234,5 over as 1234.5 and
    // bring the edit back to its display format.
    t.post();
    EXPECT_EQ(t.value(0, 0).toString(), QString::fromUtf8("Mülle"));
    EXPECT_DOUBLE_EQ(t.value(0, 1).toDouble(), 1234.5);
    EXPECT_EQ(amount->text(), QString::fromUtf8("1.234,50 €"));
}

// Lets the server sort the names with its own collation, sorts the same names with germanCompare
// and compares the two lists place by place. The data mixes umlauts, ß, capitals and the pair
// Müller and Mueller.
TEST(GermanOrder, MatchesTheServersDeDeCollation)
{
    auto db = testing_support::TestDatabase::fromTemplate("ui-collation", [](fb::Connection&) {});
    db->runScript(R"(
create table NAMES (ID integer not null primary key, NAME1 varchar(40));
commit;
insert into NAMES values (1, 'Müller');
insert into NAMES values (2, 'Maier');
insert into NAMES values (3, 'Mahler');
insert into NAMES values (4, 'Äpfel');
insert into NAMES values (5, 'Strauß');
insert into NAMES values (6, 'Zander');
insert into NAMES values (7, 'apfel');
insert into NAMES values (8, 'MAIER');
insert into NAMES values (9, 'Öl');
insert into NAMES values (10, 'Ober');
insert into NAMES values (11, 'Mueller');
commit;
)");
    auto conn = db->connect();
    fb::Query q(*conn);
    // The ID settles the order of names the collation treats as equal, so the server's list is the
    // same on each run.
    q.setSql("select NAME1 from NAMES order by NAME1 collate DE_DE, ID");
    q.open();
    QStringList server;
    for (q.first(); !q.eof(); q.next())
        server << q.fieldByName("NAME1").asString();
    QStringList ours = server;
    // Brings the copy out of the server's order first. By character code apfel, Äpfel and Öl come
    // after Zander, so the German sort has real work to do and cannot pass just by leaving the
    // list as it was.
    std::sort(ours.begin(), ours.end());
    std::stable_sort(
        ours.begin(), ours.end(), [](const QString& a, const QString& b) { return rtl::germanCompare(a, b) < 0; });
    // names equal in German order (capitals) may stand either way round
    for (int i = 0; i < server.size(); ++i)
        EXPECT_EQ(rtl::germanCompare(ours[i], server[i]), 0)
            << i << ": " << ours.join(",").toStdString() << " | " << server.join(",").toStdString();
}

} // namespace
