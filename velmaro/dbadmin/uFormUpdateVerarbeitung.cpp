/*
 * Shows the progress of the database update and starts it: VersionPruefen and the stand-alone
 * repairs create a TFormUpdateVerarbeitung and call into its base class UpdateVerarbeitung, which
 * reports back through the overridden display methods. The work is called directly on the window's
 * own thread, so the status line and the bar are repainted at once, and the two timers advance
 * only while events are processed. Timer1 moves the bar, scrollTimer_ the line of text below it.
 * Colours and pictures come from the layout in the context.
 */
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/Shape.h"
#include "platform/winsys/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace dbadmin {

namespace {

// The window's own top picture, for an edition whose layout names no file: a band in the
// layout's header colours with an information sign.
QPixmap eingebautesKopfbild(const UpdateLayout& l, QSize groesse)
{
    // A new pixmap has undefined content; the gradient below covers the whole area before anything
    // else is drawn on it.
    QPixmap bild(groesse);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient verlauf(0, 0, groesse.width(), 0);
    verlauf.setColorAt(0, l.footerStart);
    verlauf.setColorAt(1, l.footerEnde);
    p.fillRect(bild.rect(), verlauf);
    // light stripes towards the right end
    p.setPen(QPen(QColor(255, 255, 255, 28), 10));
    // The stripes lean to the right at 45 degrees and start at half the width. With 419 by 50
    // pixels x runs from 209 in steps of 26 up to 443, the last value below 469, which makes ten
    // stripes.
    for (int x = groesse.width() / 2; x < groesse.width() + groesse.height(); x += 26)
        p.drawLine(x, groesse.height(), x + groesse.height(), 0);
    // the information sign
    const int d = groesse.height() - 16;
    // The circle keeps 8 pixels free above and below: a height of 50 gives a diameter of 34 and a
    // letter 22 pixels high.
    const QRectF kreis(12, 8, d, d);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(kreis);
    QFont f(QStringLiteral("Tahoma"));
    f.setBold(true);
    f.setPixelSize(d * 2 / 3);
    p.setFont(f);
    p.drawText(kreis, Qt::AlignCenter, QStringLiteral("i"));
    return bild;
}

} // namespace

// ------------------------------------------------------------------------------------
// window

TFormUpdateVerarbeitung::TFormUpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette, QWidget* parent)
    : QWidget(parent)
    , UpdateVerarbeitung(kontext, kette)
{
    // The order matters: aufbauen creates the child widgets, which FormCreate and layoutAnwenden
    // then use without checking their pointers. The context is already available here because the
    // base classes are constructed first.
    aufbauen();
    FormCreate();
    layoutAnwenden();
}

TFormUpdateVerarbeitung::~TFormUpdateVerarbeitung()
{
    // The timers are child objects and are deleted only with the QWidget base, after this class's
    // own part is gone, so they are stopped while their handlers can still use it.
    Timer1->stop();
    scrollTimer_->stop();
}

