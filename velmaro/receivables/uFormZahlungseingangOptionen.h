#pragma once
// The difference dialog "Abgleich...": how the difference between a payment and the open
// amount of an invoice or of a customer account is to be booked, and the VAT rate of a credit.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QLabel;
class QRadioButton;
namespace ui {
class GradientPanel;
}

class TFormZahlungseingangOptionen : public ui::DialogBase
{
    Q_OBJECT
public:
    // amounts already rounded to cents
    TFormZahlungseingangOptionen(bool kundenkonto, int anzahlOffeneRechnungen, double rechnungsbetrag,
        double zahlungsbetrag, double offenerBetrag, double bezahlt, QWidget* parent = nullptr);

    // the underpayment layout of a single invoice (no VAT choice)
    bool Minderbetrag() const { return minderbetrag_; }
    // the number of the selected choice, 1 to 3 (0 when none)
    int Auswahl() const;
    int MehrwertsteuerCode() const;

    QLabel* LabelErklaerung = nullptr;
    QLabel *LabelRechnungsbetrag = nullptr, *LabelBereitsAngezahlt = nullptr, *LabelZahlungseingangsbetrag = nullptr,
           *LabelOffenerBetrag = nullptr, *LabelDifferenz = nullptr;
    QLabel *LabelRechnungsbetragWert = nullptr, *LabelBereitsAngezahltWert = nullptr,
           *LabelZahlungseingangsbetragWert = nullptr, *LabelOffenerBetragWert = nullptr, *LabelDifferenzWert = nullptr;
    QRadioButton* RadioButtonOption[3] = {};
    QLabel* LabelMehrwertsteuer = nullptr;
    QComboBox* ComboBoxMehrwertsteuer = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

protected:
    void FormShow() override;

private:
    void OptionClick();

    bool minderbetrag_ = false;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the dialog: the chosen way 1 to 3, 0 when cancelled. Payment, open and paid amounts
// are rounded to cents first. The VAT code is handed out only in the overpayment layout and
// for the choices 1 and 3; otherwise mwstCode keeps its value.
int ZahlungseingangoptionenAnzeigen(bool kundenkonto, int& mwstCode, int anzahlOffeneRechnungen, double rechnungsbetrag,
    double zahlungsbetrag, double offenerBetrag, double bezahlt);
