// Pipelines over the data layers: a query of the Firebird layer rendered as a list and as
// a form of its current row; memo and picture blobs.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/data/QueryPipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/testing/ReportFixtures.h"

#include "platform/fb/testing/TestDatabase.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// The blob subtype separates the last two columns: text comes back as a memo field, 0 as a binary
// one. The commit has to follow the create, because Firebird takes rows for a new table only after
// its creation is committed.
const char* const kSchema = R"(
create table KUNDEN (
  KUNDENNR integer not null primary key,
  NAME varchar(60),
  ORT varchar(40),
  UMSATZ numeric(15,2),
  AKTIV smallint,
  NOTIZ blob sub_type text,
  LOGO blob sub_type 0
);
commit;
)";

// SetUp runs before each test, so each one gets a table freshly filled with 60 customers. A row's
// index in key order is KUNDENNR minus 1: index 41 is customer 42.
class QueryPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testing_support::TestDatabase::fromTemplate("report-query", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
        fb::Transaction tr(*conn);
        // The statement is bound to the local transaction and declared after it, so it is
        // destroyed first. Without the commit below, the rows would not be there for a query that
        // runs in another transaction.
        fb::Statement s(*conn, &tr);
        s.setSql("insert into KUNDEN values (:NR, :NAME, :ORT, :UMSATZ, :AKTIV, :NOTIZ, :LOGO)");
        for (int i = 1; i <= 60; ++i) {
            s.paramByName("NR").setInteger(i);
            s.paramByName("NAME").setString(QStringLiteral("Kunde %1 Müller").arg(i));
            s.paramByName("ORT").setString(QStringLiteral("Köln"));
            s.paramByName("UMSATZ").setDouble(i * 1000.25);
            // Odd customers are active: row 2 stores 0 and prints an unticked box, row 3 stores 1
            // and prints a ticked one.
            s.paramByName("AKTIV").setInteger(i % 2);
            // Only row 2 has a text and only row 3 a picture; the other rows cover the empty memo
            // and the empty image.
            s.paramByName("NOTIZ").setString(i == 2 ? QStringLiteral("erste Zeile\r\nzweite Zeile") : QString());
            s.paramByName("LOGO").setBytes(i == 3 ? fixtures::logoPng(40, 20) : QByteArray());
            s.execute();
        }
        tr.commit();
    }
    // Members are destroyed in reverse order, so the connection goes before the database it was
    // opened on. Keep db declared first.
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;
};

// Builds one 30 mm detail band per customer. The root's pipeline attribute has to equal the name
// given to the QueryPipeline. Component names differ from field names, and item() searches by the
// component name.
Template customerForm()
{
    Template t;
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("Kunden"));
    Band& d = t.addBand(BandKind::Detail, 30);
    const auto field = [&](ComponentKind k, const char* name, const char* f, QRectF r) {
        Template::addComponent(d, k, QString::fromLatin1(name), r)
            .setAttr(QStringLiteral("field"), QString::fromLatin1(f));
    };
    // Rectangles are x, y, width and height in mm within the band. The lowest one, the logo, ends
    // at 17 + 10 = 27 mm, inside the band's 30.
    field(ComponentKind::Text, "Nr", "KUNDENNR", { 0, 0, 20, 5 });
    field(ComponentKind::Text, "Name", "NAME", { 20, 0, 60, 5 });
    field(ComponentKind::Text, "Umsatz", "UMSATZ", { 80, 0, 30, 5 });
    field(ComponentKind::CheckBox, "Aktiv", "AKTIV", { 112, 0, 4, 4 });
    field(ComponentKind::Memo, "Notiz", "NOTIZ", { 0, 6, 100, 10 });
    field(ComponentKind::Image, "Logo", "LOGO", { 0, 17, 20, 10 });
    return t;
}

// Finds the nth item (from 0) of a component over all pages. The counter drops only on a name
// match, because && stops earlier otherwise: with nth = 1 the first match lowers it to 0 and the
// second is returned. Gives nullptr if there are fewer. The pointer leads into doc and is void
// once doc is assigned again.
const DisplayItem* item(const RenderedDocument& doc, const QString& name, int nth = 0)
{
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == name && nth-- == 0)
                return &it;
    return nullptr;
}

} // namespace

