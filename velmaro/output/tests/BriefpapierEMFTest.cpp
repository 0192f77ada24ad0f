// The free letterhead window offscreen: placing texts, lines and pictures, their commands,
// the picture written as SVG (rendered by an outside program and looked at), the definition
// read back, cancelling and errors.
#include "velmaro/output/tests/AblageFixture.h"
#include "velmaro/output/uFO_BriefpapierEMF01.h"
#include "velmaro/output/uVorlagenAblage.h"

#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

using namespace output;
using ablage_test::lesen;
using Werkzeug = TFO_BriefpapierEMF01::Werkzeug;
using Art = BriefkopfObjekt::Art;

// The folder comes from the environment variable or, when that is not set, from the system's
// temporary folder; it is created on demand because saving an image does not create folders.
QString ausgabe(const QString& name)
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    return ordner + QLatin1Char('/') + name;
}

// whether the tool bar shows the widget
bool gezeigt(TFO_BriefpapierEMF01& f, QWidget* w)
{
    // A widget in a tool bar is wrapped in a QWidgetAction, and its visibility is switched through
    // that action, so the action is asked and not the widget. A widget that is not in the bar
    // gives false.
    for (QAction* a : f.ToolBar->actions())
        if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && wa->defaultWidget() == w)
            return wa->isVisible();
    return false;
}

// Unchecked cast, valid in handlers registered for "FO_BriefpapierEMF01".
TFO_BriefpapierEMF01& form(QDialog& d)
{
    return static_cast<TFO_BriefpapierEMF01&>(d);
}

// Sends key presses instead of calling setText, so the field reports the change as an edit by the
// user. With everything selected, the first character replaces the old text; an empty text
// therefore changes nothing.
void tippen(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    for (const QChar c : text) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &k);
    }
}

class BriefpapierTest : public ablage_test::AblageTest
{
protected:
    // The base class has to run first, since it creates the temporary program folder in which the
    // layout folder and the picture are placed.
    void SetUp() override
    {
        AblageTest::SetUp();
        QDir().mkpath(LayoutOrdner());
        // an 80 × 40 picture: red with a blue right half
        QImage bild(80, 40, QImage::Format_RGB32);
        bild.fill(Qt::red);
        // The temporary painter is destroyed at the end of this statement, so the picture is
        // finished before it is saved. Blue covers x = 40 to 79.
        QPainter(&bild).fillRect(40, 0, 40, 40, Qt::blue);
        bildDatei_ = programm() + QStringLiteral("logo.png");
        ASSERT_TRUE(bild.save(bildDatei_));
    }

    // places the letterhead of the tests: a text, a horizontal line and the picture
    void briefkopfGestalten(TFO_BriefpapierEMF01& f, ui::test::ModalScript& s)
    {
        // the text, in the font chosen in the font dialog
        f.WerkzeugWaehlen(Werkzeug::Text, false);
        // With false as the second argument of WerkzeugWaehlen, the tool serves for one click;
        // afterwards the marking tool is back and the new object is the selected one.
        f.FlaecheKlick(QPoint(40, 30), Qt::NoModifier);
        EXPECT_EQ(f.AktuellesWerkzeug(), Werkzeug::Markieren);
        ASSERT_EQ(f.Auswahl().size(), 1u);
        EXPECT_TRUE(gezeigt(f, f.EditText));
        EXPECT_EQ(f.ButtonEigenschaften->text(), QStringLiteral("Text-Eigenschaften"));
        tippen(f.EditText, QStringLiteral("Musterfirma GmbH"));
        // The font dialog is modal and opens inside the trigger below, so its handler must already
        // be registered.
        s.on(QStringLiteral("FontDialog"), [](QDialog& d) {
            static_cast<QFontDialog&>(d).setCurrentFont(QFont(QStringLiteral("Liberation Sans"), 20, QFont::Bold));
            d.accept();
        });
        f.ActionSchriftart->trigger();

        // the line, made horizontal and wide
        f.WerkzeugWaehlen(Werkzeug::Linie, false);
        f.FlaecheKlick(QPoint(40, 100), Qt::NoModifier);
        EXPECT_EQ(f.ButtonEigenschaften->text(), QStringLiteral("Linien-Eigenschaften"));
        f.ActionHorizontal->trigger();
        // The reference points into the object list and must not be used after another object has
        // been added, which happens with the picture below.
        BriefkopfObjekt& linie = f.Entwurf().objekte.back();
        linie.rect.setWidth(600);
        linie.linienBreite = 3;
        // The rectangle and line width were changed directly, so the form has to be told. Index 1
        // is the line, as the text was placed first.
        f.ObjektGeaendert(1);

        // the picture at its own size
        f.WerkzeugWaehlen(Werkzeug::Grafik, false);
        // At its own size the picture will cover x = 560 to 639 and y = 20 to 59; the pixel checks
        // after rendering rely on this place.
        f.FlaecheKlick(QPoint(560, 20), Qt::NoModifier);
        EXPECT_EQ(f.ButtonEigenschaften->text(), QStringLiteral("Grafik-Eigenschaften"));
        s.on(QString::fromLatin1(ui::kOpenFileDialogName), [this](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(bildDatei_);
            d.accept();
        });
        f.ActionGrafikLaden->trigger();
        // Clears the selection, so callers start from a form without a selected object.
        f.Auswaehlen({});
    }

