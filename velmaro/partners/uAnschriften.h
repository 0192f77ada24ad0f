#pragma once
// Address blocks of customers, suppliers and document headers: one text of CR LF separated
// lines in the fixed company or private-customer layout (no address template).
#include <QString>

namespace fb {
class Transaction;
}

struct TAnschriftFelder
{
    int Kundenart = 0; // CUSTKIND: 0 company, 1 private customer
    QString Anrede; // ADDRESS
    QString Name1, Name2, Name3, Strasse, Land, Plz, Ort;
    QString KontaktAnrede, KontaktName1, KontaktName2;
};

// the layout for the customer kind; a kind other than 0 and 1 gives an empty text
QString AnschriftLayout(const TAnschriftFelder& felder);

// where uFormKunden::AnschriftFormatieren reads the address
enum class TAnschriftQuelle : int {
    Kunde = 0,
    Angebot = 1,
    Auftrag = 2,
    Lieferschein = 3,
    Rechnung = 4,
    Brief = 6,
};

namespace uFormKunden {
// Reads the address of customer kundeId (quelle 0) or of the document header dokumentId
// (1 and 2 quotes and orders, 3 delivery notes, 4 invoices, 6 letters) and lays it out.
// unbenutzt and sprache do not change the result. Without a row, or for another source
// kind, the result is empty. Runs in transaktion, else in the connection's default one.
void AnschriftFormatieren(int kundeId, int unbenutzt, const QString& sprache, int quelle, int dokumentId,
    fb::Transaction* transaktion, QString& anschrift);
// the company layout of the given values
void AnschriftFormatierenNurFelder(const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort, const QString& kontaktAnrede,
    const QString& kontaktName1, const QString& kontaktName2, QString& anschrift);
} // namespace uFormKunden

namespace uFormLieferanten {
void AnschriftFormatierenNurFelder(const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort, const QString& kontaktAnrede,
    const QString& kontaktName1, const QString& kontaktName2, QString& anschrift);
} // namespace uFormLieferanten
