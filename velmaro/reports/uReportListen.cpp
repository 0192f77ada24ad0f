/*
 * Wires the report frames and the Excel viewer into the main window through callbacks, so the
 * frame switch and the menu services can open them without including the report units. Each frame
 * is entered under a number, with its name and a pair of functions that activate it on a given
 * panel and deactivate it again.
 */
#include "velmaro/reports/uReportListen.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/reports/uFR_OffenePostenListen01.h"
#include "velmaro/reports/uFR_Rechnungslisten01.h"
#include "velmaro/reports/uFR_StammdatenListen01.h"
#include "velmaro/reports/uFormExcelViewer.h"

void ReportListenEinrichten()
{
    // the main window checks the statistics and finance rights before it activates these
    FrameRegistrieren(8,
        { QStringLiteral("uFR_StammdatenListenDM"),
            [](QWidget* panel) { uFR_StammdatenListenDM::Aktivieren(nullptr, panel); },
            [] { uFR_StammdatenListenDM::Deaktivieren(); } });
    FrameRegistrieren(13,
        { QStringLiteral("uFR_RechnungslistenDM"),
            [](QWidget* panel) { uFR_RechnungslistenDM::Aktivieren(nullptr, panel); },
            [] { uFR_RechnungslistenDM::Deaktivieren(); } });
    FrameRegistrieren(14,
        { QStringLiteral("uFR_OffenePostenListenDM"),
            [](QWidget* panel) { uFR_OffenePostenListenDM::Aktivieren(nullptr, panel); },
            [] { uFR_OffenePostenListenDM::Deaktivieren(); } });
    // Assigning replaces whatever function the slot held before, so the latest assignment decides
    // what a call opens.
    MenueDienste().ExcelReportZeigen
        = [](bool modus, const QString& liste, const QString& artikelNummer, int kundenNummer) {
              uFormExcelViewer::ExcelReportZeigen(modus, liste, artikelNummer, kundenNummer);
          };
}
