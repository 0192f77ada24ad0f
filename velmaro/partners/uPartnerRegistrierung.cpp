/*
 * Plugs the partner functions into the callback slots through which other units reach them, by
 * assigning functions and small adapting lambdas. A slot has its partner function only once this
 * registration has run.
 */
#include "velmaro/partners/uPartnerRegistrierung.h"

#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/partners/uFO_Stammblatt.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uStammdatenBefehle.h"
#ifdef VELMARO_USTIDPRUEFUNG
#include "velmaro/partners/uFO_UstIDCheck01.h"
#endif

// In the search adapter a number text that does not parse becomes 0, because QString::toInt
// returns 0 on failure.
void PartnerRegistrieren()
{
    PartnerListenRegistrieren();
    // the second text of the parameter dialog's search is a partner number
    FormEingabeParameterDienste().KundenLieferantenSuche
        = [](const QString& text, const QString& nummer, int art, fb::Transaction* t) {
              return uFormKundenSuche::KundenLieferantenSuche(text, nummer.toInt(), art, t);
          };
    PartnerDienste().DokumenteZeigen = FrameDokumenteActivateAusForms;
    PartnerDienste().DokumenteFreigeben = FrameDokumenteDeactivateAusForms;
    // Only art 0 opens the customer sheet; any other value, 1 as well as 2, opens the supplier
    // sheet.
    PartnerDienste().StammblattZeigen = [](int art, int id) {
        art == 0 ? KundenstammblattSeitenansicht(id) : LieferantenstammblattSeitenansicht(id);
    };
#ifdef VELMARO_USTIDPRUEFUNG
    UstIdUmgebung().Programmversion = QString::fromLatin1(ProgrammSchemaVersion);
    // The lambda is needed for the order of arguments: the slot takes ergebnisZeigen before
    // ergebnis, UstIDPruefen the other way round.
    PartnerDienste().UstIdPruefen
        = [](const QString& ustId, const QString& eigeneUstId, bool dialogZeigen, bool ergebnisZeigen,
              QString& ergebnis) { UstIDPruefen(ustId, eigeneUstId, dialogZeigen, ergebnis, ergebnisZeigen); };
#endif
    StammdatenBefehleEinrichten();
    // "setcustpaykind" of the service console
    ServiceDienste().ZuletztVerwendeteZahlungsartSetzen = ZuletztVerwendeteZahlungsartSetzen;
}
