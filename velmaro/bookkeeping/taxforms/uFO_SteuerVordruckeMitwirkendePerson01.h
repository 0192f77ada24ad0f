#pragma once
// The dialog "Angaben zur mitwirkenden Person": the person who helped to prepare a VAT
// return (name, address, telephone, client numbers, processor mark). It edits ten values
// held in memory and writes no table; the sixth value is carried through unchanged.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <array>

class QLineEdit;

namespace fb {
class Transaction;
}

// the ten values ADVISOR1 .. ADVISOR10 in column order
using TAdvisorWerte = std::array<QString, 10>;

class TFO_SteuerVordruckeMitwirkendePerson01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_SteuerVordruckeMitwirkendePerson01(TAdvisorWerte& werte, QWidget* parent = nullptr);

    QLineEdit *RzEdit_Name, *RzEdit_Vorname, *RzEdit_Strasse, *RzEdit_PLZ, *RzEdit_Telefon;
    QLineEdit *RzEdit_MandantenNr1, *RzEdit_Bearbeiterkennzeichen, *RzEdit_MandantenNr2, *RzEdit_MandantenNr3;
    QAction *ActionOK, *ActionAbbrechen;

    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void reject() override; // the close box asks whether to save

protected:
    void FormShow() override;

private:
    // the nine edits in table order with the ADVISOR index they edit
    std::array<std::pair<QLineEdit*, int>, 9> felder() const;
    bool pruefen(); // the first empty edit is named in an error box
    TAdvisorWerte& werte_;
    bool abbrechen_ = false;
};

namespace uFO_SteuerVordruckeMitwirkendePersonDM {

// Shows the dialog on the ten values: true when confirmed (the values then hold the input,
// ADVISOR6 as passed in), false when cancelled (the values are untouched). The caller's
// transaction is kept; without one the dialog uses and settles its own.
bool Anzeigen(fb::Transaction* transaktion, TAdvisorWerte& werte);

} // namespace uFO_SteuerVordruckeMitwirkendePersonDM
