#pragma once
// The payment-text part of filling the report record that other units share: the standard
// sentence of a payment term that has no text of its own.
#include <QString>

// The sentence an invoice prints for a payment term of kind 1 ("auf Rechnung") or 5
// ("Sonstiges") whose "Text auf Rechnungen" is empty, built from its days and Skonto with the
// placeholders "<ZAHLUNGSZIEL DATUM>", "<SKONTO DATUM>" and "<SKONTO PROZENT>"
// ("Zahlbar bis <ZAHLUNGSZIEL DATUM> ohne Abzug."); empty for the other kinds, whose
// payment needs no deadline.
QString StandardZahlungstext(int art, int tage, int skontoTage, double skontoProzent);
