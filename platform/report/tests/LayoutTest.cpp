// Layout: pagination by rows, band heights, stretching text, groups and subreports;
// golden layout dumps of the three documents; data ranges and render errors.
#include "platform/report/Error.h"
#include "platform/report/layout/Report.h"
#include "platform/report/testing/ReportFixtures.h"

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// Describes one test document for build(). The tests fill it with designated initializers, which
// have to follow the order of the members here, so a reordered member can stop them compiling.
struct Layout
{
    int rows = 10;
    double detailHeight = 5;
    bool stretchMemo = false; // every 4th row holds a 30-line text
    bool groupNewPage = false; // a group on GRUPPE (groupSize rows each)
    // Must not be 0: build() divides by it for each row, even when the document has no group.
    int groupSize = 10;
    // Read only when groupNewPage is set, because without it build() adds no group.
    bool resetPageNumber = false;
    bool subreport = false; // the detail band holds a subreport of 3 rows
    double headerHeight = 20;
};

// A4, margins 10 mm; header, detail, footer of 10 mm pinned to the bottom
Report build(const Layout& l)
{
    PageSetup ps;
    ps.margins = QMarginsF(10, 10, 10, 10);
    Template t = Template::blank(ps);
    // Has to match the name of the RowSetPipeline created below, as the subreport's pipeline
    // attribute has to match "Unterdaten".
    t.root().setAttr(QStringLiteral("pipeline"), QStringLiteral("Daten"));
    Band& header = t.addBand(BandKind::PageHeader, l.headerHeight);
    Template::addComponent(header, ComponentKind::Label, QStringLiteral("Kopf"), QRectF(0, 0, 100, 6)).setText("Liste");
    if (l.groupNewPage) {
        Group& g = t.addGroup(QStringLiteral("G"), QStringLiteral("GRUPPE"));
        g.setAttr(QStringLiteral("newPage"), QStringLiteral("true"));
        if (l.resetPageNumber)
            g.setAttr(QStringLiteral("resetPageNumber"), QStringLiteral("true"));
        // The group's bands are its children, not the root's, so they are built by hand and get
        // kind and height as attributes. They are filled before the push_back, which hands them to
        // the group and leaves gh and gf null.
        auto gh = std::make_unique<Band>();
        gh->setAttr(QStringLiteral("kind"), QStringLiteral("groupHeader"));
        gh->setAttr(QStringLiteral("height"), QStringLiteral("8"));
        Template::addComponent(*gh, ComponentKind::Text, QStringLiteral("GruppeKopf"), QRectF(0, 0, 50, 6))
            .setAttr(QStringLiteral("field"), QStringLiteral("GRUPPE"));
        auto gf = std::make_unique<Band>();
        gf->setAttr(QStringLiteral("kind"), QStringLiteral("groupFooter"));
        gf->setAttr(QStringLiteral("height"), QStringLiteral("6"));
        Template::addComponent(*gf, ComponentKind::Label, QStringLiteral("GruppeFuss"), QRectF(0, 0, 50, 5))
            .setText("Ende");
        g.children.push_back(std::move(gh));
        g.children.push_back(std::move(gf));
    }
    Band& detail = t.addBand(BandKind::Detail, l.detailHeight);
    Template::addComponent(detail, ComponentKind::Text, QStringLiteral("Nr"), QRectF(0, 0, 20, 5))
        .setAttr(QStringLiteral("field"), QStringLiteral("NR"));
    if (l.stretchMemo) {
        Component& m
            = Template::addComponent(detail, ComponentKind::Memo, QStringLiteral("Text"), QRectF(30, 0, 100, 5));
        m.setAttr(QStringLiteral("field"), QStringLiteral("TEXT"));
        m.setAttr(QStringLiteral("stretch"), QStringLiteral("true"));
        Component& below
            = Template::addComponent(detail, ComponentKind::Label, QStringLiteral("Darunter"), QRectF(30, 5, 50, 4));
        below.setText(QStringLiteral("darunter"));
        // Ties the label to the memo: when the memo grows, the label moves down with it instead of
        // being printed over.
        below.setAttr(QStringLiteral("shiftWith"), QStringLiteral("Text"));
    }
    if (l.subreport) {
        // Starts below the number with height 0 and grows with its rows. Three rows of 5 mm make a
        // record 5 + 15 = 20 mm high.
        Component& s
            = Template::addComponent(detail, ComponentKind::SubReport, QStringLiteral("Unter"), QRectF(10, 5, 150, 0));
        s.setAttr(QStringLiteral("pipeline"), QStringLiteral("Unterdaten"));
        auto sb = std::make_unique<Band>();
        sb->setAttr(QStringLiteral("kind"), QStringLiteral("detail"));
        sb->setAttr(QStringLiteral("height"), QStringLiteral("5"));
        Template::addComponent(*sb, ComponentKind::Text, QStringLiteral("UnterNr"), QRectF(0, 0, 20, 5))
            .setAttr(QStringLiteral("field"), QStringLiteral("U"));
        s.children.push_back(std::move(sb));
    }
    Band& footer = t.addBand(BandKind::PageFooter, 10);
    Component& pg = Template::addComponent(footer, ComponentKind::SysVar, QStringLiteral("Seite"), QRectF(0, 2, 50, 5));
    pg.setAttr(QStringLiteral("kind"), QStringLiteral("pageOfPages"));

    auto data = std::make_shared<RowSetPipeline>(QStringLiteral("Daten"),
        QList<FieldDef> { { QStringLiteral("NR"), FieldType::Integer }, { QStringLiteral("TEXT"), FieldType::Memo },
            { QStringLiteral("GRUPPE"), FieldType::Integer } });
    QStringList thirty;
    for (int i = 1; i <= 30; ++i)
        thirty.append(QStringLiteral("Zeile %1").arg(i));
    // Rows count from 1, and the integer division puts groupSize rows into each group: with 10,
    // row 10 gives 9 / 10 + 1 = 1 and row 11 gives 10 / 10 + 1 = 2. Rows 4, 8, 12 and so on get
    // the long text.
    for (int r = 1; r <= l.rows; ++r)
        data->addRow(
            { r, r % 4 == 0 ? thirty.join(QLatin1Char('\n')) : QStringLiteral("kurz"), (r - 1) / l.groupSize + 1 });
    auto sub = std::make_shared<RowSetPipeline>(QStringLiteral("Unterdaten"),
        QList<FieldDef> { { QStringLiteral("U"), FieldType::String } },
        std::vector<QVariantList> { { "u1" }, { "u2" }, { "u3" } });
    // Both pipelines are bound even if the template has no subreport. The template is moved, so
    // the references to its bands are not used after this.
    return Report(std::move(t), { data, sub });
}

