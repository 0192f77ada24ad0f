/*
 * Hooks the document engine into service entries that are called later; calling this function
 * creates no data module.
 */
#include "velmaro/documents/engine/uVorgaengeRegistrierung.h"

#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/start/Velmaro.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#ifdef VELMARO_VORGANGSMENUES
#include "velmaro/documents/engine/uVorgangsDienste.h"
#endif

void VorgaengeRegistrieren()
{
    AnwendungsstartDienste().DataModuleVorgaengeErzeugen = uDataModuleVorgaenge::DataModuleVorgaengeErzeugen;
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben = uDataModuleVorgaenge::DataModuleVorgaengeFreigeben;
    // the number lock lets go of its rows before the database is rebuilt
    DataModuleMainDienste().WeitereVerbindungenTrennen = [] {
        // Tested at each call, not at registration, because the data module may not exist yet or
        // may already be gone.
        if (DataModuleVorgaenge)
            DataModuleVorgaenge->NummernSperre.trennen();
    };
#ifdef VELMARO_VORGANGSMENUES
    VorgangsDiensteEinrichten();
#endif
}
