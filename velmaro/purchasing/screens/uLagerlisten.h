#pragma once
// The lists of the stock screens (stocktaking, valuation, production planning) go to the list
// preview or the printer through this slot, which the program entry fills with the list output.
#include "platform/report/data/Pipeline.h"

#include <QString>

#include <functional>

struct TLagerlistenDienste
{
    // shows (vorschau) or prints the list with its default template and list folder
    std::function<void(const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau)>
        ListeAusgeben;
};
TLagerlistenDienste& LagerlistenDienste();
