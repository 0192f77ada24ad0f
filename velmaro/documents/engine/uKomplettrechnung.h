#pragma once
// The last step of the chain in one go: the complete invoice writes one invoice with
// everything of a delivery note that is still uninvoiced, with its totals and, for a term
// paid on issue, its payment. A routine of the engine's unit that works through the
// program's one engine (DataModuleVorgaenge).
#include "platform/fb/Transaction.h"

// The new invoice's ID; -1 when the delivery note is in use on another workstation (the user
// is told); -1000 when no invoice was made: the number range is full, the note has no lines
// or nothing left to invoice (the user is told), the number could not be made unique or
// building the invoice failed. With a transaction the invoice, its lines, the note's state
// and the payment are written in it and left to the caller (a failure undoes only this
// routine's rows); without one they are one unit of work of its own that is committed.
// unbenutzt is not read; mwstQuelle above 0 is an invoice whose VAT rates are taken, else
// the program's. drucken prints the invoice through the print slot. Errors of the totals,
// the number check or the payment pass to the caller, nothing of them committed.
int LieferscheinKomplettrechnung(
    int lieferscheinID, bool drucken, fb::Transaction* transaktion, int unbenutzt, int mwstQuelle);

// Whether the delivery note can be invoiced in the transaction t: it has positions and one of
// them is not completely invoiced; else the user is told ("Komplettrechnung erstellen...",
// komplett: the text for a note invoiced in full).
bool LieferscheinAbrechenbar(fb::Transaction& t, int lieferscheinID, const QString& komplett);

// The payment row of an invoice whose terms say paid on issue: a payment group of its own,
// booked today by the user to the user's cash book with the note given, in the transaction t
// (left to the caller).
void ZahlungBeiAusstellungErfassen(
    fb::Transaction& t, int rechnungID, int kundeID, double brutto, const QString& notiz);
