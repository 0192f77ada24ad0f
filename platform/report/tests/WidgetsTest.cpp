// The preview offscreen: zoom modes, paging, the wheel, clicks on printed fields, the
// highlight colour and the outlined tags on screen only.
#include "platform/report/layout/PagePainter.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/report/widgets/PreviewWidget.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

const QColor kHighlight(255, 0, 200); // a colour nothing else of the documents uses

// Counts exact matches, so pixels blended at the edge of an area are left out and the number can
// come out lower than the area.
int pixelsOf(const QImage& img, const QColor& c)
{
    int n = 0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += QColor(rgb.pixel(x, y)) == c;
    return n;
}

// Qt counts 120 units of angle delta to one notch of a common wheel; a negative number turns it
// towards the user and scrolls down. sendEvent() delivers at once, so callers can check the effect
// on the next line.
void wheel(QWidget* w, int notches, Qt::KeyboardModifiers mods)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(
        at, w->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Size and show() come before the document, so the viewport has its dimensions by the time there
// are pages to fit.
struct Preview
{
    PreviewWidget w;
    Preview(RenderedDocument doc)
    {
        w.resize(700, 560);
        w.show();
        w.setDocument(std::move(doc));
    }
};

} // namespace

TEST(Preview, ZoomModesAndPaging)
{
    Preview p(listReport().render());
    PreviewWidget& w = p.w;
    const QSize vp = w.viewport()->size();
    // Pixels per millimetre: at 96 dpi, 96 / 25.4 is about 3.78, so an A4 width of 210 mm takes
    // some 794 pixels at 100 percent.
    const double pxPerMm = w.logicalDpiX() / 25.4;

    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::function<void(int)> check;
    };
    // The zoom is a whole percentage, which the limits allow for: one percent of the page width is
    // about 7.9 pixels at 96 dpi, within the tolerance of 8. For the whole page the height must
    // not exceed the viewport less its margins, apart from one pixel.
    const Case cases[] = {
        { "whole page", [&] { w.setZoomMode(PreviewWidget::ZoomMode::WholePage); },
            [&](int z) { EXPECT_LE(297 * pxPerMm * z / 100, vp.height() - 2 * PreviewWidget::kMargin + 1); } },
        { "page width", [&] { w.setZoomMode(PreviewWidget::ZoomMode::PageWidth); },
            [&](int z) { EXPECT_NEAR(210 * pxPerMm * z / 100, vp.width() - 2 * PreviewWidget::kMargin, 8); } },
        { "percent", [&] { w.setZoom(100); }, [&](int z) { EXPECT_EQ(z, 100); } },
    };
    QSignalSpy zoomSpy(&w, &PreviewWidget::zoomChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        c.check(w.zoom());
    }
    EXPECT_GE(zoomSpy.count(), 2);
    // setZoom() in the last row leaves the fitting modes and switches to Percent.
    EXPECT_EQ(w.zoomMode(), PreviewWidget::ZoomMode::Percent);

    // Seven calls give four signals, each with the page counted from 1 and the number of pages.
    // nextPage() on page 3, goToPage(99) while already there and prevPage() on page 1 change
    // nothing and stay silent.
    QSignalSpy pages(&w, &PreviewWidget::pageChanged);
    w.nextPage();
    w.lastPage();
    w.nextPage(); // stays on the last page
    w.goToPage(99);
    w.prevPage();
    w.firstPage();
    w.prevPage();
    ASSERT_EQ(pages.count(), 4);
    EXPECT_EQ(pages[0], (QVariantList { 2, 3 }));
    EXPECT_EQ(pages[1], (QVariantList { 3, 3 }));
    EXPECT_EQ(pages[2], (QVariantList { 2, 3 }));
    EXPECT_EQ(pages[3], (QVariantList { 1, 3 }));
}

