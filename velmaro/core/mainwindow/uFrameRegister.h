#pragma once
// The list frames the main window can show, by frame number: each subsystem registers the
// activate routine (builds its frame into the main panel) and the deactivate routine (stores
// the layout, closes and hides the frame) of its numbers through its own registration
// routine, which the program entry calls. A number without an entry shows the empty panel.
#include <QString>

#include <functional>
#include <span>

class QWidget;

// the documents frame of the customer, supplier and article screens (closed with the window)
constexpr int kFrameDokumente = 100;

struct TFrameEintrag
{
    QString Name; // "FrameKunden", "uFR_StammdatenListenDM" ...
    std::function<void(QWidget* panel)> Aktivieren;
    std::function<void()> Deaktivieren;
};

// registers (or replaces) the routines of a frame number
void FrameRegistrieren(int nummer, TFrameEintrag eintrag);
// the entry of a number, or nullptr
const TFrameEintrag* FrameEintrag(int nummer);
// forgets every entry (tests)
void FrameRegisterLeeren();

// the numbers of all 30 frames in the order a frame switch deactivates them
std::span<const int> FrameWechselDeaktivierReihenfolge();
// the numbers in the order the closing main window deactivates them first
std::span<const int> HauptfensterSchliessenReihenfolge();
