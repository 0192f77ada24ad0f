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
    // the quantity of article id in purchase proposals not yet ordered: 1 and menge (an empty
    // slot counts as none)
    std::function<int(fb::Transaction* transaktion, int id, double& menge)> BestellvorschlagMenge;
    // the stock movements of article id in a window of their own
    std::function<void(int id, fb::Transaction* transaktion)> LagerbewegungenZeigen;
    // asks for the counted stock of article id, starting from bestand: true with the count
    std::function<bool(int id, double bestand, double& gezaehlt)> LagerbestandEingeben;
    // books the difference of a stock count with its reason: >= 0 when booked
    std::function<int(fb::Transaction* transaktion, int id, const QString& grund, double alt, double neu)>
        BestandAktualisieren;
    // the chart-of-accounts picker on konto: >= 1 with the account chosen in konto
    std::function<int(QString& konto)> KontoWaehlen;
    // the company configuration's page of user fields: true after OK
    std::function<bool()> IndividuelleFelderDefinieren;
};
TArtikelFensterDienste& ArtikelFensterDienste();
