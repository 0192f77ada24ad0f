#pragma once
// Recurring invoices: a 1:1 invoice as the base of a series from which an invoice is generated
// every few months. Routines of the engine's unit that work through the program's one engine
// (DataModuleVorgaenge).
namespace fb {
class Transaction;
}

// Repairs the series of an invoice about to be deleted, in transaktion (none: the document
// transaction) without committing: a base invoice unlinks the invoices generated from it; the
// latest generated invoice steps its series back to the one before. Always true; database
// errors pass to the caller.
bool RechnungSerieAktualisierenVorVorgangLoeschen(int rechnungID, fb::Transaction* transaktion = nullptr);
