#pragma once
// The company fields of the dialog "Konfiguration" and of the set-up wizard, bound to the
// company row: the address with postcode and town assistance, the tax office chosen through
// the state's offices, the tax number checked on leaving it, and the check of the fields.
#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class TFO_KonfigurationFirmendatenDM;
namespace ui {
class DataSource;
}

class TFirmendatenSeite : public QWidget
{
    Q_OBJECT
public:
    TFirmendatenSeite(TFO_KonfigurationFirmendatenDM& dm, ui::DataSource* firma, QWidget* parent = nullptr);

    // fills the countries, the state and the tax offices from the company row
    void Anzeigen();
    // writes what was typed into the company row (when it is being edited)
    void Uebernehmen();
    // the required fields in order and the tax-number question; a failure calls the
    // failure hook, focuses the field and shows the message
    bool Pruefen();
    // shows the labels of the required fields in bold
    void MarkierePflichtfelder();
    // run before a failure is shown (the dialog switches to the company group)
    std::function<void()> VorFehler;

    QLineEdit *EditFirmenname = nullptr, *EditName2 = nullptr, *EditArt = nullptr, *EditStrasse = nullptr,
              *EditPLZ = nullptr, *EditOrt = nullptr, *EditTelefon = nullptr, *EditFax = nullptr, *EditEMail = nullptr,
              *EditSteuernummer = nullptr, *EditUStId = nullptr;
    QComboBox *ComboLand = nullptr, *ComboBundesland = nullptr, *ComboFinanzamt = nullptr;
    std::array<QLabel*, 7> LabelFinanzamt {};

private:
    void plzVerlassen();
    void ortVerlassen();
    // Leaving the postcode (richtung 0) or the town (1): looks up the other one and writes it
    // to the column zielFeld, then the tax office of the postcode.
    void ortPlzErgaenzen(bool& geaendert, QLineEdit* eingabe, QLineEdit* andere, int richtung, const char* zielFeld);
    void finanzamtSuchen(const QString& plz);
    void finanzaemterFiltern();
    void finanzamtAnzeigen();
    void steuernummerVerlassen();
    void fehler(QWidget* feld, const QString& text);

    TFO_KonfigurationFirmendatenDM& dm_;
    ui::DataSource* firma_;
    bool lesen_ = false;
    bool plzGeaendert_ = false, ortGeaendert_ = false;
};
