#include "velmaro/bookkeeping/uBuchhaltungRegistrierung.h"

#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKontenDM.h"
#ifdef VELMARO_FIBUEXPORT
#include "velmaro/bookkeeping/export/uFO_FibuExport01.h"
#endif
#ifdef VELMARO_STEUERVORDRUCKE
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFR_Steuervordrucke01.h"
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#endif
#ifdef VELMARO_ELSTER
#include "velmaro/bookkeeping/elster/uElsterDienste.h"
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#endif
#ifdef VELMARO_ARTIKELLISTE
#include "velmaro/articles/uArtikelFensterDienste.h"
#endif
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFormMain.h"

void BuchhaltungRegistrieren()
{
    bookkeeping::KontenplanDiensteEinrichten();
    bookkeeping::FibuEinstellungenDiensteEinrichten();
#ifdef VELMARO_FIBUEXPORT
    bookkeeping::FibuExportDiensteEinrichten();
#endif
#ifdef VELMARO_ARTIKELLISTE
    // the revenue accounts of an article are chosen from the chart of accounts
    ArtikelFensterDienste().KontoWaehlen = [](QString& konto) {
        int nummer = konto.toInt();
        const int ergebnis = uFO_KontenplanBearbeitenDM::Anzeigen(nullptr, 0, nummer);
        if (ergebnis >= 1)
            konto = QString::number(nummer);
        return ergebnis;
    };
#endif
#ifdef VELMARO_STEUERVORDRUCKE
    SteuervordruckeFrameRegistrieren();
    // the form viewer of the open row, which the ELSTER preview shows the checked records on
    SteuerVordruckeDienste().VordruckAnzeigen = SteuerVordruckAnzeigen;
    // after an online update from the ELSTER wizard the program ends as when the user closes it
    SteuervordruckeFrameDienste().HauptfensterSchliessen = [] {
        if (FormMain)
            FormMain->close();
    };
#endif
#ifdef VELMARO_ELSTER
    elster::ElsterDiensteEinrichten(
        [] {
            return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang
                                                      : QString::fromLatin1(TAnwendungslayout::StandardNameLang);
        },
        QString::fromLatin1(ProgrammSchemaVersion));
    MenueDienste().Dialoge[QStringLiteral("ActionElsterTeilnahmeErklaerung")] = elster::TeilnahmeErklaerungDrucken;
#ifdef VELMARO_STEUERVORDRUCKE
    SteuerVordruckeDienste().ElsterExport = elster::ElsterExport;
#endif
    {
        // the ELSTER wizard: update check and online update of the main window
        auto& e = elster::ElsterAssistentDienste();
        e.UpdateVerfuegbar = [] {
            const auto& h = HauptfensterDienste();
            return h.UpdateVerfuegbar ? h.UpdateVerfuegbar(false, false, false, 0) : 0;
        };
        e.OnlineUpdate = [](bool geprueft) {
            const auto& h = HauptfensterDienste();
            return h.OnlineUpdate ? h.OnlineUpdate(geprueft) : 0;
        };
        // the update needs the program ended once the open windows have returned
        e.ProgrammBeenden = [] {
            if (FormMain)
                QMetaObject::invokeMethod(FormMain, "close", Qt::QueuedConnection);
        };
    }
#endif
}
