#pragma once
// What saving an article does beyond writing its row: the purchase price taken into
// document lines that were saved without one, the question about an explosion without
// bill of materials, and the documents folder following a changed article number.
#include <QString>

namespace fb {
class Transaction;
}

// When article artId has a purchase price and order lines of it have none, asks whether
// they should be calculated with it (Ja/Nein); on Ja those lines, the invoice lines made
// from them and the gross profit of their invoices and orders are recomputed. Runs in
// transaktion (none: the main transaction) without committing. True when lines changed.
bool EinkaufspreisInVorgaengeUebernehmen(fb::Transaction* transaktion, int artId);
// The same recalculation without the question (the caller has asked once for many articles).
bool EinkaufspreisInVorgaengeNeuKalkulieren(fb::Transaction* transaktion, int artId);

// For an article planned by bill-of-materials explosion (STOCKKIND 3) without bill-of-
// materials rows: asks whether to save it all the same. False when answered Nein.
bool StuecklistenaufloesungBestaetigt(fb::Transaction* transaktion, int artId, int dispositionsArt);

// The documents folder for article number nummer; when it differs from the folder
// remembered before and that folder exists, the folder is renamed. Returns the new folder.
QString ArtikelOrdnerNachfuehren(const QString& gemerkterOrdner, const QString& nummer);
