#pragma once
// The main window's entry "Briefpapier gestalten..." filled with the letter-paper dialog.

namespace output {

// sets the main window's dialog slot; its result 1 (confirmed) makes the window reload
// the letter paper
void BriefpapierDiensteEinrichten();

} // namespace output
