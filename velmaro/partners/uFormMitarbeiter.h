#pragma once
// The employees, who are also the program's users: name and contact data, login name and
// password (stored only as a password hash), user group, the ten rights and the signature.
// All changes stay in the dialog's own transaction until OK.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Message.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
}

class TFormMitarbeiter : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormMitarbeiter(QWidget* parent = nullptr);
    ~TFormMitarbeiter() override;

    std::unique_ptr<fb::Transaction> IB_TransactionMitarbeiter;
    std::unique_ptr<fb::Query> IBOQueryBAS_EMPLOYEES;
    ui::DataSource* DataSourceBAS_EMPLOYEES;
    ui::DataGrid* Grid;
    ui::GridView* GridView;
    QLineEdit* DBEditNachname;
    QLineEdit* DBEditVorname;
    QLineEdit* DBEditLogin;
    QLineEdit* EditKennwort; // never shows the stored value
    QComboBox* DBComboBoxBenutzergruppe;
    QLabel* DBImageUnterschrift;
    QGroupBox* RzGroupBoxRechte;
    QCheckBox* DBCheckBoxRecht[6];
    QGroupBox* RzGroupBoxWeitereDaten;
    QLineEdit* DBEditTelefon;
    QLineEdit* DBEditFax;
    QLineEdit* DBEditEmail;
    QLineEdit* DBEditAbteilung;
    QLineEdit* DBEditPosition;
    QLineEdit* DBEditSonstiges;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionGrafikLaden;
    QAction* ActionGrafikLoeschen;

    void Oeffnen();
    // true when the current row may be saved; otherwise shows why and puts the cursor there
    bool CheckRecord();
    // true when login is the user of the automatic login; aktiv tells whether the login
    // dialog is skipped then. Any error gives false.
    static bool IstUserImAutologin(const QString& login, bool& aktiv);

    void ActionNeuExecute();
    void ActionLoeschenExecute();
    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void ActionGrafikLadenExecute();
    void ActionGrafikLoeschenExecute();
    void AfterScroll();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::optional<ui::MessageRequest> pruefung(QWidget*& feld);
    void vorSpeichern(fb::Query& q);
    void unterschriftZeigen();
    bool bestaetigen();
    void verwerfen();

    bool kennwortGetippt_ = false;
    bool geaendert_ = false; // something was saved or deleted in the dialog's transaction
    bool beendet_ = false;
};

namespace uFormMitarbeiter {
// Opens the editor (only for users of group 20 or more); returns id unchanged.
int Bearbeiten(int id);
}