    QString bildDatei_;
};

// Follows one design all the way: placed in the window, saved on OK, drawn by another program from
// the SVG, and read back from the definition in a second window.
TEST_F(BriefpapierTest, SavedLetterheadRendersAndReloads)
{
    ui::test::ModalScript s;
    BriefkopfEntwurf gestaltet;
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        EXPECT_TRUE(f.Entwurf().objekte.empty());
        EXPECT_FALSE(f.ActionKopieren->isEnabled());
        EXPECT_FALSE(gezeigt(f, f.EditText));
        EXPECT_FALSE(gezeigt(f, f.ButtonEigenschaften));
        briefkopfGestalten(f, s);
        // The design is copied because the form is not available after the window has closed,
        // while the comparison is made later.
        gestaltet = f.Entwurf();
        f.Auswaehlen({ 0 });
        // let the pending layout requests run, as the event loop would before painting
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("letterhead-window-text.png"))));
        f.Auswaehlen({});
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("letterhead-window.png"))));
        f.ActionOK->trigger();
    });
    // 1 stands for a confirmed window, 0 for a cancelled one; an error gives 255, as the last test
    // shows.
    ASSERT_EQ(BriefPapierEMFGestalten(), 1);

    const QString svg = LayoutOrdner() + QStringLiteral("LayoutEMF.svg");
    const QString def = LayoutOrdner() + QStringLiteral("LayoutEMF.def");
    ASSERT_TRUE(QFile::exists(svg));
    ASSERT_TRUE(QFile::exists(def));
    // Must hold before the elements are accessed below, because operator[] does not check the
    // index.
    ASSERT_EQ(gestaltet.objekte.size(), 3u);
    EXPECT_EQ(gestaltet.objekte[0].text, QStringLiteral("Musterfirma GmbH"));
    EXPECT_EQ(gestaltet.objekte[0].font.pointSize(), 20);

    // the outside renderer draws the page at its size
    QFile::remove(ausgabe(QStringLiteral("letterhead.svg")));
    // QFile::copy does not overwrite, so the result of an earlier run is removed just before.
    ASSERT_TRUE(QFile::copy(svg, ausgabe(QStringLiteral("letterhead.svg"))));
    const QString png = ausgabe(QStringLiteral("letterhead.png"));
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
    // The exit code 0 is required first, since a failed run would leave no new picture to judge.
    ASSERT_EQ(QProcess::execute(QStringLiteral("rsvg-convert"), { QStringLiteral("-o"), png, svg }), 0);
    const QImage bild(png);
    ASSERT_EQ(bild.size(), QSize(kBriefkopfBreite, kBriefkopfHoehe));
    // The page is transparent, so the alpha value tells whether something was drawn; the threshold
    // in the middle ignores faint edge pixels.
    auto deckend = [&](int x, int y) { return qAlpha(bild.pixel(x, y)) > 128; };
    // the line 5 px below its object's top, from left + 5 to left + width - 15
    EXPECT_TRUE(deckend(300, 105));
    // The line object starts at (40, 100) and is 600 wide, so the stroke runs from x = 45 to 625
    // at y = 105: x = 46 is just inside and x = 630 outside. With a width of 3 it stays clear of y
    // = 100 and y = 110.
    EXPECT_TRUE(deckend(46, 105));
    EXPECT_FALSE(deckend(300, 100));
    EXPECT_FALSE(deckend(300, 110));
    EXPECT_FALSE(deckend(630, 105));
    // the picture at its own size from the object's corner: red, blue, then nothing
    EXPECT_EQ(QColor(bild.pixel(570, 30)), QColor(Qt::red));
    // The blue half begins at x = 560 + 40 = 600. The picture ends before x = 640 and y = 60, so
    // (650, 30) and (570, 70) must be empty.
    EXPECT_EQ(QColor(bild.pixel(630, 30)), QColor(Qt::blue));
    EXPECT_FALSE(deckend(650, 30));
    EXPECT_FALSE(deckend(570, 70));
    // the text, and a transparent page around it
    int textPunkte = 0;
    // Counts the opaque pixels where the text must stand, as exact glyph pixels would depend on
    // the renderer; more than 200 rule out a missing text.
    for (int y = 30; y < 60; ++y)
        for (int x = 40; x < 300; ++x)
            textPunkte += deckend(x, y);
    EXPECT_GT(textPunkte, 200);
    EXPECT_FALSE(deckend(10, 500));

    // the definition rebuilds the same objects
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        const auto& objekte = f.Entwurf().objekte;
        ASSERT_EQ(objekte.size(), gestaltet.objekte.size());
        // Compared field by field, so a property that is not written to the definition or not read
        // from it shows up by itself; the order of the objects must be kept as well.
        for (std::size_t i = 0; i < objekte.size(); ++i) {
            const BriefkopfObjekt &a = objekte[i], &b = gestaltet.objekte[i];
            EXPECT_EQ(a.art, b.art);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.rect, b.rect);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.font, b.font) << i;
            EXPECT_EQ(a.ausrichtung, b.ausrichtung);
            EXPECT_EQ(a.linienBreite, b.linienBreite);
            EXPECT_EQ(a.minGroesse, b.minGroesse);
            EXPECT_EQ(a.maxGroesse, b.maxGroesse);
            EXPECT_EQ(a.bild, b.bild);
            EXPECT_EQ(a.dehnen, b.dehnen);
        }
        EXPECT_EQ(f.ScrollBox->verticalScrollBar()->value(), 0);
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(BriefPapierEMFGestalten(), 0);
}

