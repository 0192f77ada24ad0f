#pragma once
// "Adressenauswahl": which of the customer's three master addresses take the address changed
// in the current document.
#include "platform/ui/core/DialogBase.h"

#include <QString>

class QCheckBox;

class TFormAuswahlAdressenaenderung : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormAuswahlAdressenaenderung(QWidget* parent = nullptr);

    QCheckBox* CheckBoxHauptadresse;
    QCheckBox* CheckBoxLieferadresse;
    QCheckBox* CheckBoxRechnungsadresse;
    QCheckBox* CheckBoxNurVorgang;
    QAction* ActionOK;

    // "0" for this document only, then "1", "2", "3" for the ticked main, delivery and
    // invoice address; empty when nothing is ticked
    QString Antwort() const;
};

// The address-selection question; answer gets the digits of Antwort() (also when the
// window is closed by its close button).
void AdressenauswahlAnzeigen(QString& antwort);
