#pragma once
// The windows of the article list and form that later pieces bring: the drawings window,
// the stock movements and the
// purchase proposals of an article. Each is empty until its piece fills it; the list and the form then hide or
// disable what calls it.
#include <QString>

#include <functional>

class QWidget;
namespace fb {
class Transaction;
}

struct TArtikelFensterDienste
{
    // the drawings of article id in transaktion (none: a transaction of its own)
    std::function<void(fb::Transaction* transaktion, int id)> ZeichnungenBearbeiten;
    // the stock movements of article id shown in seite (read in transaktion), and their end
    std::function<void(QWidget* seite, int id, fb::Transaction* transaktion)> LagerbewegungenAktivieren;
    std::function<void()> LagerbewegungenDeaktivieren;
    // the purchase proposals of article id after a save (asking allowed); 255 fails the save
    std::function<int(fb::Transaction* transaktion, int id)> BestellvorschlagPruefen;
};
TArtikelFensterDienste& ArtikelFensterDienste();
