#pragma once
// The document engine's messages, questions and hourglass on the screen: fills the slots
// MeldungZeigen, Fragen and Warten of VorgaengeDienste() with the program's message boxes
// and its wait cursor.
void VorgangsBoxenEinsetzen();