// Saves a letterhead first, so that there are two files whose bytes can be compared after a
// changed design has been cancelled.
TEST_F(BriefpapierTest, CancelLeavesBothFiles)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        briefkopfGestalten(form(d), s);
        form(d).ActionOK->trigger();
    });
    ASSERT_EQ(BriefPapierEMFGestalten(), 1);
    const QByteArray svg = lesen(BriefkopfBildDatei()), def = lesen(BriefkopfDefinitionDatei());

    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        f.WerkzeugWaehlen(Werkzeug::Linie, false);
        f.FlaecheKlick(QPoint(100, 600), Qt::NoModifier);
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(BriefPapierEMFGestalten(), 0);
    EXPECT_EQ(lesen(BriefkopfBildDatei()), svg);
    EXPECT_EQ(lesen(BriefkopfDefinitionDatei()), def);
}

// One long session in which the object indexes build on each other: 0 and 1 are the two lines, 2
// the pasted copy, 3 the picture and 4 the text.
TEST_F(BriefpapierTest, ToolsCommandsAndCopying)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        // A reference to the list itself, which stays valid while objects are added; elements are
        // therefore accessed by index each time.
        auto& objekte = f.Entwurf().objekte;
        // Shift keeps the insertion tool
        f.WerkzeugWaehlen(Werkzeug::Linie, true);
        f.FlaecheKlick(QPoint(10, 10), Qt::NoModifier);
        f.FlaecheKlick(QPoint(10, 200), Qt::NoModifier);
        EXPECT_EQ(f.AktuellesWerkzeug(), Werkzeug::Linie);
        f.WerkzeugWaehlen(Werkzeug::Markieren, false);
        ASSERT_EQ(objekte.size(), 2u);
        // A new line is 100 x 20 with its top left corner at the click, and the names are numbered
        // in the order of creation.
        EXPECT_EQ(objekte[0].rect, QRect(10, 10, 100, 20));
        EXPECT_EQ(objekte[0].name, QStringLiteral("EMFRzLine1"));
        EXPECT_EQ(objekte[1].name, QStringLiteral("EMFRzLine2"));

        // a horizontal line switched to vertical: 20 wide, at least 100 high
        f.FlaecheKlick(QPoint(50, 210), Qt::NoModifier);
        // The second line covers x = 10 to 109 and y = 200 to 219, so the click at (50, 210) hits
        // it.
        ASSERT_EQ(f.Auswahl(), std::vector<int> { 1 });
        f.ActionHorizontal->trigger();
        EXPECT_TRUE(f.ActionHorizontal->isChecked());
        EXPECT_FALSE(f.ActionVertikal->isChecked());
        f.ActionVertikal->trigger();
        // Turning the line swaps the limits: the width is fixed at 20 and the height of 20 is
        // raised to the minimum of 100.
        EXPECT_EQ(objekte[1].rect.size(), QSize(20, 100));
        EXPECT_TRUE(f.ActionVertikal->isChecked());
        EXPECT_FALSE(f.ActionHorizontal->isChecked());
        // the limits hold when the size is changed on the surface
        objekte[1].rect.setSize(QSize(300, 50));
        // The limits are applied in this call and not by setting the rectangle: 300 x 50 is
        // brought back to 20 x 100.
        f.ObjektGeaendert(1);
        EXPECT_EQ(objekte[1].rect.size(), QSize(20, 100));

        // copy and paste, shifted by 10 px
        f.FlaecheKlick(QPoint(20, 15), Qt::NoModifier);
        EXPECT_TRUE(f.ActionKopieren->isEnabled());
        EXPECT_FALSE(f.ActionEinfuegen->isEnabled());
        f.ActionKopieren->trigger();
        EXPECT_TRUE(f.ActionEinfuegen->isEnabled());
        f.ActionEinfuegen->trigger();
        ASSERT_EQ(objekte.size(), 3u);
        EXPECT_EQ(objekte[2].rect, QRect(20, 20, 100, 20));
        EXPECT_EQ(objekte[2].name, QStringLiteral("EMFRzLine3"));
        // A copy can be pasted once; the action is disabled again until something else is copied.
        EXPECT_FALSE(f.ActionEinfuegen->isEnabled());
        EXPECT_EQ(f.Auswahl(), std::vector<int> { 2 });

        // the picture's switches are shown ticked as set
        f.WerkzeugWaehlen(Werkzeug::Grafik, false);
        f.FlaecheKlick(QPoint(300, 300), Qt::NoModifier);
        f.ActionDehnen->trigger();
        EXPECT_TRUE(objekte[3].dehnen);
        // Deselecting and selecting again makes the form set the ticks from the object, so the
        // check does not merely see the state left by the trigger.
        f.Auswaehlen({});
        f.Auswaehlen({ 3 });
        EXPECT_TRUE(f.ActionDehnen->isChecked());
        EXPECT_FALSE(f.ActionZentriert->isChecked());
        EXPECT_EQ(f.EigenschaftenMenue(), f.MenuGrafik);
        QMenu kontext;
        // The context menu has to start with an entry naming the kind of object.
        ASSERT_TRUE(f.KontextMenueFuellen(kontext));
        ASSERT_FALSE(kontext.actions().isEmpty());
        EXPECT_EQ(kontext.actions()[0]->text(), QStringLiteral("Grafik"));
        QStringList befehle;
        for (QAction* a : f.MenuGrafik->actions())
            befehle << a->text();
        EXPECT_EQ(befehle,
            (QStringList { QStringLiteral("Grafik laden..."), QStringLiteral("Dehnen"),
                QStringLiteral("Seitenverhältnis beibehalten"), QStringLiteral("autom. Größenanpassung"),
                QStringLiteral("Zentriert") }));

        // entering the text field stops copying
        f.WerkzeugWaehlen(Werkzeug::Text, false);
        f.FlaecheKlick(QPoint(300, 500), Qt::NoModifier);
        // Copying first enables pasting, so the checks below show that entering the field switches
        // off both commands.
        f.ActionKopieren->trigger();
        QFocusEvent fokus(QEvent::FocusIn);
        // The event is sent directly, which works without the offscreen window having the keyboard
        // focus.
        QCoreApplication::sendEvent(f.EditText, &fokus);
        EXPECT_FALSE(f.ActionKopieren->isEnabled());
        EXPECT_FALSE(f.ActionEinfuegen->isEnabled());

        // the wheel scrolls by a hundredth of the range
        QScrollBar* sb = f.ScrollBox->verticalScrollBar();
        // Integer division, as the expected value must be a whole scroll position.
        const int schritt = (sb->maximum() - sb->minimum()) / 100;
        // An angle delta of -120 is one notch of a usual mouse wheel, turned downwards.
        QWheelEvent rad(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.ScrollBox->viewport(), &rad);
        EXPECT_EQ(sb->value(), schritt);
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(BriefPapierEMFGestalten(), 0);
}