void TFormUpdateVerarbeitung::aufbauen()
{
    setObjectName("FormUpdateVerarbeitung");
    setWindowTitle(QStringLiteral("Notwendige Update's an der Datenbank durchführen..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(431, 319);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(QFont("Tahoma", 8));

    // The window has no system frame, so four filled bars of 6 pixels form its border. Their
    // positions follow from the fixed size: 425 + 6 = 431 and 313 + 6 = 319. Whoever changes the
    // size must change them too.
    auto shape = [this](const char* name, QRect r) {
        auto* s = new ui::Shape(this);
        s->setObjectName(name);
        s->setGeometry(r);
        s->setPen(kontext().layout.rahmenFarbe, 3);
        s->setBrush(kontext().layout.rahmenFarbe);
        return s;
    };
    Shape1 = shape("Shape1", QRect(0, 0, 431, 6));
    Shape3 = shape("Shape3", QRect(0, 313, 431, 6));
    Shape4 = shape("Shape4", QRect(425, 0, 6, 319));
    Shape5 = shape("Shape5", QRect(0, 0, 6, 319));

    ImageTop = new QLabel(this);
    ImageTop->setObjectName("ImageTop");
    ImageTop->setGeometry(6, 6, 419, 50);
    // A picture from a file may have any size; it is stretched to the area of the label.
    ImageTop->setScaledContents(true);

    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setGeometry(372, 8, 45, 45);
    ImageLogo->setAttribute(Qt::WA_TranslucentBackground);

    Label1 = new QLabel(QStringLiteral("Durchführen von System-Updates"), this);
    Label1->setObjectName("Label1");
    QFont f1 = font();
    f1.setBold(true);
    f1.setPixelSize(19);
    Label1->setFont(f1);
    Label1->setGeometry(16, 62, 399, 28);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setText(
        QStringLiteral(
            "Die Durchführung der Update's kann - je nach Größe der Datenbank bzw. der Geschwindigkeit Ihres "
            "Computers - mehrere Minuten in Anspruch nehmen!!!")
        + "\n\n"
        + QStringLiteral("Brechen Sie die Update-Verarbeitung daher auf keinen Fall ab, da sonst Schäden an "
                         "Ihrem Datenbestand auftreten können!!!"));
    QFont f2 = font();
    f2.setBold(true);
    Label2->setFont(f2);
    QPalette p2 = Label2->palette();
    p2.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(p2);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setGeometry(16, 94, 399, 96);

    JvSpecialProgress1 = new QProgressBar(this);
    JvSpecialProgress1->setObjectName("JvSpecialProgress1");
    JvSpecialProgress1->setGeometry(39, 198, 353, 24);
    JvSpecialProgress1->setRange(0, 300);
    JvSpecialProgress1->setValue(0);
    JvSpecialProgress1->setAlignment(Qt::AlignCenter);
    JvSpecialProgress1->setTextVisible(false);
    QFont fb = font();
    fb.setBold(true);
    JvSpecialProgress1->setFont(fb);
    JvSpecialProgress1->setStyleSheet(
        "QProgressBar { border: 1px solid #808080; background: white; color: black; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d8d8d8, stop:1 #a0a0a0); }");

    JvScrollTextUpdate = new QLabel(this);
    JvScrollTextUpdate->setObjectName("JvScrollTextUpdate");
    JvScrollTextUpdate->setGeometry(16, 232, 399, 18);
    scrollText_ = QStringLiteral("Update's werden verarbeitet, bitte einen Moment Geduld...");
    JvScrollTextUpdate->setText(scrollText_);
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(15);
    connect(scrollTimer_, &QTimer::timeout, this, [this] {
        // the text enters from the left and runs to the right
        const int breite = JvScrollTextUpdate->width();
        // One pixel every 15 ms takes about 6 seconds for the width of 399. At the right end the
        // counter jumps back to minus the width of the text and counts up again from there.
        scrollPos_
            = scrollPos_ >= breite ? -JvScrollTextUpdate->fontMetrics().horizontalAdvance(scrollText_) : scrollPos_ + 1;
        // Negative positions are drawn as indent 0, so the text rests at the left edge until the
        // counter has passed 0.
        JvScrollTextUpdate->setIndent(std::max(0, scrollPos_));
    });

    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName("pnlStatus");
    pnlStatus->setGeometry(6, 268, 419, 45);
    QPalette ps = pnlStatus->palette();
    ps.setColor(QPalette::Window, Qt::black);
    pnlStatus->setPalette(ps);
    pnlStatus->setAutoFillBackground(true);

    RzBackgroundFrameFooter = new ui::GradientPanel(pnlStatus);
    RzBackgroundFrameFooter->setObjectName("RzBackgroundFrameFooter");
    RzBackgroundFrameFooter->setGeometry(0, 0, 419, 45);

    LabelMeldung = new QLabel(QStringLiteral("Programm wird gestartet..."), RzBackgroundFrameFooter);
    LabelMeldung->setObjectName("LabelMeldung");
    LabelMeldung->setGeometry(0, 0, 419, 45);
    LabelMeldung->setAlignment(Qt::AlignCenter);
    // The label fills the whole footer; its translucent background lets the gradient behind it
    // show through.
    LabelMeldung->setAttribute(Qt::WA_TranslucentBackground);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFormUpdateVerarbeitung::Timer1Timer);
}

void TFormUpdateVerarbeitung::FormCreate()
{
    const UpdateLayout& l = kontext().layout;
    if (!l.fileTopImage.isEmpty() && QFile::exists(l.fileTopImage))
        ImageTop->setPixmap(QPixmap(l.fileTopImage));
    else
        ImageTop->setPixmap(eingebautesKopfbild(l, ImageTop->size()));
    ImageLogo->setVisible(l.zeigeParvelinLogo);
}

void TFormUpdateVerarbeitung::FormShow()
{
    // Called by AnzeigeBeginn, not by Qt. The bar stands still until LaufanzeigeStarten is called.
    Timer1->stop();
}

void TFormUpdateVerarbeitung::layoutAnwenden()
{
    const UpdateLayout& l = kontext().layout;
    RzBackgroundFrameFooter->setGradient(l.footerStart, l.footerEnde, l.footerRichtung);
    QPalette p = LabelMeldung->palette();
    p.setColor(QPalette::WindowText, l.fontFooter);
    LabelMeldung->setPalette(p);
    ImageLogo->setVisible(l.zeigeParvelinLogo);
    if (!l.fileTopImage.isEmpty() && QFile::exists(l.fileTopImage))
        ImageTop->setPixmap(QPixmap(l.fileTopImage));
    else
        ImageTop->setPixmap(eingebautesKopfbild(l, ImageTop->size()));
    for (ui::Shape* s : { Shape1, Shape3, Shape4, Shape5 }) {
        s->setPen(l.rahmenFarbe, 3);
        s->setBrush(l.rahmenFarbe);
    }
}

void TFormUpdateVerarbeitung::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
}

