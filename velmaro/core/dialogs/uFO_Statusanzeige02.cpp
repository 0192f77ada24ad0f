/*
 * Runs the progress window with a main and a detail bar, which it gets from the shared factory of
 * the one-bar unit. Its static pointer is separate, so both windows can exist at once. A detail
 * total of 0 means that no detail run is active.
 */
#include "velmaro/core/dialogs/uFO_Statusanzeige02.h"

#include "platform/ui/widgets/ProgressWindow.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {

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
    if (!fenster()) {
        fenster() = StatusanzeigeErzeugen(
            true, QStringLiteral("FO_Statusanzeige02"), QStringLiteral("LabelDetailbeschriftung"));
    }
    ui::ProgressWindow* w = fenster();
    if (!text.isEmpty())
        w->captionLabel()->setText(text);
    // Unlike the caption, the detail text is set even when it is empty.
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
    w->setDetailRange(0);
    w->setDetail(kGeduld);
}

void DetailAktualisieren(const QString& text, int anzahl)
{
    ui::ProgressWindow* w = fenster();
    if (!w)
        return;
    if (anzahl <= 0) {
        w->setDetailRange(0);
        w->setDetail(kGeduld);
        return;
    }
    // Only the first call of a run uses text and anzahl. With 10 it starts at 1, and stepDetail
    // then makes it 2; later calls just step.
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
    fenster() = nullptr;
    w->hide();
    delete w;
}

} // namespace uFO_Statusanzeige02
