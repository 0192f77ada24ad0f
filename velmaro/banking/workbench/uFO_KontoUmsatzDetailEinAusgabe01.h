#pragma once
// "Buchung Einnahme / Ausgabe": one payment row that books part of a statement line as income
// or expense on a booking category, with its gross amount and VAT code. The row is written
// into the statement-line engine's transaction; the caller's save decides.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QDoubleSpinBox;

namespace banking {

class TFO_KontoUmsatzBearbeitenDM;
class TKategorieAuswahl;

class TFO_KontoUmsatzDetailEinAusgabe01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_KontoUmsatzDetailEinAusgabe01(TFO_KontoUmsatzBearbeitenDM& dm, double betrag, QWidget* parent = nullptr);

    // the chosen category: its account number takes over ACCOUNTNO and the account's VAT code
    void KategorieGewaehlt(const QString& text);
    // "Wählen...": the booking-category picker
    void KontoWaehlen();
    bool DatenPruefen();
    bool DatenSpeichern(); // the new row's ID in GespeicherteID
    int GespeicherteID = 0;
    int Kontonummer = 0; // the remembered account of the category
    bool Geaendert = false;

    QDoubleSpinBox* cxDBCalcEditBetrag = nullptr;
    TKategorieAuswahl* Kategorie = nullptr;
    QComboBox* cxDBImageComboBoxMehrwertsteuer = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionKontoWaehlen = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    TFO_KontoUmsatzBearbeitenDM& dm_;
    bool abbrechen_ = false;
    bool laden_ = true;
};

// A new income or expense row of the engine's current line, preset with betrag (the amount of
// the line not yet explained): 1 saved, 0 cancelled, -1 failed to prepare or show.
int NeueEinAusgabe(TFO_KontoUmsatzBearbeitenDM& dm, double betrag);

} // namespace banking
