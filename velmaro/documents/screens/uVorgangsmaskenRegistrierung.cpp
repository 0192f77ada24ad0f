#include "velmaro/documents/screens/uVorgangsmaskenRegistrierung.h"

#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/screens/uFormLieferscheinerstellung.h"
#include "velmaro/documents/screens/uFormMeldungKomplettlieferung.h"
#include "velmaro/documents/screens/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/screens/uFormVorgangSerie.h"
#include "velmaro/documents/screens/uFormVorgangsTexte.h"
#include "velmaro/documents/screens/uFrameABOVorgaenge.h"
#include "velmaro/documents/screens/uFrameAngebote.h"
#include "velmaro/documents/screens/uFrameAuftraege.h"
#include "velmaro/documents/screens/uFrameBriefe.h"
#include "velmaro/documents/screens/uFrameLieferscheine.h"
#include "velmaro/documents/screens/uFrameRechnungen.h"
#include "velmaro/documents/screens/uKundenVorgangslisten.h"
#include "velmaro/documents/screens/uVorgangsMaskenDienste.h"
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#ifdef VELMARO_LAUFZETTEL
#include "velmaro/documents/screens/uFormLaufzettelDrucken.h"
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
