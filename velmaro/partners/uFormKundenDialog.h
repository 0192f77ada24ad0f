#pragma once
// The customer dialog: one row of BAS_CUSTOMERS with its contacts, bank accounts, conditions,
// user-definable fields and documents folder, in the dialog's own transaction or the
// caller's. The main address is posted after every change; a delivery or invoice address
// that still equals it follows it.
#include "velmaro/partners/uPartnerFormBasis.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class TFormKunden : public TPartnerFormBasis
{
    Q_OBJECT
public:
    // transaktion: the caller's (nothing is committed or rolled back then), else the own one
    explicit TFormKunden(fb::Transaction* transaktion = nullptr, QWidget* parent = nullptr);
    ~TFormKunden() override;

    std::unique_ptr<fb::Transaction> IB_TransactionKunden;
    std::unique_ptr<fb::Query> IBOQueryBAS_CUSTOMERS;
    std::unique_ptr<fb::Query> IBOQueryBAS_CUSTOMERS_CONTACTS;
    std::unique_ptr<fb::Query> IBOQueryBAS_CUSTOMERS_BANKACCOUNTS;
    std::unique_ptr<fb::Query> IBOQuerySUP_COUNTRIES;
    std::unique_ptr<fb::Query> IBOQuerySUP_CUSTCATEGORIES;
    std::unique_ptr<fb::Query> IBOQuerySUP_PAYCONDITIONS;
    std::unique_ptr<fb::Query> IBOQuerySUP_DELCONDITIONS;
    std::unique_ptr<fb::Query> IBOQuerySUP_RATELISTS;
    std::unique_ptr<fb::Query> IBOQuerySUP_ADDRESSES;
    std::unique_ptr<fb::Query> IBOQuerySUP_TITLES;
    ui::DataSource* DataSourceBAS_CUSTOMERS;
    ui::DataSource* DataSourceBankverbindungen;

    ui::PageControl* PageControlKunden;
    // Adresse
    QLineEdit* DBEditKundennummer;
    QRadioButton* RadioFirma;
    QRadioButton* RadioPrivat;
    QLabel* LabelAnrede;
    QComboBox* DBComboBoxAnrede;
    QLabel* LabelTitel;
    QComboBox* DBComboBoxTitel;
    QLabel* LabelName1;
    QLineEdit* DBEditName1;
    QLabel* LabelName2;
    QLineEdit* DBEditName2;
    QLabel* LabelName3;
    QLineEdit* DBEditName3;
    QLineEdit* DBEditStrasse;
    ui::LookupCombo* DBLookupLand;
    QLineEdit* DBEditPlz;
    QLineEdit* DBEditOrt;
    QGroupBox* GroupBoxWebshop;
    QCheckBox* DBCheckBoxWebshop;
    QLabel* LabelLogin;
    QLineEdit* DBEditLogin;
    QLineEdit* DBEditWebshopNummer;
    QLineEdit* DBEditGeburtstag;
    QCheckBox* DBCheckBoxNewsletter;
    QCheckBox* DBCheckBoxSerienbrief;
    // Liefer-/Rechnungsadresse (index 0 delivery, 1 invoice)
    struct TZusatzAnschrift
    {
        QGroupBox* Gruppe;
        QComboBox* Anrede;
        QComboBox* Titel;
        QLineEdit* Name1;
        QLineEdit* Name2;
        QLineEdit* Name3;
        QLineEdit* Strasse;
        ui::LookupCombo* Land;
        QLineEdit* Plz;
        QLineEdit* Ort;
        QLineEdit* Telefon;
        QLineEdit* Fax;
        QLineEdit* Email;
        QLabel* EmailSenden;
        ui::LookupCombo* Kontakt;
    } ZusatzAnschrift[2];
    // Konditionen
    QLabel* LabelPreisliste;
    ui::LookupCombo* DBLookupPreisliste;
    QPushButton* ButtonNeuePreisliste;
    QLineEdit* DBEditDebitorNr;
    QLabel* LabelDebitorHinweis;
    ui::LookupCombo* DBLookupZahlungskondition;
    ui::LookupCombo* DBLookupLieferkondition;
    ui::LookupCombo* DBLookupBankverbindung;
    QPushButton* ButtonNeueZahlungskondition;
    QPushButton* ButtonNeueLieferbedingung;
    QPushButton* ButtonBankverbindungen;
    QLineEdit* DBEditUstId;
    QPushButton* ButtonUstIdPruefen;
    QCheckBox* DBCheckBoxNetto;
    QCheckBox* CheckBoxLimit;
    ui::DbNumberEdit* DBEditLimit;
    // Statistik
    ui::LookupCombo* DBLookupKategorie;
    QPushButton* ButtonNeueKategorie;
    QLabel* LabelStatistik[2][3]; // [orders, turnover][last year, this year, total]

    void Oeffnen(int id);
    // ten texts, "keins" for not given
    void NeuOeffnen(const QStringList& vorgaben);

    bool CheckRecord();
    bool KundennummerDoppelt();
    bool KundenSpeichern();
    void LayoutAnpassen();
    void SeiteVorbereiten(int seite) override;
    void DokumentenOrdnerAktualisieren();

    void KontaktNeu() override;
    void KontaktBearbeiten() override;
    void KontaktLoeschen() override;
    void BankverbindungenClick();
    void UstIdPruefenClick();
    void FunktionenMenueOeffnen() override;
    // while leaving a postcode or town field: the other field from the postcode store
    void PlzOrtVervollstaendigen(int anschrift, bool plzVerlassen, bool geaendert);

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the delivery (0) or invoice (1) address group of its page
    void zusatzAnschriftAufbauen(QWidget* seite, int i, ui::DataSource* laender);
    // the handlers of the buttons, check boxes and edits
    void verbinden();
    bool bearbeitet() const;
    bool speichernUndWeiter();
    void nachOeffnen();
    void vorSpeichern(fb::Query& q) override;
    void hauptanschriftGeaendert(const QString& spalte);
    void hauptanschriftMerken();
    void nachAdressAenderungSpeichern();
    void kontakteZaehlen();
    void enablingAnpassen() override;
    void lookupEditor(int welcher);
    bool debitorAusKundennummer() const;
    bool ustIdBestaetigt_ = false;
    bool speichernAusstehend_ = false;
    QHash<QString, QVariant> hauptanschrift_; // the main address columns as last posted
    QHash<QWidget*, QString> eingangsText_; // text of a postcode or town field when entered
    std::vector<std::vector<QWidget*>> anschriftZeilen_; // the rows of the group "Anschrift"
};

namespace uFormKunden {
// Opens customer id: its ID after a save, -1000 after a cancel.
int Bearbeiten(int id, fb::Transaction* transaktion = nullptr);
// A new customer from ten texts (kind, salutation, title, NAME1, NAME2, NAME3, street,
// country, postcode, town; "keins" = not given): the new ID, or -1000.
int Neu(const QString& kundenart, const QString& anrede, const QString& titel, const QString& name1,
    const QString& name2, const QString& name3, const QString& strasse, const QString& land, const QString& plz,
    const QString& ort, fb::Transaction* transaktion = nullptr);
}
