#pragma once
// The progress window with one bar, for long operations of the caller's own loop.
// At most one window exists; every routine but Anzeigen does nothing without it.
#include <QPixmap>
#include <QString>

namespace ui {
class ProgressWindow;
}

namespace uFO_Statusanzeige01 {

// Creates the window when none exists, sets the text (when not empty), the percent
// display, the bar's total and zero completed steps; shows and paints it.
void Anzeigen(int anzahl, const QString& text, bool prozentAnzeigen);
// One step more, painted at once.
void Aktualisieren();
// Closes and releases the window.
void Schliessen();

// The open window (nullptr when there is none).
ui::ProgressWindow* Fenster();

// Closes the window when it leaves its scope, however the operation ends.
struct SchliessenAmEnde
{
    SchliessenAmEnde() = default;
    SchliessenAmEnde(const SchliessenAmEnde&) = delete;
    SchliessenAmEnde& operator=(const SchliessenAmEnde&) = delete;
    ~SchliessenAmEnde() { Schliessen(); }
};

} // namespace uFO_Statusanzeige01

// The background picture of both progress windows (the program's own picture).
QPixmap BackgroundStatusanzeige(const QSize& size);
// A new progress window of either unit with the object names of its controls, the
// "please wait" line and the layout applied (a second bar for the detail window).
ui::ProgressWindow* StatusanzeigeErzeugen(bool mitDetail, const QString& name, const QString& infoName);
// Gives a progress window the layout's frame colour, gradient, picture and label
// colours (shared by both progress units).
void StatusanzeigeGestalten(ui::ProgressWindow& fenster, bool beiErzeugung);