void TFormUpdateVerarbeitung::Pumpen()
{
    // Lets the timers fire and pending paint events through while the update occupies this thread.
    QCoreApplication::processEvents();
}

void TFormUpdateVerarbeitung::FortschrittSetzen(
    int maximum, int position, FortschrittText modus, const QString& caption)
{
    // The maximum is set first because the position is limited to it. It is at least 1, since a
    // QProgressBar with the range 0 to 0 turns into a busy indicator; maximum 0 with position 5
    // thus gives a full bar, 1 of 1.
    JvSpecialProgress1->setMaximum(std::max(1, maximum));
    JvSpecialProgress1->setValue(std::clamp(position, 0, JvSpecialProgress1->maximum()));
    JvSpecialProgress1->setFormat(caption);
    JvSpecialProgress1->setTextVisible(modus == FortschrittText::Caption);
    JvSpecialProgress1->repaint();
}

void TFormUpdateVerarbeitung::Timer1Timer()
{
    // A value of 0 or more is the position within a running script and is shown against the
    // maximum set before. A negative value means there is none, and the bar just keeps moving.
    const int skript = skriptPosition();
    if (skript >= 0) {
        JvSpecialProgress1->setValue(std::clamp(skript, 0, JvSpecialProgress1->maximum()));
    } else {
        // An earlier FortschrittSetzen may have left another maximum, so the range of the running
        // display is restored.
        JvSpecialProgress1->setMaximum(300);
        int pos = JvSpecialProgress1->value();
        // The bar goes 20, 40 and so on up to 280; there 280 + 20 reaches 300, pos falls back to 0
        // and the next value shown is 20. One round takes 14 ticks, about 1.4 seconds.
        if (pos + 20 >= JvSpecialProgress1->maximum())
            pos = 0;
        JvSpecialProgress1->setValue(pos + 20);
    }
    JvSpecialProgress1->repaint();
}

