/*
 * Drives the widgets through their public calls, simulated clicks and key presses, then reads back
 * state, sizes or grabbed pixels. Each test builds its own widgets on the stack, so the tests
 * share nothing except the static URL hook of the link edit, which its test sets and clears again.
 * Signals and hooks are recorded in local lists or counters, so a test can check how often and in
 * what order they fired. Several tests feed unknown names or out-of-range indexes and expect the
 * state to stay as it was or an empty result.
 */
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/HyperlinkEdit.h"
#include "platform/ui/widgets/ImageList.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/Panel.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/Shape.h"
#include "platform/ui/widgets/SideBar.h"
#include "platform/ui/widgets/ToolBarPanel.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace ui;

TEST(GradientPanel, DirectionNamesAreExact)
{
    // Starts on a value other than the expected one, so the first lookup has to write d for the
    // next check to hold.
    GradientDirection d = GradientDirection::DiagonalUp;
    EXPECT_TRUE(gradientDirectionFromName("gdVerticalBox", d));
    EXPECT_EQ(d, GradientDirection::VerticalBox);
    EXPECT_EQ(static_cast<int>(d), 7);
    // The two failed lookups must leave d alone: it still holds VerticalBox from the first call
    // when it is checked again below.
    EXPECT_FALSE(gradientDirectionFromName("gdverticalbox", d));
    EXPECT_FALSE(gradientDirectionFromName("", d));
    EXPECT_EQ(d, GradientDirection::VerticalBox);
    // Round trip over indexes 0 to 9. gradientDirectionName indexes its table without a range
    // check, so the loop must not run past the ten enum values.
    for (int i = 0; i < 10; ++i) {
        GradientDirection back {};
        ASSERT_TRUE(gradientDirectionFromName(gradientDirectionName(static_cast<GradientDirection>(i)), back));
        EXPECT_EQ(static_cast<int>(back), i);
    }
}

TEST(GradientPanel, PaintsFromStartToEnd)
{
    GradientPanel p;
    p.resize(100, 40);
    // The direction names the way the bands stand, not the way the colour runs: VerticalEnd
    // changes from left to right, so both samples lie on the same row.
    p.setGradient(Qt::red, Qt::blue, GradientDirection::VerticalEnd); // left to right
    const QImage img = p.grab().toImage();
    // At 100 pixels wide, column 1 lies about 1.5 percent into the gradient, which gives a red
    // near 251 and a blue near 4. Column 98 is the mirror case. These positions need a device
    // pixel ratio of 1; at 2 the grabbed image would be 200 wide and column 98 near its middle.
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
    // Five steps against a total of three: the surplus two must neither push the value past 3 nor
    // raise the total.
    for (int i = 0; i < 5; ++i)
        w.step();
    EXPECT_EQ(w.mainBar()->value(), 3);
    EXPECT_EQ(w.mainTotal(), 3);

    EXPECT_FALSE(w.detailBar()->isVisible());
    // The second argument is the starting value, so three steps lead from 1 to 4 out of 10.
    w.setDetailRange(10, 1);
    w.stepDetail();
    w.stepDetail();
    w.stepDetail();
    EXPECT_TRUE(w.detailBar()->isVisible());
    EXPECT_EQ(w.detailBar()->value(), 4);
    EXPECT_EQ(w.detailTotal(), 10);
    // A range of 0 ends the detail run: the bar hides, and its value and total go back to 0.
    w.setDetailRange(0);
    EXPECT_FALSE(w.detailBar()->isVisible());
    EXPECT_EQ(w.detailTotal(), 0);
    w.stepDetail(); // no run: nothing moves
    EXPECT_EQ(w.detailBar()->value(), 0);

    // a window without detail has no detail bar and ignores detail steps
    ProgressWindow plain(false);
    EXPECT_EQ(plain.detailBar(), nullptr);
    // Both calls run while detailBar() is null, so they have to cope with the missing bar.
    plain.stepDetail();
    plain.setDetailRange(5);
    EXPECT_EQ(plain.height(), 80);
    // The detail variant is 9 pixels taller, and it keeps that height although its detail bar is
    // hidden again by now.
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
    // Connected after the pages were added, so the list holds just the changes made below and not
    // the first page becoming active.
    QObject::connect(&pc, &PageControl::changed, [&](int i) { changed << i; });
    bool allow = false;
    QList<std::pair<int, int>> asked;
    // The hook answers through ok. It reads allow by reference, so the test can switch from
    // refusing to accepting without installing a new hook.
    pc.changing = [&](int from, int to, bool& ok) {
        asked << std::pair { from, to };
        ok = allow;
    };
    // The tab bar has already moved to 1 when the hook refuses, so the control must set it back to
    // 0. That step back must not ask again, as the two entries in asked show.
    pc.tabBar()->setCurrentIndex(1); // as a click on the tab does
    EXPECT_EQ(pc.activePageIndex(), 0);
    EXPECT_EQ(pc.tabBar()->currentIndex(), 0);
    allow = true;
    pc.tabBar()->setCurrentIndex(2);
    EXPECT_EQ(pc.activePage(), &c);
    pc.setActivePageIndex(1); // by code: not asked
    EXPECT_EQ(pc.activePage(), &b);
    EXPECT_EQ(pc.tabBar()->currentIndex(), 1);
    // Both questions start from page 0 because the refused change left it active. The change by
    // code is missing here but present in changed, so the signal reports both kinds of change.
    EXPECT_EQ(asked, (QList<std::pair<int, int>> { { 0, 1 }, { 0, 2 } }));
    EXPECT_EQ(changed, (QList<int> { 2, 1 }));
    // The pages are stack objects, while a Qt parent deletes the children it still has, so they
    // are detached before the scope ends.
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
    // Covers each way through urlOf: host without scheme, scheme kept as it is, blanks trimmed
    // around a mail address, blank inside the text, empty text, and a word without a dot.
    for (const auto& c : cases)
        EXPECT_EQ(ui::HyperlinkEdit::urlOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.url)) << c.text;

    QStringList opened;
    // The hook is static and captures a local list by reference. It must be cleared before the
    // test returns, or a later openLink would write into a destroyed list.
    ui::HyperlinkEdit::openUrlHook = [&](const QString& u) {
        opened << u;
        return true;
    };
    ui::HyperlinkEdit edit;
    edit.setText("www.firma.de");
    EXPECT_TRUE(edit.font().underline());
    EXPECT_TRUE(edit.openLink());
    edit.setText("kein Link");
    // Text that is no address ends openLink before the hook is reached, which is why opened holds
    // one entry afterwards.
    EXPECT_FALSE(edit.openLink());
    EXPECT_EQ(opened, QStringList { "http://www.firma.de" });
    ui::HyperlinkEdit::openUrlHook = nullptr;
}

