#pragma once
// The calendar's part of the program's assembly.

// Fills the calendar page of the main window, the partner search, the go-to of the partner
// lists and the document editors of the entry editor, and the history of the partner lists
// that edits through the entry editor.
void KalenderModulRegistrieren();
