#pragma once
// The progress window with a main bar and a detail bar. At most one window exists;
// every routine but Anzeigen does nothing without it.
#include <QString>

namespace ui {
class ProgressWindow;
}

namespace uFO_Statusanzeige02 {

// Creates the window when none exists; text (when not empty) and detail text; the
// main bar's total with zero steps; the detail bar hidden with total 0.
void Anzeigen(int anzahl, const QString& text, const QString& detailText);
// One main step more; hides the detail bar (total 0) and resets the detail label.
void Aktualisieren();
// One detail step: a new detail run (total 0) takes the text and the total and starts
// with one step completed; every call with anzahl > 0 then completes one step more.
// anzahl <= 0 hides the detail bar and resets the detail label.
void DetailAktualisieren(const QString& text, int anzahl);
// Closes and releases the window.
void Schliessen();

ui::ProgressWindow* Fenster();

} // namespace uFO_Statusanzeige02
