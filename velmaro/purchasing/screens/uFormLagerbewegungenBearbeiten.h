#pragma once
// The stock-movement dialog ("Lagerbewegungen..."): one movement of an article entered or
// changed by hand, or the goods received for a purchase order line by line (any subset of
// its lines, each with any quantity). It writes into the transaction its caller hands in and
// never commits; the delivered quantities and the state of the order follow every movement
// of a purchase-order line.
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/DialogBase.h"

#include <QDate>

class QLabel;
class QLineEdit;
class QStackedWidget;
namespace fb {
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormLagerbewegungenBearbeiten : public ui::DialogBase
{
    Q_OBJECT
public:
    enum Seite { Einzelbewegung = 0, Wareneingang = 1 };

    explicit TFormLagerbewegungenBearbeiten(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormLagerbewegungenBearbeiten() override;

    // the single-movement page on a new movement of the article (bewegungID 0) or on an
    // existing one; mitBestellung: the movement is edited from a purchase order (no hint,
    // quantities from 0.01 only)
    void EinzelbewegungOeffnen(int artikelID, int bewegungID, bool mitBestellung);
    // the goods-receipt page with the article lines of the purchase order
    void WareneingangOeffnen(int bestellungID);
    // "OK": true when saved (the dialog then closes with 1)
    bool Speichern();

    QStackedWidget* PageControl = nullptr;
    // single movement
    QLabel* LabelHinweis = nullptr;
    QLineEdit* EditDatum = nullptr;
    QLineEdit* EditAnzahl = nullptr;
    QLineEdit* EditAnmerkung = nullptr;
    // goods receipt
    memtable::Table dxMemDataBestellpositionen;
    ui::DataSource* DataSourceBestellpositionen = nullptr;
    ui::DataGrid* cxGridBestellpositionen = nullptr;
    ui::GridView* cxGridBestellpositionenDBTableView1 = nullptr;

    QAction* ActionOK = nullptr;
    QAction* ActionAbbrechen = nullptr;

private:
    bool einzelbewegungSpeichern();
    bool wareneingangSpeichern();
    // the ticking rules of the goods-receipt lines
    void auswahlGeaendert();
    void mengeGeaendert();

    fb::Transaction& transaktion_;
    int artikelID_ = 0;
    int bewegungID_ = 0;
    int bestellpositionID_ = 0; // of the existing movement
    bool mitBestellung_ = false;
    // the existing movement as read: unchanged, it saves as success
    QString altDatum_, altAnzahl_, altAnmerkung_;
    bool regelnAktiv_ = false;
};

// The routines of the dialog: 1 saved with "OK", 0 left otherwise, 255 after an error (shown).
// With an article above 0 a new movement of it; with a purchase order above 0 its goods receipt.
int LagerbewegungenNeu(int artikelID, int bestellungID, fb::Transaction& transaktion);
// an existing movement; from a purchase order (bestellungID above 0) quantities from 0.01 only
int LagerbewegungenBearbeiten(int artikelID, int bestellungID, int bewegungID, fb::Transaction& transaktion);
// deletes a movement after a question and recomputes its purchase-order line: 1 (also when the
// user declines), 255 after an error (shown)
int LagerbewegungenLoeschen(int bewegungID, fb::Transaction& transaktion);
