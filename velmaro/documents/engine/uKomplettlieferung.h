#pragma once
// Moving an order along the chain in one go: the complete delivery writes one delivery note
// with everything of the order that is still undelivered. A routine of the engine's unit that
// works through the program's one engine (DataModuleVorgaenge).
#include "platform/fb/Transaction.h"

// The new delivery note's ID, or -1000 when none was created: the number range is full, the
// order is in use on another workstation or has no lines (the user is told; rechnungsText
// chooses the wording of an invoice being made), the number could not be made unique or
// the stock issues failed. With a transaction the work is done in it and left to the caller
// (a failure undoes only this routine's own rows); without one it runs in a transaction of
// its own that is committed. drucken prints the note through the print slot, refresh goes
// to the in-use probe. Database errors in the middle pass to the caller, nothing of them
// committed.
int AuftragKomplettlieferung(
    int auftragID, bool drucken, bool rechnungsText, fb::Transaction* transaktion, bool refresh);
