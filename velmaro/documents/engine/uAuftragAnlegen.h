#pragma once
// A quote or order written from a record that another part of the program filled from
// outside data (a web-shop order): terms by name, VAT codes, article data, prices, line
// amounts and totals. Works through the program's one engine (DataModuleVorgaenge).
#include "velmaro/documents/engine/uAuftragsRecord.h"
#include "velmaro/documents/engine/uVorgangsMeldung.h"

namespace fb {
class Transaction;
}

// Writes the record's document in transaktion (none: the document transaction) without
// committing. Kind, number and the lines' derived prices and totals are written back into
// the record. The ID of the document; -1 after a failure, with fehler saying why for the
// caller to show (without a transaction the document transaction is then rolled back; with
// one the caller rolls it back); -2 when the record names a document ID that does not exist
// (fehler stays empty). Shows nothing itself; fehler stays empty, too, when a part of the
// engine that still tells the user on its own failed (the engine's start, a full number
// range). The caller keeps the wait cursor.
int AuftragAnlegen(fb::Transaction* transaktion, TAuftrag& auftrag, TVorgangsMeldung& fehler);
