#pragma once
// What the article lists of the main window (articles, stock levels) share: the search over
// their columns with its number check on the price, the reset to all rows, the gross price
// column and the article form run from the list.
#include <QVariant>

#include <functional>

class QPushButton;
namespace ui {
class DataSource;
class GridView;
class RowSource;
class SearchBar;
}

struct TArtikelListenSuche
{
    ui::SearchBar* suche = nullptr;
    ui::DataSource* daten = nullptr;
    ui::GridView* liste = nullptr;
    QPushButton* alleAnzeigen = nullptr;
    // the list's title after the rows changed
    std::function<void()> titelSetzen;
    // after a price text that is no number: "Alle anzeigen" shows (else it hides)
    bool alleAnzeigenBeiFehler = false;
};

// Enter in the search field; false when the price text was no number (message shown, no
// filter left)
bool ArtikelListeSuchen(const TArtikelListenSuche& s);
// drops the search: every row shows, focus on the first
void ArtikelListeAlleAnzeigen(const TArtikelListenSuche& s);

// the gross price per unit: only for prices above 0, with the rate of the VAT code
QVariant ArtikelBruttoPreis(const ui::RowSource& q, int zeile);

// runs the article form; a failure while it opens (the row taken meanwhile, a lost
// connection) is shown and counts as nothing saved (-1000)
int ArtikelFormularAusfuehren(const std::function<int()>& zeigen);
