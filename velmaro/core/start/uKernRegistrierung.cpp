/*
 * Connects the program's units by storing functions in service structures through which they call
 * each other. KernRegistrieren has to run before those services are used, and the build switches
 * decide which optional parts take part.
 */
#include "velmaro/core/start/uKernRegistrierung.h"

#ifdef VELMARO_DESKTOP
#include "platform/desktop/OpenWith.h"
#include "platform/desktop/Workbook.h"
#endif
#ifdef VELMARO_BERICHTSDIAGRAMME
#include "platform/report/charts/ChartPainter.h"
#endif
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/server/uFormServerWaehlen.h"
#include "velmaro/core/start/Velmaro.h"
#include "velmaro/core/start/uDemodatenAnpassen.h"
#ifdef VELMARO_STARTSEITE
#include "velmaro/core/startpage/uFrameHeute02.h"
#endif
#include "velmaro/core/server/uVerbindungPruefen.h"

void KernRegistrieren()
{
    HauptfensterDiensteEinrichten();
    MenueBefehleEinrichten();
#ifdef VELMARO_STARTSEITE
    StartseiteRegistrieren();
#endif
    // The lambda drops the result, since DatenAnpassen shows its own message after a failure.
    DataModuleMainDienste().DatenAnpassen = [] { uDemodatenAnpassen::DatenAnpassen(); };
    // DataModuleMain is read when the check runs, not at registration; without a data module the
    // check counts as failed.
    DataModuleMainDienste().VerbindungPruefen
        = [](const QString& server) { return DataModuleMain && VerbindungPruefen(*DataModuleMain, server); };
    AnwendungsstartDienste().ServerWaehlen = uFormServerWaehlen::ServerWaehlen;
    VerbindungPruefenDienste().ServerWaehlen = [] { return ServerWaehlen(); };
#ifdef VELMARO_BERICHTSDIAGRAMME
    // charts in printed documents and lists
    report::ChartPainter::install();
#endif
#ifdef VELMARO_DESKTOP
    desktop::installSpreadsheetExport();
    MenueDienste().DateiOeffnen = desktop::openFile;
    MenueDienste().AdresseOeffnen = desktop::openUrl;
#endif
}
