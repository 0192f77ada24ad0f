#pragma once
// Undoing payments: one row back to customer credit, a whole payment group deleted, and a
// group reversed by a counter-group (a returned direct debit or cheque) with a bank fee. A
// payment whose bookings were handed to the bookkeeping is neither changed nor deleted: only a
// reversal corrects it, and its counter-bookings go with the next export.
#include "velmaro/documents/engine/uExportierteZahlungen.h"

#include <QString>

namespace fb {
class Transaction;
}

// what ZahlungseingangZurueckbuchen hands back when the fee dialog was cancelled or the till
// cannot pay the cash back
constexpr int kRueckbuchungAbgebrochen = -1000;

// a reversal: money that came back (a returned debit or cheque: the fee is asked for and the
// invoices' failed-collection counter rises), or the correction of a payment handed over already
enum TRueckbuchungsArt { raRueckgabe, raKorrektur };

// Takes one payment row off its invoice and keeps the money as the customer's credit; the
// invoice loses its difference rows and gets its state recomputed. All in one transaction of
// the main connection, committed at the end. 1 done, 0 not confirmed or refused because the row
// or a difference row was exported (shown); errors pass on (nothing is then committed).
int LoeschenEinzeln(int zahlungID);

// Deletes the payment group (asking first with fragen) inside transaktion, recomputes the
// touched invoices (status: the state of the last one) and re-evaluates their statement
// lines. 1 done, 0 not confirmed, or (asked) refused because the group was exported (shown);
// errors pass on.
int LoeschenKomplett(int hauptzahlungID, int& status, bool fragen, fb::Transaction& transaktion);

// Reverses the group: a counter-group of today with the negated amounts (cash rows stay in the
// cash book, as counter-entries), the invoices back to their unpaid state; money that came back
// raises their failed-collection counter once each and may carry a bank fee. Own transaction,
// committed here. The new group's id, kRueckbuchungAbgebrochen when the fee dialog was
// cancelled or the till cannot pay the cash back (shown), -1 after a database error (shown,
// rolled back).
int ZahlungseingangZurueckbuchen(int hauptzahlungID, TRueckbuchungsArt art = raRueckgabe);