TEST_F(QueryPipelineTest, FieldsRowsAndTheCurrentRow)
{
    fb::Query q(*conn);
    // The sort order matters: the checks below go by index and expect index n to be customer n +
    // 1.
    q.setSql("select * from KUNDEN order by KUNDENNR");
    q.open();
    // The pipeline follows this query object: moving q further down changes what gets printed. q
    // is declared first and so outlives it.
    auto pipe = std::make_shared<QueryPipeline>(QStringLiteral("Kunden"), q);
    // Overrides the origin of this one field; the others keep the name of their table, as the
    // check on ORT shows.
    pipe->setOrigin(QStringLiteral("NAME"), QStringLiteral("Stammdaten"));

    const QList<FieldDef> fields = pipe->fields();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[0].type, FieldType::Integer);
    EXPECT_EQ(fields[1].size, 60);
    EXPECT_EQ(fields[1].origin, QStringLiteral("Stammdaten"));
    EXPECT_EQ(fields[2].origin, QStringLiteral("KUNDEN"));
    EXPECT_EQ(fields[3].type, FieldType::Float);
    EXPECT_EQ(fields[5].type, FieldType::Memo);
    EXPECT_EQ(fields[6].type, FieldType::Blob);

    // all rows, fetched by the render
    Report list(customerForm(), { pipe });
    RenderedDocument doc = list.render();
    // The row set is stored under the upper-case name, although pipeline and template spell it
    // "Kunden".
    EXPECT_EQ(doc.rowSets.at("KUNDEN")->rows.size(), 60u);
    // 60 rows are six full pages of 9 and a seventh with 6.
    EXPECT_EQ(doc.pageCount(), 7); // 9 forms of 30 mm per page
    EXPECT_EQ(item(doc, "Name", 59)->lines.at(0).text, QStringLiteral("Kunde 60 Müller"));
    EXPECT_EQ(item(doc, "Umsatz", 0)->lines.at(0).text, QStringLiteral("1000,25"));
    EXPECT_FALSE(item(doc, "Aktiv", 1)->checked);
    EXPECT_TRUE(item(doc, "Aktiv", 2)->checked);
    // The stored \r\n counts as one line break; taken as two it would give three lines.
    ASSERT_EQ(item(doc, "Notiz", 1)->lines.size(), 2u);
    EXPECT_EQ(item(doc, "Notiz", 1)->lines[1].text, QStringLiteral("zweite Zeile"));
    EXPECT_EQ(item(doc, "Logo", 2)->picture.image.size(), QSize(40, 20));
    // A row without a logo still yields an image item, so the pointer is valid and only its
    // picture is null.
    EXPECT_TRUE(item(doc, "Logo", 0)->picture.isNull());

    // a form prints the query's current row
    q.moveTo(41);
    pipe->setRange(Range::Current);
    doc = list.render();
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(item(doc, "Nr")->lines.at(0).text, QStringLiteral("42"));
    EXPECT_EQ(item(doc, "Nr", 1), nullptr);
    // The region carries the row's index in the query, not its place among the printed rows, which
    // would be 0.
    EXPECT_EQ(doc.regions.front().row, 41);
}