TEST(Preview, WheelScrollsAHundredthAndCtrlWheelIsLeftToTheWindow)
{
    Preview p(listReport().render());
    PreviewWidget& w = p.w;
    w.setZoom(150);
    QScrollBar* bar = w.verticalScrollBar();
    // One notch is maximum / 100 in integer division, so a range above 200 makes it at least 2 and
    // the move measurable; a maximum of 250 gives 2 per notch and 6 after three.
    ASSERT_GT(bar->maximum(), 200);
    QSignalSpy ctrl(&w, &PreviewWidget::ctrlWheel);
    wheel(w.viewport(), -3, Qt::NoModifier);
    EXPECT_EQ(bar->value(), 3 * (bar->maximum() / 100));
    wheel(w.viewport(), 2, Qt::ControlModifier);
    // With Ctrl held the widget reports the signed number of notches and neither zooms nor scrolls
    // itself.
    ASSERT_EQ(ctrl.count(), 1);
    EXPECT_EQ(ctrl[0][0].toInt(), 2);
    EXPECT_EQ(w.zoom(), 150); // the window decides
    EXPECT_EQ(bar->value(), 3 * (bar->maximum() / 100));
}

TEST(Preview, ClickOnAMappedFieldAndTheHighlightOnScreenOnly)
{
    Report r = invoiceReport();
    r.options().highlight.fields = { { "Krel", "P_TOTAL" } };
    r.options().highlight.colour = kHighlight;
    const RenderedDocument doc = r.render();
    Preview p(doc);
    PreviewWidget& w = p.w;
    w.setZoomMode(PreviewWidget::ZoomMode::PageWidth);
    w.setClickable([](const HitRegion& h) { return h.origin == QLatin1String("Positionen"); });

    // position 5: its amount
    const auto it = std::find_if(doc.regions.begin(), doc.regions.end(),
        [](const HitRegion& h) { return h.field == QLatin1String("P_TOTAL") && h.row == 4; });
    // Rows count from 0, so position 5 is row 4.
    ASSERT_NE(it, doc.regions.end());
    const QRect target = w.mapToWidget(0, it->rectMm);
    // A click can hit just what the viewport shows, so the target must lie within it before the
    // mouse event is sent.
    ASSERT_TRUE(w.viewport()->rect().contains(target.center()));
    QSignalSpy clicks(&w, &PreviewWidget::regionClicked);
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    ASSERT_EQ(clicks.count(), 1);
    const HitRegion hit = clicks[0][0].value<HitRegion>();
    EXPECT_EQ(hit.pipeline, QStringLiteral("Krel"));
    EXPECT_EQ(hit.field, QStringLiteral("P_TOTAL"));
    EXPECT_EQ(hit.row, 4);
    EXPECT_EQ(clicks[0][1].toRect(), target);
    // a label is no field; the address is no position
    QTest::mouseClick(
        w.viewport(), Qt::LeftButton, Qt::NoModifier, w.mapToWidget(0, doc.regions.front().rectMm).center());
    EXPECT_EQ(clicks.count(), 1);

    const QImage grab = w.viewport()->grab().toImage();
    grab.save(outputDir() + "/preview-invoice.png");
    EXPECT_GT(pixelsOf(grab, kHighlight), 1000);

    const QString pdf = outputDir() + "/preview-invoice.pdf";
    writePdf(doc, pdf);
    // pdftoppm has to be installed. It renders page 1 at 60 dpi and adds the page number to the
    // given prefix, which gives the name read below; a missing image fails the ASSERT.
    QProcess::execute(
        "pdftoppm", { "-r", "60", "-png", "-f", "1", "-l", "1", pdf, outputDir() + "/preview-invoice-pdf" });
    const QImage printed(outputDir() + "/preview-invoice-pdf-1.png");
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(pixelsOf(printed, kHighlight), 0);
}

