/*
 * Plugs the export entry points into the service tables of the menu and the start-up, as lambdas
 * and plain function pointers; a second call would only assign the same slots again.
 */
#include "velmaro/interchange/export/uExportDienste.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/start/Velmaro.h"
#include "velmaro/interchange/export/uDataModuleWinDataSchnittstelle.h"
#include "velmaro/interchange/export/uDatenExport.h"
#include "velmaro/interchange/export/uSeriendruck.h"

void ExportDiensteEinrichten()
{
    MenueDienste().Dialoge[QStringLiteral("ActionSerienDruck")] = [] { return WordSeriendruck(); };
    // The result (1, 0 or -1) ends here, so the slot's caller does not learn of a cancelled or
    // failed export.
    MenueDienste().DatenExportIBO = [](const QString& name) { DatenExportIBO(name); };
    MenueDienste().DatenExport = [](const QString& name) { DatenExport(name); };
    AnwendungsstartDienste().DataModuleWinDataSchnittstelleErzeugen
        = uDataModuleWinDataSchnittstelle::DataModuleWinDataSchnittstelleErzeugen;
    AnwendungsstartDienste().DataModuleWinDataSchnittstelleFreigeben
        = uDataModuleWinDataSchnittstelle::DataModuleWinDataSchnittstelleFreigeben;
}
