/*
 * Connects the core's service slots with their implementations, so that callers need no direct
 * dependency on them. It has to run before the slots are used; start page, charts and desktop
 * functions are included only when their build switches are set.
 */
#include "velmaro/core/uKernRegistrierung.h"

#ifdef VELMARO_DESKTOP
#include "platform/desktop/OpenWith.h"
#include "platform/desktop/Workbook.h"
#endif
#ifdef VELMARO_BERICHTSDIAGRAMME
#include "platform/report/charts/ChartPainter.h"
#endif
#include "velmaro/core/Velmaro.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uDemodatenAnpassen.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFormMainBefehle.h"
#include "velmaro/core/uFormServerWaehlen.h"
#ifdef VELMARO_STARTSEITE
#include "velmaro/core/uFrameHeute02.h"
#endif
#include "velmaro/core/uVerbindungPruefen.h"

void KernRegistrieren()
{
    HauptfensterDiensteEinrichten();
#ifdef VELMARO_STARTSEITE
    StartseiteRegistrieren();
#endif
    DataModuleMainDienste().DatenAnpassen = [] { uDemodatenAnpassen::DatenAnpassen(); };
    // DataModuleMain is looked up at the time of the call, not now, because it may not exist yet
    // at registration. Without it the check gives false.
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
    // In a build without the desktop part this and the next slot are not filled here, and the menu
    // then opens nothing.
    MenueDienste().DateiOeffnen = desktop::openFile;
    MenueDienste().AdresseOeffnen = desktop::openUrl;
#endif
}
