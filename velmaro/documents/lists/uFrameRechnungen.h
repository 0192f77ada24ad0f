#pragma once
// Frame 6 of the main window and the invoices tab of the customer list: the invoices with
// their payment symbol and open amount, the actions of the document engine on them (new,
// edit, delete, print, copy, credit note, paid, series, dunning state) and the positions,
// payments and delivery notes of the focused invoice below.
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <QDate>

#include <functional>

// the payment symbol of an invoice row: 0 not issued, 50 dunning due, 10 overdue,
// 20 expected, 30 paid, 40 uncollectable; -1 for an unknown payment state
struct TRechnungsZeile
{
    int PAYSTATE = 10;
    int LOCKED = 0;
    QDate INVDATE;
    int PAYDAYS = 0;
    double TOTALGROSS = 0;
    int REMIND = 0;
    QDate NEXTREMINDDATE;
    QVariant ATTEMPTSFAIL; // null: no failed attempt
    QDate REMINDDATE[4];
};
int RechnungsSymbol(const TRechnungsZeile& z, const QDate& heute);
// "1. nicht ausgedruckt" ... "6. uneinbringbar" (the order the state column sorts in)
QString RechnungsSymbolText(int symbol);
// the open amount of an invoice: the gross total less what was paid (surcharges left out)
// for open, partly paid and checked invoices, 0 for paid and uncollectable ones
double RechnungOffenerBetrag(int rechnungID, int kundeID, int zahlungsstatus, double brutto);
// "Zahlungserinnerung", "1. Mahnung" ... by the dunning dates set
QString RechnungMahnstatus(const TRechnungsZeile& z);

// the invoice rows with their lookups for a where condition ("(ID>0)"), highest number first
QString RechnungsSql(const QString& bedingung);
// the invoice list's columns (the payment symbol first) and the legend of its symbols; the
// invoice search and the series' invoices show them too
std::vector<ui::GridColumn> RechnungsSpalten();
QList<QPair<QColor, QString>> RechnungsLegende();

// after the question, the invoice is set paid in full through the engine; true when it was
// changed (a failure is told)
bool RechnungAufBezahltSetzen(int rechnungID, int rechnungsNr, int kundeID);

// what the invoice list calls of screens that are not part of it; empty: not offered
struct TRechnungenDienste
{
    // the dunning history of the invoice (main transaction); true when it was changed
    std::function<bool(int rechnungID)> Anzeigen_FormMahnhistory;
};
TRechnungenDienste& RechnungenDienste();

class TFrameRechnungen : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    // frame 6 of the main window (TListe)
    static constexpr int kFrameNummer = 6;
    static constexpr const char* kRegisterName = "FrameRechnungen";

    explicit TFrameRechnungen(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameRechnungen() override;

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void Drucken(bool vorschau);
    void AlsLieferscheinDrucken(bool vorschau);
    void AufBezahltSetzen();
    void Kopieren(bool gutschrift);
    void Serie();
    void SerieEntfernen();
    void Mahnstatus();

    std::unique_ptr<fb::Query> Positionen, Zahlungen, Lieferscheine;
    ui::GridView *PositionenView = nullptr, *ZahlungenView = nullptr, *LieferscheineView = nullptr;
    QLabel* LabelOffenerBetrag = nullptr;
    QPushButton *ButtonLieferscheinVorschau = nullptr, *ButtonLieferscheinDrucken = nullptr;

    QAction *ActionMahnStatus = nullptr, *ActionAufBezahltSetzen = nullptr, *ActionGutschrift = nullptr,
            *ActionAboRechnung = nullptr, *ActionAboRechnungLoeschen = nullptr,
            *ActionRechnungAlsLieferscheinSeitenansicht = nullptr, *ActionRechnungAlsLieferscheinDrucken = nullptr;

protected:
    Freigaben AktionsFreigaben() const override;
    void EigeneActionsEnablen(ui::ActionList& a, bool da) override;
    std::vector<ui::GridColumn> Spalten() const override;
    std::vector<ui::SummaryItem> Summen() const override;
    QList<QPair<QColor, QString>> Legende() const override;
    void DetailsAufbauen() override;
    void DetailsLaden() override;
    void DetailsSchliessen() override;
    QList<QAction*> Einzelaktionen() const override;
    QList<QAction*> MenueAktionen() const override;
    int IndividuelleFelderErsteID() const override;
};

// switches the main window to the invoices, focuses the invoice, opens it in its editor and
// refreshes the list
void FrameRechnungenRechnungAnzeigen(int rechnungID);
// enters frame 6 in the main window's frame register and the engine's slot that shows an
// invoice in the list
void RechnungenFrameRegistrieren();
