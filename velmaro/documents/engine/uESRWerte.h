#pragma once
// Values of the Swiss inpayment slip with reference number: the check digit, the grouped
// 27-digit reference and the machine-readable coding line.
#include <QString>

class TESREinstellungen;

namespace esr {

// the check digit (0 to 9) of a string of decimal digits by the recursive modulo-10 method;
// throws std::invalid_argument for any other character
int Modulo10(const QString& ziffern);

// a whole number in a picture of "0" digit positions ("00 0000"): leading zeros, other
// characters copied, extra digits in front, a minus sign for a negative number
QString Bild(qint64 zahl, const QString& bild);

// Makes the slip values of an invoice from the settings: 1 when all were made, 255 when a
// step failed (the values written before that step stay, the later ones keep what the
// caller passed).
unsigned char WerteErmitteln(const TESREinstellungen& einstellungen, int rechnungsNr, QString& konto, double betrag,
    QString& referenz, QString& codierzeile, QString& kontoName, QString& bankName1, QString& bankName2);

} // namespace esr
