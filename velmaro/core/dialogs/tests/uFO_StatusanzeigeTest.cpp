/*
 * Drives two kinds of progress window, one with a single bar and one with an added detail bar,
 * through their functions to show, step and close, and inspects the widgets inside. Fenster()
 * gives the open window of a kind, or nullptr when there is none; that state outlives a test, so
 * each test closes what it opened. LayoutScope swaps in another layout for the branding test. Some
 * steps also save a picture of the window as test output.
 */
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige02.h"

#include "platform/ui/core/TColor.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/Shape.h"
#include "testing/TestEnv.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Lets label texts be compared with plain literals and appear readably in a failure message.
std::string s(const QString& q)
{
    return q.toStdString();
}

// Installs a layout for the lifetime of the object and puts the previous binding back afterwards.
class LayoutScope
{
public:
    explicit LayoutScope(TStatusanzeigeLayout layout)
    {
        TStandardmeldungenAnbindung a;
        // The layout is captured by value, so the callback does not depend on the caller's
        // variable.
        a.Layout = [layout] { return layout; };
        previous_ = SetzeStandardmeldungenAnbindung(a);
    }
    // Also runs when a failed ASSERT leaves the test early, so the layout does not carry over into
    // later tests.
    ~LayoutScope() { SetzeStandardmeldungenAnbindung(previous_); }

private:
    TStandardmeldungenAnbindung previous_;
};

} // namespace

TEST(Statusanzeige01, ShowStepClose)
{
    // nothing happens without a window
    uFO_Statusanzeige01::Aktualisieren();
    uFO_Statusanzeige01::Schliessen();
    EXPECT_EQ(uFO_Statusanzeige01::Fenster(), nullptr);

    // The empty text selects the default caption, 5 becomes the maximum of the bar, and true
    // switches on the text inside it.
    uFO_Statusanzeige01::Anzeigen(5, "", true);
    ui::ProgressWindow* w = uFO_Statusanzeige01::Fenster();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(410, 80));
    EXPECT_EQ(s(ui::test::find<QLabel>(*w, "LabelBeschriftung")->text()), "Daten werden berechnet...");
    EXPECT_EQ(s(ui::test::find<QLabel>(*w, "Label1")->text()), "Bitte einen Moment Geduld...");
    auto* bar = ui::test::find<QProgressBar>(*w, "RzProgressBarStatus");
    EXPECT_EQ(bar->size(), QSize(365, 20));
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->maximum(), 5);
    uFO_Statusanzeige01::Aktualisieren();
    uFO_Statusanzeige01::Aktualisieren();
    EXPECT_EQ(bar->value(), 2);
    // default layout: own picture, black labels, frame colour of the layout
    EXPECT_TRUE(ui::test::find<ui::GradientPanel>(*w, "RzBackground1")->showPicture());
    EXPECT_EQ(ui::test::find<QLabel>(*w, "Label1")->palette().color(QPalette::WindowText), QColor(Qt::black));
    auto* rahmen = ui::test::find<ui::Shape>(*w, "ShapeRahmen");
    EXPECT_EQ(rahmen->penWidth(), 5);
    EXPECT_EQ(rahmen->penColor(), ui::toQColor(8080437));
    EXPECT_TRUE(
        ui::test::grabTo(w, QString::fromStdString(testing_support::TestOutputFile("core", "statusanzeige01.png"))));

    // a second Anzeigen reuses the window and restarts the bar; a text replaces the caption
    uFO_Statusanzeige01::Anzeigen(3, "Rechnungen werden gedruckt...", false);
    // The window is the same object, so the bar found earlier is still valid and can be checked
    // again.
    EXPECT_EQ(uFO_Statusanzeige01::Fenster(), w);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(s(ui::test::find<QLabel>(*w, "LabelBeschriftung")->text()), "Rechnungen werden gedruckt...");
    uFO_Statusanzeige01::Schliessen();
    EXPECT_EQ(uFO_Statusanzeige01::Fenster(), nullptr);
}

