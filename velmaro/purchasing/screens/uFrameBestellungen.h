#pragma once
// Frame 28 of the main window and the purchase-order tab of the supplier list: the purchase
// orders with their delivery state, the engine's operations on them (new, edit, copy, delete,
// preview, print one or many), the complete delivery and the partial goods receipt, with the
// lines or the goods received of the focused order below. Also the choice of an unissued
// order to extend ("Bestellung auswählen...").
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

class TFrameLagerbewegungen;

class TFrameBestellungen : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    explicit TFrameBestellungen(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameBestellungen() override;

    // client mode: the orders of one supplier
    void SetSupplID(int lieferantID);
    int ClientLieferantID() const { return clientKundenID_; }

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);
    void Kopieren();
    void Komplettlieferung();
    void Teillieferung();

    std::unique_ptr<fb::Query> Positionen;
    ui::GridView* PositionenView = nullptr;
    TFrameLagerbewegungen* FrameLagerbewegungen = nullptr;

    QAction *ActionBestellungKomplettlieferung = nullptr, *ActionBestellungTeillieferung = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    void createFrame() override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::GridColumn> ClientSpalten() const override;
    std::vector<ui::SummaryItem> Summen() const override;
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override;
    void DetailsLaden() override;
    void DetailsSchliessen() override;
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;
    int IndividuelleFelderErsteID() const override { return 46; }

private:
    int lagerbewegungenSeite_ = -1;
};

TFrameBestellungen* FrameBestellungen();
bool FrameBestellungenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameBestellungenDeactivate();
void FrameBestellungenFreigeben();
// enters frame 28 in the main window's frame register
void BestellungenFrameRegistrieren();
// switches to frame 28, shows every order, goes to the order and opens it for editing
void FrameBestellungenBestellungAnzeigen(int id);

// "Bestellung auswählen...": the supplier's unissued orders; the chosen order's ID, 0 for a
// new order, -1 when cancelled
int BestellungAuswahlAnzeigen(int lieferantID);
