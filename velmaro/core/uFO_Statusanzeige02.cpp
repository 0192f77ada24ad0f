/*
 * Shows one shared progress window with a main bar and a detail bar. Anzeigen creates the window
 * on first use and restarts it on later calls, Aktualisieren moves the main bar on,
 * DetailAktualisieren the detail bar, and Schliessen destroys it. Updates without a window do
 * nothing, so callers need not check whether one is open.
 */
#include "velmaro/core/uFO_Statusanzeige02.h"

#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/uFO_Statusanzeige01.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {

// The QPointer turns null by itself when the window is deleted elsewhere; the next Anzeigen then
// builds a new one.
QPointer<ui::ProgressWindow>& fenster()
{
    static QPointer<ui::ProgressWindow> f;
    return f;
}

const QString kGeduld = QStringLiteral("Bitte einen Moment Geduld...");

} // namespace

namespace uFO_Statusanzeige02 {

ui::ProgressWindow* Fenster()
{
    return fenster().data();
}

void Anzeigen(int anzahl, const QString& text, const QString& detailText)
{
    // The object names, colour and default texts are set once, at creation; what follows the block
    // runs on every call.
    if (!fenster()) {
        auto* w = new ui::ProgressWindow(true);
        w->setObjectName(QStringLiteral("FO_Statusanzeige02"));
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ui::toQColor(16119543));
        w->setPalette(pal);
        w->background()->setObjectName(QStringLiteral("RzBackground1"));
        w->frameShape()->setObjectName(QStringLiteral("ShapeRahmen"));
        w->captionLabel()->setObjectName(QStringLiteral("LabelBeschriftung"));
        w->captionLabel()->setText(QStringLiteral("Daten werden berechnet..."));
        w->mainBar()->setObjectName(QStringLiteral("RzProgressBarStatus"));
        w->infoLabel()->setObjectName(QStringLiteral("LabelDetailbeschriftung"));
        w->infoLabel()->setText(kGeduld);
        w->detailBar()->setObjectName(QStringLiteral("RzProgressBarDetailStatus"));
        StatusanzeigeGestalten(*w, true);
        fenster() = w;
    }
    ui::ProgressWindow* w = fenster();
    // An empty text keeps the caption already there: the default on a new window, the previous
    // caption on a reused one. The detail text below is always set, even when empty.
    if (!text.isEmpty())
        w->captionLabel()->setText(text);
    w->infoLabel()->setText(detailText);
    w->setDetailRange(0);
    w->restart(anzahl);
    StatusanzeigeGestalten(*w, false);
    w->showAndPaint();
}

void Aktualisieren()
{
    ui::ProgressWindow* w = fenster();
    if (!w)
        return;
    w->step();
    // Each main step starts with an empty detail range, so that the next DetailAktualisieren can
    // set up its own.
    w->setDetailRange(0);
    w->setDetail(kGeduld);
}

void DetailAktualisieren(const QString& text, int anzahl)
{
    ui::ProgressWindow* w = fenster();
    if (!w)
        return;
    // Zero or a negative count ends the detail display and puts the waiting text back.
    if (anzahl <= 0) {
        w->setDetailRange(0);
        w->setDetail(kGeduld);
        return;
    }
    // Text and count are taken only while no detail range is set. With a count of 3, the first
    // call sets the range and steps, and the following calls only step, whatever text they pass.
    if (w->detailTotal() == 0) {
        w->setDetail(text);
        w->setDetailRange(anzahl, 1);
    }
    w->stepDetail();
}

void Schliessen()
{
    if (!fenster())
        return;
    ui::ProgressWindow* w = fenster();
    // The shared pointer is cleared first, so anything that runs during hide or delete already
    // finds no window.
    fenster() = nullptr;
    w->hide();
    delete w;
}

} // namespace uFO_Statusanzeige02