// Sends mouse events to the drawing surface itself, where the other tests call FlaecheKlick, so
// pressing, dragging and releasing are covered too.
TEST_F(BriefpapierTest, TheMouseMovesAndSizesObjects)
{
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        // On release the held buttons are empty, because Qt reports the state after the event; the
        // left button is still named as the one that caused it.
        auto maus = [&](QEvent::Type typ, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QMouseEvent e(typ, QPointF(p), f.Flaeche->mapToGlobal(QPointF(p)), Qt::LeftButton,
                typ == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, m);
            QCoreApplication::sendEvent(f.Flaeche, &e);
        };
        // a click with the line tool places a line there
        f.WerkzeugWaehlen(Werkzeug::Linie, false);
        maus(QEvent::MouseButtonPress, QPoint(50, 50));
        maus(QEvent::MouseButtonRelease, QPoint(50, 50));
        f.WerkzeugWaehlen(Werkzeug::Text, false);
        maus(QEvent::MouseButtonPress, QPoint(50, 300));
        maus(QEvent::MouseButtonRelease, QPoint(50, 300));
        auto& objekte = f.Entwurf().objekte;
        ASSERT_EQ(objekte.size(), 2u);
        EXPECT_EQ(objekte[0].rect.topLeft(), QPoint(50, 50));
        // dragging the line moves it
        maus(QEvent::MouseButtonPress, QPoint(60, 60));
        maus(QEvent::MouseMove, QPoint(90, 100));
        maus(QEvent::MouseButtonRelease, QPoint(90, 100));
        // The pointer went from (60, 60) to (90, 100), so the corner moves by (30, 40) from (50,
        // 50) to (80, 90) and the size stays.
        EXPECT_EQ(objekte[0].rect, QRect(80, 90, 100, 20));
        // its handle sizes it within the limits of a horizontal line
        f.ActionHorizontal->trigger();
        // QRect's bottomRight is the last pixel inside, here (179, 109); two pixels further in,
        // (177, 107) lies on the sizing handle and not on the part that moves the object.
        const QPoint griff = objekte[0].rect.bottomRight() - QPoint(2, 2);
        maus(QEvent::MouseButtonPress, griff);
        maus(QEvent::MouseMove, griff + QPoint(150, 80));
        maus(QEvent::MouseButtonRelease, griff + QPoint(150, 80));
        // The width grows by the 150 dragged, from 100 to 250; the 80 downwards are dropped
        // because a horizontal line keeps its height of 20.
        EXPECT_EQ(objekte[0].rect, QRect(80, 90, 250, 20));
        // Ctrl adds the text to the selection; a click on the empty page clears it
        maus(QEvent::MouseButtonPress, QPoint(55, 305), Qt::ControlModifier);
        maus(QEvent::MouseButtonRelease, QPoint(55, 305));
        EXPECT_EQ(f.Auswahl(), (std::vector<int> { 0, 1 }));
        // A line and a text selected together have no common properties menu.
        EXPECT_EQ(f.EigenschaftenMenue(), nullptr);
        maus(QEvent::MouseButtonPress, QPoint(600, 900));
        // Pressing is enough to clear the selection; no release is sent.
        EXPECT_TRUE(f.Auswahl().empty());
        EXPECT_FALSE(f.ActionKopieren->isEnabled());
        f.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(BriefPapierEMFGestalten(), 0);
}

