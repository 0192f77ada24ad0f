/*
 * Counts from the first of the previous date's month, so that a short month does not shift the due
 * dates after it.
 */
#include "velmaro/core/routines/uRechnungSerie.h"

int RechnungSerieNaechstesDatum(
    int tagImMonat, int monatsSchritt, QDate& naechstes, const QDate& vorheriges, const QDate& ende)
{
    if (tagImMonat < 1 || !vorheriges.isValid())
        return kSerieDatumFehler;
    // the first day of the month the step leads to
    const QDate monat = QDate(vorheriges.year(), vorheriges.month(), 1).addMonths(monatsSchritt);
    if (!monat.isValid())
        return kSerieDatumFehler;
    const int tage = monat.daysInMonth();
    // Day 30 after 31 January 2023, step 1: February has 28 days, so 1 February plus 27 gives 28
    // February.
    const QDate datum = monat.addDays((tagImMonat >= 31 || tage < tagImMonat ? tage : tagImMonat) - 1);
    if (ende.isValid() && datum > ende) {
        naechstes = QDate();
        return kSerieNachEnddatum;
    }
    naechstes = datum;
    return kSerieDatumBerechnet;
}
