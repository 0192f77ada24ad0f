#pragma once
// The group "Einstellungen" of "Konfiguration": the client firm's basic settings (country,
// currency and price format, default unit, terms, VAT rates, price kind, rounding, decimals),
// the dunning fees and the calendar colours and labels. Every check runs before the first
// write; all writes go through the dialog's working transaction, so "Abbrechen" undoes them.
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"

#include <QColor>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFO_KonfigurationFirmendatenDM;

class TEinstellungenGruppe : public TKonfigurationSchritt
{
public:
    // fills `seite`; `zeigen` brings the page to the front before a message
    TEinstellungenGruppe(QWidget* seite, TFO_KonfigurationFirmendatenDM& dm, std::function<void()> zeigen);
    TEinstellungenGruppe(TFO_KonfigurationFirmendaten01& form, TFO_KonfigurationFirmendatenDM& dm);
    // adds its pages to `seiten` itself (a dialog with one row of pages)
    TEinstellungenGruppe(QTabWidget* seiten, TFO_KonfigurationFirmendatenDM& dm);

    bool auslesen() override;
    bool pruefen() override;
    bool speichern() override;

    // the colour of a calendar box (0 letters .. 5 purchase orders) as the user picked it
    void FarbeSetzen(int index, int colorref);
    int Farbe(int index) const { return farben_[size_t(index)]; }

    // the pages in the order grundeinstellungen, netzwerk, kalender, ESR, sonstiges
    enum Seite : int { SeiteGrund, SeiteNetzwerk, SeiteKalender, SeiteESR, SeiteSonstiges };
    QTabWidget* Tabs = nullptr;
    std::array<QWidget*, 5> Seiten {};
    // ESR only in Swiss installations; "Sonstiges" with the groups the installation offers
    void SeitenSichtbarkeitAnwenden();
    QLineEdit *Laenderkuerzel = nullptr, *Waehrungskuerzel = nullptr, *StdLieferzeit = nullptr, *MwSt1 = nullptr,
              *MwSt2 = nullptr;
    QComboBox *Preisformat = nullptr, *StdEinheit = nullptr, *StdZahlungsart = nullptr, *StdLieferbedingung = nullptr;
    QRadioButton *MwSt1Standard = nullptr, *MwSt2Standard = nullptr, *Nettopreise = nullptr, *Bruttopreise = nullptr;
    QCheckBox* SchweizerRundung = nullptr;
    QSpinBox* Nachkommastellen = nullptr;
    std::array<QLineEdit*, 4> Mahngebuehr {};
    std::array<QLabel*, 4> LabelMahngebuehr {};
    std::array<QPushButton*, 6> FarbFelder {};
    std::array<QLineEdit*, 10> Beschriftungen {};
    // ESR
    QCheckBox* ESRAktiv = nullptr;
    QLineEdit *ESRKundennummer = nullptr, *BESRBankindex = nullptr, *BESRBankname1 = nullptr, *BESRBankname2 = nullptr,
              *ESRImportpfad = nullptr;
    QComboBox *ESRVerfahren = nullptr, *ESRBankverbindungen = nullptr;
    QPushButton* ButtonBankverbindungen = nullptr;
    std::array<QLineEdit*, 4> ESRAbsender {};
    // SMS gateway; the password field stays empty, a stored password is only named beside it
    QComboBox* SMSAnbieter = nullptr;
    QLineEdit *SMSBenutzer = nullptr, *SMSPasswort = nullptr, *SMSAbsender = nullptr;
    QLabel* SMSPasswortGespeichert = nullptr;
    // default invoice customer (option 600); the chosen id, 0 none
    QGroupBox *GruppeVorgabe = nullptr, *GruppeSMS = nullptr;
    QCheckBox* VorgabeKunde = nullptr;
    QLabel* VorgabeKundeAnschrift = nullptr;
    int VorgabeKundeId = 0;
    // network optimisation of this workstation's client database
    QRadioButton *OptimierungAktiv = nullptr, *OptimierungAus = nullptr;
    QSpinBox* AnzahlDatensaetze = nullptr;
    QCheckBox* Events = nullptr;

private:
    void aufbauen();
    void seiteHinzufuegen(Seite seite, QWidget* tab, const QString& titel);
    void grundAufbauen();
    void kalenderAufbauen();
    void esrAufbauen();
    void sonstigesAufbauen();
    void netzwerkAufbauen();
    void vorgabeKundeZeigen(int id);
    void bankverbindungenBearbeiten();
    bool netzwerkSpeichern();
    bool esrPruefen();
    bool esrSpeichern();
    bool smsSpeichern();
    bool fehler(int tab, QWidget* feld, const QString& text);
    bool optionSchreiben(int id, const QString& wert);
    bool grundSpeichern();
    bool kalenderSpeichern();

    QWidget* seite_;
    TFO_KonfigurationFirmendatenDM& dm_;
    std::function<void()> zeigen_;
    std::array<int, 6> farben_ {};
    bool farbeGeaendert_ = false;
};

// The customer search of the default invoice customer: the chosen id, -1000 when cancelled.
// Empty: no search, the box stays clear.
std::function<int()>& EinstellungenKundenSuche();
// The editor of the own bank accounts: >0 when confirmed, `konto` the account chosen there.
// Empty: the button "&Bankverbindungen..." is hidden.
std::function<int(int& konto)>& EinstellungenBankverbindungen();

// fills the groups "Einstellungen" and "Nummernkreise" of a "Konfiguration" dialog
void EinstellungsSchritteEinsetzen(TFO_KonfigurationFirmendaten01& form);
