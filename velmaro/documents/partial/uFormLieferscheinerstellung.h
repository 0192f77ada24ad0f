#pragma once
// "Lieferscheinerstellung": builds a delivery note from the open positions of one or more
// orders of a customer, or changes which order positions an existing note carries. The upper
// half shows the chosen order's open positions, the lower half the note's positions; the
// arrow buttons move quantities between them. Every move is written at once in the document
// transaction given; the opener commits or rolls it back.
#include "platform/ui/core/DialogBase.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
namespace ui {
class GradientPanel;
}
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormLieferscheinerstellung : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormLieferscheinerstellung(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormLieferscheinerstellung() override;

    int LieferscheinID = 0;
    bool BestehenderLieferschein = false;
    bool Abgebrochen = false;
    // the dialog commits or rolls back the document transaction itself (every opener but the
    // document editor); only then are the output and invoice actions offered
    bool EigeneTransaktion = false;
    bool NeuerLieferschein = false;
    // the note was committed from the dialog (printed or invoiced): there is nothing left to
    // cancel, and closing it any way confirms it
    bool Festgeschrieben = false;

    // offers the customer's orders not completely delivered (and the order itself), shows the
    // order and the note; marks of an earlier run are cleared
    void Oeffnen(int auftragID);
    // shows the chosen order in the upper half
    void AuftragLaden(int auftragID);
    int AuftragID() const { return auftragID_; }

    void GewaehltePositionenLiefern(bool alle);
    void GewaehltePositionenRueckgaengig(bool alle);
    // quantities changed in "zu liefern" without an arrow are delivered when the dialog closes
    void UebertragBeimSchliessen();
    // "Seiten&vorschau..." and "&Drucken...": the note is printed (the preview with issue and
    // save) after the document transaction is committed
    void Drucken(bool vorschau);
    // "&Komplettrechnung": the note is committed and invoiced as a whole
    void Komplettrechnung();
    // "&Teil-/Sammelrechnung...": the note is committed and invoiced in the partial invoice
    // dialog; a kept invoice closes this dialog with OK
    void TeilSammelrechnung();
    // "Lieferadresse ändern...": the address dialog on the note's header
    void LieferadresseAendern();

    QComboBox* ComboAuftrag;
    QLineEdit* EditAuftragsdatum;
    QLabel* LabelLieferscheinnummer;
    QDateEdit* DateLieferdatum;
    QPlainTextEdit* MemoKundenname;
    QPlainTextEdit* MemoLieferanschrift;
    QLabel* LinkLieferadresse;
    ui::GradientPanel* PanelKopfAuftrag;
    ui::GradientPanel* PanelKopfLieferschein;
    std::unique_ptr<fb::Query> IBOQueryMOV_DELIVERIES;
    std::unique_ptr<fb::Query> IBOQueryAuftrag;
    std::unique_ptr<fb::Query> IBOQueryLieferschein;
    ui::DataSource* DataSourceAuftrag;
    ui::DataSource* DataSourceLieferschein;
    ui::DataGrid* cxGridAuftrag;
    ui::GridView* cxGridAuftragView;
    ui::DataGrid* cxGridLieferschein;
    ui::GridView* cxGridLieferscheinView;
    QAction* ActionAlleLiefern;
    QAction* ActionEinzelnLiefern;
    QAction* ActionEinzelnHoch;
    QAction* ActionAlleHoch;
    QAction* ActionSeitenvorschau;
    QAction* ActionDrucken;
    QAction* ActionKomplettrechnung;
    QAction* ActionTeilSammelrechnung;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // the footer's actions and their buttons
    void knopfleisteBauen();
    void ActionOKExecute();
    void lieferanschriftZeigen();
    void auftragsanschriftZeigen(int auftragID);
    void lieferdatumGeaendert(const QDate& datum);
    bool positionenVorhanden(const QString& caption, const QString& grund);
    // before an invoice: the note has positions (else the user is told) and is committed
    bool festschreibenFuerRechnung();
    void neuLesen();
    void beidePosten();
    // posts what both grids still edit, moves positions through schritt, then reads both
    // lists again and enables the actions
    void verschieben(const std::function<void()>& schritt);
    void freigeben();
    void artikelLaden();
    void zumAuftragsgrid();

    fb::Transaction& transaktion_;
    int auftragID_ = 0;
    bool inBearbeitung_ = false;
    bool kundenLieferanschrift_ = false;
    QHash<int, QStringList> artikel_; // order position -> number, text, customer's number
    QHash<QString, QString> referenzen_; // "I" order id or "N" order number -> customer's order number
};

// "Lieferscheinerstellung" for an order (auftragID; below 1: the order of the note's first
// position) and a new (lieferscheinID 0) or existing delivery note. The caller
// "LieferscheinFormular" (the document editor) keeps its own transaction and savepoints; for
// every other caller the dialog owns the engine's document transaction and commits on OK.
// Confirming checks the note's number once more (a number taken meanwhile is replaced and
// reported) and books the note's stock issues, replacing those it had. True when confirmed
// and saved; a full number range stops only the creation of a new note.
bool Teillieferung(int auftragID, int lieferscheinID, const QString& aufrufer);
