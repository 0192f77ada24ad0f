#pragma once
// The columns and sums the document lists share: amount columns in the firm's format, the
// address columns, the lines and the lists of quotes and orders with their client view, and
// the legend's dot that marks a state.
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/Summaries.h"

#include <QColor>
#include <QPixmap>
#include <QStringList>

#include <initializer_list>
#include <vector>

// the client firm's amount format, "#,##0.00" before one was read
QString Betragsformat();
// an amount column of a document list (right-aligned, in the amount format)
ui::GridColumn BetragSpalte(
    const char* feld, const QString& caption, ui::ColumnVisibility sichtbar = ui::ColumnVisibility::Shown);
// the address, contact, notes and user-defined columns a list offers hidden
std::vector<ui::GridColumn> AdressSpalten(bool anmerkungen = true);
// the lines of a quote or order; lieferstand adds the line's delivery picture (xDELSTATE)
// and its delivered quantity
std::vector<ui::GridColumn> AuftragsPositionenSpalten(bool lieferstand);
// the columns with these fields shown, the others offered (those never offered stay so)
std::vector<ui::GridColumn> NurDieseSpaltenZeigen(std::vector<ui::GridColumn> s, const QStringList& felder);
// the columns of a quote or order list: the state with its texts (null, 0, 1, 2), the number
// under its caption, date, kind, name, reference, clerk, totals, the address columns and the
// ID; an order list adds the payment kind after the kind and the delivery date after the totals
std::vector<ui::GridColumn> AuftragsListenSpalten(const QStringList& statusTexte, const QString& nummer, bool auftrag);
// the client view of a quote or order list: state, number, date, the customer's reference,
// clerk and both totals; the gross profit never
std::vector<ui::GridColumn> AuftragsClientSpalten(std::vector<ui::GridColumn> s);
// the sums of these amount columns in the amount format
std::vector<ui::SummaryItem> BetragsSummen(std::initializer_list<const char*> felder);
// the legend's dot of a state in its colour
QPixmap LegendenPunkt(const QColor& farbe);
