#pragma once
// The dialog "Eingabe" that asks the user for the value of one parameter of a user-defined
// statement (data exports, spreadsheet reports) before the statement runs.
#include "platform/ui/core/DialogBase.h"

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace fb {
class Query;
class Statement;
class Transaction;
} // namespace fb

// The customer search of the partner lists. Filled by that subsystem when it is linked in.
struct TFormEingabeParameterDienste
{
    // lets the user pick a customer (kind 0) or supplier: its id, -1000 cancelled, -1001 none
    // found. Empty: -1000.
    std::function<int(const QString& suchtext, const QString& zweiterText, int art, fb::Transaction* transaktion)>
        KundenLieferantenSuche;
};
TFormEingabeParameterDienste& FormEingabeParameterDienste();

class TFormEingabeParameter : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormEingabeParameter(QWidget* parent = nullptr);

    QLabel* LabelParamName;
    QLineEdit* RzEditString;
    QSpinBox* RzNumericEditInteger;
    QDateEdit* RzDateTimeEditDate;
    QPushButton* ButtonHeute;
    QLineEdit* RzNumericEditFloat; // German number text, decimals allowed
    QPushButton* RzBitBtnKundensuche;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void RzBitBtnKundensucheClick();

    // the number editor's value; raises std::invalid_argument for text that is no number
    double FloatWert() const;

protected:
    void FormActivate() override;
};

// Asks for the value of parameter `index` of a query and stores it there (also when the dialog
// is cancelled). The article number presets a text parameter "artikelnummer", the customer
// number (above 0) a whole-number parameter "kundennummer" (names in any case). True only for
// "OK"; false after "Abbrechen" or an error (which is shown).
bool FuelleParameter(fb::Query& abfrage, int index, const QString& artikelnummer, int kundennummer);
// The same for a parameter column of a statement: a numeric column takes the number editor.
bool FuelleParameter(fb::Statement& anweisung, int index, const QString& artikelnummer, int kundennummer);
