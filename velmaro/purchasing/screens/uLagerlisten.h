#pragma once
// The lists of the stock screens (stocktaking, valuation, production planning) go to the list
// preview or the printer through this slot, which the program entry fills with the list output.
// The helpers below build their columns and read their row values.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridColumn.h"

#include <QString>

#include <functional>

struct TLagerlistenDienste
{
    // shows (vorschau) or prints the list with its default template and list folder
    std::function<void(const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau)>
        ListeAusgeben;
};
TLagerlistenDienste& LagerlistenDienste();

namespace lagerlisten {

// a column of a stock list: its field, caption, width and where it shows
inline ui::GridColumn spalte(const char* feld, const QString& titel, int breite, ui::ColumnVisibility sichtbar)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = titel;
    c.width = breite;
    c.visibility = sichtbar;
    return c;
}

// the value of a field in a row of a stock list
inline QVariant wert(const ui::RowSource& q, int zeile, const char* feld)
{
    return q.value(zeile, q.fieldIndex(QLatin1String(feld)));
}

} // namespace lagerlisten