// the text of the first "Nr" item on every page
QStringList firstRowPerPage(const RenderedDocument& doc)
{
    QStringList out;
    for (const RenderedPage& p : doc.pages) {
        QString first = QStringLiteral("-");
        for (const DisplayItem& it : p.items)
            if (it.component == QLatin1String("Nr") && !it.lines.empty()) {
                first = it.lines[0].text;
                break;
            }
        out.append(first);
    }
    return out;
}

// Adds each comparison as 0 or 1. It counts printed items, not components, so one that is split
// over two pages counts twice.
int count(const RenderedDocument& doc, const QString& component)
{
    int n = 0;
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            n += it.component == component;
    return n;
}

} // namespace

TEST(Pagination, RowsBandHeightsStretchGroupsSubreports)
{
    // body per page: 297 - 20 (margins) - 20 (header) - 10 (footer) = 247 mm
    struct Case
    {
        const char* name;
        Layout layout;
        int pages;
        // Compared with the joined result of firstRowPerPage(), so "1,-" means that page 2 starts
        // no new row.
        const char* firstRows; // first row printed on each page
        int groupFooters;
    };
    // With 247 mm of body, 49 rows of 5 mm fit and the 50th would need 250; 120 rows make 49 + 49
    // + 22. At 12 mm, 20 rows take 240 and the 21st moves on. A group of 10 takes 8 + 50 + 6 = 64
    // mm, so only its newPage attribute breaks the page. Twelve subreport records take 240 mm; the
    // 13th prints its number up to 245 and its subrows go on page 2. Without rows there is still
    // one page with header and footer.
    const Case cases[] = {
        { "one page", { .rows = 10 }, 1, "1", 0 }, { "exactly full", { .rows = 49 }, 1, "1", 0 }, // 49 x 5 = 245
        { "one more row", { .rows = 50 }, 2, "1,50", 0 }, { "three pages", { .rows = 120 }, 3, "1,50,99", 0 },
        { "taller bands", { .rows = 30, .detailHeight = 12 }, 2, "1,21", 0 }, { "no rows", { .rows = 0 }, 1, "-", 0 },
        { "stretched memos", { .rows = 8, .stretchMemo = true }, 2, "1,-", 0 }, // row 8 goes on
        { "group per page", { .rows = 25, .groupNewPage = true }, 3, "1,11,21", 3 },
        { "subreport rows", { .rows = 13, .subreport = true }, 2, "1,-", 0 }, // row 13's subrows go on
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure message, since all the cases share the same checks.
        SCOPED_TRACE(c.name);
        const RenderedDocument doc = build(c.layout).render();
        EXPECT_EQ(doc.pageCount(), c.pages);
        EXPECT_EQ(firstRowPerPage(doc).join(QLatin1Char(',')).toStdString(), c.firstRows);
        EXPECT_EQ(count(doc, QStringLiteral("GruppeFuss")), c.groupFooters);
        // Each row's number is printed exactly once, so a row that is split must not repeat it on
        // the next page.
        EXPECT_EQ(count(doc, QStringLiteral("Nr")), c.layout.rows);
        // the footer sits at the bottom of every page and counts the pages
        for (int p = 0; p < doc.pageCount(); ++p) {
            const DisplayItem* footer = nullptr;
            for (const DisplayItem& it : doc.pages[size_t(p)].items)
                if (it.component == QLatin1String("Seite"))
                    footer = &it;
            // Stops the test here, because the next lines dereference the pointer.
            ASSERT_NE(footer, nullptr);
            // Page height less the bottom margin and the footer height, plus the item's own offset
            // of 2 mm: 279 mm.
            EXPECT_DOUBLE_EQ(footer->rect.top(), 297 - 10 - 10 + 2);
            EXPECT_EQ(footer->lines.at(0).text, QStringLiteral("Seite %1 von %2").arg(p + 1).arg(c.pages));
            // nothing of the body runs into the footer
            for (const DisplayItem& it : doc.pages[size_t(p)].items)
                if (it.component != QLatin1String("Seite")) {
                    // The footer starts at 277 mm; the 0.001 absorbs rounding from adding up
                    // heights.
                    EXPECT_LE(it.rect.bottom(), 297 - 10 - 10 + 0.001) << it.component.toStdString();
                }
        }
    }
}

