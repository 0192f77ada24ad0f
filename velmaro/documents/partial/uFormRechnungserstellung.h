#pragma once
// "Rechnungserstellung": fills one invoice with positions of delivery notes. The upper half
// shows one delivery note and its positions still to invoice, the lower half the invoice
// being built; the arrow buttons move positions down (whole or in part) and back up. Every
// move is written at once in the document transaction given; the routine that opened the
// dialog commits or rolls it back.
#include "platform/ui/core/DialogBase.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

// what the dialog left for its opener: 0 confirmed, 1 the delivery note is in use elsewhere,
// 1000 cancelled (or a new invoice left without positions), -1000 aborted before showing
extern int RechnungserstellungStatus;

class TFormRechnungserstellung : public ui::DialogBase
{
    Q_OBJECT
public:
    // lieferscheineSql lists the delivery notes offered (columns ID, DELNO, DELDATE, NAME1)
    TFormRechnungserstellung(fb::Transaction& transaktion, const QString& lieferscheineSql, QWidget* parent = nullptr);
    ~TFormRechnungserstellung() override;

    int RechnungsID = 0;
    int KundenID = 0;
    bool NeueRechnung = false;
    bool EigeneTransaktion = false;
    bool Zuordnungsmodus = false;
    bool ZuordnungAbgebrochen = false;

    // the parameters of the list of delivery notes offered (ID, when not given: the invoice)
    QVariantMap LieferscheinlisteParameter;
    // the delivery note shown first; 0: the note of the invoice's first position, else the
    // first one offered
    int VorgabeLieferschein = 0;
    // the first note's address memo shows the customer's delivery address (a new partial
    // invoice), else the customer's main address
    bool KundenLieferanschrift = false;

    // opens the invoice and the first delivery note offered; clears marks of an earlier run
    void Oeffnen();
    // shows the delivery note with this id in the upper half (algorithm of leaving the combo)
    void LieferscheinLaden(int lieferscheinID);
    int LieferscheinID() const { return lieferscheinID_; }

    // writes the invoice's totals in the transaction (VAT-free by the customer) and returns
    // the gross total
    static double GesamtwertBerechnen(int rechnungID, int kundeID, fb::Transaction& transaktion);

    void GewaehltePositionenAbrechnen(bool alle);
    void GewaehltePositionenRueckgaengig(bool alle);
    // proposals changed in "abzurechnen" without an arrow are invoiced when the dialog closes
    void UebertragBeimSchliessen();
    // "Seitenvorschau..." and "Drucken...": totals, commit, payment terms, then the invoice is
    // previewed or printed without being issued; "Abbrechen" is of no use afterwards
    void Drucken(bool vorschau);
    // "Rechnungsadresse ändern...": the address dialog on the invoice header
    void RechnungsadresseAendern();

    QComboBox* ComboLieferschein;
    QLineEdit* EditLieferdatum;
    QPlainTextEdit* MemoLieferanschrift;
    QLabel* LabelRechnungsnummer;
    QDateEdit* DateRechnungsdatum;
    QPlainTextEdit* MemoRechnungsanschrift;
    QLabel* LinkRechnungsadresse;
    std::unique_ptr<fb::Query> IBOQueryKopf;
    std::unique_ptr<fb::Query> IBOQueryLieferpositionen;
    std::unique_ptr<fb::Query> IBOQueryRechnungspositionen;
    ui::DataSource* DataSourceLieferpositionen;
    ui::DataSource* DataSourceRechnungspositionen;
    ui::DataGrid* cxGridLieferschein;
    ui::GridView* cxGridLieferscheinView;
    ui::DataGrid* cxGridRechnung;
    ui::GridView* cxGridRechnungView;
    QAction* ActionAlleAbrechnen;
    QAction* ActionEinzelnAbrechnen;
    QAction* ActionEinzelnHoch;
    QAction* ActionAlleHoch;
    QAction* ActionSeitenvorschau;
    QAction* ActionDrucken;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void rechnungsanschriftZeigen();
    void rechnungsdatumGeaendert(const QDate& datum);
    void beidePosten();
    void freigeben();
    void artikelLaden();
    QString artikel(const QVariant& auftragspositionID, int spalte) const;
    QString anschrift(const QString& sql, int id) const;

    fb::Transaction& transaktion_;
    QString lieferscheineSql_;
    int lieferscheinID_ = 0;
    bool inBearbeitung_ = false;
    QHash<int, QStringList> artikel_; // order position -> number, text, customer's number
};

// The payment terms of the invoice, written to its header in the transaction: one delivery
// note of one order among its positions gives the order's terms, else the customer's. With
// bestaetigt (on confirmation) also the next reminder date and, below a gross total of 0, no
// payment days. The terms' id and whether they say paid on issue.
struct Zahlungskondition
{
    int id = 0;
    bool bezahlt = false;
};
Zahlungskondition ZahlungskonditionFuellen(
    int rechnungID, int kundeID, fb::Transaction& transaktion, bool bestaetigt = false, double brutto = 0);

// "Teil-/Sammelrechnung...": a new invoice for the customer of the delivery note, filled in
// the dialog from that note and the customer's other notes not completely invoiced (a
// rechnungID above 0 fills that invoice instead). On confirmation the totals, a last check of
// the number, the payment terms and, for terms paid on issue, the payment are written and the
// engine's document transaction is committed once; every other way, and on any error, it is
// rolled back. True when the invoice was confirmed and kept. The caller's name changes
// nothing. RechnungserstellungStatus tells what became of the dialog.
bool Teilrechnung(int lieferscheinID, int rechnungID, const QString& aufrufer);

// "Positionen zuordnen...": reassigns the positions of an existing invoice in the engine's
// document transaction inside the savepoint RPos; OK keeps the moves and rewrites the totals,
// cancelling rolls every move back to the savepoint. Nothing is committed.
void PositionsZuordnungZuRechnung(int rechnungID);
