#pragma once
// The basic sales prices of all articles in all price lists (the price for all customers
// from quantity 1): reading them into an editing table, the bulk copy and percentage
// change, the list of changed cells and saving it all or nothing.
#include <QString>

#include <vector>

namespace fb {
class Connection;
}

struct TPreisliste
{
    int Id = 0;
    QString Name;
};

// one article of the editing table with one price per price list (0 = no price)
struct TPreisZeile
{
    int Id = 0;
    QString Artikelnummer;
    int Kategorie = 0;
    QString KategorieBezeichnung;
    QString Beschreibung;
    std::vector<double> Preise; // in the order of TArtikelPreisTabelle::Preislisten
};

// one changed cell: the last value entered for an article and price list
struct TPreisAenderung
{
    int ArtId = 0;
    int PreislisteId = 0;
    double Wert = 0;
};

// The settings of the bulk dialog. Aktion 1 copies list A into list B, 2 changes list A by
// Prozent. Bereich 1 the marked rows, 2 all rows, 3 the rows of category Kategorie.
// A list not chosen is -1.
struct TPreislistenAktion
{
    int Aktion = 1;
    int ListeA = 0;
    int ListeB = -1;
    bool Ueberschreiben = false;
    double Prozent = 0;
    int Bereich = 1;
    QString Kategorie;
};
inline constexpr int AktionKopieren = 1;
inline constexpr int AktionProzent = 2;
inline constexpr int BereichMarkiert = 1;
inline constexpr int BereichAlle = 2;
inline constexpr int BereichKategorie = 3;

// the refusal text of the bulk dialog's OK for these settings; empty when they are valid
QString PreislistenAktionPruefen(const TPreislistenAktion& aktion);

class TArtikelPreisTabelle
{
public:
    std::vector<TPreisliste> Preislisten;
    std::vector<TPreisZeile> Zeilen;
    std::vector<TPreisAenderung> Aenderungen;

    // Reads the price lists and the articles with ARCHIV below archiviert (or none) and their
    // prices, in a snapshot committed afterwards. 1 read; 0 no article ("Es wurden keine
    // Artikel gefunden." shown). A reading error is shown and keeps the rows read so far.
    int Einlesen(fb::Connection& verbindung, int archiviert = 1);

    // index of a price list in Preislisten, -1 when unknown
    int ListenIndex(int preislisteId) const;
    // a value typed into a cell: stored and recorded in the change list
    void PreisSetzen(int zeile, int listenIndex, double wert);
    // "<n> Preise geändert"
    QString AenderungsText() const;

    // Applies a bulk action to the table (nothing reaches the database): the rows of the
    // range (markiert: ids of the marked rows, aktuelleZeile: the current row or -1), each
    // changed cell recorded like a typed price. Returns the number of changed cells.
    int Massenaenderung(const TPreislistenAktion& aktion, const std::vector<int>& markiert, int aktuelleZeile);

    // Writes the change list in one transaction of its own: a value other than 0 updates or
    // inserts the row for all customers from quantity 1 (list 0 also sets DEFAULTPRICE), 0
    // deletes it (DEFAULTPRICE stays). 1 saved (count shown, change list emptied); 255 after
    // an error (shown, nothing of it left in the database).
    int Speichern(fb::Connection& verbindung);
};
