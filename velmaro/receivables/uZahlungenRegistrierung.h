#pragma once
// The receivables' part of the program's assembly.

// Fills the document engine's payment rows and payment dialogs, frees the statement-line
// module before the document module at the end, and registers the frames of incoming
// payments, cash book, dunning and direct debits with the cash book's account picker.
void ZahlungenRegistrieren();
