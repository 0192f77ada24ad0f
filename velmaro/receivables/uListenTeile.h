#pragma once
// What the list frames of the receivables share: the amount format of option 58, the
// amount column, the value of a field in a row and the text buttons of the action bar.
#include "platform/ui/grid/GridColumn.h"

#include <QString>
#include <QVariant>

class QAction;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class QWidget;
namespace ui {
class RowSource;
}

namespace listenteile {

// the amount format of the client (option 58), "#,##0.00" when none is set
QString betragsformat();
// a right-aligned column of the field in the amount format
ui::GridColumn betragsspalte(const char* feld, const QString& caption, int breite);
// the value of the field in the row (invalid when the source has no such field)
QVariant wert(const ui::RowSource& s, int zeile, const char* feld);
// a text button of the action; `folgen`: it hides with the action
QToolButton* knopf(QWidget* eltern, const char* name, QAction* aktion, bool folgen = false);

// The frame's column without margins with the action bar "PanelAktionen" at its top: the
// column, the bar and the bar's row for its buttons.
struct TAktionsleiste
{
    QVBoxLayout* spalte;
    QWidget* leiste;
    QHBoxLayout* knoepfe;
};
TAktionsleiste aktionsleisteAnlegen(QWidget* frame);

// the company name and the client name that a printed list shows in its head
void listenkopfLesen(QString& firma, QString& mandant);

} // namespace listenteile
