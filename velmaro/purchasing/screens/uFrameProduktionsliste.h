#pragma once
// Frame 15 of the main window: the production planning list. Every open line of every customer
// order, grouped by the calendar week of its planned delivery date, optionally limited to one
// customer and a delivery-date range; printed as a list and opening the order behind a line.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/lists/ListFrame.h"

#include <QDate>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
namespace fb {
class Query;
}

class TFrameProduktionsliste : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameProduktionsliste(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameProduktionsliste() override;

    std::unique_ptr<fb::Query> IBOQueryProduktionsliste;
    ui::DataSource* DataSourceProduktionsliste = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewProduktionsliste = nullptr;
    QLabel* LabelTitel = nullptr;
    QComboBox* DBLookupComboboxKunde = nullptr;
    QDateEdit* DateEditVon = nullptr;
    QDateEdit* DateEditBis = nullptr;
    QAction* ActionSeitenansicht = nullptr;
    QAction* ActionDrucken = nullptr;
    QAction* ActionAuftragBearbeiten = nullptr;
    QAction* ActionEinzeilig = nullptr;

    void FrameProduktionslisteActivate(QWidget* panel);
    void FrameProduktionslisteDeactivate();

    // the customer choice (-100: all customers) and the dates, applied to the list
    void KundeWaehlen(int kundeID);
    void ZeitraumSetzen(const QDate& von, const QDate& bis);
    void AuswahlAnwenden();
    void AuftragBearbeiten();
    void Ausgeben(bool vorschau);
    void AktionenAnpassen();
    // the rows of the printed list, with the customer and range of the screen
    std::shared_ptr<report::Pipeline> Berichtsdaten() const;

protected:
    void createFrame() override;
    void AfterScroll() override { AktionenAnpassen(); }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void kundenLesen();
    void zeitraumAnwenden();
    bool listeLeer() const;
};

// "2009 - KW 53" for a delivery date, else "- keine Angabe -"
QString ProduktionslisteTermin(const QVariant& lieferdatum);

TFrameProduktionsliste* FrameProduktionsliste();
bool FrameProduktionslisteActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameProduktionslisteDeactivate();
void FrameProduktionslisteFreigeben();
// enters frame 15 in the main window's frame register
void ProduktionslisteFrameRegistrieren();
