#pragma once
// Customer routines that work on BAS_CUSTOMERS rows without the edit form: the next
// customer number, deleting a customer with everything that hangs on him, the reset of
// references to a deleted contact person, taking over the latest invoice's payment
// condition and the start values of a new customer row.
#include "velmaro/core/data/uDataModuleMain.h"

namespace fb {
class Transaction;
}

// the number proposed for customer id (0 for a new one); his own number is not counted
int NaechsteKundennummerErmitteln(int id);

// the payment condition of the customer's latest invoice becomes his default; in the main
// transaction, committing is left to the caller
void ZuletztVerwendeteZahlungsartSetzen(int kundeId);

namespace uFormKunden {

// Deletes customer id (asking first when fragen is set): 1 deleted, 0 not (answered No, the
// row is being edited elsewhere or the database refused; then nothing has changed).
int Loeschen(int id, bool fragen);

// After contact person kontaktId was deleted: customers forget him, documents mark him
// with -100. Runs in transaktion (the main one when null), without committing.
void KontaktVerweiseZuruecksetzen(int kontaktId, fb::Transaction* transaktion = nullptr);

// The column values a new customer row starts with, in the order they are set, with the
// caller's name and address values (NAME1, STREET, ...) written over them and copied to the
// same columns of the delivery and the invoice address.
TParameterListe NeuerKundeStartwerte(const TParameterListe& vorgaben = {});

} // namespace uFormKunden
