#pragma once
// Fills the core's slots for e-mail, calls, short messages and the cleaning of numbers with
// this subsystem's routines (called once by the program at start).
namespace output {

void KommunikationDiensteEinrichten();

} // namespace output
