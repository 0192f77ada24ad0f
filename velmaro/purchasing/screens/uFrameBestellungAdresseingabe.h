#pragma once
// The supplier address of the open purchase order: the supplier and contact person, chosen
// from the supplier master or typed freely, optionally stored back into the master; and the
// dialog "Adresse ändern" that shows the frame alone.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"
#include "velmaro/core/data/uUN_Recordtypen.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataSource;
class LinkLabel;
class LookupCombo;
} // namespace ui

// Services of later subsystems the purchase-order screens call; filled by the program.
struct TBestellMaskenDienste
{
    // Writes a new supplier (SUPPNO from the number range) with its main contact in
    // transaktion: the supplier's id, -1 after a failure it showed. Empty: -1.
    std::function<int(fb::Transaction* transaktion, TLieferantenRecord& lieferant)> LieferantenAnlegen;
    // The supplier editor on an existing supplier in transaktion. Empty: nothing is shown.
    std::function<void(int lieferantID, fb::Transaction& transaktion)> LieferantBearbeiten;
};
TBestellMaskenDienste& BestellMaskenDienste();

class TFrameBestellungAdresseingabe : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameBestellungAdresseingabe(QWidget* parent = nullptr);
    ~TFrameBestellungAdresseingabe() override;

    void Aktivieren();
    // with speichern the ticked save box creates or updates the supplier and the header is
    // posted (1; 255 when creating the supplier failed), otherwise the header's pending
    // changes are cancelled (0)
    unsigned char Deaktivieren(bool speichern);

    void LieferantenUebernehmen(int lieferantID);
    void AnsprechpartnerUebernehmen(int kontaktID);
    // the new supplier's id, -1 after a failure
    int LiferantenImLiferantenstammSpeichern();
    // writes name and address of the header into the master supplier; a documents folder
    // named after the old name is renamed once the document transaction commits
    void AenderungenAnLieferantendatenSpeichern(int lieferantID);
    // the new contact's id, -1 after a failure
    int AnsprechpartnerSpeichern(int lieferantID);
    void FelderLeeren();
    // 0: no supplier yet (contact typed), 1: a supplier
    void LayoutAnpassen(int modus);
    // leaving "Firmenname:": a typed name of no master supplier is a typed supplier (-1000)
    void KundeneingabePruefen();
    // leaving the supplier-number field
    void LieferantennummerPruefen();
    void StammdatenWaehlen(const QString& suchtext = QString());
    void KontaktLinkKlick();
    // "weitere Lieferantendaten...": a new supplier saved first, a changed one saved when wanted, then its form
    void WeitereDatenKlick();
    // fills "&Lieferanten anrufen..." and "E-Mail senden an Lieferanten" for the header's supplier
    void KontextmenueAnpassen();

    bool LieferantGeaendert() const { return lieferantGeaendert_; }
    bool KontaktGeaendert() const { return kontaktGeaendert_; }

    ui::DataSource* DataSourceKopf;
    std::unique_ptr<fb::Query> IBOQuerySUP_COUNTRIES, IBOQueryKontakte;
    ui::DataSource* DataSourceSUP_COUNTRIES;
    QLabel* LabelLieferantennummer;
    QLineEdit* EditLieferantennummer;
    QLineEdit *EditFirmenname, *EditNamenszusatz, *EditStrasse, *EditPLZ, *EditOrt;
    ui::LookupCombo* LookupComboLand;
    QComboBox* ComboBoxAnrede;
    QLineEdit *EditVorname, *EditNachname;
    QComboBox* ComboBoxAnsprechpartner;
    ui::LinkLabel* LinkKontakt;
    ui::LinkLabel* LinkStammdaten;
    ui::LinkLabel* LinkFelderLeeren;
    ui::LinkLabel* LinkWeitereDaten;
    QCheckBox* CheckBoxSpeichern;
    QMenu* PopupMenuLieferant;
    QMenu* MenuLieferantenAnrufen;
    QMenu* MenuEmailSenden;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    fb::Query& kopf() const;
    fb::Transaction& transaktion() const;
    void kontakteLesen(int lieferantID);
    void adresseGeaendert();
    void kontaktGetippt();
    void speicherBoxZeigen(bool an);
    // leaving the postcode (the town) completes the town (the postcode) from the postcode store
    void ortPlzErgaenzen(bool ortFeld);
    int lieferantID() const; // SUPPLIERID, 0 when empty

    bool reagieren_ = false;
    bool speicherBoxErlaubt_ = true;
    bool ausStamm_ = false;
    bool lieferantGeaendert_ = false;
    bool kontaktGeaendert_ = false;
    int gemerkterKontakt_ = -1;
    int gemerkterLieferant_ = 0;
    double gemerkterRabatt_ = 0;
};

// "Adresse ändern": the address frame with OK and "Abbrechen"
class TFormBestellAdresse : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormBestellAdresse(QWidget* parent = nullptr);
    TFrameBestellungAdresseingabe* FrameBestellungAdresseingabe1;
    QAction *ActionOK, *ActionAbbrechen;
};

// the address dialog of the open purchase order: 1 saved, 0 cancelled, 255 failed
unsigned char AdresseBearbeiten();
