#include "velmaro/core/routines/uRechnungSerie.h"

#include <gtest/gtest.h>

TEST(RechnungSerieNaechstesDatum, DateRule)
{
    const QDate keins;
    const QDate vorher(2000, 1, 1); // what an unchanged out date still holds
    const struct
    {
        int tag;
        int schritt;
        QDate vorheriges;
        QDate ende;
        int ergebnis;
        QDate naechstes;
    } cases[] = {
        // the last day of a leap February, of a common one, and of a 30-day month
        { 31, 1, QDate(2024, 1, 31), keins, kSerieDatumBerechnet, QDate(2024, 2, 29) },
        { 30, 1, QDate(2023, 1, 15), keins, kSerieDatumBerechnet, QDate(2023, 2, 28) },
        { 31, 1, QDate(2023, 3, 31), keins, kSerieDatumBerechnet, QDate(2023, 4, 30) },
        { 29, 1, QDate(2024, 1, 29), keins, kSerieDatumBerechnet, QDate(2024, 2, 29) },
        // the day of the series counts, not the day of the previous date
        { 10, 1, QDate(2023, 1, 28), keins, kSerieDatumBerechnet, QDate(2023, 2, 10) },
        { 31, 12, QDate(2023, 2, 10), keins, kSerieDatumBerechnet, QDate(2024, 2, 29) },
        { 15, 3, QDate(2023, 11, 15), keins, kSerieDatumBerechnet, QDate(2024, 2, 15) },
        { 1, 999, QDate(2023, 1, 1), keins, kSerieDatumBerechnet, QDate(2106, 4, 1) },
        // end dates: after the result, equal to it, before it
        { 15, 3, QDate(2023, 11, 15), QDate(2024, 3, 1), kSerieDatumBerechnet, QDate(2024, 2, 15) },
        { 15, 3, QDate(2023, 11, 15), QDate(2024, 2, 15), kSerieDatumBerechnet, QDate(2024, 2, 15) },
        { 15, 3, QDate(2023, 11, 15), QDate(2024, 2, 1), kSerieNachEnddatum, keins },
        { 31, 12, QDate(2023, 2, 10), QDate(2024, 2, 28), kSerieNachEnddatum, keins },
        // errors leave the out date as it was
        { 0, 1, QDate(2023, 1, 15), keins, kSerieDatumFehler, vorher },
        { -3, 1, QDate(2023, 1, 15), keins, kSerieDatumFehler, vorher },
        { 15, 1, keins, keins, kSerieDatumFehler, vorher },
    };
    for (const auto& c : cases) {
        QDate naechstes = vorher;
        EXPECT_EQ(RechnungSerieNaechstesDatum(c.tag, c.schritt, naechstes, c.vorheriges, c.ende), c.ergebnis)
            << c.tag << " " << c.schritt << " " << c.vorheriges.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(naechstes, c.naechstes)
            << c.tag << " " << c.schritt << " " << c.vorheriges.toString(Qt::ISODate).toStdString();
    }
}
