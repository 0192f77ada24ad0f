// Rich text and charts in printed reports: formatted RTF bodies and a column chart over the
// revenue per month, read back by poppler (pdftotext, pdffonts, pdfimages); the value axis of
// small and large amounts, read back from the PDF.
#include "platform/report/charts/ChartPainter.h"
#include "platform/report/layout/PagePainter.h"
#include "platform/report/layout/TextLayout.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/testing/ReportFixtures.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// The page leaves 210 - 20 - 15 = 175 mm between the margins, the width of both components. The
// chart's rows come from the report's own pipeline, the text from the separate one named Brief.
// The text may grow beyond its 5 mm, and shiftWith makes the chart give way.
const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Umsatzbericht" pipeline="REVENUE_PER_MONTH">
  <page paper="A4" orientation="portrait" margins="15 15 15 20"/>
  <band kind="title" height="150">
    <richtext name="Text" x="0" y="0" w="175" h="5" pipeline="Brief" field="TEXT" font="Arial,11" stretch="true"/>
    <chart name="Umsatz" x="0" y="15" w="175" h="100" shiftWith="Text" type="column" categoryField="INVMONTH_SHORT" title="Umsatz je Monat">
      <series field="REVENUE" label="Umsatz" color="#3366CC"/>
    </chart>
  </band>
  <band kind="pageFooter" height="8">
    <sysvar name="Seite" kind="pageOfPages" x="60" y="2" w="55" h="5" font="Arial,8" align="center"/>
  </band>
</report>)";

// In RTF \fs counts half points, so \fs22 is 11 pt; \qc centres a paragraph and \'e4 is the letter
// ä. The first line is centred and bold, the second mixes italic and bold words, so the PDF needs
// several font styles.
const QByteArray kBody = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs22 "
                         "\\pard\\qc\\b Jahresbericht 2026\\b0\\par "
                         "\\pard\\ql Die Ums\\'e4tze stiegen \\i deutlich\\i0  an, vor allem im \\b Herbst\\b0 .\\par}";

// the month comparison's rows: year, month number, long and short month name, revenue
std::shared_ptr<RowSetPipeline> revenuePerMonth()
{
    auto p = std::make_shared<RowSetPipeline>(QStringLiteral("REVENUE_PER_MONTH"),
        QList<FieldDef> {
            { QStringLiteral("INVYEAR"), FieldType::Integer },
            { QStringLiteral("INVMONTH_NUMBER"), FieldType::Integer },
            { QStringLiteral("INVMONTH_LONG"), FieldType::String, 30 },
            { QStringLiteral("INVMONTH_SHORT"), FieldType::String, 10 },
            { QStringLiteral("REVENUE"), FieldType::Float },
        });
    const QLocale german(QLocale::German, QLocale::Germany);
    // Revenue is 1000 * m plus 0, 250 or 500: January 1250, February 2500, December 12000. The
    // dots of abbreviated month names are removed so that the categories read "Jan" or "Dez"
    // without them.
    for (int m = 1; m <= 12; ++m)
        p->addRow({ 2026, m, german.monthName(m), german.monthName(m, QLocale::ShortFormat).remove('.'),
            1000.0 * m + (m % 3) * 250 });
    return p;
}

std::shared_ptr<RowSetPipeline> letter(const QByteArray& body)
{
    auto p = std::make_shared<RowSetPipeline>(
        QStringLiteral("Brief"), QList<FieldDef> { { QStringLiteral("TEXT"), FieldType::Memo } });
    p->addRow({ body });
    return p;
}

// The chart painter is a process-wide hook. It is installed before each test and reset to an empty
// one afterwards, so other tests in the same program don't inherit it.
class Charts : public ::testing::Test
{
protected:
    void SetUp() override { ChartPainter::install(); }
    void TearDown() override { setChartPainter({}); }
};

