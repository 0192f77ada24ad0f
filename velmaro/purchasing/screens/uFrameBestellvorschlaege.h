#pragma once
// Frame 29 of the main window and the proposals tab of the supplier list: the open purchase
// proposals, turned into a purchase order of their supplier (with a choice among several),
// assigned to another supplier of the article, deleted one by one or in bulk.
#include "platform/memtable/MemTable.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

class TFrameBestellvorschlaege : public TFrameVorgangsListe
{
    Q_OBJECT
    // one text line per row, else the rows grow to their texts (kept with the frame's settings)
    Q_PROPERTY(bool Einzeilig READ Einzeilig WRITE SetEinzeilig)
public:
    explicit TFrameBestellvorschlaege(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameBestellvorschlaege() override;

    // client mode: the proposals of one supplier (those without a supplier never show)
    void SetSupplID(int lieferantID);

    // "Bestellung erzeugen" from the focused proposal and the other open ones of its supplier
    void BestellungErzeugen();
    void Loeschen();
    // the suppliers of the focused proposal's article as entries of "Lieferant wählen"
    void LieferantenMenueAufbauen();
    // assigns the proposal to the supplier (nothing when it is his already); committed at once
    void LieferantWaehlen(int vorschlagID, int lieferantID);
    void ActionsEnablen() override;
    bool Einzeilig() const;
    void SetEinzeilig(bool einzeilig);

    QAction* ActionBestellungErzeugen = nullptr;
    QAction* ActionEinzeilig = nullptr;
    QMenu* MenuLieferantWaehlen = nullptr;

protected:
    void createFrame() override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::GridColumn> ClientSpalten() const override;
    std::vector<ui::SummaryItem> Summen() const override { return {}; }
    QList<QPair<QColor, QString>> Legende() const override { return {}; }
    void DetailsAufbauen() override { }
    void DetailsLaden() override { }
    void DetailsSchliessen() override { }
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;
    int IndividuelleFelderErsteID() const override { return 0; }
};

TFrameBestellvorschlaege* FrameBestellvorschlaege();
bool FrameBestellvorschlaegeActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameBestellvorschlaegeDeactivate();
void FrameBestellvorschlaegeFreigeben();
// enters frame 29 in the main window's frame register
void BestellvorschlaegeFrameRegistrieren();

// "Bestellvorschläge auswählen...": the rows of auswahl with TMPSELECT 1 go into the order;
// 1 when the user took a selection over, -1 when he cancelled
int BestellvorschlaegeAuswahlAnzeigen(memtable::Table& auswahl);
// the selection list the dialog works on (TMPSELECT, ID, ARTID, ARTNO, ORDERNO, AMOUNT, NAME1,
// LASTPURCHASEDATE, DESCRIPTION), open and empty
void BestellvorschlagsAuswahlAnlegen(memtable::Table& auswahl);

class TFramePartnerListe;
// fills the proposal and purchase-order tabs of the supplier list once (again: nothing); the
// shown tab follows the supplier focused in the list
void LieferantenEinkaufslistenEinbauen(TFramePartnerListe& lieferanten);
// the supplier list (frame 27, registered before) gets its tabs on its first activation
void LieferantenEinkaufslistenRegistrieren();
