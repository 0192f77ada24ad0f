#pragma once
// The shipping data of one document as a one-line text file for the user's parcel-label
// program; which folder, which columns and which payment terms mean cash on delivery say
// "qvPaketscheinDruck.ini" in the program folder.
#include <QString>

#include <cstdint>

namespace fb {
class Transaction;
}

namespace output {

inline const QString kPaketscheinEinstellungen = QStringLiteral("qvPaketscheinDruck.ini");

// the sources: 1 quote or order, 3 delivery note, 4 invoice, 6 letter
enum TPaketscheinQuelle : int { pqAuftrag = 1, pqLieferschein = 3, pqRechnung = 4, pqBrief = 6 };

// Writes the export file of the document (queries in `transaktion`, else the main
// transaction). 1 after the export step (also when an existing file was kept), 0 when
// nothing was exported (no folder chosen, no data, no postcode, no cash-on-delivery name),
// −1 after an error (shown).
std::int16_t PaketscheinDruck(fb::Transaction* transaktion, int quelle, int id);

} // namespace output
