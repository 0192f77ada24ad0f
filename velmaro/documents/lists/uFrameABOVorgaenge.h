#pragma once
// Frame 31 of the main window: the recurring-invoice series with their state (waiting, due,
// run out), the series dialog, the generation of the next invoice of one series or of every
// due series shown, and below the invoices of the focused series with the invoice actions.
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <QDate>

// 0 waiting, 1 due (NEXTEXEC today or before), 2 run out (no NEXTEXEC)
int SerienStatus(const QDate& naechsteAusfuehrung, const QDate& heute);

class TFrameABOVorgaenge : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    // frame 31 of the main window (TListe)
    static constexpr int kFrameNummer = 31;
    static constexpr const char* kRegisterName = "FrameABOVorgaenge";

    explicit TFrameABOVorgaenge(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameABOVorgaenge() override;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void NaechsteRechnung();
    // one invoice for each due series the list shows (its filter applies), each printed
    void AlleFaelligen();
    void RechnungenActionsEnablen();
    // any row the list shows is due
    bool EinerFaellig() const;

    // the invoices of the focused series
    int AktuelleRechnungID() const;
    void RechnungBearbeiten();
    void RechnungLoeschen();
    void RechnungDrucken(bool vorschau);
    void RechnungMahnstatus();
    void RechnungAufBezahlt();

    std::unique_ptr<fb::Query> Rechnungen;
    ui::GridView* RechnungenView = nullptr;
    QAction *ActionNaechsteRechnung = nullptr, *ActionAlleFaelligen = nullptr;
    QAction *ActionRechnungBearbeiten = nullptr, *ActionRechnungLoeschen = nullptr,
            *ActionRechnungWeitereFunktionen = nullptr, *ActionRechnungSeitenansicht = nullptr,
            *ActionRechnungDrucken = nullptr, *ActionRechnungMahnstatus = nullptr, *ActionRechnungAufBezahlt = nullptr,
            *ActionRechnungGeheZuKunde = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    void createFrame() override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::SummaryItem> Summen() const override;
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override;
    void DetailsLaden() override;
    void DetailsSchliessen() override;
    QList<QAction*> Einzelaktionen() const override { return {}; }
    QList<QAction*> MenueAktionen() const override { return { ActionNaechsteRechnung, ActionAlleFaelligen }; }
    int IndividuelleFelderErsteID() const override { return IndividuelleFelderDerKette(36); }
    // the series' invoices start closed at every activation
    bool DetailsWiederOeffnen() const override { return false; }

private:
    void RechnungenAktualisieren();
    QMenu* rechnungenMenue_ = nullptr;
};

// enters frame 31 in the main window's frame register
void ABOVorgaengeFrameRegistrieren();
