#pragma once
// Supplier routines that work on BAS_SUPPLIER rows without the dialog: the next supplier
// number and deleting a supplier.

// the next supplier number; a start value that is no number is reported and counts as 0
int NaechsteLieferantennummerErmitteln();

namespace uFormLieferanten {
// Deletes supplier id after asking: 1 deleted, 0 not (then nothing has changed). His purchase
// orders stay.
int Loeschen(int id);
} // namespace uFormLieferanten
