#pragma once
// How the program takes up the online update and the partner's internet library: the main
// window's and the menu's slots, the library bound when the application object is made, the
// "--apply-update" run of the restarted program and the confirmation of a new start.
#include <optional>

// Fills the main window's update slots, the menu entries "Prüfung Online-Update..." and
// "Internetzugang..." and the developer menu's library entries; the library is bound when
// the application object is made and freed at its end, and a start confirms an update that
// the run before installed. Called once by the program entry.
void OnlineUpdateDiensteEinrichten();

// The "--apply-update" run: nullopt when args do not ask for it; otherwise the run's exit
// code, after the staged files were installed and the program was started again.
std::optional<int> OnlineUpdateAnwenden(int argc, char** argv);
