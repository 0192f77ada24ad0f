#pragma once
// The lists of the stock screens (stocktaking, valuation, production planning) go to the list
// preview or the printer through this slot, which the program entry fills with the list output.
// Their columns come from the document lists' column maker; the helper below reads a row's values.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/data/RowSource.h"

#include <QString>

#include <functional>

struct TLagerlistenDienste
{
    // shows (vorschau) or prints the list with its default template and list folder
    std::function<void(const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau)>
        ListeAusgeben;
};
TLagerlistenDienste& LagerlistenDienste();

// the company and the client name that every stock list prints in its head
struct TLagerlistenKopf
{
    QString Firma;
    QString Mandant;
};
TLagerlistenKopf LagerlistenKopf();

namespace lagerlisten {

// the value of a field in a row of a stock list
inline QVariant wert(const ui::RowSource& q, int zeile, const char* feld)
{
    return q.value(zeile, q.fieldIndex(QLatin1String(feld)));
}

} // namespace lagerlisten
