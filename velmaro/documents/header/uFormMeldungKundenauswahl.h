#pragma once
// "Kundenauswahl..." / "Lieferantenauswahl...": the partners of the master data that match a
// typed name, to take one of them or to keep the typed address.
#include "platform/ui/core/DialogBase.h"

namespace fb {
class Query;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormMeldungKundenauswahl : public ui::DialogBase
{
    Q_OBJECT
public:
    // the rows of the open result set; lieferanten: the supplier texts and columns
    TFormMeldungKundenauswahl(fb::Query& treffer, bool lieferanten, QWidget* parent = nullptr);

    ui::DataSource* DataSourceTreffer;
    ui::DataGrid* cxGridTreffer;
    ui::GridView* cxGridTrefferDBTableView1;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;
};

namespace uFormMeldungKundenauswahl {
// 1 when the user took a partner (the result set then stands on it), 0 otherwise.
int Anzeigen(fb::Query& treffer, bool lieferanten);
}
