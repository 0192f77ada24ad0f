/*
 * Connects the reports to the rest of the program at start-up. Each block is compiled only when
 * its feature macro is set: page sets and charts register their frames, while the stock, payment
 * and direct debit screens receive a function for list output. Those functions all end in
 * listeAusgeben, which chooses between preview and printer.
 */
#include "velmaro/reports/uBerichteRegistrierung.h"

#include "velmaro/reports/uFO_ListenvorschauDM.h"
#ifdef VELMARO_BERICHTSLISTEN
#include "velmaro/reports/uReportListen.h"
#endif
#ifdef VELMARO_DIAGRAMME
#include "velmaro/reports/uFR_AllgemeineEntwicklung01.h"
#include "velmaro/reports/uFR_Auftragseingangsdiagramme01.h"
#include "velmaro/reports/uFR_Kostendiagramme01.h"
#include "velmaro/reports/uFR_Umsatzdiagramme01.h"
#endif
#ifdef VELMARO_BESTELLFENSTER
#include "velmaro/purchasing/screens/uLagerlisten.h"
#endif
#ifdef VELMARO_ZAHLUNGSEINGAENGE
#include "velmaro/receivables/uFrameZahlungseingang.h"
#endif
#ifdef VELMARO_LASTSCHRIFTEN
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#endif

namespace {

// A list's pipelines in their order (a list has five at most) for the preview or the printer.
void listeAusgeben(const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau)
{
    TListenPipelines p;
    std::shared_ptr<report::Pipeline>* plaetze[] = { &p.p1, &p.p2, &p.p3, &p.p4, &p.p5 };
    // Pipelines keep their order, so the first becomes p1; places without a pipeline stay empty
    // and a sixth would be left out.
    for (size_t i = 0; i < daten.all().size() && i < 5; ++i)
        *plaetze[i] = daten.all()[i];
    vorschau ? SeitenvorschauAnzeigen(p, vorlage, liste) : BerichtDrucken(p, vorlage, liste);
}

} // namespace

void BerichteRegistrieren()
{
#ifdef VELMARO_BERICHTSLISTEN
    ReportListenEinrichten();
#endif
#ifdef VELMARO_DIAGRAMME
    DiagrammFramesEinrichten();
    KostendiagrammeFrameRegistrieren();
    AuftragseingangsdiagrammeFrameRegistrieren();
    AllgemeineEntwicklungFrameRegistrieren();
#endif
#ifdef VELMARO_BESTELLFENSTER
    LagerlistenDienste().ListeAusgeben = listeAusgeben;
#endif
#ifdef VELMARO_ZAHLUNGSEINGAENGE
    ZahlungseingangDienste().ListeAusgeben = listeAusgeben;
#endif
#ifdef VELMARO_LASTSCHRIFTEN
    // This service has no preview argument, so the lambda fixes it to true and direct debit lists
    // open in the preview.
    LastschriftDienste().ListeAnzeigen = [](const report::PipelineSet& daten, const QString& vorlage,
                                             const QString& liste) { listeAusgeben(daten, vorlage, liste, true); };
#endif
}
