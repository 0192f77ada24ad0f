#pragma once
// The window of the orders or purchase orders in which an article still has undelivered
// quantities (read only).
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QLabel;
namespace fb {
class Query;
}
namespace ui {
class DataGrid;
class DataSource;
class GradientPanel;
class GridView;
}

class TFormArtikelOffeneVorgaenge : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelOffeneVorgaenge(QWidget* parent = nullptr);
    ~TFormArtikelOffeneVorgaenge() override;

    std::unique_ptr<fb::Query> IBOQueryAuftraege;
    std::unique_ptr<fb::Query> IBOQueryBestellungen;
    ui::DataSource* DataSourceAuftraege;
    ui::DataSource* DataSourceBestellungen;
    ui::DataGrid* cxGrid1;
    ui::GridView* cxGrid1DBTableViewAuftraege;
    ui::GridView* cxGrid1DBTableViewBestellungen;
    QLabel* LabelSymbolerklaerung;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionSchliessen;

protected:
    void FormShow() override;
};

// the open customer orders (art 0) or purchase orders (art 1) of article artId
void OffeneVorgaengeZeigen(unsigned char art, int artId);
