#pragma once
// How the program reaches the company settings: the main window's "Meine Firma", the menu
// entries "Firmendaten" and "EinrichtungsAssistent" and "Individuelle Felder...", the forms' links to the
// user-definable fields and the set-up wizard of the first idle moment.

// Fills those slots of the main window and the menu. Called once by the program entry.
void KonfigurationDiensteEinrichten();