ui::Button TFormUpdateVerarbeitung::Meldung(const ui::MessageRequest& r)
{
    // The request is copied because it is const. This window replaces any parent set by the
    // caller, so that the message belongs to it even when it is kept on top of other windows.
    ui::MessageRequest mitFenster = r;
    mitFenster.parent = this;
    return ui::showMessage(mitFenster);
}

void TFormUpdateVerarbeitung::StatusMeldung(const QString& text)
{
    LabelMeldung->setText(text);
    LabelMeldung->repaint();
}

void TFormUpdateVerarbeitung::FortschrittPosition(int position)
{
    // Leaves the maximum and the text as they are; a position outside the range is moved to its
    // nearer end.
    JvSpecialProgress1->setValue(std::clamp(position, 0, JvSpecialProgress1->maximum()));
    JvSpecialProgress1->repaint();
}

void TFormUpdateVerarbeitung::FortschrittTextAus()
{
    JvSpecialProgress1->setTextVisible(false);
}

int TFormUpdateVerarbeitung::fortschrittPosition() const
{
    return JvSpecialProgress1->value();
}

void TFormUpdateVerarbeitung::LaufanzeigeStarten()
{
    Timer1->start();
}

void TFormUpdateVerarbeitung::LaufanzeigeStoppen()
{
    Timer1->stop();
}

void TFormUpdateVerarbeitung::AnzeigeBeginn()
{
    show();
    raise();
    FormShow();
    scrollTimer_->start();
}

void TFormUpdateVerarbeitung::AnzeigeEnde()
{
    // Only the moving text ends here. The window stays visible until it is hidden or the form is
    // destroyed.
    scrollTimer_->stop();
    JvScrollTextUpdate->hide();
}

void TFormUpdateVerarbeitung::Neuzeichnen()
{
    repaint();
}

qint64 TFormUpdateVerarbeitung::GetProcessID(const QString& name)
{
    // a name, never a path: only the file name of the executable counts
    if (name.isEmpty() || name.contains(u'/'))
        return 0;
    // The result 0 also stands for an empty name or one with a slash, so a caller cannot tell
    // these from a process that is not running.
    return winsys::findProcessId(QFile::encodeName(name).toStdString());
}

// ------------------------------------------------------------------------------------

namespace {
QString einstellungShowLogin()
{
    return rtl::IniFile::read(programmEinstellungsDatei(), "Login Settings", "ShowLogin");
}

// the stand-alone repairs: one repair in its own window, committed when it succeeded
bool reparaturAusfuehren(UpdateKontext& kontext, const std::function<int(UpdateVerarbeitung&)>& reparatur)
{
    ui::WaitCursor sanduhr;
    TFormUpdateVerarbeitung form(kontext, updateKette());
    form.show();
    // Gives the window a chance to be painted before the repair takes over the thread.
    QCoreApplication::processEvents();
    return form.ReparaturAusfuehren(reparatur);
}
} // namespace

bool VersionPruefen(UpdateKontext& kontext, const UpdateKette& kette)
{
    ui::WaitCursor sanduhr;
    // The form is not shown here but by AnzeigeBeginn. That leaves room to change the window flag
    // below first, as changing flags hides a window that is already visible.
    TFormUpdateVerarbeitung form(kontext, kette);
    // stays on top unless the login dialog is shown
    if (einstellungShowLogin() == QLatin1String("false"))
        form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ui::centreOnMainWindow(form);
    return form.Ausfuehren();
}

bool VersionPruefen(UpdateKontext& kontext)
{
    return VersionPruefen(kontext, updateKette());
}

bool GeneratorsAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](UpdateVerarbeitung& f) { return f.AktualisiereGeneratoren(0); });
}

bool NextRemindDateAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](UpdateVerarbeitung& f) { return f.AktualisiereNEXTREMINDDATE(); });
}

bool LieferscheindatumAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](UpdateVerarbeitung& f) { return f.LieferscheindatumNeuSetzen(); });
}

bool DELDATEinRechnungspositionenAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(
        kontext, [](UpdateVerarbeitung& f) { return f.DELDATEinRechnungspositionenNeuSetzen(); });
}

} // namespace dbadmin
