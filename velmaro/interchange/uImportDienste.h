#pragma once
// Fills the main menu's customer renumbering with this subsystem's routine (called once by
// the program at start).
namespace interchange {

void ImportDiensteEinrichten();

} // namespace interchange
