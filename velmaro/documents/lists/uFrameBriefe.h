#pragma once
// Frame 20 of the main window and the letters tab of the customer list: the letters written
// to customers, grouped by the period of their date, and the engine's operations on them
// (new, edit, copy) and their delete.
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

class TFrameBriefe : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    // frame 20 of the main window (TListe)
    static constexpr int kFrameNummer = 20;
    static constexpr const char* kRegisterName = "FrameBriefe";

    explicit TFrameBriefe(ui::FrameHost* host, QWidget* parent = nullptr);

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void Kopieren();

protected:
    Freigaben AktionsFreigaben() const override;
    void createFrame() override;
    // the main view's periods all open
    void ListeGeladen() override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::GridColumn> ClientSpalten() const override;
    std::vector<ui::SummaryItem> Summen() const override { return {}; }
    QList<QPair<QColor, QString>> Legende() const override { return {}; }
    void DetailsAufbauen() override { }
    void DetailsLaden() override { }
    void DetailsSchliessen() override { }
    QList<QAction*> Einzelaktionen() const override { return {}; }
    QList<QAction*> MenueAktionen() const override { return { ActionKopieren }; }
    int IndividuelleFelderErsteID() const override { return 21; }
    // both modes search in the client view's columns
    ui::GridView* SuchSpaltenView() const override { return ClientView; }
};

// enters frame 20 in the main window's frame register
void BriefeFrameRegistrieren();
