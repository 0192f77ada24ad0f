#pragma once
// "Auswahl...": how an order is turned into a delivery note: everything at once, with or
// without an invoice and a printed note, or a partial or collective note. The ticked and
// enabled states of the options and the choice are remembered in the program's settings
// folder between uses.
#include "platform/ui/core/DialogBase.h"

class QCheckBox;
class QRadioButton;

class TFormMeldungKomplettlieferung : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormMeldungKomplettlieferung(QWidget* parent = nullptr);
    // writes the remembered states
    ~TFormMeldungKomplettlieferung() override;

    QRadioButton* RzRadioButtonKomplett;
    QRadioButton* RzRadioButtonTeil;
    QCheckBox* RzCheckBoxLS;
    QCheckBox* RzCheckBoxLSP;
    QCheckBox* RzCheckBoxRE;
    QAction* ActionWeiter;
    QAction* ActionAbbrechen;

    // 0 cancelled, 1 delivery note, 2 with invoice, 3 with invoice and printed note, 4 partial
    unsigned char Auswahl = 0;

    // the file the states are remembered in
    static QString Einstellungsdatei();

private:
    void ActionWeiterExecute();
    void freigeben();
};

// Shows the question and returns the choice (0 to 4).
int Anzeigen_FormMeldungKomplettlieferung();
