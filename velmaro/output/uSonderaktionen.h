#pragma once
// The two program functions document templates may call from their scripts: special
// actions on the open document (parcel-label export, address labels on a label printer)
// and a property of an article. Registered with the report engine at start-up.
#include <QString>

#include <functional>

namespace fb {
class Transaction;
}

namespace output {

// registers "SonderaktionStarten" and, when the article-property feature is on,
// "HoleArtikelMerkmal"; Deregistrieren removes them again
void SonderaktionenRegistrieren();
void SonderaktionenDeregistrieren();

// runs the action named (any case) on the open document; true when it ran successfully
bool SonderaktionStarten(const QString& aktionsname);
// the value of the article's property, empty when there is none
QString HoleArtikelMerkmal(const QString& artikelnummer, const QString& merkmal);

// The parcel-label export of a document (transaction, source kind 1 order, 3 delivery note,
// 4 invoice, 6 letter, id); > 0 when written. Empty until the export is linked in.
std::function<int(fb::Transaction* transaktion, int art, int id)>& PaketscheinDruckDienst();

// the label files in the program folder: the template, the filled label and the program
// that passes the filled label to the label printer
inline const QString kEtikettVorlage = QStringLiteral("Etikett.txt");
inline const QString kEtikettDatei = QStringLiteral("Etikett.prn");
inline const QString kEtikettenDrucken = QStringLiteral("EtikettenDrucken.sh");

} // namespace output
