#pragma once
// The recipient of one sales document: customer reference, company or private layout,
// salutation, title, names, street, country, postcode, town and contact person. The address
// is typed or taken from the customer master; on saving, a typed customer, changed master
// addresses and a newly typed contact can be written back to the master. The frame writes the
// columns of the header it is bound to and posts the header only when it is deactivated with
// saving.
#include "platform/ui/core/Frame.h"

#include <QString>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
struct TKundenRecord;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataSource;
class LinkLabel;
class LookupCombo;
class ValueListCombo;
} // namespace ui

class TFrameVorgangAdresseingabe : public ui::Frame
{
    Q_OBJECT
public:
    // CUSTID and CONTACTID of a typed address or contact without a master row
    static constexpr int kOhneStammdaten = -1000;

    explicit TFrameVorgangAdresseingabe(QWidget* parent = nullptr);
    ~TFrameVorgangAdresseingabe() override;

    // the header the controls are bound to while active
    ui::DataSource* DataSourceKopf;
    // lookups in the document transaction
    std::unique_ptr<fb::Query> IBOQuerySUP_COUNTRIES, IBOQuerySUP_ADDRESSES, IBOQuerySUP_TITLES;
    ui::DataSource* DataSourceSUP_COUNTRIES;
    // the customer row and the customer's contacts, in the main transaction
    std::unique_ptr<fb::Query> IBOQueryBAS_CUSTOMERS, IBOQueryKontakte;

    ui::LinkLabel* RzURLLabelStammdaten; // "aus den Stammdaten wählen..."
    QLabel* LabelKundennummer; // the customer number, or "-------"
    QLineEdit* EditKundennummer;
    QWidget* RzDBRadioGroupKundenart;
    QButtonGroup* GruppeKundenart;
    QWidget* PanelFirma;
    QWidget* PanelPrivatkunde;
    // company panel
    QLineEdit* wwDBEditVornameFirma; // NAME2, the optional name prefix
    QLineEdit* wwDBEditNameFirma;
    QLineEdit* wwDBEditNamenszusatzFirma;
    QLineEdit* wwDBEditStrasseFirma;
    ui::LookupCombo* wwDBLookupComboLandFirma;
    QLineEdit* wwDBEditPLZFirma;
    QLineEdit* wwDBEditOrtFirma;
    QLabel* LabelKontaktperson;
    ui::LinkLabel* RzURLLabelKontakt; // "(neu...)", "(zurück)" or "(andere)"
    ui::ValueListCombo* wwDBLookupComboAnsprechpartner; // CONTACTID
    QLabel* LabelAnredeVorNachname;
    QComboBox* wwDBComboBoxAnredeKontakt;
    QLineEdit* wwDBEditVornameKontakt;
    QLineEdit* wwDBEditNachnameKontakt;
    // private panel
    QComboBox* wwDBComboBoxAnredePrivat;
    QComboBox* wwDBComboBoxTitelPrivat;
    QLineEdit* wwDBEditNachnamePrivat;
    QLineEdit* wwDBEditVornamePrivat;
    QLineEdit* wwDBEditStrassePrivatkunde;
    ui::LookupCombo* wwDBLookupComboLandPrivat;
    QLineEdit* wwDBEditPLZPrivat;
    QLineEdit* wwDBEditOrtPrivat;
    // below the panels
    ui::LinkLabel* RzURLLabelFelderLeeren;
    QCheckBox* CheckBoxKundeSpeichern; // "Kunden in den Stammdaten speichern"
    ui::LinkLabel* RzURLLabelWeitereKundendaten;
    // the company panel's context menu: calling and mailing the document's customer
    QMenu* PopupMenuFirma;
    QMenu* MenuKundenAnrufen;
    QMenu* MenuEmailSenden;

    // mode 0 the document editor (the engine's current header), 1 and 2 the partial delivery
    // and partial invoice (kopf: their header; nothing is written to the master)
    void Aktivieren(int modus, fb::Query* kopf = nullptr);
    // 1 saved, 0 cancelled, 255 when a new customer could not be created
    int Deaktivieren(bool speichern);

    void KundenUebernehmen(int kundeID, bool konditionen);
    void AnsprechpartnerUebernehmen(int kontaktID);
    // the automatic check of a typed company or last name against the master
    void KundeneingabePruefen(QLineEdit* edit);
    void LayoutAnpassen(bool mitKunde);
    void FelderLeeren();
    // the new customer's id, -1 on failure
    int KundenImKundestammSpeichern();
    void AenderungenAnKundendatenSpeichern(int kundeID);
    // the new contact's id, -1 on failure
    int AnsprechpartnerSpeichern(int kundeID);
    void WeitereKundendatenAnzeigen();
    void StammdatenWaehlen(); // "aus den Stammdaten wählen..."
    void KundennummerEingegeben();
    void KontaktLinkKlick();
    // fills the context menu for the customer of the engine's current header
    void KontextmenueAnpassen();

    bool editorModus() const { return editorModus_; }
    bool kundeGeaendert() const { return kundeGeaendert_; }
    bool kontaktGeaendert() const { return kontaktGeaendert_; }
    bool ausStammdaten() const { return ausStammdaten_; }
    fb::Query* kopf() const { return kopf_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void feldGeaendert(int feld);
    void AufAenderungDerKundendatenReagieren();
    void AufAenderungDerAnsprechpartnerdatenReagieren();
    void AktiviereDBControls(bool an);
    void AnredenFuellen();
    void TitelFuellen();
    void kontakteOeffnen(int kundeID);
    void kundennummerEditAus();
    void kontaktTippModus();
    void kontaktListenModus();
    void panelsZeigen();
    void plzOrtSuchen(bool ort);
    void kundeSuchenMitText(const QString& text, int nummer);
    void lookupsSchliessen();
    void inEdit();
    QVariant wert(const char* feld) const;
    // the header's main address (form of address to city) into the customer record
    void hauptanschriftUebernehmen(TKundenRecord& r) const;
    void setzen(const char* feld, const QVariant& wert);
    fb::Transaction& kundenTransaktion() const;

    fb::Query* kopf_ = nullptr;
    bool editorModus_ = false;
    bool aktiv_ = false;
    bool kundeGeaendert_ = false;
    bool kontaktGeaendert_ = false;
    bool ausStammdaten_ = false;
    bool kundeGelesen_ = false; // the customer query has read a row (main transaction from then on)
    int gemerkterKontakt_ = -1;
    double vorherigerRabatt_ = 0;
};
