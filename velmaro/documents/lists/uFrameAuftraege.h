#pragma once
// Frame 4 of the main window and the orders tab of the customer list: the orders with their
// delivery state, the engine's operations on them (new, edit, delete, print, copy, delivery
// note and invoice, routing sheets) and below the lines, deliveries and invoices of the
// focused order.
#include "velmaro/documents/lists/uFrameAuftragsListe.h"

class TFrameAuftraege : public TFrameAuftragsListe
{
    Q_OBJECT
public:
    // frame 4 of the main window (TListe)
    static constexpr int kFrameNummer = 4;
    static constexpr const char* kRegisterName = "FrameAuftraege";

    explicit TFrameAuftraege(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameAuftraege() override;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);
    void Kopieren();
    void LieferscheinRechnungErstellen();
    void Laufzettel();
    // the delivery note or invoice focused in its details tab
    void LieferscheinBearbeiten();
    void RechnungBearbeiten();

    std::unique_ptr<fb::Query> Lieferungen, Rechnungen;
    ui::GridView *LieferungenView = nullptr, *RechnungenView = nullptr;

    QAction *ActionLieferscheinRechnungErstellen = nullptr, *ActionLaufzettel = nullptr,
            *ActionLieferscheinBearbeiten = nullptr, *ActionRechnungBearbeiten = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    std::vector<ui::GridColumn> Spalten() const override;
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override;
    void DetailsLaden() override;
    void DetailsSchliessen() override;
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;

private:
    // the editor's follow-ups: 20 routing sheets, 21 delivers or invoices
    void Folgeaktion(int ergebnis);
};

// switches the main window to the orders, focuses the order, opens it in its editor and
// refreshes the list
void FrameAuftraegeAuftragAnzeigen(int auftragID);
// enters frame 4 in the main window's frame register and the engine's slot that shows an
// order in the list
void AuftraegeFrameRegistrieren();
