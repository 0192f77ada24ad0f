/*
 * Gives the customer list five document tabs: letters, quotes, orders, delivery notes and
 * invoices. The registration passes on the function that builds them. That function pairs the name
 * of each page with one callback that creates its list and one that hands the list a customer ID.
 */
#include "velmaro/documents/screens/uKundenVorgangslisten.h"

#include "velmaro/documents/screens/uFrameAngebote.h"
#include "velmaro/documents/screens/uFrameAuftraege.h"
#include "velmaro/documents/screens/uFrameBriefe.h"
#include "velmaro/documents/screens/uFrameLieferscheine.h"
#include "velmaro/documents/screens/uFrameRechnungen.h"
#include "velmaro/documents/screens/uPartnerVorgangsReiter.h"
#include "velmaro/partners/uFramePartnerListe.h"

namespace {

template<class Liste> TPartnerVorgangsReiter reiter(const QString& seite)
{
    // The stated return type turns the concrete list into its base pointer, so the callbacks have
    // one signature for all five list classes.
    return { seite, [](ui::FrameHost* host, QWidget* p) -> TFrameVorgangsListe* { return new Liste(host, p); },
        [](TFrameVorgangsListe& l, int kundeID) { l.SetCustID(kundeID); } };
}

} // namespace

void KundenVorgangslistenEinbauen(TFramePartnerListe& kunden)
{
    PartnerVorgangsReiterEinbauen(kunden, "VorgangslistenEingebaut",
        { reiter<TFrameBriefe>(QStringLiteral("TabSheetBriefe")),
            reiter<TFrameAngebote>(QStringLiteral("TabSheetAngebote")),
            reiter<TFrameAuftraege>(QStringLiteral("TabSheetAufträge")),
            reiter<TFrameLieferscheine>(QStringLiteral("TabSheetLieferscheine")),
            reiter<TFrameRechnungen>(QStringLiteral("TabSheetRechnungen")) });
}

void KundenVorgangslistenRegistrieren()
{
    constexpr int kKundenliste = 1;
    PartnerVorgangsReiterRegistrieren(kKundenliste, FrameKunden, KundenVorgangslistenEinbauen);
}
