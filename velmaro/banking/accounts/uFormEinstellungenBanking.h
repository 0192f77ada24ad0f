#pragma once
// The banking settings of the workstation (outside banking program, DTAUS folder and cover
// sheet) and of the client database (the default own account, option 50), with the own
// accounts' editor. Switching the outside banking program off moves own accounts that it
// processed to DTAUS files.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class PageControl;
}

class TFormEinstellungenBanking : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormEinstellungenBanking(QWidget* parent = nullptr);
    ~TFormEinstellungenBanking() override;

    std::unique_ptr<fb::Transaction> IB_TransactionBANKING;
    std::unique_ptr<fb::Query> IBOQuerySYS_OPTIONSStdKonto;
    std::unique_ptr<fb::Query> IBOQueryBANKACCOUNTS;
    QComboBox* ComboBoxStandardKonto;
    QPushButton* ButtonBankverbindungen;
    ui::PageControl* PageControlAusgabe;
    QComboBox* ComboBoxBankingSoftware;
    QLineEdit* EditAnwendungsverzeichnis;
    QLineEdit* EditDTAUSPfad;
    QRadioButton* RadioButtonBegleitscheinVorschau;
    QRadioButton* RadioButtonBegleitscheinDrucker;
    QRadioButton* RadioButtonManuellAnzeigen;
    QRadioButton* RadioButtonManuellKeineAktion;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    void Oeffnen();
    // left with "Abbrechen" or with No in the closing question
    bool Abgebrochen() const { return abbrechen_; }
    void ButtonBankverbindungenClick();
    void ComboBoxBankingSoftwareChange(int index);
    void ComboBoxStandardKontoChange(int index);
    void ActionOKExecute();
    void ActionAbbrechenExecute();

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void kontenFuellen(); // the own accounts into the list, the stored default chosen
    void standardKontoSetzen(const QString& id);
    bool speichern();
    int eigeneKonten() const; // own accounts besides the pseudo-accounts

    bool beendet_ = false;
    bool abbrechen_ = false;
    bool fuellen_ = false;
    bool geaendert_ = false; // the own accounts were edited in the dialog's transaction
};

namespace uFormEinstellungenBanking {
// true unless the dialog was left with "Abbrechen" (or No in the closing question)
bool BankingEinstellungenZeigen();
}
