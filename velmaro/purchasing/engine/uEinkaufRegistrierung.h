#pragma once
// The purchasing engine's part of the program's assembly.

// Fills the document engine's stock and proposal slots, frees the engine before the
// document module at the end, and gives the article form its proposals and stock booking.
void EinkaufRegistrieren();
