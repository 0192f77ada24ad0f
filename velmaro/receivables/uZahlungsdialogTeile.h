#pragma once
// What the payment dialogs share: amounts as they show them, the VAT choice of a credit, the
// footer look of the edition and the OK and cancel actions.
#include <QString>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QWidget;
namespace ui {
class DialogBase;
class GradientPanel;
} // namespace ui

namespace zahlungsdialoge {

// the client firm's currency text (option 54 when the settings have none)
QString Waehrung();
// "#,##0.00" followed by a blank and the currency: "1.234,50 EUR"
QString Betrag(double betrag);
// one figure in the next row of zahlen: the caption "Label<name>" and the amount
// "Label<name>Wert", right-aligned
void BetragZeile(QWidget* c, QGridLayout* zahlen, QLabel*& beschriftung, QLabel*& wert, const char* name,
    const QString& text, double betrag);
// the VAT choice: "0 %", rate 1 and rate 2 ("19,00 %") with the values 0, 1, 2; 1 chosen
void MehrwertsteuerFuellen(QComboBox& auswahl);
int MehrwertsteuerCode(const QComboBox& auswahl);
// OK (F11) and "Abbrechen" (F12) in the footer
void OkAbbrechenAnlegen(ui::DialogBase& form, QAction*& ok, QAction*& abbrechen);
// the footer of the edition layout (its picture when the layout asks for one)
void FussGestalten(ui::GradientPanel* hintergrund, QLabel* bild);

} // namespace zahlungsdialoge
