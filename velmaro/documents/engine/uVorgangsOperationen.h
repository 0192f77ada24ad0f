#pragma once
// The document operations the lists, the calendar and the context menus call to create, open,
// print and delete quotes, orders, delivery notes, invoices and letters. Each runs one edit
// cycle on the program's one engine (DataModuleVorgaenge) and its document transaction: probe,
// state, report record, editor or print window (slots of the engine's hook table), save and
// commit or roll back. Every operation clears the state of the open document when it starts
// and when it ends.
namespace fb {
class Transaction;
}

// Results of the new and edit operations: -1 in use by another user; the editor's result (1,
// 20, 21) when the document was saved; after a cancel 1 when the document transaction was
// committed meanwhile (printed and issued from the editor), else 0.

// A new quote or order for the customer (0 or less: none); id is the new document's ID when
// saved, 0 when not (-1 while running).
int AngebotNeu(int& id, int kundeID);
int AuftragNeu(int& id, int kundeID);
// Opens the quote or order in its editor; 21 of an order then delivers or invoices it.
int AngebotBearbeiten(int id);
int AuftragBearbeiten(int id);
// Prints through the print window: 1 printed (committed when speichern, else rolled back);
// -1 in use, no lines or the window failed (rolled back).
int AngebotDrucken(int id, bool vorschau, bool dialog, bool speichern);
int AuftragDrucken(int id, bool vorschau, bool dialog, bool speichern);
// Deletes the quote or order with its delivery notes and invoices in transaktion (none: the
// document transaction, committed here); interaktiv asks first. 1 deleted, 0 not (nothing of
// it is left deleted).
int AuftragLoeschen(int id, fb::Transaction* transaktion, bool interaktiv);

// Opens the delivery note in its editor: -1 in use, 1 saved, 0 not.
int LieferscheinBearbeiten(int id);
// Deletes the delivery note and gives its quantities back to the order lines: 1, or 0 (in use,
// a line invoiced, declined, no right to delete, an error).
int LieferscheinLoeschen(int id, fb::Transaction* transaktion, bool interaktiv);
// refresh false prints the note as the document transaction holds it: no commit first, and
// the transaction is left to the caller whose unit of work it is
int LieferscheinDrucken(int id, bool vorschau, bool dialog, bool speichern, bool refresh);
// A direct invoice: an order, a delivery note and an invoice with one linked line each, for
// the customer (0: the default invoice customer of the settings). The invoice's ID when
// saved; else 1 when the transaction was committed meanwhile, 0 otherwise.
int RechnungNeu(int kundeID);
// The same with the result and the new invoice apart: 1 saved (id the invoice), else as above
// with id 0.
int RechnungNeu(int kundeID, int& id);
// Opens the invoice in its editor (its lines editable when it is a 1:1 invoice): -1, 1, 0.
int RechnungBearbeiten(int id);
// Deletes the invoice (interaktiv: with its order and delivery note when the user chooses and
// it is their 1:1 invoice) and gives its quantities back to the delivery lines: 1, or 0.
int RechnungLoeschen(int id, fb::Transaction* transaktion, bool interaktiv);
// Deletes the invoice without a question in the document transaction (committed here); with
// mitKette a 1:1 invoice takes its order and delivery note along (when nothing else uses
// them). 1 deleted, 0 not.
int RechnungLoeschenOhneFrage(int id, bool mitKette);
// The invoice is a 1:1 invoice whose order and delivery note would go with it.
bool RechnungMitKetteLoeschbar(int id);
int RechnungDrucken(int id, bool vorschau, bool dialog, bool speichern);
// prints the invoice with a delivery-note template
int RechnungAlsLieferscheinDrucken(int id, bool vorschau, bool dialog, bool speichern);

// A new letter to a customer (partnerArt 0) or supplier (1), partnerID 0 or less: nobody;
// textID 0 or less: the default letter text module. The editor's result when saved (id the
// new letter), else 0 (id 0).
int BriefNeu(int partnerArt, int& id, int partnerID, int textID);
// -1 in use; the editor's result when saved; else 0
int BriefBearbeiten(int id);

// A new purchase order for the supplier: the window's result (1, 20, 21; 20 and 21 then run
// the partial or complete goods receipt) when saved, id the new order; else 1 when the
// transaction was committed meanwhile, 0 otherwise (id 0).
int BestellungNeu(int& id, int lieferantID);
// -1 in use; otherwise as BestellungNeu. ungespeichert: the order was written but not yet
// committed in the document transaction (made from proposals without a supplier); the editor
// then opens it there as it stands, saving commits it and cancelling discards it.
int BestellungBearbeiten(int id, bool ungespeichert = false);
// Deletes the purchase order with its lines in one unit of work (transaktion none: the
// document transaction, committed here); the proposals it was made from are open again.
// fragen: the confirmation and the error box. false when in use, declined or failed.
bool BestellungLoeschen(int id, fb::Transaction* transaktion, bool fragen);
// 1 printed (committed with festschreiben), -1 no lines or the window failed (rolled back)
int BestellungDrucken(int id, bool vorschau, bool dialog, bool festschreiben);
// The delivered quantity of the purchase-order line from its goods receipts, whether it is
// complete, and the delivery state of its order, in transaktion (nothing committed).
void Bestellung_PositionenUndStatusAktualisieren(int positionID, bool meldungen, fb::Transaction& transaktion);
// Deletes a purchase proposal (transaktion none: the main transaction): 1, 0 declined, 255
unsigned char BestellVorschlagLoeschen(int id, fb::Transaction* transaktion, bool fragen);

// Copy and edit: the source is copied in the document transaction and the copy opened in its
// editor (whose probe commits it, so a cancelled editor keeps the copy); neueID the copy. The
// editor's result; 255 when the source is in use (the user is told); 0 when the copy failed
// (nothing of it is left). art 1 copies a quote, anything else an order (with its purchase
// proposals).
int AngebotAuftragKopierenBearbeiten(int quelleID, int art, int& neueID);
int BestellungKopierenBearbeiten(int quelleID, int& neueID);
int BriefKopierenBearbeiten(int quelleID, int& neueID);
// A 1:1 invoice copied as a new order, delivery note and invoice linked line by line (as a
// credit note: negated, with the source invoice's VAT rates), committed and opened in the
// invoice editor. The editor's result; 255 when the invoice is not 1:1 (the user is told) or a
// step failed (nothing of it is left). After a save the copy's order gets its purchase
// proposals (not the credit note's).
int RechnungKopierenBearbeiten(int rechnungID, int& neueRechnungID);
int RechnungZuGutschriftKopierenBearbeiten(int rechnungID, int& neueRechnungID);