// a link label reports a click anywhere on it, or Space, once, and only while enabled; its
// caption is text, not markup
TEST(LinkLabel, ActsAsALinkOnlyWhileEnabled)
{
    ui::LinkLabel link(QStringLiteral("<Felder> leeren...\r\nzweite Zeile"));
    link.resize(200, 40);
    QStringList reported;
    QObject::connect(&link, &QLabel::linkActivated, [&](const QString& t) { reported << t; });
    // The angle brackets survive as plain characters, and the Windows line end is reduced to a
    // single line feed.
    EXPECT_EQ(link.linkText(), QStringLiteral("<Felder> leeren...\nzweite Zeile"));
    EXPECT_EQ(link.textFormat(), Qt::PlainText);
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.palette().color(QPalette::Active, QPalette::WindowText),
        link.palette().color(QPalette::Active, QPalette::Link));

    ui::test::click(&link);
    ui::test::pressKey(&link, Qt::Key_Space);
    link.setTarget(QStringLiteral("https://www.elster.de"));
    ui::test::click(&link);
    // Until a target is set, the label reports "#": once for the click and once for the Space key.
    // The third entry carries the target set in between.
    EXPECT_EQ(reported, (QStringList { "#", "#", "https://www.elster.de" }));

    link.setEnabled(false);
    EXPECT_FALSE(link.font().underline());
    ui::test::click(&link);
    ui::test::pressKey(&link, Qt::Key_Space);
    EXPECT_EQ(reported.size(), 3);

    link.setEnabled(true);
    link.setLinkColor(QColor(0x1f, 0x4e, 0x8c));
    // A colour of its own replaces the palette's link colour, and the underline is back after
    // enabling.
    EXPECT_EQ(link.palette().color(QPalette::Active, QPalette::WindowText), QColor(0x1f, 0x4e, 0x8c));
    EXPECT_TRUE(link.font().underline());
}

