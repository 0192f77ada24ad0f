#pragma once
// Fills the main menu's customer renumbering and web-shop settings with this subsystem's
// routines (called once by the program at start).
namespace interchange {

void ImportDiensteEinrichten();

} // namespace interchange