TEST(Pagination, StretchedMemoSplitsByLinesAndShiftsWhatFollows)
{
    Layout l { .rows = 4, .stretchMemo = true };
    Report r = build(l);
    // row 4 holds 30 lines; below a 150 mm header only part of it fits on the first page
    r.templ().bands()[0]->setAttr(QStringLiteral("height"), QStringLiteral("150"));
    const RenderedDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 2);
    QStringList lines;
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == QLatin1String("Text"))
                for (const TextLine& tl : it.lines)
                    lines.append(tl.text);
    // Three short rows with one line each and the 30 lines of row 4. A line lost or repeated at
    // the page break would change the sum.
    EXPECT_EQ(lines.size(), 3 + 30); // every line printed once
    // the label that shifts with the memo sits below its last line, on the second page
    const DisplayItem* memoTail = nullptr;
    const DisplayItem* below = nullptr;
    // Looks at the second page only, so memoTail is the rest of row 4's text and not the part
    // before the break.
    for (const DisplayItem& it : doc.pages[1].items) {
        if (it.component == QLatin1String("Text"))
            memoTail = &it;
        if (it.component == QLatin1String("Darunter"))
            below = &it;
    }
    ASSERT_NE(memoTail, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(memoTail->lines.back().text, QStringLiteral("Zeile 30"));
    EXPECT_GE(below->rect.top(), memoTail->rect.bottom() - 0.001);
}

TEST(Pagination, FooterLeftOffTheLastPage)
{
    Report r = build({ .rows = 60 });
    // Attributes may be changed between build() and render(). The 60 rows still take two pages of
    // 49 and 11, and only the first one has a footer.
    r.templ().band(BandKind::PageFooter)->setAttr("lastPage", "false");
    const RenderedDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(count(doc, QStringLiteral("Seite")), 1);
}

TEST(Pagination, GroupKeptTogetherStartsOnTheNextPage)
{
    // groups of 20 rows (8 + 100 + 6 mm): the third would be cut after two rows
    Report r = build({ .rows = 60, .groupNewPage = true, .groupSize = 20 });
    Group& g = *r.templ().groups().at(0);
    g.setAttr("newPage", "false");
    // Two groups take 228 of the 247 mm. The remaining 19 hold the third group's header and two
    // rows, 8 + 10 = 18, so page 2 starts with row 43.
    EXPECT_EQ(firstRowPerPage(r.render()).join(QLatin1Char(',')), QStringLiteral("1,43"));
    g.setAttr("keepTogether", "true");
    // The same report renders again with the new attribute. The third group needs 114 mm and has
    // only 19, so it moves as a whole and page 2 starts with its first row, 41.
    EXPECT_EQ(firstRowPerPage(r.render()).join(QLatin1Char(',')), QStringLiteral("1,41"));
}