TEST(SideBar, OutlookStyleKeepsOneGroupOpenExplorerStyleMany)
{
    SideBar bar;
    bar.addGroup("G1", "Eins");
    bar.addGroup("G2", "Zwei");
    bar.addGroup("G3", "Drei");
    // The first group added opens by itself.
    EXPECT_EQ(bar.openGroupName(), "G1");
    bar.openGroup("G3");
    EXPECT_FALSE(bar.group("G1")->isExpanded());
    EXPECT_TRUE(bar.group("G3")->isExpanded());
    // a click on the open group's header leaves it open
    bar.group("G3")->header()->click();
    EXPECT_TRUE(bar.group("G3")->isExpanded());
    // An unknown name changes nothing, rather than closing the group that is open.
    bar.openGroup("unbekannt");
    EXPECT_EQ(bar.openGroupName(), "G3");

    bar.setExplorerStyle(true);
    // With explorer style on, a header click toggles its own group and leaves the others as they
    // are.
    bar.group("G1")->header()->click();
    EXPECT_TRUE(bar.group("G1")->isExpanded());
    EXPECT_TRUE(bar.group("G3")->isExpanded());
    bar.group("G3")->header()->click();
    EXPECT_FALSE(bar.group("G3")->isExpanded());
    // back to Outlook: the first open group stays, the others close
    bar.openGroup("G2");
    // G1 and G2 are open at this point and G3 is closed, so G1, added first, is the one that
    // stays.
    bar.setExplorerStyle(false);
    EXPECT_TRUE(bar.group("G1")->isExpanded());
    EXPECT_FALSE(bar.group("G2")->isExpanded());
}

TEST(SideBar, ButtonsFollowTheirActionAndTriggerItWhenEnabled)
{
    SideBar bar;
    bar.addGroup("G", "Gruppe");
    QAction a("Listen && Statistiken");
    a.setObjectName("ActionX");
    int ausgeloest = 0;
    QObject::connect(&a, &QAction::triggered, [&] { ++ausgeloest; });
    SideBarButton* b = bar.addItem("G", &a);
    // A caption passed in replaces the action's text for good: the later rename to "Neu" reaches b
    // but not this button.
    SideBarButton* eigen = bar.addItem("G", &a, "Allg. Text");
    ASSERT_TRUE(b && eigen);
    EXPECT_EQ(bar.addItem("fehlt", &a), nullptr);
    // The doubled ampersand in an action's text stands for one literal ampersand, which is what
    // the button reports.
    EXPECT_EQ(b->text(), "Listen & Statistiken");
    EXPECT_EQ(eigen->text(), "Allg. Text");
    b->click();
    EXPECT_EQ(ausgeloest, 1);
    a.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    b->click();
    EXPECT_EQ(ausgeloest, 1);
    a.setVisible(false);
    // isHidden() reads the button's own flag. The bar is never shown here, so isVisible() would be
    // false in any case and prove nothing.
    EXPECT_TRUE(b->isHidden());
    a.setText("Neu");
    EXPECT_EQ(b->text(), "Neu");
    EXPECT_EQ(eigen->text(), "Allg. Text");
    bar.setLargeSymbols(false);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    bar.setLargeSymbols(true);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

// A caption wider than its button goes onto two lines, broken where it halves best; it comes
// back onto one line when the button is wide enough again (no "Rechnungli...uerberater").
TEST(SideBar, ACaptionTooWideForItsButtonTakesTwoLines)
{
    struct Fall
    {
        const char* caption;
        const char* zweiZeilen;
    } faelle[] = {
        { "Rechnungliste Steuerberater", "Rechnungliste\nSteuerberater" },
        { "Webshop-Bestellungen", "Webshop-\nBestellungen" },
        { "Offene Posten-Listen", "Offene\nPosten-Listen" },
    };
    // A break at a blank drops the blank, a break after a hyphen keeps the hyphen. "Offene
    // Posten-Listen" offers both: the blank leaves 13 letters on the longer line, the hyphen would
    // leave 14.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.caption);
        QAction a(QString::fromUtf8(f.caption));
        SideBarButton b(&a, {});
        b.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b.show();
        // For a caption 160 pixels wide this gives 120, too little for the whole text but more
        // than half of it. The second resize gives 220 and must bring the single line back.
        b.resize(b.fontMetrics().horizontalAdvance(QString::fromUtf8(f.caption)) / 2 + 40, 24);
        EXPECT_EQ(b.text(), QString::fromUtf8(f.zweiZeilen));
        b.resize(b.fontMetrics().horizontalAdvance(QString::fromUtf8(f.caption)) + 60, 24);
        EXPECT_EQ(b.text(), QString::fromUtf8(f.caption));
    }
}

// The bar is as wide as its widest caption needs on two lines, also for a group that is
// closed; a button laid out while its group was closed shows its caption on two lines, not
// elided, once the group opens.
TEST(SideBar, IsWideEnoughForEveryCaptionAlsoInClosedGroups)
{
    SideBar bar;
    bar.addGroup("G1", "Stammdaten");
    bar.addGroup("G2", "Listen && Statistiken");
    QAction kurz("Kunden");
    QAction lang(QString::fromUtf8("Allgemeine Geschäftsentwicklung"));
    bar.addItem("G1", &kurz);
    SideBarButton* b = bar.addItem("G2", &lang);
    // The case depends on the long caption sitting in a closed group, so the test stops if that no
    // longer holds.
    ASSERT_FALSE(bar.group("G2")->isExpanded());
    // Takes the narrowest width the bar asks for, so a hint that left out the closed group would
    // show up as a caption that does not fit.
    bar.resize(bar.minimumSizeHint().width(), 500);
    bar.show();
    ui::test::processEvents();
    bar.openGroup("G2");
    // Lets the layout of the newly opened group run before text and widths are read.
    ui::test::processEvents();
    EXPECT_EQ(b->text(), QString::fromUtf8("Allgemeine\nGeschäftsentwicklung"));
    EXPECT_LE(b->sizeHint().width(), b->width());
    QToolButton* kopf = bar.group("G2")->header();
    EXPECT_LE(kopf->sizeHint().width(), kopf->width());
}

