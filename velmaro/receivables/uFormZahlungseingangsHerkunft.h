#pragma once
// The origin dialog "Herkunft des Zahlungseingangs": the own account (or the cash box) that
// received a payment.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QLabel;

class TFormZahlungseingangsHerkunft : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormZahlungseingangsHerkunft(QWidget* parent = nullptr);

    // lists the own accounts that are not run through the banking engine, by label; the cash
    // box (ID 0) only when it is offered; then selects vorgabe when it is listed
    void KontenLaden(bool barAnbieten, int vorgabe);
    // the selected account's ID, -1 for none
    int KontoID() const;

    QLabel* LabelHinweis = nullptr;
    QLabel* LabelHerkunft = nullptr;
    QComboBox* ComboBoxHerkunft = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

private:
    void ComboBoxHerkunftChange();
};

// Shows the dialog with vorgabe preselected (a negative value: option 50, the default origin,
// cash when it is empty): the chosen account's ID (0 cash), -1 when not confirmed. "OK" is
// offered only while a listed account is selected.
namespace uFormZahlungseingangsHerkunft {
int Auswaehlen(int vorgabe, bool barAnbieten);
}
