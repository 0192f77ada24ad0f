#pragma once
// The assembly of the business program from its subsystems.

// Lets every subsystem linked into this build fill the slots of the lower ones, lowest
// first, so that a later subsystem may chain onto what an earlier one set. main() calls it
// once before the program entry; tests that drive the whole program call it the same way.
void ProgrammZusammensetzen();