// Draws single objects straight onto a transparent page, without window or files, and probes one
// place that must be painted and one that must stay empty.
TEST(BriefkopfZeichnen, DrawingRulesOfThePicture)
{
    // a right-aligned text is written from its object's left edge; an unstretched picture
    // smaller than its object keeps its own size, a stretched one fills the object
    QImage klein(20, 10, QImage::Format_RGB32);
    klein.fill(Qt::green);
    QByteArray png;
    {
        // Encodes the picture as PNG in memory, since an object holds its picture as file bytes
        // and not as a QImage.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        klein.save(&b, "PNG");
    }
    struct Fall
    {
        BriefkopfObjekt objekt;
        QPoint innen, aussen;
    };
    // The object is 400 wide. Text set from the left edge is found near x = 10, while text really
    // moved to the right would reach x = 390.
    BriefkopfObjekt text = BriefkopfObjekt::neu(Art::Text, QPoint(0, 0), QFont(QStringLiteral("Liberation Sans"), 20));
    text.text = QStringLiteral("MMMM");
    text.rect.setWidth(400);
    text.ausrichtung = Qt::AlignRight;
    // The picture covers x = 100 to 119 and y = 100 to 109, so (130, 130) must be empty unless it
    // is stretched.
    BriefkopfObjekt bild = BriefkopfObjekt::neu(Art::Grafik, QPoint(100, 100), QFont());
    bild.bild = png;
    BriefkopfObjekt gedehnt = bild;
    // The same object stretched has to reach as far as about (200, 200) but not (210, 210).
    gedehnt.dehnen = true;
    const Fall faelle[] = {
        { text, QPoint(10, 15), QPoint(390, 15) },
        { bild, QPoint(110, 105), QPoint(130, 130) },
        { gedehnt, QPoint(200, 200), QPoint(210, 210) },
    };
    for (const Fall& f : faelle) {
        BriefkopfEntwurf e;
        e.objekte.push_back(f.objekt);
        QImage seite(kBriefkopfBreite, kBriefkopfHoehe, QImage::Format_ARGB32);
        seite.fill(Qt::transparent);
        QPainter p(&seite);
        e.zeichnen(p);
        p.end();
        int innen = 0;
        // Searches 13 x 13 pixels around the point, because a single pixel could fall into a gap
        // between or inside the letters.
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                innen += qAlpha(seite.pixel(f.innen + QPoint(dx, dy))) > 0;
        EXPECT_GT(innen, 0) << static_cast<int>(f.objekt.art);
        EXPECT_EQ(qAlpha(seite.pixel(f.aussen)), 0) << static_cast<int>(f.objekt.art);
    }
}

