#pragma once
// Frame 3 of the main window and the quotes tab of the customer list: the quotes with their
// state (open, order created, order unlikely), the engine's operations on them (new, edit,
// delete, print, copy, conversion into an order, delivery note or invoice) and the two
// manual state changes, with the lines of the focused quote below.
#include "velmaro/documents/lists/uFrameAuftragsListe.h"

class TFrameAngebote : public TFrameAuftragsListe
{
    Q_OBJECT
public:
    // frame 3 of the main window (TListe)
    static constexpr int kFrameNummer = 3;
    static constexpr const char* kRegisterName = "FrameAngebote";

    explicit TFrameAngebote(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameAngebote() override;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);
    void Kopieren();
    void InAuftragUmwandeln();
    void LieferscheinRechnungErstellen();
    // sets ORDERDELSTATE to 2 (order unlikely) or 0 (open) after the in-use probe
    void StatusSetzen(int status);

    QAction *ActionAuftragErstellen = nullptr, *ActionLieferscheinRechnungErstellen = nullptr,
            *ActionStatusAuftragUnwahrscheinlich = nullptr, *ActionStatusOffen = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    std::vector<ui::GridColumn> Spalten() const override;
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override;
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;

private:
    // the editor's follow-ups: 20 converts into an order, 21 delivers or invoices
    void Folgeaktion(int ergebnis);
};

// enters frame 3 in the main window's frame register
void AngeboteFrameRegistrieren();
