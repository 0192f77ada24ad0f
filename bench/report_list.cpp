// A list of six columns: "pdf <rows> <file>" lays it out and writes the PDF ("layout" only
// lays it out); "tbl <rows> <file>" writes the same rows as a groff table for the reference.
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <cstdio>

using namespace report;

namespace {

// field serves as pipeline field and as name of the detail component, so the lookups in
// listTemplate() depend on it. The gaps between columns keep a right-aligned value off its
// neighbour: Nr. ends at 15 and Name starts at 18.
struct Column
{
    const char* field;
    const char* title;
    double x, w;
    bool right;
};
const Column kColumns[] = {
    { "NR", "Nr.", 0, 15, true },
    { "NAME", "Name", 18, 55, false },
    { "ORT", "Ort", 75, 35, false },
    { "DATUM", "Datum", 112, 20, false },
    { "MENGE", "Menge", 134, 15, true },
    { "BETRAG", "Betrag", 151, 29, true },
};

// Values stand in the order of kColumns and of the field list in main(); all three must change
// together. Row 7 gives Hamburg (7 % 6 = 1), 8 January 2026, quantity 8 and amount 86.38.
QVariantList row(int i)
{
    static const char* const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt am Main", "Stuttgart" };
    return { i, QStringLiteral("Kunde %1 GmbH").arg(i), QString::fromUtf8(towns[i % 6]),
        QDate(2026, 1, 1).addDays(i % 365), i % 50 + 1, i * 12.34 };
}

Template listTemplate()
{
    PageSetup ps;
    ps.margins = QMarginsF(15, 15, 15, 15);
    Template t = Template::blank(ps);
    t.root().setAttr("name", "Liste");
    // Must equal the name given to the RowSetPipeline in main(), which ties the list to its rows.
    t.root().setAttr("pipeline", "Daten");
    Band& header = t.addBand(BandKind::PageHeader, 8);
    Band& detail = t.addBand(BandKind::Detail, 4.5);
    for (const Column& c : kColumns) {
        // The K prefix keeps heading names apart from the detail components, so
        // findByName("BETRAG") below finds the value and not its title.
        Component& h
            = Template::addComponent(header, ComponentKind::Label, QStringLiteral("K") + c.field, { c.x, 0, c.w, 5 });
        h.setText(QString::fromUtf8(c.title));
        h.setFont(FontSpec::parse("Arial,9,bold"));
        Component& d = Template::addComponent(detail, ComponentKind::Text, c.field, { c.x, 0, c.w, 4.5 });
        d.setAttr("field", c.field);
        d.setFont(FontSpec::parse("Arial,9"));
        if (c.right)
            d.setAttr("align", "right");
    }
    // Only possible after the loop has created the components; the result is used without a null
    // check, so the names must match kColumns.
    t.findByName("BETRAG")->setAttr("format", "#,##0.00");
    t.findByName("DATUM")->setAttr("format", "dd.mm.yyyy");
    Band& footer = t.addBand(BandKind::PageFooter, 6);
    // Centred under the columns: 60 + 60 / 2 = 90, half of the 180 at which the last column ends.
    Template::addComponent(footer, ComponentKind::SysVar, "Seite", { 60, 1, 60, 5 }).setAttr("kind", "pageOfPages");
    t.findByName("Seite")->setAttr("align", "center");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s pdf|layout|tbl <rows> <file>\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    const QString file = QString::fromLocal8Bit(argv[3]);
    // Handled before the QApplication exists, since writing text needs no fonts or layout.
    if (mode == QLatin1String("tbl")) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QTextStream out(&f);
        // The line spacing of 12.75p is about 4.5 mm, the same figure as the detail band's height.
        // "TS H" together with the later ".TH" makes the heading repeat on each page.
        out << ".ps 9\n.vs 12.75p\n.TS H\nbox;\nr l l l r r.\n";
        // Compares pointers, not text: c refers into kColumns itself, so only the last entry
        // matches and ends the line.
        for (const Column& c : kColumns)
            out << QString::fromUtf8(c.title) << (c.field == kColumns[5].field ? "\n" : "\t");
        out << "_\n.TH\n";
        for (int i = 1; i <= rows; ++i) {
            const QVariantList r = row(i);
            // Here the values are formatted by hand, where the PDF relies on the template's
            // formats; row 100 gives 1.234,00.
            out << r[0].toInt() << '\t' << r[1].toString() << '\t' << r[2].toString() << '\t'
                << r[3].toDate().toString("dd.MM.yyyy") << '\t' << r[4].toInt() << '\t'
                << QLocale(QLocale::German).toString(r[5].toDouble(), 'f', 2) << '\n';
        }
        out << ".TE\n";
        return 0;
    }
    QApplication app(argc, argv);
    auto data = std::make_shared<RowSetPipeline>(QStringLiteral("Daten"),
        QList<FieldDef> { { "NR", FieldType::Integer }, { "NAME", FieldType::String }, { "ORT", FieldType::String },
            { "DATUM", FieldType::Date }, { "MENGE", FieldType::Integer }, { "BETRAG", FieldType::Float } });
    for (int i = 1; i <= rows; ++i)
        data->addRow(row(i));
    Report r(listTemplate(), { data });
    const RenderedDocument doc = r.render();
    // Rendering is already done, so any mode other than pdf ends as layout only, and the file
    // argument is required but unused.
    if (mode == QLatin1String("pdf"))
        writePdf(doc, file, { .title = "Liste" });
    std::printf("%d pages\n", doc.pageCount());
    return 0;
}
