#pragma once
// Building blocks of the customer, supplier and contact dialogs: captions, bound edits,
// salutation and title boxes that also take typed text, check boxes storing 1/0, link
// captions, the footer's left side and the question when a dialog is closed by its window
// button.
#include "platform/ui/core/Message.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QRect>
#include <QString>

#include <functional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class DialogBase;
}

// an edit bound to spalte that shows a web address as a link and opens it on double click
QLineEdit* PartnerFormHomepage(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g);
// an editable box bound to spalte with the typed text as the value
QComboBox* PartnerFormAuswahl(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g);
QCheckBox* PartnerFormHaken(
    QWidget* parent, const QString& name, const QString& text, ui::DataSource* ds, const char* spalte, QRect g);
// a link caption ("E-Mail senden..." unless told) that runs klick when clicked while enabled
QLabel* PartnerFormLink(QWidget* parent, const QString& name, QRect g, std::function<void()> klick,
    const QString& text = QStringLiteral("E-Mail senden..."));
// opens the query (ID, LABEL) and makes its labels the box's items, keeping the box's text
void PartnerFormAuswahlFuellen(QComboBox* box, fb::Query& q);
// puts w at the left end of the dialog's footer
void PartnerFormFussLinks(ui::DialogBase& form, QWidget* w);
// The footer of the partner dialogs: links at its left end, then "OK" (F11, sets ok and asks
// to close with OK) and "Abbrechen" (F12, sets abbrechen and asks to close with cancel).
// Returns the two actions.
std::pair<QAction*, QAction*> PartnerFormFussAufbauen(ui::DialogBase& form, QWidget* links, bool& ok, bool& abbrechen);
// Renames the old documents folder alt to neu when the path changed and alt exists; a failed
// rename keeps the old folder and says so. Returns neu, the path to remember.
QString PartnerOrdnerUmbenennen(const QString& alt, const QString& neu);
// every bound widget below root writes what it holds; false when a value was refused
bool PartnerFormEingabenSchreiben(QWidget* root);
// Reports the column that failed a save test: the edit bound to it comes into view with the
// focus and shows its help text in the balloon "Dieses Feld ist nicht korrekt ausgefüllt!";
// an edit without help text gets the incomplete-record message instead.
void PartnerFormFeldMelden(ui::DialogBase& form, const QString& spalte);
// The captions and edits of the five user-definable fields from erstesFeld on: a field in use
// shows its caption and a white edit, one not in use "(inaktiv)" and a grey disabled edit.
void PartnerFormIndividuelleFelder(QLabel* const beschriftung[5], QLineEdit* const feld[5], int erstesFeld);
// "Individuelle Felder definieren...": the company configuration on the user-definable fields
// of customers (gruppe 0) or suppliers (1); true when they were saved and the settings read
// again. Without the configuration linked in it says so.
bool PartnerFormIndividuelleFelderDefinieren(int gruppe);
// One figure of a statistics page: the first column of sql with the partner's id in
// :<idParameter> and, where jahr is not 0, the year in :JAHR; 0 for no row or null. Reads in
// the main transaction.
double PartnerStatistikWert(const QString& sql, const QString& idParameter, int id, int jahr = 0);
// a count as "#,##0" and an amount as "#,##0.00" followed by the currency text of the settings
QString PartnerStatistikAnzahl(double anzahl);
QString PartnerStatistikBetrag(double betrag);
