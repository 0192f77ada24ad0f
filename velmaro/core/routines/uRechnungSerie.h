#pragma once
// Recurring invoices ("Abo-Rechnung"): the date rule of a series.
#include <QDate>

// Results of RechnungSerieNaechstesDatum.
constexpr int kSerieDatumBerechnet = 1; // the next date was computed
constexpr int kSerieNachEnddatum = 254; // the next date lies after the end date
constexpr int kSerieDatumFehler = 255; // no date could be computed

// The due date that follows `vorheriges` in a series due on day `tagImMonat` (1 to 31; 31 and
// days a month lacks mean its last day) every `monatsSchritt` months. An end date that is set
// (not null) and lies before the result gives kSerieNachEnddatum with `naechstes` null; a
// result equal to it is allowed. A day below 1 or a previous date that is not set gives
// kSerieDatumFehler and leaves `naechstes` unchanged.
int RechnungSerieNaechstesDatum(
    int tagImMonat, int monatsSchritt, QDate& naechstes, const QDate& vorheriges, const QDate& ende);
