#include "velmaro/documents/lists/uVorgangsmaskenRegistrierung.h"

#include "velmaro/documents/editor/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/editor/uFormVorgangsTexte.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/documents/lists/uFormVorgangSerie.h"
#include "velmaro/documents/lists/uFrameABOVorgaenge.h"
#include "velmaro/documents/lists/uFrameAngebote.h"
#include "velmaro/documents/lists/uFrameAuftraege.h"
#include "velmaro/documents/lists/uFrameBriefe.h"
#include "velmaro/documents/lists/uFrameLieferscheine.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/documents/lists/uKundenVorgangslisten.h"
#include "velmaro/documents/lists/uVorgangsBoxen.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uFormMeldungKomplettlieferung.h"
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#ifdef VELMARO_LAUFZETTEL
#include "velmaro/documents/routing/uFormLaufzettelDrucken.h"
#endif

void VorgangsmaskenRegistrieren()
{
    AngeboteFrameRegistrieren();
    AuftraegeFrameRegistrieren();
    LieferscheineFrameRegistrieren();
    BriefeFrameRegistrieren();
    ABOVorgaengeFrameRegistrieren();
    // the series dialog of a recurring invoice
    VorgangSerieRegistrieren();
    RechnungenFrameRegistrieren();
    KundenVorgangslistenRegistrieren();
    // what the engine tells and asks the user while it works on, and its hourglass
    VorgangsBoxenEinsetzen();
    // the question how an order or quote is delivered and invoiced
    VorgaengeDienste().Anzeigen_FormMeldungKomplettlieferung = Anzeigen_FormMeldungKomplettlieferung;
    // the partial delivery of an order onto a new delivery note
    VorgaengeDienste().Teillieferung = [](int auftragID, int lieferscheinID, const QString& aufrufer) {
        return Teillieferung(auftragID, lieferscheinID, aufrufer) ? 1 : 0;
    };
#ifdef VELMARO_LAUFZETTEL
    // the routing sheets of an order: the order list's action and the order editor's button
    VorgaengeDienste().LaufzettelDrucken = LaufzettelDrucken;
#endif
    // the intro and closing texts of the open document
    VorgangsMaskenDienste().RechungsEinleitungstextBearbeiten = [] { return int(RechungsEinleitungstextBearbeiten()); };
    VorgangsMaskenDienste().RechungsSchlusstextBearbeiten = [] { return int(RechungsSchlusstextBearbeiten()); };
    // "Bedingung einfügen..." of the text-module editor
    TextbausteinDienste().TextFunktionNeu = [] { return TextFunktionNeu(); };
}
