#include "velmaro/reports/uReportListen.h"

#include "velmaro/core/uFrameRegister.h"
#include "velmaro/reports/uFR_StammdatenListen01.h"

void ReportListenEinrichten()
{
    // the main window checks the statistics and finance rights before it activates these
    FrameRegistrieren(8,
        { QStringLiteral("uFR_StammdatenListenDM"),
            [](QWidget* panel) { uFR_StammdatenListenDM::Aktivieren(nullptr, panel); },
            [] { uFR_StammdatenListenDM::Deaktivieren(); } });
}
