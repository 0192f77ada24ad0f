#pragma once
// The purchase-price rules of the supplier assignments: the price of a quantity from a
// supplier's price scale, and the checks and proposals of a new scale row.

namespace fb {
class Transaction;
}

// The net purchase price per unit of article artId from supplier lieferantId for menge
// (its absolute value): the price of the scale step with the largest quantity not above
// it, else the article's PURCHASEPRICE (0 without one). -1 after an error (shown). Reads
// in transaktion, none: the main transaction.
double ArtikelpreisErmitteln(fb::Transaction* transaktion, int artId, int lieferantId, double menge);

// the quantity proposed for a new scale row of assignment artSuppId: its highest quantity
// plus 1, or 1 for an empty scale
double NaechsteEinkaufsMenge(fb::Transaction* transaktion, int artSuppId);

// true when another row (ID <> preisId) of assignment artSuppId has quantity menge; then
// the information box is shown unless zeigen is false
bool EinkaufspreisMengeDoppelt(
    fb::Transaction* transaktion, int artSuppId, double menge, int preisId, bool zeigen = true);
