#pragma once
// Frame 5 of the main window and the delivery notes tab of the customer list: the delivery
// notes with their invoicing state, the engine's operations on them (edit, delete, print) and
// their complete or partial and collective invoicing.
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

class TFrameLieferscheine : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    // frame 5 of the main window (TListe)
    static constexpr int kFrameNummer = 5;
    static constexpr const char* kRegisterName = "FrameLieferscheine";

    explicit TFrameLieferscheine(ui::FrameHost* host, QWidget* parent = nullptr);

    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);
    void KomplettRechnung();
    void TeilSammelRechnung();

    QAction *ActionKomplettRechnung = nullptr, *ActionTeilSammelRechnung = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::GridColumn> ClientSpalten() const override;
    std::vector<ui::SummaryItem> Summen() const override { return {}; }
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override { }
    void DetailsLaden() override { }
    void DetailsSchliessen() override { }
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;
    int IndividuelleFelderErsteID() const override { return IndividuelleFelderDerKette(31); }
};

// switches the main window to the delivery notes and opens the note in its editor; once saved
// it is the list's only selected row
void FrameLieferscheineNeuenLieferscheinAnzeigen(int lieferscheinID);
// enters frame 5 in the main window's frame register and the engine's slot that shows a new
// delivery note in the list
void LieferscheineFrameRegistrieren();