// Three errors at different moments: while the definition is read, while it is written, and during
// the work in the window. Each must show its message and give 255.
TEST_F(BriefpapierTest, ErrorsEndWith255AndKeepThePair)
{
    // a definition that is none
    QFile def(LayoutOrdner() + QStringLiteral("LayoutEMF.def"));
    ASSERT_TRUE(def.open(QIODevice::WriteOnly));
    def.write("kein JSON");
    def.close();
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("In der Funktion BriefPapierEMFGestalten ist ein Fehler aufgetreten"), ui::Ok);
        EXPECT_EQ(BriefPapierEMFGestalten(), 255);
        // One message and no more: a second one would mean that the window had gone on after the
        // failed reading.
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, QStringLiteral("Fehler"));
        EXPECT_TRUE(m.shown()[0].text.endsWith(QStringLiteral(")\n\r\n\rDaten wurden nicht übernommen.")));
    }

    // a definition that cannot be written: the picture stays as it was
    QFile::remove(def.fileName());
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        briefkopfGestalten(form(d), s);
        form(d).ActionOK->trigger();
    });
    ASSERT_EQ(BriefPapierEMFGestalten(), 1);
    const QByteArray svg = lesen(BriefkopfBildDatei());
    QFile::remove(def.fileName());
    // A folder under the definition's name makes opening that file for writing fail. The
    // definition was removed just before, as a folder cannot be created over an existing file.
    QDir().mkpath(def.fileName());
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        // An empty design would give a different picture, so equal bytes afterwards prove that the
        // old SVG was kept.
        form(d).Entwurf().objekte.clear();
        form(d).ActionOK->trigger();
    });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Daten wurden nicht übernommen."), ui::Ok);
    EXPECT_EQ(BriefPapierEMFGestalten(), 255);
    EXPECT_EQ(lesen(BriefkopfBildDatei()), svg);

    // a picture file that is no picture ends the window the same way
    QDir(def.fileName()).removeRecursively();
    // This handler triggers neither OK nor Abbrechen: the error while loading has to end the
    // window by itself.
    s.on(QStringLiteral("FO_BriefpapierEMF01"), [&](QDialog& d) {
        auto& f = form(d);
        f.WerkzeugWaehlen(Werkzeug::Grafik, false);
        f.FlaecheKlick(QPoint(10, 10), Qt::NoModifier);
        QFile kaputt(programm() + QStringLiteral("kaputt.png"));
        ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
        kaputt.write("kein Bild");
        // Closing writes the buffered bytes to the disk before the window reads the file.
        kaputt.close();
        s.on(QString::fromLatin1(ui::kOpenFileDialogName), [&](QDialog& dd) {
            static_cast<QFileDialog&>(dd).selectFile(kaputt.fileName());
            dd.accept();
        });
        f.ActionGrafikLaden->trigger();
    });
    m.expect(QStringLiteral("Die Datei enthält keine lesbare Grafik."), ui::Ok);
    EXPECT_EQ(BriefPapierEMFGestalten(), 255);
}

} // namespace
