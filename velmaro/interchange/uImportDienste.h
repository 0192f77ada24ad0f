#pragma once
// Fills the main menu's customer renumbering and web-shop settings with this subsystem's
// routines and registers the web-shop orders frame (called once by the program at start).
namespace interchange {

void ImportDiensteEinrichten();

} // namespace interchange
