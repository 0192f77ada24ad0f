#pragma once
// The stock overview ("Lagerübersicht..."): the stock-keeping articles in an editable list
// where the counted stock of any number of them is typed; one correcting movement
// "Listenkorrektur" per changed article, all of a run committed or rolled back together. And
// the stocktaking entry of one article.
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QAction;
namespace ui {
class DataSource;
class DataGrid;
class GridView;
} // namespace ui

class TFormLagerUebersicht : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormLagerUebersicht(QWidget* parent = nullptr);
    ~TFormLagerUebersicht() override;

    // reads the article set into the list (ARCHIVIERT: 1 active only, 2 with the archived)
    bool Einlesen(int archiviert);
    // "Bestand aktualisieren"
    void BestandAktualisieren();
    int Ergebnis() const { return ergebnis_; }

    fb::Transaction IB_TransactionLagerliste;
    memtable::Table dxMemDataArtikel;
    ui::DataSource* DataSourceArtikel = nullptr;
    ui::DataGrid* cxGridArtikel = nullptr;
    ui::GridView* cxGridArtikelDBTableView = nullptr;
    QAction* ActionAktualisieren = nullptr;
    QAction* ActionAbbrechen = nullptr;

private:
    int ergebnis_ = 0;
};

namespace uFormLagerUebersicht {
// shows the overview modally: 1 when stock was updated (or a run rolled back), 0 when cancelled
int Anzeigen(int archiviert = 1);
} // namespace uFormLagerUebersicht

// "Eingabe Lagerbestand": asks for the counted stock starting from bestand (0 when below 0); 1
// with the count in bestand after OK, 0 after "Abbrechen" or an error
int EingabeLagerbastand(double& bestand);
