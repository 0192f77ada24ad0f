/*
 * Covers gradient painting, progress counting, page changes and link detection through the
 * widgets' public calls. Each test creates its own widgets and compares the state they report, or
 * the pixels they paint, with fixed values. Callbacks write into local lists, which gives the
 * tests both the number and the order of calls. The URL hook is static and outlives a single
 * widget, so the test that sets it also resets it.
 */
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/HyperlinkEdit.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/Shape.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace ui;

TEST(GradientPanel, DirectionNamesAreExact)
{
    GradientDirection d = GradientDirection::DiagonalUp;
    EXPECT_TRUE(gradientDirectionFromName("gdVerticalBox", d));
    EXPECT_EQ(d, GradientDirection::VerticalBox);
    EXPECT_EQ(static_cast<int>(d), 7);
    // The lookup compares exactly, so a difference in case alone makes it fail, and a failure
    // leaves d at its last value.
    EXPECT_FALSE(gradientDirectionFromName("gdverticalbox", d));
    EXPECT_FALSE(gradientDirectionFromName("", d));
    EXPECT_EQ(d, GradientDirection::VerticalBox);
    for (int i = 0; i < 10; ++i) {
        GradientDirection back {};
        // Has to succeed before back is compared: back starts at 0, which would pass for index 0
        // even if nothing had been written.
        ASSERT_TRUE(gradientDirectionFromName(gradientDirectionName(static_cast<GradientDirection>(i)), back));
        EXPECT_EQ(static_cast<int>(back), i);
    }
}

TEST(GradientPanel, PaintsFromStartToEnd)
{
    GradientPanel p;
    p.resize(100, 40);
    p.setGradient(Qt::red, Qt::blue, GradientDirection::VerticalEnd); // left to right
    const QImage img = p.grab().toImage();
    // Samples one pixel in from each side, where a little of the other colour is already mixed in;
    // hence limits of 200 and 50 instead of pure values.
    const QColor left = img.pixelColor(1, 20);
    const QColor right = img.pixelColor(98, 20);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 50);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 50);
}

TEST(ProgressWindow, StepsStopAtTheTotalAndTheDetailBarHides)
{
    ProgressWindow w(true);
    w.restart(3);
    w.showAndPaint();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // Two steps more than the total of 3; the bar stops at 3.
    for (int i = 0; i < 5; ++i)
        w.step();
    EXPECT_EQ(w.mainBar()->value(), 3);
    EXPECT_EQ(w.mainTotal(), 3);

    EXPECT_FALSE(w.detailBar()->isVisible());
    // Starts the detail run at 1 of 10, so three steps end at 4.
    w.setDetailRange(10, 1);
    w.stepDetail();
    w.stepDetail();
    w.stepDetail();
    EXPECT_TRUE(w.detailBar()->isVisible());
    EXPECT_EQ(w.detailBar()->value(), 4);
    EXPECT_EQ(w.detailTotal(), 10);
    w.setDetailRange(0);
    EXPECT_FALSE(w.detailBar()->isVisible());
    EXPECT_EQ(w.detailTotal(), 0);
    w.stepDetail(); // no run: nothing moves
    EXPECT_EQ(w.detailBar()->value(), 0);

    // a window without detail has no detail bar and ignores detail steps
    ProgressWindow plain(false);
    // Created without detail, the window returns a null bar, and the detail calls that follow must
    // do nothing.
    EXPECT_EQ(plain.detailBar(), nullptr);
    plain.stepDetail();
    plain.setDetailRange(5);
    EXPECT_EQ(plain.height(), 80);
    EXPECT_EQ(w.height(), 89);
    w.close();
}

TEST(PageControl, ChangingCanRefuseAUserPageChange)
{
    PageControl pc;
    QWidget a, b, c;
    pc.addPage(&a, "Allgemein");
    pc.addPage(&b, "Adresse");
    pc.addPage(&c, "Bank");
    EXPECT_EQ(pc.activePageIndex(), 0);
    QList<int> changed;
    QObject::connect(&pc, &PageControl::changed, [&](int i) { changed << i; });
    bool allow = false;
    QList<std::pair<int, int>> asked;
    pc.changing = [&](int from, int to, bool& ok) {
        // Records the question before answering it, so refused changes are listed too.
        asked << std::pair { from, to };
        ok = allow;
    };
    pc.tabBar()->setCurrentIndex(1); // as a click on the tab does
    EXPECT_EQ(pc.activePageIndex(), 0);
    EXPECT_EQ(pc.tabBar()->currentIndex(), 0);
    allow = true;
    // The refused attempt left page 0 active, so this one is asked as 0 to 2 and, once allowed,
    // gives the first entry in changed.
    pc.tabBar()->setCurrentIndex(2);
    EXPECT_EQ(pc.activePage(), &c);
    pc.setActivePageIndex(1); // by code: not asked
    EXPECT_EQ(pc.activePage(), &b);
    EXPECT_EQ(pc.tabBar()->currentIndex(), 1);
    EXPECT_EQ(asked, (QList<std::pair<int, int>> { { 0, 1 }, { 0, 2 } }));
    EXPECT_EQ(changed, (QList<int> { 2, 1 }));
    // Detached because a Qt parent deletes its remaining children, and these pages are locals.
    for (QWidget* w : { &a, &b, &c })
        w->setParent(nullptr);
}

TEST(HyperlinkEdit, AddressesBecomeLinksThatOpenThroughTheHook)
{
    struct Case
    {
        const char* text;
        const char* url;
    } cases[] = {
        { "www.firma.de", "http://www.firma.de" },
        { "https://firma.de/kontakt", "https://firma.de/kontakt" },
        { " info@firma.de ", "mailto:info@firma.de" },
        { "Müller GmbH", "" },
        { "", "" },
        { "nur-text", "" },
    };
    // An empty url means the text is no link, as for "nur-text", which has no dot, and for the
    // name with a blank inside.
    for (const auto& c : cases)
        EXPECT_EQ(ui::HyperlinkEdit::urlOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.url)) << c.text;

    QStringList opened;
    ui::HyperlinkEdit::openUrlHook = [&](const QString& u) {
        opened << u;
        // openLink passes this result on to its caller, hence the true expected below.
        return true;
    };
    ui::HyperlinkEdit edit;
    edit.setText("www.firma.de");
    EXPECT_TRUE(edit.font().underline());
    EXPECT_TRUE(edit.openLink());
    edit.setText("kein Link");
    EXPECT_FALSE(edit.openLink());
    EXPECT_EQ(opened, QStringList { "http://www.firma.de" });
    // The lambda refers to the local list, so the hook must not stay set beyond this test.
    ui::HyperlinkEdit::openUrlHook = nullptr;
}
