#pragma once
// The window "Neues Buchungsjahr anlegen...": the current and the next booking year and
// the button that changes to the next one.
#include "platform/ui/core/DialogBase.h"

class QLabel;
class TFO_NeuesBuchungsjahrDM;

class TFO_NeuesBuchungsjahr01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_NeuesBuchungsjahr01(TFO_NeuesBuchungsjahrDM& dm, QWidget* parent = nullptr);

    QLabel* LabelAktuellesJahr;
    QLabel* LabelNeuesJahr;
    QAction *ActionWeiter, *ActionAbbrechen;

    void ActionWeiterExecute();
    void ActionAbbrechenExecute();
    void reject() override; // the close box asks

protected:
    void FormShow() override;

private:
    TFO_NeuesBuchungsjahrDM& dm_;
    bool abbrechen_ = false;
};