// Checks the same report at three stages: the display items of the rendered document, the PDF as
// outside tools read it, and the pixels of the page painted at 100 dpi.
TEST_F(Charts, RichTextBodyAndColumnChartPrintAsVectorsAndText)
{
    Report r(Template::fromXml(kTemplate), { revenuePerMonth(), letter(kBody) });
    const RenderedDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 1);

    // the values the chart was drawn from
    const DisplayItem* chart = nullptr;
    // Both pointers refer to items inside doc, so doc has to outlive them.
    const DisplayItem* text = nullptr;
    for (const DisplayItem& it : doc.pages[0].items) {
        if (it.type == DisplayItem::Type::Chart)
            chart = &it;
        if (it.type == DisplayItem::Type::RichText)
            text = &it;
    }
    ASSERT_TRUE(chart && chart->chart && text);
    EXPECT_EQ(chart->chart->type, "column");
    EXPECT_EQ(chart->chart->categories.size(), 12);
    EXPECT_EQ(chart->chart->categories.front(), "Jan");
    EXPECT_EQ(chart->chart->categories.back(), "Dez");
    ASSERT_EQ(chart->chart->series.size(), 1u);
    EXPECT_EQ(chart->chart->series[0].label, "Umsatz");
    EXPECT_EQ(chart->chart->series[0].values.size(), 12u);
    EXPECT_DOUBLE_EQ(chart->chart->series[0].values[0], 1250);
    EXPECT_DOUBLE_EQ(chart->chart->series[0].values[11], 12000);
    // the chart moves down by what the text grew beyond its 5 mm
    EXPECT_GT(text->rect.height(), 5);
    // Item rectangles are in page coordinates: 15 mm top margin plus the chart's y of 15 mm, plus
    // the growth. A text 12 mm high would put the chart at 15 + 15 + 12 - 5 = 37 mm.
    EXPECT_NEAR(chart->rect.top(), 15 + 15 + text->rect.height() - 5, 0.01);

    const QString pdf = outputDir() + "/richtext-chart.pdf";
    writePdf(doc, pdf);
    // chopped(4) removes ".pdf", so the page pictures land beside the PDF under the same base
    // name.
    run("pdftoppm", { "-r", "60", "-png", pdf, pdf.chopped(4) });
    const QString words = run("pdftotext", { "-layout", pdf, "-" });
    for (const char* w : { "Jahresbericht 2026", "Umsätze stiegen deutlich an", "Herbst", "Umsatz je Monat" })
        EXPECT_TRUE(words.contains(QString::fromUtf8(w))) << w << "\n" << words.toStdString();
    const QString fonts = run("pdffonts", { pdf });
    // Arial is expected to resolve to Liberation Sans, so the test needs that font installed. The
    // space after the name ends the match there: a BoldItalic font would not count as Bold.
    EXPECT_TRUE(fonts.contains("LiberationSans-Bold ")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationSans-Italic ")) << fonts.toStdString();
    // two header lines and no picture: the chart is vectors
    EXPECT_EQ(run("pdfimages", { "-list", pdf }).trimmed().split('\n').size(), 2);

    // the title line is centred, the bars are drawn in their colour
    QImage page(int(210 / 25.4 * 100), int(297 / 25.4 * 100), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels of the page are read.
        QPainter p(&page);
        PagePainter::paint(doc, 0, p, 100, Target::File);
    }
    // Pixels per millimetre at 100 dpi, about 3.94, to turn item rectangles into image positions.
    const double px = 100 / 25.4;
    const QRect chartPx(int(chart->rect.left() * px), int(chart->rect.top() * px), int(chart->rect.width() * px),
        int(chart->rect.height() * px));
    int bars = 0;
    // Only pixels of exactly the series colour #3366CC count, so blended edges are left out. The
    // bars must cover more than a twentieth of the chart's area.
    for (int y = chartPx.top(); y < chartPx.bottom(); ++y)
        for (int x = chartPx.left(); x < chartPx.right(); ++x)
            bars += page.pixel(x, y) == qRgb(0x33, 0x66, 0xCC);
    EXPECT_GT(bars, chartPx.width() * chartPx.height() / 20) << "the chart shows no bars";
    int first = page.width(), last = 0;
    // Looks at a strip 3 mm high that starts 2 mm below the top of the text, where the title line
    // runs. The leftmost and rightmost dark pixels give its extent, whose middle may be up to 3 mm
    // off the middle of the component.
    const int titleY = int((text->rect.top() + 2) * px);
    for (int y = titleY; y < titleY + int(3 * px); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    const double middle = (text->rect.left() + text->rect.width() / 2) * px;
    EXPECT_NEAR((first + last) / 2.0, middle, 3 * px) << "title not centred";
}

TEST_F(Charts, HtmlBodiesReachNoFilesAndPlainTextTakesTheComponentsAlignment)
{
    const QString png = outputDir() + "/richtext-logo.png";
    // The picture really exists on disk, so a missing resource below can't be explained by a
    // missing file. The second picture travels inside the HTML as a data URL and has to load.
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(logoPng(80, 40));
    f.close();
    const QUrl file = QUrl::fromLocalFile(png);
    const QUrl data(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(logoPng(8, 4).toBase64()));
    const QString html
        = QStringLiteral("<p>Logo <img src=\"%1\"> und <img src=\"%2\"></p>").arg(file.toString(), data.toString());
    const auto doc = RichLayout::document(html, FontSpec(), 100);
    EXPECT_TRUE(doc->toPlainText().startsWith("Logo"));
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, file).isValid()); // a field names no file to read
    EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, data).isValid());

    // plain text right-aligned as the component asks: its line ends at the right edge
    const auto right = RichLayout::document(QStringLiteral("Zahlbar sofort"), FontSpec(), 100, Qt::AlignRight);
    // The document is laid out at 1200 units per inch, hence the factor 25.4 / 1200 back to
    // millimetres. The line belongs to the layout of right, which must stay alive while it is
    // used.
    const QTextLine line = right->begin().layout()->lineAt(0);
    const double start = line.cursorToX(0) * 25.4 / 1200; // with the alignment's offset
    EXPECT_NEAR(start + line.naturalTextWidth() * 25.4 / 1200, 100, 0.5);
    // The text is short, so a right-aligned line has to begin in the right half of the 100 mm.
    EXPECT_GT(start, 50);
}

