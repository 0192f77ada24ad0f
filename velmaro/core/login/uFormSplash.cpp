/*
 * Shows a frameless window with a picture and a status line while the program starts. The free
 * functions manage one window through the pointer FormSplash: SplashErzeugen creates it,
 * SplashStatus writes its text and SplashFreigeben deletes it. The constructor builds the widgets
 * with fixed positions, then FormCreate adapts them to the edition and the layout. Both can run
 * before the settings are loaded, since defaults stand in for a missing Global.
 */
#include "velmaro/core/login/uFormSplash.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

TFormSplash* FormSplash = nullptr;

namespace {

// Returns a reference, either to the loaded layout or to a default one that is created once and
// lives until the program ends.
const TAnwendungslayout& splashLayout()
{
    static const TAnwendungslayout standard;
    return Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
}

// Without a loaded front end the value is 2, which leads to the framed look in FormCreate.
int edition()
{
    return Global && Global->Frontend ? Global->Frontend->Edition : 2;
}

} // namespace

TFormSplash::TFormSplash(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormSplash"));
    // Showing the splash does not take the keyboard focus from the window that is active at that
    // moment.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(437, 320);

    ImageSplash = ui::make<QLabel>(this, QStringLiteral("ImageSplash"));
    ImageSplash->setGeometry(5, 6, 430, 269);
    ImageSplash->setScaledContents(true);

    Shape1 = ui::make<ui::Shape>(this, QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 437, 6);
    Shape3 = ui::make<ui::Shape>(this, QStringLiteral("Shape3"));
    Shape3->setGeometry(0, 314, 437, 6);
    Shape4 = ui::make<ui::Shape>(this, QStringLiteral("Shape4"));
    Shape4->setGeometry(431, 0, 6, 320);
    Shape5 = ui::make<ui::Shape>(this, QStringLiteral("Shape5"));
    Shape5->setGeometry(0, 0, 6, 320);
    // The four shapes are strips 6 pixels wide along the top, bottom, right and left edge and
    // together form the frame.
    for (ui::Shape* s : { Shape1, Shape3, Shape4, Shape5 })
        s->setPen(Qt::black, 3);

    Panel1 = ui::make<QLabel>(this, QStringLiteral("Panel1"),
        QStringLiteral("Geschäftssoftware für Angebote, Rechnungen, Lager und Finanzen"));
    Panel1->setGeometry(6, 276, 425, 16);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    QPalette weiss = Panel1->palette();
    weiss.setColor(QPalette::Window, Qt::white);
    weiss.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(weiss);

    pnlStatus = ui::make<QWidget>(this, QStringLiteral("pnlStatus"));
    pnlStatus->setGeometry(6, 293, 425, 22);
    pnlStatus->setAutoFillBackground(true);
    QPalette schwarz = pnlStatus->palette();
    schwarz.setColor(QPalette::Window, Qt::black);
    schwarz.setColor(QPalette::WindowText, Qt::white);
    pnlStatus->setPalette(schwarz);
    RzBackgroundFrameFooter = ui::make<ui::GradientPanel>(pnlStatus, QStringLiteral("RzBackgroundFrameFooter"));
    RzBackgroundFrameFooter->setGeometry(0, 0, 425, 22);
    LabelMeldung = ui::make<QLabel>(
        RzBackgroundFrameFooter, QStringLiteral("LabelMeldung"), QStringLiteral("Programm wird gestartet..."));
    LabelMeldung->setGeometry(3, 0, 419, 22);
    LabelMeldung->setAlignment(Qt::AlignCenter);

    // Has to run before the centring below, because it can change the size of the window.
    FormCreate();

    // centred on the screen
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

// Clears the global pointer for a deletion that does not go through SplashFreigeben too, so
// SplashStatus cannot reach a destroyed window.
TFormSplash::~TFormSplash()
{
    if (FormSplash == this)
        FormSplash = nullptr;
}

void TFormSplash::FormCreate()
{
    const TAnwendungslayout& l = splashLayout();
    if (edition() == 3) {
        for (ui::Shape* s : { Shape1, Shape3, Shape4, Shape5 })
            s->hide();
        ImageSplash->move(0, 0);
        // Without the frame everything moves up by its 6 pixels: this panel goes from 276 to 270
        // and the status line from 293 to 287. The window becomes 425 wide and 269 + 16 + 22 = 307
        // high.
        Panel1->move(0, Panel1->y() - 6);
        pnlStatus->move(0, pnlStatus->y() - 6);
        setFixedSize(pnlStatus->width(), ImageSplash->height() + Panel1->height() + pnlStatus->height());
        ImageSplash->setAttribute(Qt::WA_TranslucentBackground, true);
    } else {
        // Shape1 takes the colour from the layout and the other three copy it from Shape1, so the
        // frame has one colour.
        Shape1->setPen(ui::toQColor(l.Farbe_FormBorderStyleNone_RahmenFarbe), 3);
        for (ui::Shape* s : { Shape3, Shape4, Shape5 })
            s->setPen(Shape1->penColor(), 3);
        for (ui::Shape* s : { Shape1, Shape3, Shape4, Shape5 })
            s->show();
        ImageSplash->setAttribute(Qt::WA_TranslucentBackground, false);
    }

    RzBackgroundFrameFooter->setGradient(ui::toQColor(l.Farbe_BackgroundFrameHeaderStart),
        ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd), static_cast<ui::GradientDirection>(l.GradientDirection));
    QPalette p = LabelMeldung->palette();
    p.setColor(QPalette::WindowText, ui::toQColor(l.Farbe_FontFooter));
    LabelMeldung->setPalette(p);

    const QString datei = rtl::programFile(QStringLiteral("Splash.jpg"));
    bool geladen = false;
    if (QFileInfo::exists(datei)) {
        QPixmap bild;
        if (bild.load(datei)) // a picture that cannot be read is ignored
            ImageSplash->setPixmap(bild);
        geladen = true;
    }
    if (!geladen)
        ImageSplash->setPixmap(EingebautesBild());
}