namespace {

// a letterhead: company name and address in tagged regions, a tagged logo, footer texts
// in a tagged region with a border of its own
Report letterhead(QList<int> outlined)
{
    Template t;
    t.root().setAttr("name", "Briefpapier");
    Band& title = t.addBand(BandKind::Title, 120);
    // The label is a child of its region and is inset by 2 mm: width - 4 leaves the same gap on
    // both sides.
    const auto region = [&](const char* name, int tag, QRectF rect, const char* text) {
        Component& r = Template::addComponent(title, ComponentKind::Region, name, rect);
        r.setAttr("tag", QString::number(tag));
        Template::addComponent(r, ComponentKind::Label, QString(name) + "Text", QRectF(2, 2, rect.width() - 4, 6))
            .setText(text);
    };
    region("Firma", 1000, QRectF(10, 10, 90, 20), "Muster GmbH - Qualität seit 1900");
    region("Anschrift", 1003, QRectF(10, 40, 90, 25), "Musterweg 1, 12345 Musterstadt");
    region("Fuss", 1009, QRectF(10, 90, 170, 15), "Bank: Musterbank");
    t.findByName("Fuss")->setAttr("border", "0.2");
    Component& logo = Template::addComponent(title, ComponentKind::Image, "Logo", QRectF(120, 10, 50, 25));
    logo.setAttr("tag", "1006");
    logo.setEmbeddedData(logoPng(200, 100));
    // title and logo are references into t, so moving t has to come last.
    Report r(std::move(t));
    r.options().outlinedTags = std::move(outlined);
    return r;
}

QImage painted(const RenderedDocument& doc, Target target)
{
    QImage img(QSize(800, 1131), QImage::Format_RGB32); // A4 at 96 dpi
    // A new QImage has undefined content; without the fill, comparing two paintings would give
    // random results.
    img.fill(Qt::white);
    QPainter p(&img);
    PagePainter::paint(doc, 0, p, 96, target);
    return img;
}

} // namespace

