#pragma once
// The paid-invoice dialog "Abgleich...": what to do with an amount assigned to an invoice
// that is already fully paid.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QLabel;
class QRadioButton;
namespace ui {
class GradientPanel;
}

class TFormZahlungseingangOptionenBezahlteRechnung : public ui::DialogBase
{
    Q_OBJECT
public:
    // amounts already rounded to cents
    TFormZahlungseingangOptionenBezahlteRechnung(
        bool optionenAnbieten, double zahlungsbetrag, double rechnungsbetrag, QWidget* parent = nullptr);

    // 1 surcharge, 2 delete and book anew (positive payment); 3 bank fee, 4 negative credit
    int Auswahl() const;
    int MehrwertsteuerCode() const;

    QLabel* LabelErklaerung = nullptr;
    QLabel *LabelZahlungseingangsbetrag = nullptr, *LabelRechnungsbetrag = nullptr, *LabelDifferenz = nullptr;
    QLabel *LabelZahlungseingangsbetragWert = nullptr, *LabelRechnungsbetragWert = nullptr,
           *LabelDifferenzWert = nullptr;
    QRadioButton *RadioButtonOption1 = nullptr, *RadioButtonOption2 = nullptr;
    QLabel* LabelMehrwertsteuer = nullptr;
    QComboBox* ComboBoxMehrwertsteuer = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

protected:
    void FormShow() override;

private:
    bool positiv_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the dialog: 0 cancelled, 1 book as surcharge, 2 delete the existing payment rows and
// book anew, 3 book the rest as bank fee, 4 book the rest as negative credit (the VAT code is
// handed out only then). Without optionenAnbieten a positive amount can only become a surcharge.
int OptionenZurBezahltenRechnungAnzeigen(
    bool optionenAnbieten, int& mwstCode, double zahlungsbetrag, double rechnungsbetrag);