QPixmap TFormSplash::EingebautesBild()
{
    // Has the size of ImageSplash, so the label shows it unscaled. A new pixmap has undefined
    // content; the gradient covers all of it before the text is drawn.
    QPixmap bild(430, 269);
    QPainter p(&bild);
    QLinearGradient g(0, 0, 430, 269);
    g.setColorAt(0, ui::toQColor(8080437));
    g.setColorAt(1, ui::toQColor(15454411));
    p.fillRect(bild.rect(), g);
    p.setPen(Qt::white);
    QFont gross(QStringLiteral("DejaVu Sans"));
    gross.setPixelSize(40);
    gross.setBold(true);
    p.setFont(gross);
    const QString name = splashLayout().AnwendungsnameKurz;
    p.drawText(QRect(0, 70, 430, 60), Qt::AlignCenter, name);
    QFont klein(QStringLiteral("DejaVu Sans"));
    klein.setPixelSize(15);
    p.setFont(klein);
    p.drawText(QRect(0, 130, 430, 30), Qt::AlignCenter, QStringLiteral("Business Software"));
    return bild;
}

void TFormSplash::StatusSetzen(const QString& text)
{
    LabelMeldung->setText(text);
    LabelMeldung->repaint();
}

// A second call returns the existing window and does not show it again. The caller does not own
// the result; SplashFreigeben deletes it.
TFormSplash* SplashErzeugen()
{
    if (!FormSplash) {
        FormSplash = new TFormSplash();
        FormSplash->show();
    }
    return FormSplash;
}

// May be called without a splash window or twice, as deleting a null pointer does nothing.
void SplashFreigeben()
{
    delete FormSplash;
    FormSplash = nullptr;
}

void SplashStatus(const QString& text)
{
    if (FormSplash)
        FormSplash->StatusSetzen(text);
}
