#pragma once
// "Angaben Lastschrift": the direct-debit data of an order or invoice whose payment term
// debits the customer's account: the account used, two purpose lines and an optional fixed
// execution date, all in the document header; the customer's accounts can be edited from
// here, and the one chosen there becomes the customer's default account.
#include "platform/ui/core/Frame.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class DbDateEdit;
class LinkLabel;
} // namespace ui

class TFrameVorgangLastschrift : public ui::Frame
{
    Q_OBJECT
public:
    // the purpose lines hold what the banking format takes per line
    static constexpr int kVerwendungszweckLaenge = 27;

    explicit TFrameVorgangLastschrift(QWidget* parent = nullptr);
    ~TFrameVorgangLastschrift() override;

    ui::DataSource* DataSourceKopf; // the engine's current header while active
    // the customer's active accounts, on the main transaction
    std::unique_ptr<fb::Query> IBOQueryBankverbindungen;
    QGroupBox* RzGroupBoxLastschrift;
    QComboBox* ComboBoxBankverbindung;
    QLineEdit* wwDBEditKontoNr;
    QLineEdit* wwDBEditBLZ;
    QLineEdit* wwDBEditBank;
    QLineEdit* wwDBEditVerwendungszweck1;
    QLineEdit* wwDBEditVerwendungszweck2;
    QCheckBox* CheckBoxFesterTermin;
    ui::DbDateEdit* wwDBDateTimePickerTermin;
    ui::LinkLabel* RzURLLabelBankverbindungen;

    // binds to the header and fills the account list
    void Aktivieren();
    // posts the header when it is being edited, unbinds, closes the account list
    void Deaktivieren();

    // the box "Ausführung zu festem Termin" changed (by the user or the program)
    void FesterTerminGeklickt(bool an);
    // an account chosen in the selector (its row in the list)
    void BankverbindungGewaehlt(int zeile);
    // "Bankverbindungen bearbeiten..."
    void BankverbindungenBearbeitenKlick();

private:
    fb::Query* kopf() const;
    void inEdit();
    void kontoUebernehmen();
    void listeFuellen();
    void ausgegraut();
    void aus();
};