TEST_F(Charts, LongRichTextContinuesOnTheNextPageWithoutLosingALine)
{
    QByteArray body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs24 ";
    // 70 lines of 12 pt (4.23 mm) need at least 296 mm, more than the 267 mm between the margins,
    // so the text must break. Odd paragraphs are bold, even ones italic.
    for (int i = 1; i <= 70; ++i)
        body += "\\pard Absatz " + QByteArray::number(i) + (i % 2 ? " \\b fett\\b0" : " \\i kursiv\\i0") + "\\par ";
    body += "}";
    Report r(Template::fromXml(kTemplate), { revenuePerMonth(), letter(body) });
    const RenderedDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 2);
    const QString pdf = outputDir() + "/richtext-long.pdf";
    writePdf(doc, pdf);
    run("pdftoppm", { "-r", "60", "-png", pdf, pdf.chopped(4) });
    const QString one = run("pdftotext", { "-f", "1", "-l", "1", pdf, "-" });
    const QString two = run("pdftotext", { "-f", "2", "-l", "2", pdf, "-" });
    EXPECT_TRUE(one.contains("Absatz 1 fett"));
    EXPECT_TRUE(two.contains("Absatz 70 kursiv"));
    EXPECT_TRUE(two.contains("Umsatz je Monat")); // the chart moved along
    for (int i = 1; i <= 70; ++i) {
        // The space after the number keeps paragraph 1 from matching paragraph 10. The counts of
        // both pages must add up to one, which catches a line lost at the break as well as one
        // printed twice.
        const QRegularExpression line(QStringLiteral("^Absatz %1 ").arg(i), QRegularExpression::MultilineOption);
        EXPECT_EQ(one.count(line) + two.count(line), 1) << "Absatz " << i;
    }
}

// The value axis reads distinct numbers in even steps, with decimals where the values are
// small: expenses of a few euros once showed "0, 1, 1, 1, 1".
TEST_F(Charts, TheValueAxisShowsDistinctNumbersInEvenSteps)
{
    struct Fall
    {
        std::vector<double> werte;
        QStringList achse; // the labels from the bottom up
    };
    // The expected scales include 0 and reach at least as far as the values. For -30 and 45 in
    // steps of 20 that means -40 to 60; for 0.02 and 0.07 the step 0.02 needs two decimals.
    // Numbers are written the German way, with a decimal comma and dots between thousands.
    const std::vector<Fall> faelle {
        { { 0.4, 1.2, 0.8 }, { "0,0", "0,5", "1,0", "1,5" } },
        { { 0.02, 0.07 }, { "0,00", "0,02", "0,04", "0,06", "0,08" } },
        { { 3, 4, 1 }, { "0", "1", "2", "3", "4" } },
        { { 1250, 12000, 800 }, { "0", "5.000", "10.000", "15.000" } },
        { { -30, 45 }, { "-40", "-20", "0", "20", "40", "60" } },
    };
    int n = 0;
    for (const Fall& f : faelle) {
        // The trace takes the value of n before it is incremented below, so a failure shows the
        // number in the name of its PDF.
        SCOPED_TRACE(n);
        ChartData d;
        d.type = QStringLiteral("column");
        d.categories = { QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mrz") };
        d.series.push_back({ QStringLiteral("EXPENDITURE"), QStringLiteral("Ausgaben"), QColor(), 0, false, f.werte });
        const QString pdf = outputDir() + QStringLiteral("/value-axis-%1.pdf").arg(n++);
        {
            // Painter and writer are destroyed at the end of this block, painter first, which
            // completes the PDF before pdftotext opens it. At 300 dpi the chart area of 1500 x
            // 1000 units is 5 inches wide.
            QPdfWriter w(pdf);
            w.setResolution(300);
            QPainter p(&w);
            ChartPainter::paint(d, p, QRectF(0, 0, 1500, 1000), 300);
        }
        // the numbers of the text in the order they were drawn, each on a line of its own
        QStringList achse;
        // Accepts "-40", "5.000" or "0,5" and passes over month names and the series label, which
        // leaves the axis labels.
        static const QRegularExpression zahl(QStringLiteral("^-?[0-9.]+(,[0-9]+)?$"));
        for (const QString& zeile : run("pdftotext", { "-raw", pdf, "-" }).split(QLatin1Char('\n')))
            if (zahl.match(zeile.trimmed()).hasMatch())
                achse << zeile.trimmed();
        EXPECT_EQ(achse, f.achse) << achse.join(QStringLiteral(" ")).toStdString();
    }
}

} // namespace
