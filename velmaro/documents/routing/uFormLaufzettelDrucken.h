#pragma once
// "Ausdruck Laufzettel / Zeichnungen": the positions of one order to tick for the routing
// sheets and drawings; every tick is saved at once in the transaction the caller passes, and
// the ticks are cleared when the dialog opens, after every print run and when it closes.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QLabel;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormLaufzettelDrucken : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormLaufzettelDrucken(int auftragID, fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormLaufzettelDrucken() override;

    // shows the order's number and customer and opens the position grid without ticks
    void Oeffnen();
    // "Alle auswählen" / "Alle abwählen"
    void AlleMarkieren(bool markiert);
    // the print run of the ticked positions, then the grid without ticks
    void Drucken(bool laufzettel, bool zeichnungen);
    // the drawings window of the current position's article
    void ZeichnungScannen();

    QLabel* LabelAuftragNr;
    QLabel* LabelKunde;
    std::unique_ptr<fb::Query> IBOQueryPositionen;
    ui::DataSource* DataSourcePositionen;
    ui::DataGrid* cxGrid;
    ui::GridView* cxGridView;
    QAction* ActionAlleAuswaehlen;
    QAction* ActionAlleAbwaehlen;
    QAction* ActionNurLaufzettel;
    QAction* ActionNurZeichnung;
    QAction* ActionBeides;
    QAction* ActionZeichnungScannen;
    QAction* ActionSchliessen;

protected:
    void FormClose(int result) override;

private:
    void neuLesen();
    void tickSpeichern();

    int auftragID_;
    fb::Transaction& transaktion_;
    bool speichernGeplant_ = false;
};

// Probes the order (another user's: a message, nothing else) and shows the dialog modally in
// transaktion.
void LaufzettelDrucken(int auftragID, fb::Transaction& transaktion);
