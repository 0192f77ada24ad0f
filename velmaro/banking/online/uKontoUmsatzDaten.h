#pragma once
// The codes of the own accounts' statement lines (MOV_BANKINGPAYMENTS) and the record of one
// payment row before it is written into MOV_PAYMENTS for a line.
#include <QString>
#include <cstdint>

namespace banking {

// ALLOCATION of a statement line
enum TZuordnung : short {
    zuKeine = 0, // no payment rows (null counts the same)
    zuVollstaendig = 1, // the rows account for the whole amount
    zuMitDifferenz = 2 // assigned with a difference the user accepted
};

// Category codes carried with the category text wherever a category is chosen; a code
// above 0 is the ID of the booking account whose text is the category.
inline constexpr int kKategorieKeine = 0;
inline constexpr int kKategorieKundenzahlung = -2;
inline constexpr int kKategorieSplittbuchung = -3;

// CATEGORY texts of a statement line
inline const QString& KategorieKeine()
{
    static const QString t = QStringLiteral("Keine");
    return t;
}
inline const QString& KategorieKundenzahlung()
{
    static const QString t = QStringLiteral("Zahlung vom Kunden");
    return t;
}
inline const QString& KategorieSplittbuchung()
{
    static const QString t = QStringLiteral("Splittbuchung");
    return t;
}

// the record hung on each node of a category tree
struct TKategorieDaten
{
    int ID = kKategorieKeine;
    QString Name;
};

// One payment row of a statement line before it is written. The values meaning "not given"
// leave their column empty: -1 for RechnungsID and KundenID, a negative Art or MwSt, a Konto
// of 0 or less.
struct TZahlungsdatensatz
{
    static constexpr int kGutschrift = -100; // RechnungsID of a customer credit

    int RechnungsID = -1; // INVID
    int KundenID = -1; // CUSTID
    QString Text; // NOTES
    double Betrag = 0; // AMOUNT
    std::int16_t Art = -1; // FINANCIALACCOUNTING: 0 payment, 1 cash discount, 2 surcharge, 3 commission, 4 fee
    int Konto = 0; // ACCOUNTNO
    std::int8_t MwSt = -1; // VATCODE: 0 none, 1 and 2 the two rates

    // the kinds that reduce the invoice but are no money on the account
    static bool ZaehltNichtGegenZeile(std::int16_t art) { return art == 1 || art == 3 || art == 4; }
};

} // namespace banking
