#pragma once
// Fills the core's slots for e-mail, calls, short messages, the cleaning of numbers and the
// contact import of the main menu with this subsystem's routines (called once by the
// program at start).
namespace output {

void KommunikationDiensteEinrichten();

} // namespace output
