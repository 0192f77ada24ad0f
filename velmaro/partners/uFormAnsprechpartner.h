#pragma once
// The contact persons of customers (BAS_CUSTOMERS_CONTACTS) and suppliers
// (BAS_SUPPLIER_CONTACTS): one dialog for a new or an existing contact, always in the
// partner form's transaction and never committing, and the deletion after a question.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataSource;
class MenuButton;
}

class TFormAnsprechpartner : public ui::DialogBase
{
    Q_OBJECT
public:
    // lieferant: the supplier contact table and dialog, else the customer's
    TFormAnsprechpartner(bool lieferant, fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormAnsprechpartner() override;

    const bool Lieferant;
    std::unique_ptr<fb::Query> IBOQueryKontakt;
    std::unique_ptr<fb::Query> IBOQuerySUP_ADDRESSES;
    std::unique_ptr<fb::Query> IBOQuerySUP_TITLES;
    ui::DataSource* DataSourceKontakt;
    QComboBox* DBComboBoxAnrede;
    QComboBox* DBComboBoxTitel;
    QLineEdit* DBEditNachname;
    QLineEdit* DBEditVorname;
    QLineEdit* DBEditPosition;
    QLineEdit* DBEditTelefon1;
    QLineEdit* DBEditTelefon2;
    QLineEdit* DBEditFax;
    QLineEdit* DBEditMobil;
    QLineEdit* DBEditEmail;
    QLabel* LabelEmailSenden;
    QGroupBox* GroupBoxMarketing = nullptr;
    QLineEdit* DBEditGeburtstag = nullptr;
    QCheckBox* DBCheckBoxNewsletter = nullptr;
    QCheckBox* DBCheckBoxSerienbrief = nullptr;
    QMenu* PopupMenuAnrufen;
    QAction* MenuItemTelefon1;
    QAction* MenuItemTelefon2;
    QAction* MenuItemMobil;
    ui::MenuButton* ButtonAnrufen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // the contact's ID after a save, -1000 otherwise
    int Ergebnis = -1000;

    // opens an empty result and appends a contact of partner partnerId
    void NeuOeffnen(int partnerId);
    void Oeffnen(int kontaktId);
    bool CheckRecord();
    void TelefonMenueAnpassen();
    void EmailSendenClick();

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    QString tabelle() const;
    bool bearbeitet() const;
    bool speichern();
    void verwerfen();
    void listenOeffnen();

    bool abbrechen_ = false;
    bool ok_ = false;
};

namespace uFormKundenAnsprechpartner {
// the new contact's ID, or -1000
int Neu(int kundeId, fb::Transaction& transaktion);
// the contact's ID after a save, or -1000
int Bearbeiten(int kontaktId, fb::Transaction& transaktion);
// true when the contact was deleted after the question; the caller resets the references
bool Loeschen(int kontaktId, fb::Transaction& transaktion);
}

namespace uFormLieferantenAnsprechpartner {
int Neu(int lieferantId, fb::Transaction& transaktion);
int Bearbeiten(int kontaktId, fb::Transaction& transaktion);
bool Loeschen(int kontaktId, fb::Transaction& transaktion);
}
