#pragma once
// Fills the slots that the sales-document engine keeps for receivables: the origin dialog of a
// payment, the statement line of a payment group booked by the engine and the re-evaluation of
// statement lines. Called once by the program's entry before the first document is opened.
void ZahlungenDiensteEinrichten();
