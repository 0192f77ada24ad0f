#pragma once
// The one editor of BAS_CUSTOMERS_BANKACCOUNTS: the bank details of one customer (mode 1)
// or the firm's own accounts (mode 2, the pseudo-accounts 0 "Kasse" and -100 never listed).
// Each row is checked before it is saved, bank names and codes are completed from the
// bank-code directory, own accounts get their booking account and their online set-up.
// The rows are saved one at a time in the dialog's own transaction (committed on OK) or in
// the caller's, which the dialog never commits.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
}

// Code set of OPERATIONKIND
enum TVerarbeitungsart : short {
    vaManuell = 1, // printed as a list
    vaBankingSoftware = 2, // customer accounts: automatic processing
    vaDTA = 3, // written as a DTAUS file
    vaOnline = 4 // sent through the banking engine (set by the company data)
};

// What the online set-up of an own account is handed and hands back
struct TOnlineKonto
{
    int ID = 0; // the row's ID; 0 for a new row
    bool Aktiv = true;
    QString Bezeichnung;
    QString Inhaber;
    QString Kontonummer;
    QString Bankleitzahl;
    QString Bankname;
    bool Ergaenzen = false; // bank data completion on
    int FibuKonto = 0;
    QString Zugangsart; // CONNECTKIND
    int Tage = 0; // MAXDAYSBACK
    bool Online = true; // out: processed through the banking engine
    std::array<QString, 4> ParamNamen {}; // ONLINEPARAM1_NAME .. ONLINEPARAM4_NAME
    std::array<QString, 4> ParamWerte {}; // ONLINEPARAM1_VALUE .. ONLINEPARAM4_VALUE
};

// Services the editor calls that a later piece of the banking fills.
struct TBankverbindungenDienste
{
    // the online set-up of an own account: above 0 when set up, with the account's data
    // as the set-up left them. Empty: the editor says that it is not available.
    std::function<int(TOnlineKonto& konto)> KontoEinrichten;
};
TBankverbindungenDienste& BankverbindungenDienste();

class TFormBankverbindungen : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormBankverbindungen(int kundenId, const QString& inhaber, unsigned char modus, fb::Transaction* transaktion,
        bool banking, bool inland, QWidget* parent = nullptr);
    ~TFormBankverbindungen() override;

    std::unique_ptr<fb::Transaction> IB_TransactionBankverbindungen; // only without a caller's
    std::unique_ptr<fb::Query> IBOQueryBANKACCOUNTS;
    ui::DataSource* DataSourceBANKACCOUNTS;
    ui::DataGrid* Grid;
    ui::GridView* GridView;
    QWidget* PanelDetails;
    QLineEdit* DBEditBezeichnung;
    QLineEdit* DBEditKontoinhaber;
    QLineEdit* DBEditKontonummer;
    QLineEdit* DBEditBLZ;
    QLineEdit* DBEditBankname;
    QPushButton* ButtonBLZ;
    QCheckBox* CheckBoxBankdatenErgaenzen;
    QCheckBox* DBCheckBoxAktiv;
    // mode 1
    QWidget* PanelKunde;
    QCheckBox* wwCheckBoxVerarbeitung;
    QGroupBox* GroupBoxEinzugsermaechtigung;
    QLineEdit* DBEditErteiltAm;
    QCheckBox* DBCheckBoxEinzugEinmalig;
    QGroupBox* RadioGroupVerfahren;
    // mode 2
    QWidget* PanelEigen;
    QLabel* LabelFibuKonto;
    QLineEdit* DBEditFibuKonto;
    QPushButton* ButtonFibuKonto;
    QGroupBox* RadioGroupVerarbeitungsart;
    QButtonGroup* GruppeVerarbeitungsart;
    QPushButton* ButtonOnline;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    void Oeffnen(int kontoId);
    // true when the current row may be saved; otherwise says why (or asked and was told No)
    // and puts the cursor on the field
    bool CheckRecord();
    bool Ergaenzen() const { return ergaenzen_; }
    bool Geaendert() const { return geaendert_; }
    // 1 when the dialog closed as OK, 0 when as abort
    short Ergebnis() const { return ergebnis_; }

    void ActionNeuExecute();
    void ActionLoeschenExecute();
    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void ButtonBLZClick();
    void ButtonFibuKontoClick();
    void ButtonOnlineClick();
    void AfterScroll();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the rows of the details from their table, the panels of mode 1 and 2, the handlers
    QGridLayout* detailsAnlegen(ui::DataSource* ds);
    QWidget* kundeAnlegen(ui::DataSource* ds);
    QWidget* eigenAnlegen(ui::DataSource* ds);
    void verbinden(ui::DataSource* ds);
    struct Ablehnung;
    // the checks; a refusal carries its message (empty when a question was answered No)
    std::unique_ptr<Ablehnung> pruefung();
    void vorSpeichern(fb::Query& q);
    bool zeileSpeichern();
    void bankGefunden(int bankleitzahl, const QString& bankname);
    void bankleitzahlVerlassen();
    void banknameVerlassen();

    int kundenId_;
    QString inhaber_;
    unsigned char modus_;
    fb::Transaction* transaktion_;
    bool eigeneTransaktion_;
    bool vorgabe_; // mode 1: new rows automatic; mode 2: an outside banking program is set up
    bool ergaenzen_ = false;
    bool geaendert_ = false;
    bool abbrechen_ = false;
    bool beendet_ = false;
    short ergebnis_ = 0;
    QButtonGroup* gruppeVerfahren_ = nullptr;
    bool debitKind_ = false; // the table has DEBITKIND
    bool blzGetippt_ = false;
    bool banknameGetippt_ = false;
};

namespace uFormBankverbindungen {

// Opens the editor. `kontoId` selects a row on entry and receives the row selected when the
// dialog closed with OK (else 0). 1 when closed with OK, 0 otherwise.
short BankverbindungenBearbeiten(int kundenId, const QString& inhaber, unsigned char modus,
    fb::Transaction* transaktion, int& kontoId, bool banking, bool inland);

} // namespace uFormBankverbindungen

namespace banking {
// fills the core's slot for the editor and the main menu's entry of the banking settings
void BankingDiensteEinrichten();
}
