/*
 * Carries one booking account between its input widgets and the data module, which owns the query
 * and the rules for writing the row. The form holds that module only by reference, so the module
 * has to outlive it; Anzeigen ensures this by creating the module first and the form second.
 */
#pragma once
// The window of the booking-account editor "FiBuKonto-Einstellungen".
#include "platform/ui/core/DialogBase.h"

class QCheckBox;
class QLineEdit;
class QWidget;
class TFO_FiBuKontoEinstellungenDM;

namespace ui {
class DataSource;
class DbNumberEdit;
class ValueListCombo;
} // namespace ui

class TFO_FiBuKontoEinstellungen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_FiBuKontoEinstellungen01(TFO_FiBuKontoEinstellungenDM& dm, QWidget* parent = nullptr);

    ui::DataSource* DataSourceKonto;
    ui::DbNumberEdit* EditKonto;
    QLineEdit* EditBezeichnung;
    ui::ValueListCombo* ComboBoxKontoart;
    ui::ValueListCombo* ComboBoxAnzeigeIn;
    ui::ValueListCombo* ComboBoxSteuerart;
    ui::DbNumberEdit* EditStandardSteuersatz;
    QCheckBox* CheckBoxAutomatikkonto;
    ui::DbNumberEdit* EditNichtAbziehbarerAnteil;
    ui::DbNumberEdit* EditZuVerwendendesKonto;
    ui::DbNumberEdit* EditAnfangsbestand;
    QCheckBox* CheckBoxAuswertungUmsatzsteuer;
    QLineEdit* EditPositionUStVA;
    QLineEdit* EditPositionUStErklaerung;
    QCheckBox* CheckBoxEUERGetrennt;
    QWidget* PanelEUERGesamt;
    QLineEdit* EditEUERGesamt;
    ui::ValueListCombo* ComboBoxSachgebiet;
    QWidget* PanelEUERGetrennt;
    QLineEdit* EditEUERSoll;
    ui::ValueListCombo* ComboBoxSachgebietSoll;
    QLineEdit* EditEUERHaben;
    ui::ValueListCombo* ComboBoxSachgebietHaben;
    QAction *ActionOK, *ActionAbbrechen;

    // Anzeigen accepts the dialog only when the result is mrOk and the row is no longer in edit or
    // insert state. The row therefore has to be posted before the form closes with mrOk, or the
    // input is cancelled.
    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void reject() override; // the close box asks whether to save

protected:
    void FormShow() override;

private:
    void feldGeaendert(int feld);
    void panelsSetzen();
    // writes the account; a database error is shown and answers false
    bool speichern();
    void anteilSetzen();

    TFO_FiBuKontoEinstellungenDM& dm_;
    bool abbrechen_ = false;
    bool speichert_ = false;
};