TEST(Preview, OutlinedTagsFrameRegionsAndPicturesOnScreenOnly)
{
    const RenderedDocument plain = letterhead({}).render();
    const RenderedDocument outlined = letterhead({ 1000, 1006, 1009 }).render();
    // the frames are no printed items
    EXPECT_EQ(plain.dump(), outlined.dump());
    // The trailing space matters: without it the label FirmaText would match.
    EXPECT_FALSE(plain.dump().contains(QStringLiteral("Firma ")));

    const QImage before = painted(plain, Target::Screen);
    const QImage after = painted(outlined, Target::Screen);
    const double px = 96 / 25.4;
    // the darkest of the pixels across the left edge of a component as laid out
    const auto edge = [&](const QImage& img, const char* component) {
        for (const DisplayItem& it : outlined.pages[0].items) {
            if (it.component != QLatin1String(component))
                continue;
            // Takes the row at half height, away from the corners. A left edge at 10 mm, for
            // example, gives 10 * 3.78 = 37.8, so x is 38.
            const int x = qRound(it.rect.left() * px), y = qRound(it.rect.center().y() * px);
            int darkest = 255;
            // A thin line may fall on a neighbouring pixel through rounding, so one pixel to each
            // side is searched too.
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min(darkest, QColor(img.pixel(x + dx, y)).lightness());
            return darkest;
        }
        ADD_FAILURE() << component << " not laid out";
        return -1;
    };
    // Tags 1000 and 1006 are outlined, 1003 is not. Fuss is left out of the table, as it has a
    // border of its own with or without the outline.
    struct Case
    {
        const char* component;
        bool framed;
    } cases[] = { { "Firma", true }, { "Anschrift", false }, { "Logo", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // Darkness alone could come from the content, for instance of the logo, so a frame must
        // also change the edge against the plain picture; Anschrift has to stay as it was.
        EXPECT_EQ(edge(after, c.component) < 80, c.framed);
        EXPECT_EQ(edge(before, c.component) != edge(after, c.component), c.framed);
    }
    // neither a printer nor a file sees them
    EXPECT_EQ(painted(plain, Target::File), painted(outlined, Target::File));
    EXPECT_EQ(painted(plain, Target::Printer), painted(outlined, Target::Printer));

    Preview p(outlined);
    p.w.setZoomMode(PreviewWidget::ZoomMode::PageWidth);
    p.w.viewport()->grab().save(outputDir() + "/preview-outlined-tags.png");
}

TEST(Preview, ClickOnALabelRunsItsProgramOnTheClickedRow)
{
    Template t = Template::fromXml(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Artikel" pipeline="Krel">
  <program name="MerkmalClick"><![CDATA[begin ArtikelGeklickt(Krel['P_ARTNO'], Line); end;]]></program>
  <program name="KaputtClick"><![CDATA[begin ArtikelGeklickt(Krel['P_GIBTSNICHT'], 0); end;]]></program>
  <band kind="detail" height="8">
    <text name="Artikel" x="0" y="0" w="40" h="6" field="P_ARTNO"/>
    <label name="Merkmal" x="50" y="0" w="40" h="6" text="Merkmale..." onClick="MerkmalClick"/>
    <label name="Kaputt" x="100" y="0" w="40" h="6" text="Fehler..." onClick="KaputtClick"/>
  </band>
</report>
)xml");
    auto rows = std::make_shared<RowSetPipeline>("Krel", QList<FieldDef> { { "P_ARTNO", FieldType::String } });
    for (int i = 1; i <= 5; ++i)
        rows->addRow({ QStringLiteral("A-%1").arg(i) });
    // received has to outlive the registration, as the routine writes to it by reference; hence
    // the remove() at the end of the test.
    QStringList received;
    script::FunctionRegistry::instance().add({ "ArtikelGeklickt", "Test",
        "ArtikelGeklickt(P_ARTNO: string; Zeile: "
        "Integer)",
        2, 2, [&](const QVariantList& a, script::Context&) {
            received.append(a[0].toString() + "/" + a[1].toString());
            return QVariant();
        } });
    const RenderedDocument doc = Report(std::move(t), { rows }).render();
    Preview p(doc);
    p.w.setZoomMode(PreviewWidget::ZoomMode::PageWidth);
    p.w.setClickable([](const HitRegion& h) { return !h.onClick.isEmpty(); });
    const auto regionOf = [&](const char* component, int row) {
        for (const HitRegion& h : doc.regions)
            if (h.component == QLatin1String(component) && h.row == row)
                return p.w.mapToWidget(h.page, h.rectMm);
        ADD_FAILURE() << component << " of row " << row << " not printed";
        return QRect();
    };
    QSignalSpy clicks(&p.w, &PreviewWidget::regionClicked);
    QSignalSpy failures(&p.w, &PreviewWidget::programFailed);

    QTest::mouseClick(p.w.viewport(), Qt::LeftButton, Qt::NoModifier, regionOf("Merkmal", 2).center());
    QTest::mouseClick(p.w.viewport(), Qt::LeftButton, Qt::NoModifier, regionOf("Merkmal", 0).center());
    // Region rows count from 0 and Line from 1: a click on row 2 sends A-3 and 3. The second click
    // goes back to row 0, which shows that the program sees the clicked row and not the last one
    // rendered.
    EXPECT_EQ(received, (QStringList { "A-3/3", "A-1/1" }));
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[0][0].value<HitRegion>().component, QStringLiteral("Merkmal"));
    // a field without program: no click (the predicate); a failing program is reported
    QTest::mouseClick(p.w.viewport(), Qt::LeftButton, Qt::NoModifier, regionOf("Artikel", 1).center());
    EXPECT_EQ(clicks.count(), 2);
    QTest::mouseClick(p.w.viewport(), Qt::LeftButton, Qt::NoModifier, regionOf("Kaputt", 1).center());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures[0][0].toString().contains("Unbekanntes Feld Krel['P_GIBTSNICHT']"))
        << failures[0][0].toString().toStdString();
    // The unknown field stops the program while the arguments are evaluated, so ArtikelGeklickt is
    // not called.
    EXPECT_EQ(received.size(), 2);
    script::FunctionRegistry::instance().remove("ArtikelGeklickt");
}
