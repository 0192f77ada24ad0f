#pragma once
// The payment terms on five tabs, one per kind of payment, with their texts and dunning
// schedule. Without a caller's transaction every change stays in the editor's own
// transaction until OK.
#include "platform/ui/core/DialogBase.h"

#include <QList>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataSource;
class GridView;
class MenuButton;
class PageControl;
}

// TZahlungsbedingungsArt
enum TZahlungsbedingungsArt : int {
    zbDebitorisch = 1,
    zbDirekterAusgleich = 2,
    zbLastschrift = 3,
    zbKreditkarte = 4,
    zbSonstiges = 5,
};

class TFormStammdatenZahlungsarten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormStammdatenZahlungsarten(fb::Transaction* transaktion, QWidget* parent = nullptr);
    ~TFormStammdatenZahlungsarten() override;

    std::unique_ptr<fb::Transaction> IB_TransactionZahlungsarten;
    std::unique_ptr<fb::Query> IBOQuerySUP_PAYCONDITIONS;
    std::unique_ptr<fb::Query> IBOQueryTextbausteine; // the dunning text modules
    ui::DataSource* DataSourceSUP_PAYCONDITIONS;
    ui::DataSource* DataSourceTextbausteine;
    ui::PageControl* PageControlArten;
    ui::GridView* GridView[5];
    QLineEdit* DBEditName[5];
    QButtonGroup* DBRadioGroupBezahlt;
    QComboBox* DBComboBoxVersuche;
    ui::PageControl* PageControlTexte;
    QPlainTextEdit* DBMemoText[3]; // quotes, order confirmations, invoices
    ui::MenuButton* RzMenuButtonVerschieben;
    ui::MenuButton* RzMenuButtonVariable;
    QMenu* PopupMenuVariable;
    QList<QAction*> MenuZahlungsziel; // the entries for invoice texts of kinds 1 and 5
    QCheckBox* DBCheckBoxMahnwesenDeaktivieren;
    QLabel* LabelTextbausteine;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionAendernIn[5];

    void Oeffnen();
    // the kind of the tab shown (1 to 5)
    int AktuelleArt() const;
    bool ArtZeigen(int art); // shows the tab of a kind as the user would choose it (false: refused)

    void ActionNeuExecute();
    void ActionLoeschenExecute();
    void ActionAendernInExecute(int art);
    void MenuVarEinfuegen(const QString& platzhalter);
    void FunktionenAktivieren();
    void StdZahlungsartSperren();
    // shows the sentence an invoice prints while "Text auf Rechnungen" is empty as that
    // field's proposal
    void VorschlagZeigen();

protected:
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the direct debits' page and the dunning options
    void lastschriftSeiteBauen(QWidget* seite);
    void mahnoptionenBauen(QWidget* client);
    void vorSpeichern(fb::Query& q);
    void artGewechselt();
    void zahlungszielEintraege();
    bool hatZeilen() const;

    fb::Transaction* transaktion_; // the caller's or the own
    bool beendet_ = false;
    bool schliessenPerKnopf_ = true;
};

// Opens the editor; with a transaction it works in it and leaves commit and rollback to the
// caller, without one in its own (committed after OK). True after OK.
bool ZahlungsartenBearbeiten(fb::Transaction* transaktion = nullptr);