TEST(Pagination, GroupsRestartThePageNumbers)
{
    // groups of 60 rows (300 mm) take two pages each and number them on their own
    const RenderedDocument doc
        = build({ .rows = 120, .groupNewPage = true, .groupSize = 60, .resetPageNumber = true }).render();
    QStringList numbers;
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == QLatin1String("Seite"))
                numbers.append(it.lines.at(0).text);
    EXPECT_EQ(numbers, (QStringList { "Seite 1 von 2", "Seite 2 von 2", "Seite 1 von 2", "Seite 2 von 2" }));
    // The first page of a group has room for 47 rows after its 8 mm header: (247 - 8) / 5 = 47.8.
    // The second page so starts with row 48, and in the next group with 61 + 47 = 108.
    EXPECT_EQ(firstRowPerPage(doc).join(QLatin1Char(',')), QStringLiteral("1,48,61,108"));
}

TEST(Pagination, BandTallerThanThePageIsClippedOnAPageOfItsOwn)
{
    Layout l { .rows = 3, .detailHeight = 400 };
    const RenderedDocument doc = build(l).render();
    // A band of 400 mm doesn't fit even an empty body of 247, so it has to be printed there all
    // the same; moving it on until it fits would never end. No blank page comes before the first
    // row.
    EXPECT_EQ(doc.pageCount(), 3); // one page per row, never repeated
    EXPECT_EQ(firstRowPerPage(doc).join(QLatin1Char(',')), QStringLiteral("1,2,3"));
}

TEST(LayoutDump, ThreeDocumentsMatchTheirGoldenDumps)
{
    const RenderedDocument list = listReport().render();
    // The page count is checked before the dump, so a wrong pagination shows as a number and not
    // just as differing text.
    EXPECT_EQ(list.pageCount(), 3);
    expectGolden(QStringLiteral("list.txt"), list.dump());
    const RenderedDocument invoice = invoiceReport().render();
    EXPECT_EQ(invoice.pageCount(), 2);
    expectGolden(QStringLiteral("invoice.txt"), invoice.dump());
    const RenderedDocument grouped = groupedReport().render();
    expectGolden(QStringLiteral("grouped.txt"), grouped.dump());
}

TEST(LayoutData, RangesBlankFormsAndUnknownPipelines)
{
    // range current prints the current row only
    auto record = invoiceRecord(5);
    record->setRange(Range::Current);
    // Rows count from 0, so index 3 is the fourth position, printed as "04".
    record->setCurrentRow(3);
    Report one(Template::load(dataFile("invoice.rtm")), { record });
    RenderedDocument doc = one.render();
    QStringList positions;
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == QLatin1String("Pos"))
                positions.append(it.lines.at(0).text);
    EXPECT_EQ(positions, QStringList { QStringLiteral("04") });

    // an empty pipeline asked to print blank gives one form with empty fields
    auto empty = invoiceRecord(0);
    empty->setBlankWhenEmpty(true);
    doc = Report(Template::load(dataFile("invoice.rtm")), { empty }).render();
    int blanks = 0;
    for (const DisplayItem& it : doc.pages.at(0).items)
        if (it.component == QLatin1String("Pos"))
            blanks += it.lines.at(0).text.isEmpty();
    // Exactly one: the blank form is printed once, not left out and not repeated to fill the page.
    EXPECT_EQ(blanks, 1);
    // There is no data row behind the blank form, so its region carries -1 instead of an index.
    EXPECT_EQ(doc.regions.front().row, -1);

    // a progress callback that cancels ends the render with an error
    Report list = listReport();
    QList<int> seen;
    // Called with page numbers from 1; returning false cancels. Page 1 gives true and page 2
    // false, so render() throws and the third page of the list is never reported.
    list.options().progress = [&](int page) {
        seen.append(page);
        return page < 2;
    };
    EXPECT_THROW(list.render(), Error);
    EXPECT_EQ(seen, (QList<int> { 1, 2 }));

    // a pipeline the template names but nobody bound
    try {
        // The template is loaded without a pipeline, so render() has to throw; reaching the line
        // after it counts as a failure. The message must quote the missing name, which tells the
        // user what to bind.
        Report(Template::load(dataFile("invoice.rtm")), {}).render();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Krel\""))) << e.message().toStdString();
    }
}