TEST(NavigationBar, TheCaptionBarRepeatsTheActivePage)
{
    NavigationBar nav;
    nav.resize(160, 300);
    nav.addPage("P1", "Stammdaten");
    nav.addPage("P2", "Office");
    nav.show();
    EXPECT_EQ(nav.activePageName(), "P1");
    EXPECT_EQ(nav.captionBar()->text(), "Stammdaten");
    QAction a("Heute");
    SideBarButton* b = nav.addButton("P2", &a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->height(), NavigationBar::kButtonHeight);
    // The selector button of a page is found by its object name, the page's name followed by
    // "Button".
    ui::test::click(nav.findChild<QToolButton*>("P2Button"));
    EXPECT_EQ(nav.activePageName(), "P2");
    EXPECT_EQ(nav.captionBar()->text(), "Office");
    nav.setActivePage("fehlt");
    EXPECT_EQ(nav.activePageName(), "P2");
}

TEST(MenuButton, FollowsTheMenusTitleVisibilityAndState)
{
    ToolBarPanel leiste;
    QMenu menu("Finanzen");
    menu.setObjectName("MenuFinanzen");
    MenuButton* b = leiste.addMenu(&menu);
    EXPECT_EQ(b->objectName(), "MenuFinanzenButton");
    EXPECT_EQ(b->text(), "Finanzen");
    EXPECT_EQ(b->menu(), &menu);
    // A QMenu's title, enabled state and visibility are carried by its menuAction(), so that is
    // where the button has to listen.
    menu.menuAction()->setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    menu.menuAction()->setVisible(false);
    EXPECT_TRUE(b->isHidden());
    menu.setTitle("Geld");
    EXPECT_EQ(b->text(), "Geld");
    leiste.clear();
    // No events are processed after clear(), so the button must have left the panel by the time
    // the call returns.
    EXPECT_EQ(leiste.findChild<MenuButton*>(), nullptr);
}

TEST(Panel, BackgroundAndToolBarGradientArePainted)
{
    Panel p;
    p.resize(40, 20);
    p.setColor(QColor(0x11, 0x22, 0x33));
    p.setBorderSides(Qt::TopEdge);
    p.setFlatBorder(true);
    const QImage img = p.grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 10), QColor(0x11, 0x22, 0x33));
    // Only the top edge has a border, so row 0 differs from the fill while the middle keeps the
    // exact colour.
    EXPECT_NE(img.pixelColor(20, 0), QColor(0x11, 0x22, 0x33)); // the border line

    ToolBarPanel t;
    t.resize(40, 40);
    t.setGradient(Qt::white, Qt::black);
    const QImage bild = t.grab().toImage();
    // The gradient runs downwards: row 1 is still nearly white and row 38 nearly black.
    EXPECT_GT(bild.pixelColor(20, 1).lightness(), 200);
    EXPECT_LT(bild.pixelColor(20, 38).lightness(), 50);
}

TEST(ImageList, PicturesKeepTheListsSizeAndGreyCopiesFollow)
{
    ImageList klein(QSize(16, 16));
    ImageList gross(QSize(50, 50));
    gross.add(ImageList::symbol("K", Qt::red, QSize(50, 50)));
    gross.add(ImageList::symbol("A", Qt::blue, QSize(50, 50)));
    klein.add(ImageList::symbol("X", Qt::green, QSize(16, 16)));
    // append returns the index of the first picture it added: klein held one, so the two from
    // gross land at 1 and 2.
    EXPECT_EQ(klein.append(gross), 1);
    ASSERT_EQ(klein.count(), 3);
    // The picture came in at 50 by 50 and has taken the size of the receiving list.
    EXPECT_EQ(klein.picture(2).size(), QSize(16, 16));
    EXPECT_TRUE(klein.picture(3).isNull());
    EXPECT_TRUE(klein.icon(-1).isNull());
    ImageList grau(QSize(50, 50));
    grau.fillGrey(gross);
    ASSERT_EQ(grau.count(), 2);
    const QColor c = grau.picture(0).toImage().pixelColor(25, 40);
    // The source picture is red, so equal red, green and blue values show that the copy lost its
    // colour.
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
}
