#pragma once
// The reversal-fee dialog "Bankgebühren": the bank fee of a payment reversal.
#include "platform/ui/core/DialogBase.h"

class QLabel;
namespace ui {
class DbNumberEdit;
}

class TFormZahlungseingangRueckbuchungGebuehren : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormZahlungseingangRueckbuchungGebuehren(QWidget* parent = nullptr);

    // the fee typed (0 when the field is empty or holds no number)
    double Gebuehr() const;

    QLabel* LabelText = nullptr;
    QLabel* LabelGebuehr = nullptr;
    ui::DbNumberEdit* EditGebuehr = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

protected:
    // every way of closing but "OK" asks whether the fee is to be taken
    void FormCloseQuery(int result, bool& canClose) override;
    void FormShow() override;

private:
    bool nachfragen_ = true;
};

// Shows the dialog: the fee entered (0 or more), -99999 when it was not confirmed, -1 after
// an error (which was shown).
double RueckbuchungGebuehren();