TEST(Statusanzeige01, LayoutOfOtherBrandings)
{
    struct Case
    {
        int edition;
        bool logo;
        QColor label;
        QColor start;
    } cases[] = {
        { 2, false, Qt::white, QColor(0xC0, 0xC0, 0xC0) }, // silver to grey, white labels
        { 3, false, Qt::black, ui::toQColor(0x112233) }, // edition 3: frame-header gradient
        { 3, true, Qt::black, ui::toQColor(0x112233) },
    };
    for (const Case& c : cases) {
        // Both cases of edition 3 print the same trace; they differ only in the logo flag.
        SCOPED_TRACE(c.edition);
        TStatusanzeigeLayout layout;
        layout.Edition = c.edition;
        layout.ZeigeParvelinLogo = c.logo;
        // The low byte of these colour numbers is red: 0x0000FF is expected as Qt::red on the
        // frame below.
        layout.RahmenFarbe = 0x0000FF;
        layout.FrameHeaderStart = 0x112233;
        // Has to be in place before Anzeigen, so that the window shown takes its colours from it.
        // Being local to the loop body, it is undone after each case.
        LayoutScope scope(layout);
        uFO_Statusanzeige01::Anzeigen(1, "", false);
        ui::ProgressWindow* w = uFO_Statusanzeige01::Fenster();
        ASSERT_TRUE(w);
        // The picture follows the logo flag and not the edition: edition 3 is checked both with
        // and without it.
        EXPECT_EQ(w->background()->showPicture(), c.logo);
        EXPECT_EQ(w->background()->startColor(), c.start);
        EXPECT_EQ(w->captionLabel()->palette().color(QPalette::WindowText), c.label);
        EXPECT_EQ(w->frameShape()->penColor(), QColor(Qt::red));
        // The output name is fixed, so only one of the cases writes the picture.
        if (c.edition == 2) {
            EXPECT_TRUE(ui::test::grabTo(
                w, QString::fromStdString(testing_support::TestOutputFile("core", "statusanzeige01_ohne_logo.png"))));
        }
        // Anzeigen reuses an open window, so each case closes its own before the next layout is
        // set.
        uFO_Statusanzeige01::Schliessen();
    }
}

TEST(Statusanzeige02, DetailRuns)
{
    uFO_Statusanzeige02::DetailAktualisieren("x", 3); // without a window: nothing
    EXPECT_EQ(uFO_Statusanzeige02::Fenster(), nullptr);

    uFO_Statusanzeige02::Anzeigen(4, "Daten werden übernommen...", "Kunden");
    ui::ProgressWindow* w = uFO_Statusanzeige02::Fenster();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(410, 89));
    auto* label = ui::test::find<QLabel>(*w, "LabelDetailbeschriftung");
    auto* detail = ui::test::find<QProgressBar>(*w, "RzProgressBarDetailStatus");
    auto* bar = ui::test::find<QProgressBar>(*w, "RzProgressBarStatus");
    EXPECT_EQ(detail->size(), QSize(365, 10));
    EXPECT_FALSE(detail->isTextVisible());
    EXPECT_EQ(s(label->text()), "Kunden");
    // The third text already fills the detail label, but the detail bar stays hidden and its total
    // stays 0 until a run begins.
    EXPECT_FALSE(detail->isVisible());
    EXPECT_EQ(w->detailTotal(), 0);

    // the first call of a run leaves the bar at 2; three calls at 4 of 10
    uFO_Statusanzeige02::DetailAktualisieren("Kunde 1 von 10", 10);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->value(), 2);
    uFO_Statusanzeige02::DetailAktualisieren("Kunde 2 von 10", 10);
    uFO_Statusanzeige02::DetailAktualisieren("Kunde 3 von 10", 10);
    // Two further calls move the bar from 2 to 4, so it stays one ahead of the number of calls.
    EXPECT_EQ(detail->value(), 4);
    EXPECT_EQ(detail->maximum(), 10);
    EXPECT_EQ(s(label->text()), "Kunde 1 von 10"); // the text of a run is set once
    // A step of the main bar also ends the detail run: the detail bar disappears, its total
    // returns to 0 and the label shows the waiting text again.
    uFO_Statusanzeige02::Aktualisieren();
    EXPECT_TRUE(ui::test::grabTo(
        w, QString::fromStdString(testing_support::TestOutputFile("core", "statusanzeige02_nach_schritt.png"))));
    EXPECT_EQ(bar->value(), 1);
    EXPECT_FALSE(detail->isVisible());
    EXPECT_EQ(w->detailTotal(), 0);
    EXPECT_EQ(s(label->text()), "Bitte einen Moment Geduld...");

    // a new run, then m <= 0 ends it
    uFO_Statusanzeige02::DetailAktualisieren("Artikel", 5);
    // Back at 2 and not 5, because the main step ended the earlier run; for the same reason the
    // new text is accepted.
    EXPECT_EQ(detail->value(), 2);
    EXPECT_EQ(s(label->text()), "Artikel");
    EXPECT_TRUE(
        ui::test::grabTo(w, QString::fromStdString(testing_support::TestOutputFile("core", "statusanzeige02.png"))));
    // With a total of 0 the text passed in is ignored, and the label returns to the waiting text.
    uFO_Statusanzeige02::DetailAktualisieren("egal", 0);
    EXPECT_FALSE(detail->isVisible());
    EXPECT_EQ(s(label->text()), "Bitte einen Moment Geduld...");

    // both kinds can be open at once, one of each
    uFO_Statusanzeige01::Anzeigen(2, "", false);
    // Each kind keeps its own window, so showing the first kind must not hand back the one that is
    // already open.
    EXPECT_NE(static_cast<QWidget*>(uFO_Statusanzeige01::Fenster()), static_cast<QWidget*>(w));
    uFO_Statusanzeige01::Schliessen();
    uFO_Statusanzeige02::Schliessen();
    EXPECT_EQ(uFO_Statusanzeige02::Fenster(), nullptr);
    // There is no window left to inspect; the call only has to return.
    uFO_Statusanzeige02::Aktualisieren(); // nothing
}
