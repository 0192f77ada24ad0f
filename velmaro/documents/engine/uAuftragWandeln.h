#pragma once
// A quote or order moved along the chain at the user's choice: the quote becomes an order,
// the order is delivered completely and, if chosen, invoiced completely, or handed to the
// partial-delivery dialog. Routines of the engine's unit that work through the program's one
// engine (DataModuleVorgaenge) and its hook table.

// A new order from the quote in the document transaction (with the purchase proposals for
// it); zeigen opens it in the order list. 1 done; 255 the quote is in use on another
// workstation (the user is told) or the copy failed.
unsigned char AuftragAusAngebotGenerieren(int angebotID, int& auftragID, bool zeigen);

// Asks how the order (angebot: the quote) is to be delivered and invoiced and runs the
// choice in the document transaction, which is committed once the chosen path succeeded.
// The choice (1 to 4) when it was carried out; 0 when the dialog was cancelled (the
// uncommitted work of the document transaction is discarded); -1 when the document is in use
// or a step failed (nothing of the choice is committed).
int Auftrag_LieferscheinRechnungErstellen(int id, bool angebot);
