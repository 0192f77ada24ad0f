/*
 * Builds the program by calling the registration function of one subsystem after another and then
 * setting the article form's hooks. Core, administration, document engine, articles and
 * bookkeeping are registered in every build; the others depend on a VELMARO_MIT_ macro that guards
 * both the include and the call, so a build without such a subsystem needs neither its header nor
 * its function. Data flows only through the slots the registrations fill, which makes the order of
 * the calls the one thing to preserve here.
 */
#include "velmaro/app/uProgrammZusammenbau.h"

#include "velmaro/articles/uArtikelRegistrierung.h"
#include "velmaro/core/start/uKernRegistrierung.h"
#include "velmaro/dbadmin/uVerwaltungRegistrierung.h"
#include "velmaro/documents/engine/uVorgaengeRegistrierung.h"
#ifdef VELMARO_MIT_PARTNERN
#include "velmaro/partners/uPartnerRegistrierung.h"
#endif
#ifdef VELMARO_MIT_KALENDER
#include "velmaro/calendar/uKalenderModulRegistrierung.h"
#endif
#ifdef VELMARO_MIT_EINKAUF
#include "velmaro/purchasing/engine/uEinkaufRegistrierung.h"
#endif
#ifdef VELMARO_MIT_VORGANGSMASKEN
#include "velmaro/documents/lists/uVorgangsmaskenRegistrierung.h"
#endif
#ifdef VELMARO_MIT_AUSGABE
#include "velmaro/output/uAusgabeRegistrierung.h"
#endif
#ifdef VELMARO_MIT_EINKAUFSFENSTERN
#include "velmaro/purchasing/screens/uEinkaufFensterRegistrierung.h"
#endif
#ifdef VELMARO_MIT_ZAHLUNGEN
#include "velmaro/receivables/uZahlungenRegistrierung.h"
#endif
#ifdef VELMARO_MIT_BANKING
#include "velmaro/banking/uBankingRegistrierung.h"
#endif
#include "velmaro/bookkeeping/uBuchhaltungRegistrierung.h"
#ifdef VELMARO_MIT_BERICHTEN
#include "velmaro/reports/uBerichteRegistrierung.h"
#endif
#ifdef VELMARO_MIT_DATENAUSTAUSCH
#include "velmaro/interchange/uDatenaustauschRegistrierung.h"
#endif
#ifdef VELMARO_MIT_EINSTELLUNGEN
#include "velmaro/settings/uEinstellungenRegistrierung.h"
#endif
#ifdef VELMARO_MIT_ARTIKELFORMULAR
#include "velmaro/articles/uFormArtikel.h"
#ifdef VELMARO_MIT_VORGANGSMASKEN
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#endif
#ifdef VELMARO_MIT_DATENAUSTAUSCH
#include "velmaro/interchange/uFormArtikelzuordnungWebshop.h"
#endif
#endif

namespace {

// the article form where the pickers of subsystems above the articles offer a new article
void ArtikelFormularEinsetzen()
{
#ifdef VELMARO_MIT_ARTIKELFORMULAR
#ifdef VELMARO_MIT_VORGANGSMASKEN
    // "Neuen Artikel anlegen..." of a document's picker, in the document's transaction
    uFormArtikelAuswahlFuerVorgaenge::ArtikelNeu()
        = [](fb::Transaction& transaktion, const QString& nummer) { return uFormArtikel::Neu(&transaktion, nummer); };
#endif
#ifdef VELMARO_MIT_DATENAUSTAUSCH
    // "Neuen Artikel anlegen..." of the web-shop article assignment, saved by the form itself
    ArtikelFormularDienst() = [](const QString& nummer) { return uFormArtikel::Neu(nullptr, nummer); };
#endif
#endif
}

} // namespace

void ProgrammZusammensetzen()
{
    // A new subsystem goes behind those whose slots it fills or chains onto, and ahead of those
    // that chain onto it.
    KernRegistrieren();
    VerwaltungRegistrieren();
    VorgaengeRegistrieren();
#ifdef VELMARO_MIT_PARTNERN
    PartnerRegistrieren();
#endif
#ifdef VELMARO_MIT_KALENDER
    KalenderModulRegistrieren();
#endif
    // Unguarded, unlike its neighbours: the articles belong to every build, while their form is
    // optional and is hooked in at the end.
    ArtikelRegistrieren();
#ifdef VELMARO_MIT_EINKAUF
    EinkaufRegistrieren();
#endif
#ifdef VELMARO_MIT_VORGANGSMASKEN
    VorgangsmaskenRegistrieren();
#endif
#ifdef VELMARO_MIT_AUSGABE
    AusgabeRegistrieren();
#endif
#ifdef VELMARO_MIT_EINKAUFSFENSTERN
    EinkaufFensterRegistrieren();
#endif
#ifdef VELMARO_MIT_ZAHLUNGEN
    ZahlungenRegistrieren();
#endif
#ifdef VELMARO_MIT_BANKING
    BankingRegistrieren();
#endif
    BuchhaltungRegistrieren();
#ifdef VELMARO_MIT_BERICHTEN
    BerichteRegistrieren();
#endif
#ifdef VELMARO_MIT_DATENAUSTAUSCH
    DatenaustauschRegistrieren();
#endif
#ifdef VELMARO_MIT_EINSTELLUNGEN
    EinstellungenRegistrieren();
#endif
    // Needs no guard, because its body is empty without VELMARO_MIT_ARTIKELFORMULAR. It assigns
    // its hooks outright instead of chaining, so running last lets the article form replace
    // anything put there before.
    ArtikelFormularEinsetzen();
}
