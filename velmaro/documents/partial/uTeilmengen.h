#pragma once
// The moves behind the arrow buttons of the partial delivery and partial invoice dialogs:
// order positions onto a delivery note and back, delivery-note positions into an invoice and
// back, the renumbering of both and the quantity rule of the "zu liefern" and "abzurechnen"
// columns. Everything is read and written in the transaction given (the engine's document
// transaction in the dialogs); nothing is committed here.
#include "platform/fb/Transaction.h"

#include <QString>

#include <optional>

namespace teilmengen {

// a quantity typed into a grid, checked against the open quantity: it keeps the sign of the
// open quantity and at most its size (12 with 10 open gives 10, -12 with -10 open gives -10);
// a quantity of the other sign or 0 is refused (empty); both compare after rounding to cents
std::optional<double> MengeBegrenzen(double eingabe, double offen);

// what a move did: Erledigt, KeineAuswahl (the user was told), InBearbeitung (the document is
// held by another workstation, the user was told) or Abgelehnt (a chosen quantity of 0 or of
// the other sign than the open one, the user was told); nothing was written in the last three
enum class Ergebnis { Erledigt, KeineAuswahl, InBearbeitung, Abgelehnt };

// the message for a quantity MengeBegrenzen refuses ("Fehlende Daten...", error icon)
void MengeAbgelehnt(double eingabe);

// clears the selection marks a dialog left behind in an earlier run, so only what is chosen
// now moves: the open positions of an order, a delivery note's positions, an invoice's
void AuswahlAufheben(fb::Transaction& t, int auftragID, int lieferscheinID, int rechnungID);

// delivers the ticked (alle: every open) positions of the order onto the delivery note; a
// quantity above the open one delivers the open one, a refused quantity stops before anything
// is written
Ergebnis GewaehltePositionenLiefern(fb::Transaction& t, int auftragID, int lieferscheinID, bool alle);
// returns the ticked (alle: every not completely invoiced) delivery positions to their orders;
// the orders and the note are probed first and nothing changes while one is in use
Ergebnis LieferpositionenRueckgaengig(fb::Transaction& t, int lieferscheinID, bool alle);
// the positions of a delivery note numbered 1..n in the order of their numbers
void LieferscheinpositionenNummerieren(fb::Transaction& t, int lieferscheinID);

// invoices the ticked (alle: every open) positions of the delivery note into the invoice
Ergebnis GewaehltePositionenAbrechnen(fb::Transaction& t, int lieferscheinID, int rechnungID, bool alle);
// takes the ticked (alle: every) invoice positions back to their delivery notes; the id of the
// delivery note of the last position taken back, 0 when none
int RechnungspositionenRueckgaengig(fb::Transaction& t, int rechnungID, bool alle, Ergebnis* ergebnis = nullptr);
// the positions of an invoice numbered 1..n in the order of their numbers
void RechnungspositionenNummerieren(fb::Transaction& t, int rechnungID);

// the note that a new document's number alt was taken meanwhile and neu was given; art names
// the number ("Lieferscheinnummer")
void NummerNeuVergebenMelden(const QString& art, int alt, int neu);

} // namespace teilmengen
