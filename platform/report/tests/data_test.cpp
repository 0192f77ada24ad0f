// Pipelines over the data layers: a query of the Firebird layer rendered as a list and as
// a form of its current row; memo and picture blobs.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/QueryPipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/tests/ReportFixtures.h"

#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// Fills a temporary Firebird table with 60 customers and checks how a query over it comes out of a
// report. The fixture creates the database and its rows; the test opens one query, wraps it in a
// QueryPipeline and renders the same form template twice, first over all rows, then for the row
// the query stands on. Test and report share the pipeline, so changing its range between the two
// renders is enough to change what the second one prints.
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

class QueryPipelineTest : public ::testing::Test
{
protected:
    // The expected values of the test follow from the row number i: UMSATZ is i * 1000.25, AKTIV
    // is 1 for odd i, row 2 alone has a note and row 3 alone a picture. The statement gets its SQL
    // once, and each pass sets all seven parameters again before it executes.
    void SetUp() override
    {
        db = testing_support::TestDatabase::fromTemplate("report-query", [](fb::Connection&) {});
        db->runScript(kSchema);
        conn = db->connect();
        fb::Transaction tr(*conn);
        fb::Statement s(*conn, &tr);
        s.setSql("insert into KUNDEN values (:NR, :NAME, :ORT, :UMSATZ, :AKTIV, :NOTIZ, :LOGO)");
        for (int i = 1; i <= 60; ++i) {
            s.paramByName("NR").setInteger(i);
            s.paramByName("NAME").setString(QStringLiteral("Kunde %1 Müller").arg(i));
            s.paramByName("ORT").setString(QStringLiteral("Köln"));
            s.paramByName("UMSATZ").setDouble(i * 1000.25);
            s.paramByName("AKTIV").setInteger(i % 2);
            s.paramByName("NOTIZ").setString(i == 2 ? QStringLiteral("erste Zeile\r\nzweite Zeile") : QString());
            s.paramByName("LOGO").setBytes(i == 3 ? fixtures::logoPng(40, 20) : QByteArray());
            s.execute();
        }
        // The transaction object ends with SetUp, so the rows must be committed here for the query
        // of the test to find them.
        tr.commit();
    }
    // Declared before conn, so that the connection is destroyed before the database it belongs to.
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> conn;
};

// One detail band of 30 mm per customer. The pipeline is named once at the root, so the components
// name just their field. ORT is in the table but not on the form.
Template customerForm()
{
    Template t;
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("Kunden"));
    Band& d = t.addBand(BandKind::Detail, 30);
    const auto field = [&](ComponentKind k, const char* name, const char* f, QRectF r) {
        Template::addComponent(d, k, QString::fromLatin1(name), r)
            .setAttr(QStringLiteral("field"), QString::fromLatin1(f));
    };
    field(ComponentKind::Text, "Nr", "KUNDENNR", { 0, 0, 20, 5 });
    field(ComponentKind::Text, "Name", "NAME", { 20, 0, 60, 5 });
    field(ComponentKind::Text, "Umsatz", "UMSATZ", { 80, 0, 30, 5 });
    field(ComponentKind::CheckBox, "Aktiv", "AKTIV", { 112, 0, 4, 4 });
    field(ComponentKind::Memo, "Notiz", "NOTIZ", { 0, 6, 100, 10 });
    field(ComponentKind::Image, "Logo", "LOGO", { 0, 17, 20, 10 });
    return t;
}

// Finds the nth printed item of a component, counted from 0 across the pages. nth goes down on a
// matching name alone, because && skips the decrement otherwise: with nth = 2 two matches are
// passed and the third is returned. With too few matches the result is nullptr. The pointer leads
// into doc and is void once doc is assigned anew.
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
    q.setSql("select * from KUNDEN order by KUNDENNR");
    q.open();
    auto pipe = std::make_shared<QueryPipeline>(QStringLiteral("Kunden"), q);
    pipe->setOrigin(QStringLiteral("NAME"), QStringLiteral("Stammdaten"));

    const QList<FieldDef> fields = pipe->fields();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[0].type, FieldType::Integer);
    EXPECT_EQ(fields[1].size, 60);
    EXPECT_EQ(fields[1].origin, QStringLiteral("Stammdaten"));
    // A field without setOrigin reports its table as origin; NAME above reports the caption set
    // for it.
    EXPECT_EQ(fields[2].origin, QStringLiteral("KUNDEN"));
    EXPECT_EQ(fields[3].type, FieldType::Float);
    EXPECT_EQ(fields[5].type, FieldType::Memo);
    EXPECT_EQ(fields[6].type, FieldType::Blob);

    // all rows, fetched by the render
    Report list(customerForm(), { pipe });
    // Nine forms fit on a page, so 60 rows fill six pages with 54 forms and put the last 6 on a
    // seventh.
    RenderedDocument doc = list.render();
    EXPECT_EQ(doc.rowSets.at("KUNDEN")->rows.size(), 60u);
    EXPECT_EQ(doc.pageCount(), 7); // 9 forms of 30 mm per page
    EXPECT_EQ(item(doc, "Name", 59)->lines.at(0).text, QStringLiteral("Kunde 60 Müller"));
    EXPECT_EQ(item(doc, "Umsatz", 0)->lines.at(0).text, QStringLiteral("1000,25"));
    // Items count from 0 and customers from 1: item 1 is customer 2, whose AKTIV is 2 % 2 = 0.
    EXPECT_FALSE(item(doc, "Aktiv", 1)->checked);
    EXPECT_TRUE(item(doc, "Aktiv", 2)->checked);
    ASSERT_EQ(item(doc, "Notiz", 1)->lines.size(), 2u);
    EXPECT_EQ(item(doc, "Notiz", 1)->lines[1].text, QStringLiteral("zweite Zeile"));
    // The picture keeps its 40 x 20 pixels; the 20 x 10 mm of the component do not resample it.
    EXPECT_EQ(item(doc, "Logo", 2)->picture.image.size(), QSize(40, 20));
    EXPECT_TRUE(item(doc, "Logo", 0)->picture.isNull());

    // a form prints the query's current row
    q.moveTo(41);
    pipe->setRange(Range::Current);
    doc = list.render();
    EXPECT_EQ(doc.pageCount(), 1);
    // moveTo counts rows from 0, so row 41 is customer 42. The region checked below reports the
    // same zero-based row.
    EXPECT_EQ(item(doc, "Nr")->lines.at(0).text, QStringLiteral("42"));
    EXPECT_EQ(item(doc, "Nr", 1), nullptr);
    EXPECT_EQ(doc.regions.front().row, 41);
}
