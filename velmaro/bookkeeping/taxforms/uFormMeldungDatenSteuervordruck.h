#pragma once
// The question "Daten ermitteln..." asked before a tax form opens: fill the form from the
// booking records or show the values stored so far. The choice is remembered between runs.
#include "platform/ui/core/DialogBase.h"

class QRadioButton;

class TFormMeldungDatenSteuervordruck : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormMeldungDatenSteuervordruck(QWidget* parent = nullptr);

    QRadioButton* RadioButtonAusBuchungen;
    QRadioButton* RadioButtonNichtAusBuchungen;
    QAction *ActionWeiter, *ActionAbbrechen;

    // the file that remembers the choice (in the current folder)
    static QString EinstellungsDatei();

protected:
    void FormShow() override;
    void FormClose(int result) override;
};

namespace uFormMeldungDatenSteuervordruck {

// 1 "Aus Buchungen ermitteln", 2 "Nicht aus Buchungen ermitteln", 0 cancelled
int Anzeigen();

} // namespace uFormMeldungDatenSteuervordruck
