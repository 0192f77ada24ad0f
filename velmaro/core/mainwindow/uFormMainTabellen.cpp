/*
 * Answers which command, caption, side-bar group and navigation-bar page belong to a main-window
 * frame number. The data is one constant table, handed out whole as a span or row by row through a
 * search on the number. Nothing is copied or allocated, so spans and row pointers stay valid for
 * the whole program run.
 */
#include "velmaro/core/mainwindow/uFormMainTabellen.h"

#include <array>

namespace {

constexpr const char* kStamm = "mxHeaderItemStammdaten";
constexpr const char* kOffice = "mxHeaderItemOffice";
constexpr const char* kVerkauf = "mxHeaderItemVerkauf";
constexpr const char* kEinkauf = "mxHeaderItemEinkaufLager";
constexpr const char* kFinanzen = "mxHeaderItemFinanzen";
constexpr const char* kStatistik = "mxHeaderItemStatistik";
// Pages do not map one to one to groups: six groups share four pages, and the sales rows that name
// a page use the Office one.
constexpr const char* kSeiteStamm = "mxNavigationBarPageStammdaten";
constexpr const char* kSeiteOffice = "mxNavigationBarPageOffice";
constexpr const char* kSeiteFinanzen = "mxNavigationBarPageFinanzen";
constexpr const char* kSeiteAuswertungen = "mxNavigationBarPageAuswertungen";

// Rows stand group by group, not by number, so a number is no index into the table. The size must
// match the rows: one row too many fails to compile, one too few leaves a zeroed row with number 0
// and null texts.
constexpr std::array<TFrameZeile, 30> kFrames = { {
    { 1, "ActionKunden", "Kunden", kStamm, kSeiteStamm },
    { 27, "ActionLieferanten", "Lieferanten", kStamm, kSeiteStamm },
    { 2, "ActionArtikel", "Artikel", kStamm, kSeiteStamm },
    { 30, "ActionHeute", "Heute", kOffice, kSeiteOffice },
    { 20, "ActionBriefe", "Briefe", kOffice, kSeiteOffice },
    { 25, "ActionKalender", "Kalender", kOffice, kSeiteOffice },
    { 3, "ActionAngebote", "Angebote", kVerkauf, kSeiteOffice },
    { 33, "ActionWebShopBestellungen", "Webshop-Bestellungen", kVerkauf, nullptr },
    { 4, "ActionAuftraege", "Aufträge", kVerkauf, kSeiteOffice },
    { 5, "ActionLieferscheine", "Lieferscheine", kVerkauf, kSeiteOffice },
    { 6, "ActionRechnungen", "Rechnungen", kVerkauf, kSeiteOffice },
    { 31, "ActionAboVorgaenge", "Abo-Rechnungen", kVerkauf, nullptr },
    { 29, "ActionBestellvorschlaege", "Bestellvorschläge", kEinkauf, nullptr },
    { 28, "ActionBestellungen", "Bestellungen", kEinkauf, kSeiteOffice },
    { 32, "ActionLagerbestaende", "Lagerbestände", kEinkauf, nullptr },
    { 34, "ActionKontoUmsaetze", "Kontenumsätze", kFinanzen, kSeiteFinanzen },
    { 16, "ActionZahlungseingaenge", "Zahlungseingänge", kFinanzen, kSeiteFinanzen },
    { 17, "ActionKassenbuch", "Kassenbuch", kFinanzen, kSeiteFinanzen },
    { 7, "ActionMahnungen", "Mahnungen", kFinanzen, kSeiteFinanzen },
    { 13, "ActionListeSteuerberater", "Rechnungsliste Steuerberater", kFinanzen, kSeiteFinanzen },
    { 14, "ActionOPListe", "Offene Posten-Listen", kFinanzen, kSeiteFinanzen },
    { 24, "ActionLastschriften", "Lastschriften", kFinanzen, kSeiteFinanzen },
    { 35, "ActionSteuervordrucke", "Steuervordrucke", kFinanzen, kSeiteFinanzen },
    { 11, "ActionListenAllgemeineEntwicklung", "Allgemeine Geschäftsentwicklung", kStatistik, kSeiteAuswertungen },
    { 10, "ActionListenUmsatz", "Umsatz", kStatistik, kSeiteAuswertungen },
    { 9, "ActionListenAuftragseingang", "Auftragseingang", kStatistik, kSeiteAuswertungen },
    { 26, "ActionListenRohgewinn", "Rohgewinn", kStatistik, kSeiteAuswertungen },
    { 15, "ActionListenProduktion", "Produktion", kStatistik, nullptr },
    { 36, "ActionAusgaben", "Ausgaben", kStatistik, kSeiteAuswertungen },
    { 8, "ActionListenStammdaten", "Stammdaten", kStatistik, kSeiteAuswertungen },
} };

} // namespace

std::span<const TFrameZeile> FrameTabelle()
{
    return kFrames;
}

// Numbers have gaps, such as 12 or 18, and these give nullptr, so callers must check the result.
const TFrameZeile* FrameZeile(int nummer)
{
    // Linear search where the first match wins, so a duplicate number further down would never be
    // found; 28 is met at the fourteenth row.
    for (const TFrameZeile& z : kFrames)
        if (z.nummer == nummer)
            return &z;
    return nullptr;
}
