#pragma once
// Tax numbers of the electronic filing: the 13-digit federal number built from the number as
// printed on the tax office's letters and the four-digit office number, its display form per
// federal state, and the check of a number against an office.
#include <QString>

#include <functional>

namespace elster {

// The federal number: office number × 1,000,000,000 + the last eight digits of `eingabe`
// (every character that is not a digit is dropped). The digits in front of the last eight
// must match the end of the office number (eight digits alone are accepted for every state;
// Hesse, state 26, writes a leading zero in place of the state's second digit). 0 when the
// number cannot be built.
qint64 ErzeugeElsterSteuerNr(const QString& eingabe, int finanzamt);

// the display form of a federal number as the state's offices write it; other states and
// numbers of another length: the 13 digits
QString ErzeugeAnzeigeSteuerNr(qint64 nummer);

// the state code of a federal number (its first two digits), "" unless it has 13 digits
QString LandesNummer(qint64 nummer);

// true when a published check-digit method for the state code is known to the program
bool PruefzifferVerfahrenBekannt(int land);
// the check digit of a federal number is right (only for states with a known method)
bool PruefzifferStimmt(qint64 nummer);

// tells whether an office number exists (the tax-office table)
using FinanzamtBekannt = std::function<bool(int finanzamt)>;

// Checks `eingabe` against the office `finanzamt`: 1 valid (`anzeige` holds the display
// form), 0 invalid or no such office (`meldung` says why), -1 the check cannot run for this
// state (no published check-digit method; `meldung` stays empty). Offices not known to
// `amtBekannt` count as missing; without it only the number range is checked.
int IstSteuernummerKorrekt(
    const QString& eingabe, int finanzamt, QString& meldung, QString& anzeige, const FinanzamtBekannt& amtBekannt);

} // namespace elster