TEST(MemTablePipelineTest, TypedFieldsMemoBinaryAndPictureFields)
{
    memtable::Table t;
    // After the type come size, label, display format, origin and designer visibility; trailing
    // values may be left out. The format "00" pads the number, so 3 prints as "03".
    t.addField({ "P_POSID", memtable::FieldType::Integer, 0, "Position", "00", "Positionen" });
    t.addField({ "P_ARTDESCR", memtable::FieldType::Memo, 0, "Bezeichnung", QString(), "Positionen" });
    t.addField({ "P_PRICE", memtable::FieldType::Currency, 0, "Preis", "#,##0.00 €", "Positionen" });
    t.addField({ "P_SHORT", memtable::FieldType::String, 5, QString(), QString(), "Positionen" });
    t.addField({ "P_DATA", memtable::FieldType::Blob });
    t.addField({ "P_PICTURE", memtable::FieldType::Blob, 0, QString(), QString(), QString(), false });
    t.open();
    for (int i = 1; i <= 3; ++i) {
        t.append();
        t.setValue("P_POSID", i);
        // Row 2 holds RTF: \'df is the code for ß and \par ends the paragraph, so it prints as the
        // two lines "Fußball" and "Tor".
        t.setValue(
            "P_ARTDESCR", i == 2 ? QStringLiteral("{\\rtf1\\ansi Fu\\'dfball\\par Tor}") : QStringLiteral("Zeile"));
        t.setValue("P_PRICE", i * 9.5);
        t.setValue("P_SHORT", QStringLiteral("abcdefgh"));
        // The length is given because the data starts with a zero byte; read as a C string it
        // would be empty.
        t.setValue("P_DATA", QByteArray("\x00\x01\x02", 3));
        t.setValue("P_PICTURE", i == 3 ? fixtures::logoPng(30, 15) : QByteArray());
        t.post();
    }
    auto pipe = std::make_shared<MemTablePipeline>(QStringLiteral("Krel"), t);
    const QList<FieldDef> fields = pipe->fields();
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].label, QStringLiteral("Position"));
    EXPECT_EQ(fields[2].type, FieldType::Float);
    EXPECT_EQ(fields[2].format, QStringLiteral("#,##0.00 €"));
    EXPECT_EQ(fields[1].origin, QStringLiteral("Positionen"));
    EXPECT_EQ(fields[3].size, 5);
    EXPECT_FALSE(fields[5].designerVisible);

    Template form;
    form.root().setAttr("pipeline", "Krel");
    Band& d = form.addBand(BandKind::Detail, 20);
    Template::addComponent(d, ComponentKind::Text, "Pos", { 0, 0, 10, 5 }).setAttr("field", "P_POSID");
    Template::addComponent(d, ComponentKind::Memo, "Text", { 10, 0, 60, 10 }).setAttr("field", "P_ARTDESCR");
    Template::addComponent(d, ComponentKind::Text, "Preis", { 70, 0, 30, 5 }).setAttr("field", "P_PRICE");
    Template::addComponent(d, ComponentKind::Text, "Kurz", { 100, 0, 30, 5 }).setAttr("field", "P_SHORT");
    Template::addComponent(d, ComponentKind::Image, "Bild", { 130, 0, 30, 15 }).setAttr("field", "P_PICTURE");
    Template::addComponent(d, ComponentKind::Image, "Daten", { 160, 0, 10, 5 }).setAttr("field", "P_DATA");
    // The template is moved into the report, so form and the band reference d are not used after
    // this.
    Report r(std::move(form), { pipe });
    RenderedDocument doc = r.render();
    EXPECT_EQ(item(doc, "Pos", 2)->lines.at(0).text, QStringLiteral("03"));
    EXPECT_EQ(item(doc, "Preis", 1)->lines.at(0).text, QStringLiteral("19,00 €"));
    EXPECT_EQ(item(doc, "Kurz", 0)->lines.at(0).text, QStringLiteral("abcde")); // cut to the field size
    ASSERT_EQ(item(doc, "Text", 1)->lines.size(), 2u);
    EXPECT_EQ(item(doc, "Text", 1)->lines[0].text, QStringLiteral("Fußball"));
    EXPECT_EQ(item(doc, "Bild", 2)->picture.image.size(), QSize(30, 15));
    EXPECT_TRUE(item(doc, "Daten", 0)->picture.isNull()); // bytes that are no picture print nothing

    // the current row only
    t.moveTo(1);
    pipe->setRange(Range::Current);
    doc = r.render();
    EXPECT_EQ(item(doc, "Pos")->lines.at(0).text, QStringLiteral("02"));
    EXPECT_EQ(item(doc, "Pos", 1), nullptr);

    // an empty table gives a blank form when asked, nothing otherwise
    t.emptyTable();
    // The range set above stays on the pipeline, so it has to go back to All before the empty
    // table is tested.
    pipe->setRange(Range::All);
    EXPECT_EQ(item(r.render(), "Pos"), nullptr);
    pipe->setBlankWhenEmpty(true);
    doc = r.render();
    ASSERT_NE(item(doc, "Pos"), nullptr);
    // The blank form does contain the item, with one empty line of text, which is what tells it
    // apart from printing nothing.
    EXPECT_EQ(item(doc, "Pos")->lines.at(0).text, QString());
}
