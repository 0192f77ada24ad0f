#pragma once
// The editor of one payment row of a statement line that belongs to an invoice (payment, cash
// discount, surcharge, commission, bank fee) or to a customer's credit. It works inside the
// engine's transaction under a savepoint, so that cancelling undoes exactly its own changes.
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;
struct TOffeneRechnungenAuswahl;

namespace banking {

class TFO_KontoUmsatzBearbeitenDM;

class TFO_KontoUmsatzDetailKunde01 : public ui::DialogBase
{
    Q_OBJECT
public:
    // zeilenID 0: a new row of the engine's current line with the proposed amount
    TFO_KontoUmsatzDetailKunde01(
        TFO_KontoUmsatzBearbeitenDM& dm, int zeilenID, double betrag, QWidget* parent = nullptr);

    // takes the choice of the open-invoice picker ("Rechnung suchen...", "Kunden suchen...")
    void RechnungUebernehmen(const TOffeneRechnungenAuswahl& auswahl);
    void KundeUebernehmen(const TOffeneRechnungenAuswahl& auswahl);

    double Ausgangsbetrag = 0;
    bool ZeileSpeichern = true;
    bool Geaendert = false;
    bool Gespeichert = false; // saved on closing the window

    QRadioButton *cxRadioButtonRechnung = nullptr, *cxRadioButtonKundenguthaben = nullptr;
    QGroupBox* GroupBoxArt = nullptr;
    QRadioButton* ArtButton[5] = {}; // payment, cash discount, surcharge, commission, bank fee
    QDoubleSpinBox* cxDBCalcEditBetrag = nullptr;
    QComboBox* cxDBImageComboBoxMehrwertsteuer = nullptr;
    QLabel *LabelRechnungNr = nullptr, *LabelKunde = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionRechnungSuchen = nullptr,
            *ActionKundenSuchen = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    int gewaehlteArt() const;
    void aktionenAnpassen();
    bool pruefen();
    bool speichern();
    void RechnungSuchen();
    void KundenSuchen();

    TFO_KontoUmsatzBearbeitenDM& dm_;
    int zeilenID_ = 0;
    int rechnungID_ = -1, kundeID_ = -1;
    qint64 rechnungsNr_ = 0;
    bool laden_ = true;
    bool abbrechen_ = false;
};

// A new row for the engine's current line: 1 confirmed, 0 cancelled, -1 error.
int Neu(TFO_KontoUmsatzBearbeitenDM& dm, double betrag);
// An existing row of the current line: 1, 0, -1 as above.
int Bearbeiten(TFO_KontoUmsatzBearbeitenDM& dm, int zeilenID);

} // namespace banking
