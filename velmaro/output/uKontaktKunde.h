#pragma once
// A contact card as a customer record, and the writer of such records into BAS_CUSTOMERS
// with their contact persons.
struct TKundenRecord;

namespace output {

struct TVisitenkarte;

// Fills the fields the card carries into the record: a card without company is a private
// person (kind 1) with name, salutation and phones; one with a company a company (kind 2)
// with exactly one contact person carrying the name, salutation and the private and mobile
// numbers. The card's UID becomes OUTLOOKENTRYID.
void KontaktInKundenRecord(const TVisitenkarte& karte, TKundenRecord& r);

// Creates (ID 0 or below) or updates the customer in a transaction of its own: the given
// fields only, a new one with the start values of a new customer (next number, default
// terms); each contact person is updated when the customer has one of the same name, else
// added. Texts longer than their columns are cut. The customer's id, -2 when the customer
// to update is gone, -1 after a failure (shown).
int KundeAusKontaktAnlegen(TKundenRecord& r);

} // namespace output
