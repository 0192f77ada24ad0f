#pragma once
// The stock valuation ("Lagerbestand bewerten..."): the stock of every stock-keeping article
// valued at a purchase price of one of five bases, falling back to the article's manual
// purchase price, and printed as the valuation list. Nothing is written to the database.
#include "platform/fb/Query.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/DialogBase.h"

class QAction;
class QButtonGroup;
class QPlainTextEdit;

// the price bases in the order of the dialog's choices
enum TBewertungsbasis : int {
    bbDurchschnittBestellungen = 0,
    bbZuletztVerwendet = 1,
    bbNiedrigsterStamm = 2,
    bbDurchschnittStamm = 3,
    bbManuell = 4,
};

class TFormLagerbestandBewerten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormLagerbestandBewerten(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormLagerbestandBewerten() override;

    // opens the article set (ARCHIVIERT 1 active only, 2 with the archived)
    void ArtikelOeffnen(int archiviert);
    // the price of the chosen basis for the article, else its manual price: 1 price above 0,
    // 0 none, 255 after an error (price 0, name "FEHLER")
    int BewertungspreisErmitteln(int artikelID, double manuell, double& preis, QString& herkunft);
    // the valuation rows: 1 filled, 0 no article, 255 after an error
    int MemdataFuellen();
    // "Bewertung anzeigen"
    void BewertungAnzeigen();
    int Basis() const;
    void SetBasis(int basis);

    fb::Query IBOQueryArtikel;
    memtable::Table dxMemDataBewertung;
    QButtonGroup* RadioGroupBasis = nullptr;
    QPlainTextEdit* MemoAnmerkung = nullptr;
    QAction* ActionBewertungAnzeigen = nullptr;
    QAction* ActionSchliessen = nullptr;

private:
    fb::Transaction& transaktion_;
    QString fehler_;
    double basisPreis(int artikelID);
};

// the valuation dialog over the stock levels list's transaction: normally 0 (the dialog has no
// OK), 255 after an error (shown)
int BewertungVorbereiten(fb::Transaction* transaktion, int archiviert = 1);
// the name of a basis in the valuation list
QString BewertungsbasisName(int basis);
