#pragma once
// The amount field of the statement-line dialogs in the program's currency format: German
// digit grouping, two decimals and the currency symbol behind ("1.234,50 EUR").
#include <QString>

class QDoubleSpinBox;
class QWidget;

namespace banking {

// the currency symbol of the client (option 54; "EUR" when none is set)
QString Waehrungssymbol();
// the display format of amounts: "#,##0.00 " and the symbol ("CHF #,##0.00" for francs)
QString Waehrungsformat();
QDoubleSpinBox* BetragsfeldAnlegen(QWidget* parent, const QString& name);

} // namespace banking
