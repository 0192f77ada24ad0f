// A customer list printed by the report engine from a query on the main connection of
// the client database of the program's version: the real column types and the
// database's character set reach the printed page.
#include "platform/fb/Query.h"
#include "platform/report/data/QueryPipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"

#include <QDir>
#include <QProcess>

using namespace report;

namespace {

// Builds the list layout in code: a title band with one label and a detail band that prints once
// for each row of the pipeline. The component names given here, such as "Nr" or "Rabatt", are the
// keys texte() filters by, so a renamed component leaves its expectation with an empty list.
Template kundenliste()
{
    Template t;
    t.root().setAttr(QStringLiteral("name"), QStringLiteral("Kundenliste"));
    // Must equal the name the QueryPipeline gets in the test, because the detail rows are drawn
    // from the pipeline of that name.
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("Kunden"));
    Band& kopf = t.addBand(BandKind::Title, 12);
    Template::addComponent(kopf, ComponentKind::Label, QStringLiteral("Titel"), QRectF(0, 0, 120, 8))
        .setText(QStringLiteral("Kundenliste"));
    Band& d = t.addBand(BandKind::Detail, 6);
    // Adds one component to the detail band and binds it to a column. The format is set only when
    // one is given, and the returned pointer lets a call hang on a further attribute such as align
    // or stretch.
    const auto feld = [&](ComponentKind k, const char* name, const char* f, QRectF r, const char* format = "") {
        Component& c = Template::addComponent(d, k, QString::fromLatin1(name), r);
        c.setAttr(QStringLiteral("field"), QString::fromLatin1(f));
        if (*format)
            c.setAttr(QStringLiteral("format"), QString::fromLatin1(format));
        return &c;
    };
    feld(ComponentKind::Text, "Nr", "CUSTNO", { 0, 0, 15, 5 });
    feld(ComponentKind::Text, "Name", "NAME1", { 16, 0, 60, 5 });
    feld(ComponentKind::Text, "Rabatt", "DISCOUNT", { 77, 0, 18, 5 }, "#,##0.00")
        ->setAttr(QStringLiteral("align"), QStringLiteral("right"));
    feld(ComponentKind::CheckBox, "Steuerfrei", "VATFREE", { 97, 0.5, 4, 4 });
    feld(ComponentKind::Text, "Geaendert", "EDITDATE", { 103, 0, 22, 5 }, "dd.mm.yyyy");
    feld(ComponentKind::Memo, "Notizen", "NOTES", { 126, 0, 54, 5 })
        ->setAttr(QStringLiteral("stretch"), QStringLiteral("true"));
    return t;
}

// Collects what one component printed, one entry per display item in page order. Lines are joined
// with '|', so a two-line memo gives "erste Zeile|zweite Zeile", and a check box gives "x" or "-".
// An item without lines still adds an empty string, which keeps the entries in step with the rows.
QStringList texte(const RenderedDocument& doc, const QString& component)
{
    QStringList out;
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == component) {
                QStringList lines;
                for (const TextLine& l : it.lines)
                    lines.append(l.text);
                out.append(it.type == DisplayItem::Type::CheckBox ? QString(it.checked ? "x" : "-")
                                                                  : lines.join(QLatin1Char('|')));
            }
    return out;
}

} // namespace

using KundenlisteDruckTest = partner_test::PartnerTest;

