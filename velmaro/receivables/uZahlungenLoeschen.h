#pragma once
// Undoing payments: one row back to customer credit, a whole payment group deleted, and a
// group reversed by a counter-group (a returned direct debit or cheque) with a bank fee.
namespace fb {
class Transaction;
}

// what ZahlungseingangZurueckbuchen hands back when the fee dialog was cancelled
constexpr int kRueckbuchungAbgebrochen = -1000;

// Takes one payment row off its invoice and keeps the money as the customer's credit; the
// invoice loses its difference rows and gets its state recomputed. All in one transaction of
// the main connection, committed at the end. 1 done, 0 not confirmed; errors pass on (nothing
// is then committed).
int LoeschenEinzeln(int zahlungID);

// Deletes the payment group (asking first with fragen) inside transaktion, recomputes the
// touched invoices (status: the state of the last one) and re-evaluates their statement
// lines. 1 done, 0 not confirmed; errors pass on.
int LoeschenKomplett(int hauptzahlungID, int& status, bool fragen, fb::Transaction& transaktion);

// Reverses the group: a counter-group with the negated amounts, the invoices back to their
// unpaid state with their failed-collection counter raised once each, and a bank fee when one
// is entered. Own transaction, committed here. The new group's id, kRueckbuchungAbgebrochen
// when the fee dialog was cancelled, -1 after a database error (shown, rolled back).
int ZahlungseingangZurueckbuchen(int hauptzahlungID);
