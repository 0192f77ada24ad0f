// The preview offscreen: zoom modes, paging, the wheel, clicks on printed fields, the
// highlight colour on screen only.
#include "platform/report/output/Pdf.h"
#include "platform/report/tests/ReportFixtures.h"
#include "platform/report/widgets/PreviewWidget.h"

#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// Drives a PreviewWidget with calls and synthetic events and reads back its zoom, signals, scroll
// position and pixels. Each test renders a fixture report and hands the document to Preview, which
// shows the widget at a fixed size first, so that zoom modes work on a known viewport. The last
// test uses one rendered document for both the screen and a PDF, and counts this exact colour in
// both: many pixels on screen, none on paper.
const QColor kHighlight(255, 0, 200); // a colour nothing else of the documents uses

// Counts exact matches, so pixels blended at an edge are left out. The conversion to RGB32 gives
// images of different formats the same opaque pixels to compare.
int pixelsOf(const QImage& img, const QColor& c)
{
    int n = 0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += QColor(rgb.pixel(x, y)) == c;
    return n;
}

// Sends a wheel event to the middle of the widget. A notch is 120 units of angle delta and
// negative notches scroll down, so -3 becomes -360. sendEvent delivers at once, and the caller can
// check the effect right after the call.
void wheel(QWidget* w, int notches, Qt::KeyboardModifiers mods)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(
        at, w->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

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
    // Screen pixels per millimetre at 100 percent; at 96 dpi this is 96 / 25.4 = 3.78.
    const double pxPerMm = w.logicalDpiX() / 25.4;

    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::function<void(int)> check;
    };
    // Each case sets a mode and checks the resulting percentage against an A4 page of 210 x 297
    // mm. The page width gets 8 pixels of tolerance because the zoom is a whole number: at 96 dpi
    // one percent of 210 mm is already 7.9 pixels.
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
    // setZoom in the last case has also switched the mode from page width to percent.
    EXPECT_EQ(w.zoomMode(), PreviewWidget::ZoomMode::Percent);

    // Seven calls, four signals, as a call that does not change the page emits nothing. From page
    // 1 they go to 2, to 3, stay, stay for page 99, go to 2, to 1, and stay. The signal carries
    // the page, counted from 1, and the number of pages.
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
    // A step is a hundredth of the range in whole numbers; with a maximum below 100 it would be 0
    // and the checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 200);
    QSignalSpy ctrl(&w, &PreviewWidget::ctrlWheel);
    wheel(w.viewport(), -3, Qt::NoModifier);
    // The division comes first, as each notch moves by a whole step: a maximum of 850 gives 8 per
    // notch and 24 for three, not 25.
    EXPECT_EQ(bar->value(), 3 * (bar->maximum() / 100));
    wheel(w.viewport(), 2, Qt::ControlModifier);
    ASSERT_EQ(ctrl.count(), 1);
    // The signal carries notches, not angle units: 240 arrives as 2.
    EXPECT_EQ(ctrl[0][0].toInt(), 2);
    EXPECT_EQ(w.zoom(), 150); // the window decides
    EXPECT_EQ(bar->value(), 3 * (bar->maximum() / 100));
}

TEST(Preview, ClickOnAMappedFieldAndTheHighlightOnScreenOnly)
{
    Report r = invoiceReport();
    // Set before render(), since the document rendered from these options is what both the preview
    // and the PDF get.
    r.options().highlight.fields = { { "Krel", "P_TOTAL" } };
    r.options().highlight.colour = kHighlight;
    // The preview gets a copy, so the regions looked up in doc below stay valid whatever the
    // widget does with its own.
    const RenderedDocument doc = r.render();
    Preview p(doc);
    PreviewWidget& w = p.w;
    w.setZoomMode(PreviewWidget::ZoomMode::PageWidth);
    w.setClickable([](const HitRegion& h) { return h.origin == QLatin1String("Positionen"); });

    // position 5: its amount
    const auto it = std::find_if(doc.regions.begin(), doc.regions.end(),
        [](const HitRegion& h) { return h.field == QLatin1String("P_TOTAL") && h.row == 4; });
    ASSERT_NE(it, doc.regions.end());
    // Pages count from 0 here, while pageChanged counts them from 1. The rectangle goes from
    // millimetres on the page to pixels in the viewport.
    const QRect target = w.mapToWidget(0, it->rectMm);
    // A click outside the visible part would miss the field, and the failure would look like a
    // missing signal.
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
    // Turns page 1 of the PDF into a PNG at 60 dpi. pdftoppm has to be in the PATH; it adds the
    // page number to the given name, hence the "-1" in the file read below.
    QProcess::execute(
        "pdftoppm", { "-r", "60", "-png", "-f", "1", "-l", "1", pdf, outputDir() + "/preview-invoice-pdf" });
    const QImage printed(outputDir() + "/preview-invoice-pdf-1.png");
    // A null image has no pixels, so without this check the count of 0 below would pass with no
    // page at all.
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(pixelsOf(printed, kHighlight), 0);
}
