/*
 * Builds and styles the progress windows and runs the one with a single bar. StatusanzeigeErzeugen
 * and StatusanzeigeGestalten also serve the window with the detail bar, while the functions in the
 * namespace work on one window held in a static pointer. Anzeigen creates or reuses it,
 * Aktualisieren advances it, and Schliessen destroys it.
 */
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>

namespace {

// A QPointer turns null by itself when the window is destroyed elsewhere, so the null checks below
// stay valid in that case too.
QPointer<ui::ProgressWindow>& fenster()
{
    static QPointer<ui::ProgressWindow> f;
    return f;
}

const QString kGeduld = QStringLiteral("Bitte einen Moment Geduld...");

} // namespace

QPixmap BackgroundStatusanzeige(const QSize& size)
{
    QPixmap pix(size);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0xE4, 0xE9, 0xF2));
    p.fillRect(pix.rect(), g);
    // the word mark, faint, at the right
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Two thirds of the height in integer arithmetic: a height of 90 gives letters of 60 pixels.
    f.setPixelSize(size.height() * 2 / 3);
    p.setFont(f);
    // The alpha of 28 out of 255 leaves the word about 11 percent opaque.
    p.setPen(QColor(0x35, 0x4C, 0x7B, 28));
    p.drawText(pix.rect().adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Velmaro"));
    return pix;
}

// Works in two phases. At creation it sets the base gradient and label colour and returns; on each
// display it sets frame and picture, which need the window's current size.
void StatusanzeigeGestalten(ui::ProgressWindow& w, bool beiErzeugung)
{
    const TStatusanzeigeLayout layout = StatusanzeigeLayout();
    ui::GradientPanel* hintergrund = w.background();
    if (beiErzeugung) {
        hintergrund->setGradient(
            QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80), ui::GradientDirection::HorizontalEnd);
        w.setLabelColor(Qt::white);
        // Edition 3 replaces the grey gradient and the white labels set just before.
        if (layout.Edition == 3) {
            hintergrund->setGradient(ui::toQColor(layout.FrameHeaderStart), ui::toQColor(layout.FrameHeaderEnd),
                ui::GradientDirection::HorizontalEnd);
            w.setLabelColor(Qt::black);
        }
        return;
    }
    w.frameShape()->setPen(ui::toQColor(layout.RahmenFarbe), 5);
    if (layout.ZeigeParvelinLogo) {
        // The 10 pixels less in width and height leave 5 on each side, the width of the frame pen.
        hintergrund->setPicture(
            BackgroundStatusanzeige(w.size() - QSize(10, 10)), ui::GradientPanel::PictureStyle::Center);
        w.setLabelColor(Qt::black);
    }
    // Called in both cases, so a reused window also hides its picture when the layout no longer
    // wants one.
    hintergrund->setShowPicture(layout.ZeigeParvelinLogo);
}

// The window gets no parent here, so the caller has to delete it.
ui::ProgressWindow* StatusanzeigeErzeugen(bool mitDetail, const QString& name, const QString& infoName)
{
    auto* w = new ui::ProgressWindow(mitDetail);
    w->setObjectName(name);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ui::toQColor(16119543));
    w->setPalette(pal);
    w->background()->setObjectName(QStringLiteral("RzBackground1"));
    w->frameShape()->setObjectName(QStringLiteral("ShapeRahmen"));
    w->captionLabel()->setObjectName(QStringLiteral("LabelBeschriftung"));
    w->captionLabel()->setText(QStringLiteral("Daten werden berechnet..."));
    w->mainBar()->setObjectName(QStringLiteral("RzProgressBarStatus"));
    w->infoLabel()->setObjectName(infoName);
    w->infoLabel()->setText(kGeduld);
    if (mitDetail)
        w->detailBar()->setObjectName(QStringLiteral("RzProgressBarDetailStatus"));
    StatusanzeigeGestalten(*w, true);
    return w;
}

namespace uFO_Statusanzeige01 {

ui::ProgressWindow* Fenster()
{
    return fenster().data();
}

void Anzeigen(int anzahl, const QString& text, bool prozentAnzeigen)
{
    if (!fenster()) {
        fenster() = StatusanzeigeErzeugen(false, QStringLiteral("FO_Statusanzeige01"), QStringLiteral("Label1"));
    }
    ui::ProgressWindow* w = fenster();
    // An empty text keeps the current caption, which on a new window is "Daten werden
    // berechnet...".
    if (!text.isEmpty())
        w->captionLabel()->setText(text);
    w->mainBar()->setTextVisible(prozentAnzeigen);
    w->restart(anzahl);
    StatusanzeigeGestalten(*w, false);
    w->showAndPaint();
}

void Aktualisieren()
{
    if (fenster())
        fenster()->step();
}

void Schliessen()
{
    if (!fenster())
        return;
    ui::ProgressWindow* w = fenster();
    // The pointer is cleared before hiding and deleting, so a call arriving meanwhile finds no
    // window. Pointers obtained from Fenster() are invalid afterwards.
    fenster() = nullptr;
    w->hide();
    delete w;
}

} // namespace uFO_Statusanzeige01
