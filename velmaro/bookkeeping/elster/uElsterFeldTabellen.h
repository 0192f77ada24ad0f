#pragma once
// The fixed knowledge that turns a column of a stored tax form into an ELSTER data element:
// per column the form field (a Kennzahl of the VAT pre-return, a line and field of the annual
// VAT return), per form field its ELSTER key and format letter, and per format letter how a
// value becomes text. All tables are built in the constructors and never change.
#include <QString>
#include <QVariant>

#include <vector>

namespace elster {

// one Kennzahl of the VAT pre-return form
struct TElsterVordruckFeldUStVoranmeldung
{
    QString Kennzahl; // "83"
    bool SteuerBetrag = false; // the tax amount that belongs to a base amount
    QString Abschnitt; // position in the form's structure, groups of three digits
    QChar Kennzeichen; // format letter
    int MinLaenge = 0, MaxLaenge = 0;
    bool ImmerSenden = false; // Kennzahl 83 only
};

// one field of the annual VAT return form
struct TElsterVordruckFeldUStErklaerung
{
    QString Schluessel; // "3002506"
    int Zeile = 0, Feld = 0;
    QChar Kennzeichen;
    int Laenge = 0;
    int Anzahl = 1; // occurrences
};

class TElsterFeldZuordnungen
{
public:
    TElsterFeldZuordnungen();

    // the template row of the VAT pre-return for a column name (exact, case-sensitive) and
    // form year (2005 or 2006); false when there is none
    bool HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(
        const QString& spalte, int jahr, TElsterVordruckFeldUStVoranmeldung& feld) const;
    // the template row of the annual return (the program holds the form of 2005; other years
    // find nothing)
    bool HoleVordruckFeldUStErklaerungZuDatenbankFeldname(
        const QString& spalte, int jahr, TElsterVordruckFeldUStErklaerung& feld) const;

    // the rows of one year's template and column table (for the form and the tests)
    const std::vector<TElsterVordruckFeldUStVoranmeldung>& VorlageUStVoranmeldung(int jahr) const;
    const std::vector<TElsterVordruckFeldUStErklaerung>& VorlageUStErklaerung(int jahr) const;
    int SpaltenAnzahlUStVoranmeldung(int jahr) const;
    int SpaltenAnzahlUStErklaerung(int jahr) const;

private:
    struct SpalteVA
    {
        QString Name, Kennzahl;
    };
    struct SpalteEKL
    {
        QString Name;
        int Zeile, Feld;
    };
    std::vector<TElsterVordruckFeldUStVoranmeldung> vorlageVA2005_, vorlageVA2006_;
    std::vector<SpalteVA> spaltenVA2005_, spaltenVA2006_;
    std::vector<TElsterVordruckFeldUStErklaerung> vorlageEKL2005_;
    std::vector<SpalteEKL> spaltenEKL2005_;
};

// how the values of a format letter of the VAT pre-return are written
struct TElsterFeldFormatUStVoranmeldung
{
    QChar Kennzeichen;
    int Attribut = 0;
    QString Format; // "%d"
    int Nachkommastellen = 0; // 2 for P and R
    bool Numerisch = false; // N, P, R
    bool Vorzeichen = false; // N, P
};

// how the values of a format letter of the annual return are written
struct TElsterFeldFormatUStErklaerung
{
    QChar Kennzeichen;
    bool Datum = false; // B, D, K, T, Z
    QString Format1, Format2; // the second pattern of the ranges B and Z
    bool Merker = true; // false for G, M, R, S
    bool Absolut = false; // %, F, R
};

class TElsterFeldFormatierungen
{
public:
    TElsterFeldFormatierungen();

    // the row of a letter; false for an empty letter or one not in the list
    bool effFormatierungUStVoranmeldungZuKennzeichenHolen(QChar kennzeichen, TElsterFeldFormatUStVoranmeldung& f) const;
    bool effFormatierungUStErklaerungZuKennzeichenHolen(QChar kennzeichen, TElsterFeldFormatUStErklaerung& f) const;
    // 5 letters of the pre-return (X N G P R), 18 of the annual return
    const std::vector<TElsterFeldFormatUStVoranmeldung>& FormateUStVoranmeldung() const { return va_; }
    const std::vector<TElsterFeldFormatUStErklaerung>& FormateUStErklaerung() const { return ekl_; }

    // The value as text by the letter's rule; false (and an empty text) when the letter is
    // unknown or no element results from the value.
    bool FormatiereWertUStVoranmeldung(const QVariant& wert, QChar kennzeichen, QString& text) const;
    // The same for the annual return; `wert2` is used by the range letters B and Z only.
    // Amounts with a decimal comma and no thousands separator.
    bool FormatiereWertUStErklaerung(
        const QVariant& wert, const QVariant& wert2, QChar kennzeichen, QString& text) const;

private:
    std::vector<TElsterFeldFormatUStVoranmeldung> va_;
    std::vector<TElsterFeldFormatUStErklaerung> ekl_;
};

} // namespace elster
