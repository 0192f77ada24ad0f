/*
 * Shows that the program is busy, with a framed stay-on-top window and a row of dots in which a
 * red one travels to and fro. The frame class supplies the coloured border and a white inner
 * panel, and derived windows place their content in that panel. The dots move on a timer and
 * therefore only while events are being processed. Anzeigen and Schliessen manage a single shared
 * window, which has no parent and stays allocated until Schliessen deletes it.
 */
#include "velmaro/banking/online/uFO_Statusanzeige03.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace banking {

namespace {

// The 4px radius in punktStil is half of this size, which makes the squares round; change both
// together.
constexpr int kPunktGroesse = 8;
constexpr int kRahmen = 3;

QString punktStil(bool rot)
{
    return QStringLiteral("background-color: %1; border: 1px solid #404040; border-radius: 4px;")
        .arg(rot ? QStringLiteral("red") : QStringLiteral("lime"));
}

QPointer<TFO_Statusanzeige03>& fenster()
{
    static QPointer<TFO_Statusanzeige03> f;
    return f;
}

} // namespace

TPunktAnimation::TPunktAnimation(QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("PanelAnimation"));
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(6);
    zeile->addStretch();
    for (int i = 0; i < kPunkte; ++i) {
        auto* p = new QWidget(this);
        p->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        p->setFixedSize(kPunktGroesse, kPunktGroesse);
        p->setAttribute(Qt::WA_StyledBackground);
        // This property is the record of the colour that RoterPunkt reads; the style sheet only
        // paints it.
        p->setProperty("rot", false);
        p->setStyleSheet(punktStil(false));
        zeile->addWidget(p);
        punkte_[i] = p;
    }
    zeile->addStretch();
    timer_->setInterval(kTaktMs);
    connect(timer_, &QTimer::timeout, this, &TPunktAnimation::Schritt);
    timer_->start();
}

// Numbers count from 1 while the array counts from 0. A number outside the row gives nullptr,
// which faerben ignores.
QWidget* TPunktAnimation::Punkt(int nummer) const
{
    return nummer >= 1 && nummer <= kPunkte ? punkte_[nummer - 1] : nullptr;
}

void TPunktAnimation::faerben(int nummer, bool rot)
{
    if (QWidget* p = Punkt(nummer)) {
        p->setProperty("rot", rot);
        p->setStyleSheet(punktStil(rot));
    }
}

int TPunktAnimation::RoterPunkt() const
{
    for (int i = 0; i < kPunkte; ++i)
        if (punkte_[i]->property("rot").toBool())
            return i + 1;
    return 0;
}

// position_ is the dot to light on this tick, and 0 or 11 means that the row has been left. The
// first tick lights dot 1 and leaves 0; the second turns to 2, clears dot 1 and lights dot 2.
// After dot 10 the value is 11, so the next tick lights dot 9. A full round takes 18 ticks,
// because the end dots are not repeated.
void TPunktAnimation::Schritt()
{
    // turn at the ends: past the last dot back to the one before it, and the same at the start
    if (position_ == kPunkte + 1) {
        position_ = kPunkte - 1;
        vorwaerts_ = false;
    } else if (position_ == 0) {
        position_ = 2;
        vorwaerts_ = true;
    }
    if (vorwaerts_) {
        faerben(position_ - 1, false);
        faerben(position_, true);
        ++position_;
    } else {
        faerben(position_ + 1, false);
        faerben(position_, true);
        --position_;
    }
}

TRahmenFenster::TRahmenFenster(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_StyledBackground);
    auto* rand = new QVBoxLayout(this);
    // The margin leaves a strip of this window uncovered around the inner panel, and that strip is
    // the visible frame.
    rand->setContentsMargins(kRahmen, kRahmen, kRahmen, kRahmen);
    innen_ = new QWidget(this);
    innen_->setObjectName(QStringLiteral("PanelInnen"));
    innen_->setAutoFillBackground(true);
    QPalette pal = innen_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    innen_->setPalette(pal);
    rand->addWidget(innen_);
    RahmenFaerben();
}

void TRahmenFenster::RahmenFaerben()
{
    // Only the window colour of the copied palette changes. The inner panel has its own white set,
    // so it does not take on the frame colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::toQColor(StatusanzeigeLayout().RahmenFarbe));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TRahmenFenster::changeEvent(QEvent* e)
{
    // Passes on both gaining and losing activation; the base class still gets the event
    // afterwards.
    if (e->type() == QEvent::ActivationChange)
        ui::activationHook(this, isActiveWindow());
    QWidget::changeEvent(e);
}

TFO_Statusanzeige03::TFO_Statusanzeige03(QWidget* parent)
    : TRahmenFenster(parent)
{
    setObjectName(QStringLiteral("FO_Statusanzeige03"));
    auto* spalte = new QVBoxLayout(Innen());
    spalte->setContentsMargins(16, 14, 16, 14);
    LabelBeschriftung = new QLabel(QStringLiteral("Daten werden berechnet..."), Innen());
    LabelBeschriftung->setObjectName(QStringLiteral("LabelBeschriftung"));
    QFont f = LabelBeschriftung->font();
    f.setBold(true);
    LabelBeschriftung->setFont(f);
    LabelBeschriftung->setAlignment(Qt::AlignCenter);
    spalte->addWidget(LabelBeschriftung);
    Animation = new TPunktAnimation(Innen());
    spalte->addWidget(Animation);
    setFixedSize(320, 80);
}

namespace uFO_Statusanzeige03 {

TFO_Statusanzeige03* Fenster()
{
    return fenster().data();
}

void Anzeigen(const QString& text)
{
    if (!fenster())
        fenster() = new TFO_Statusanzeige03;
    TFO_Statusanzeige03* w = fenster();
    // An empty text leaves the label alone: a new window shows its default caption, a reused one
    // the caption it had last.
    if (!text.isEmpty())
        w->LabelBeschriftung->setText(text);
    // Repeated at each showing, so that a reused window picks up a frame colour changed since
    // then.
    w->RahmenFaerben();
    ui::centreOnMainWindow(*w);
    w->show();
    // Paints at once, because the caller may block the thread right after this. User input is held
    // back from the event processing that follows, so no click can start another action in
    // between.
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Schliessen()
{
    if (!fenster())
        return;
    TFO_Statusanzeige03* w = fenster();
    // The shared pointer is emptied while the local one still holds the window for the delete, so
    // Fenster already reports none. A call without an open window has returned above.
    fenster() = nullptr;
    w->hide();
    delete w;
}

} // namespace uFO_Statusanzeige03

} // namespace banking