TEST_F(KundenlisteDruckTest, QueryOnTheClientDatabasePrintsItsTypesAndCharacters)
{
    // The three rows differ on purpose: 901 has umlauts, the euro sign and a line break in the
    // memo, 902 has typographic quotes and explicit zeros, and 903 leaves the optional columns
    // out, so that a zero and a missing value can be told apart in print.
    sql(QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, DISCOUNT, VATFREE, NOTES, EDITDATE) values "
        "(901, 90001, 'Müller & Söhne €', 2.5, 1, 'erste Zeile' || ascii_char(13) || ascii_char(10) || 'zweite Zeile', "
        "'2024-03-05 10:30');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, DISCOUNT, VATFREE, EDITDATE) values "
        "(902, 90002, 'Straße „Ecke“', 0, 0, '2024-12-31 23:59');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (903, 90003, 'Ohne Angaben');"));

    fb::Query q(DataModuleMain->IB_ConnectionMain);
    // The ID range keeps other customers out, and the sort by CUSTNO fixes the row order that the
    // expected lists rely on.
    q.setSql(QStringLiteral("select CUSTNO, NAME1, DISCOUNT, VATFREE, EDITDATE, NOTES from BAS_CUSTOMERS "
                            "where ID between 901 and 903 order by CUSTNO"));
    q.open();
    auto kunden = std::make_shared<QueryPipeline>(QStringLiteral("Kunden"), q);

    // the column types of the schema
    struct Spalte
    {
        const char* name;
        FieldType type;
    } spalten[] = {
        { "CUSTNO", FieldType::Integer },
        { "NAME1", FieldType::String },
        { "DISCOUNT", FieldType::Float },
        { "VATFREE", FieldType::Integer },
        { "EDITDATE", FieldType::DateTime },
        { "NOTES", FieldType::Memo },
    };
    const QList<FieldDef> felder = kunden->fields();
    // An assertion rather than an expectation, since the loop indexes spalten by the field
    // position. The table follows the order of the select list.
    ASSERT_EQ(felder.size(), int(std::size(spalten)));
    for (int i = 0; i < felder.size(); ++i) {
        SCOPED_TRACE(spalten[i].name);
        EXPECT_EQ(felder[i].name, QLatin1String(spalten[i].name));
        EXPECT_EQ(felder[i].type, spalten[i].type);
        EXPECT_EQ(felder[i].origin, QStringLiteral("BAS_CUSTOMERS"));
    }
    EXPECT_EQ(felder[1].size, 50);

    Report liste(kundenliste(), { kunden });
    const RenderedDocument doc = liste.render();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(texte(doc, "Nr"), (QStringList { "90001", "90002", "90003" }));
    EXPECT_EQ(texte(doc, "Name"), (QStringList { "Müller & Söhne €", "Straße „Ecke“", "Ohne Angaben" }));
    // 2.5 under "#,##0.00" prints with the German decimal comma as "2,50", a stored zero as
    // "0,00", and the missing discount of 903 as nothing.
    EXPECT_EQ(texte(doc, "Rabatt"), (QStringList { "2,50", "0,00", "" }));
    // A check box has no third state: the missing value of 903 prints unchecked like the zero of
    // 902.
    EXPECT_EQ(texte(doc, "Steuerfrei"), (QStringList { "x", "-", "-" }));
    EXPECT_EQ(texte(doc, "Geaendert"), (QStringList { "05.03.2024", "31.12.2024", "" }));
    EXPECT_EQ(texte(doc, "Notizen"), (QStringList { "erste Zeile|zweite Zeile", "", "" }));

    // a form prints the query's current row only
    q.moveTo(1);
    // Rows count from zero, so after moveTo(1) the current row is customer 902. The same report is
    // rendered again, while doc keeps the pages of the full list.
    kunden->setRange(Range::Current);
    const RenderedDocument form = liste.render();
    EXPECT_EQ(texte(form, "Name"), QStringList { "Straße „Ecke“" });

    // the list as a file, read back by an outside reader
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::currentPath() + "/test-output/partners");
    QDir().mkpath(ordner);
    const QString pdf = ordner + "/kundenliste-v6.pdf";
    // Writes doc, the full three-row list, and not the single-row form rendered after it.
    writePdf(doc, pdf);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    // This is also false when pdftotext cannot be started, so the test needs that tool on the
    // machine. The limit is 120000 ms, two minutes.
    ASSERT_TRUE(text.waitForFinished(120000));
    const QString gelesen = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Müller & Söhne €"))) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(QStringLiteral("zweite Zeile"))) << gelesen.toStdString();
    // The page image is an extra for the eye: the result of the call is not looked at, so it
    // cannot fail the test.
    QProcess::execute(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, ordner + "/kundenliste-v6" });
}