TEST(LayoutData, HitRegionsNameComponentPipelineFieldAndRow)
{
    const RenderedDocument doc = invoiceReport(25).render();
    const HitRegion* found = nullptr;
    for (const HitRegion& r : doc.regions)
        if (r.component == QLatin1String("Betrag") && r.row == 24)
            found = &r;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pipeline, QStringLiteral("Krel"));
    EXPECT_EQ(found->field, QStringLiteral("P_TOTAL"));
    EXPECT_EQ(found->page, 0);
    const auto brutto = std::find_if(doc.regions.begin(), doc.regions.end(),
        [](const HitRegion& r) { return r.component == QLatin1String("Brutto"); });
    // Guards the dereferences below; find_if returns end() if no region belongs to "Brutto".
    ASSERT_NE(brutto, doc.regions.end());
    EXPECT_EQ(brutto->page, 1); // the summary no longer fits on the first page
    EXPECT_EQ(found->format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(found->fieldType, FieldType::Float);
    // the RTF description printed as plain text
    bool rtf = false;
    // The first line is compared with plain text, so an item that still held RTF markup would not
    // match and the flag would stay false. The paragraph break has to come out as a second line.
    for (const RenderedPage& p : doc.pages)
        for (const DisplayItem& it : p.items)
            if (it.component == QLatin1String("Artikel") && !it.lines.empty()
                && it.lines[0].text == QStringLiteral("Zubehör"))
                rtf = it.lines.size() == 2 && it.lines[1].text == QStringLiteral("Zweite Zeile");
    EXPECT_TRUE(rtf);
}

TEST(LayoutData, RegionsHiddenComponentsAndTheNoDataPage)
{
    Template t;
    // A title band prints without data, so the report needs no pipeline here.
    Band& b = t.addBand(BandKind::Title, 30);
    Component& region = Template::addComponent(b, ComponentKind::Region, "Block", { 20, 5, 80, 20 });
    region.setAttr("border", "0.3");
    // Placed relative to the region, not to the band: x is 10 (margin) + 20 + 3 = 33 mm, which the
    // dump shows as 330.
    Template::addComponent(region, ComponentKind::Label, "Innen", { 3, 4, 40, 5 }).setText("innen");
    Component& note = Template::addComponent(b, ComponentKind::Label, "Hinweis", { 0, 26, 30, 4 });
    note.setText("erste\nzweite");
    Component& wrapped = Template::addComponent(b, ComponentKind::Label, "Umbruch", { 40, 26, 30, 8 });
    wrapped.setText("erste\nzweite");
    // Without wrap only the first line of the text is printed, as for the label above; with it
    // both are, and the dump joins them with "|".
    wrapped.setAttr("wrap", "true");
    Component& hidden = Template::addComponent(b, ComponentKind::Label, "Aktion", { 120, 5, 40, 5 });
    hidden.setText("Paketschein...");
    hidden.setAttr("tag", "7");
    Report r(std::move(t));
    // Asked for components at render time, so it has to be set before render(). The label with tag
    // 7 leaves no item at all, hence no line for "Aktion" in the dump.
    r.options().isVisible = [](const Component& c) { return c.tagValue != 7; };
    const RenderedDocument doc = r.render();
    // Positions and sizes are in tenths of a millimetre from the corner of the page, margin
    // included: "Block" at 20, 5 in the band gives 300 150.
    EXPECT_EQ(doc.dump().toStdString(),
        "page 1 (1/1)\n"
        "  S 300 150 800 200 Block rect\n"
        "  T 330 190 400 50 Innen \"innen\"\n"
        "  T 100 360 300 40 Hinweis \"erste\"\n"
        "  T 500 360 300 80 Umbruch \"erste|zweite\"\n");

    // the built-in page for lists without data needs no pipeline
    const RenderedDocument noData = Report(Template::noDataPage()).render();
    // Stops here if the page is missing; the texts are then searched in the dump with their
    // quotes, so that each has to match a whole item.
    ASSERT_EQ(noData.pageCount(), 1);
    const QString dump = noData.dump();
    EXPECT_TRUE(dump.contains("\"Keine Daten vorhanden...\"")) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QString::fromUtf8("\"Für die von Ihnen getroffene Auswahl\"")));
    EXPECT_TRUE(dump.contains("\"Seite 1 von 1\""));
}
