#pragma once
// "Bedingung einfügen...": builds a condition of the text-variable language from three groups
// of choices: the field compared, its comparison with a text, a number or another field, and
// the value or field inserted when it holds and when it does not.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QLineEdit;

class TFormTextFunktionBearbeiten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormTextFunktionBearbeiten(QWidget* parent = nullptr);

    // the captions of the fields offered and their placeholders, in the order of the boxes
    static const QStringList& Feldnamen();
    static const QStringList& Platzhalter();

    // "Wenn...": the field, the comparison sign, the kind ("Text", "Zahl", "Feld") and the
    // value (an edit, or a field box for "Feld")
    QComboBox* ComboFeld;
    QComboBox* ComboVergleich;
    QComboBox* ComboVergleichsart;
    QLineEdit* EditVergleichswert;
    QComboBox* ComboVergleichsfeld;
    // "dann folgendes einfügen" and "sonst folgendes einfügen": the kind ("Wert", "Feld"), a
    // value or a field
    QComboBox* ComboDannArt;
    QLineEdit* EditDann;
    QComboBox* ComboDannFeld;
    QComboBox* ComboSonstArt;
    QLineEdit* EditSonst;
    QComboBox* ComboSonstFeld;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // set by every change of a box or an edit
    bool Geaendert = false;
    // the dialog ended confirmed (OK, or Yes to the question on closing)
    bool Bestaetigt = false;

    // the condition as chosen: "<!if FIELD OP VALUE then THEN else ELSE !>"
    QString Bedingung() const;

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    // false (after the message) when a number is to be compared and the value is none
    bool wertGueltig();
    void sichtbarkeit();

    bool schaltflaeche_ = false;
};

// Shows the dialog; the condition on OK, an empty text when cancelled, "-1" after an error.
QString TextFunktionNeu();
