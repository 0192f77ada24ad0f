#pragma once
// The difference dialog "Abgleich...": how the difference between a payment and the open
// amount of an invoice or of a customer account is to be booked, and the VAT rate of a credit.
#include "platform/rtl/Money.h"
#include "platform/ui/core/DialogBase.h"

#include <QDate>

#include <optional>

class QComboBox;
class QLabel;
class QRadioButton;
namespace ui {
class GradientPanel;
}

// the cash discount the invoice's payment term grants, for an underpayment of one invoice
struct TSkontoBedingung
{
    double Prozent = 0; // of the invoice total; 0: the term grants none
    QDate LetzterTag; // the last day it may be taken
    QDate Zahlungsdatum;

    // the discount the term grants on the total, rounded to cents; zero after its last day or
    // without one
    rtl::Money Zustehend(double rechnungsbetrag) const;
};

namespace fb {
class Transaction;
}

// The cash discount of the invoice's payment term (its percentage and the days after the invoice
// date) for a payment of that date; without a term percentage none.
TSkontoBedingung SkontoDerRechnung(fb::Transaction& transaktion, int rechnungID, const QDate& zahlungsdatum);

class TFormZahlungseingangOptionen : public ui::DialogBase
{
    Q_OBJECT
public:
    // amounts already rounded to cents
    TFormZahlungseingangOptionen(bool kundenkonto, int anzahlOffeneRechnungen, double rechnungsbetrag,
        double zahlungsbetrag, double offenerBetrag, double bezahlt, QWidget* parent = nullptr,
        const TSkontoBedingung* skonto = nullptr);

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

    // with the choice "Skontoabzug": whether the shortfall is the term's discount, else whether
    // the user confirms it (the question names amount and percentage)
    bool SkontoBestaetigt();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void OptionClick();

    bool minderbetrag_ = false;
    std::optional<TSkontoBedingung> skonto_;
    double rechnungsbetrag_ = 0;
    rtl::Money differenz_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the dialog: the chosen way 1 to 3, 0 when cancelled. Payment, open and paid amounts
// are rounded to cents first. The VAT code is handed out only in the overpayment layout and
// for the choices 1 and 3; otherwise mwstCode keeps its value.
// With the invoice's cash-discount term (skonto) an underpayment that is exactly the term's
// discount inside its days is proposed as discount, and a discount beyond the term's percentage
// or after its days is asked about before the dialog closes.
int ZahlungseingangoptionenAnzeigen(bool kundenkonto, int& mwstCode, int anzahlOffeneRechnungen, double rechnungsbetrag,
    double zahlungsbetrag, double offenerBetrag, double bezahlt, const TSkontoBedingung* skonto = nullptr);
