/*
 * Pairs five tab pages of the customer list with the document list each one gets and hands the
 * pairs to the shared tab code, which creates the lists and switches them. Registration ties this
 * to the activation of frame 1.
 */
#include "velmaro/documents/lists/uKundenVorgangslisten.h"

#include "velmaro/documents/lists/uFrameAngebote.h"
#include "velmaro/documents/lists/uFrameAuftraege.h"
#include "velmaro/documents/lists/uFrameBriefe.h"
#include "velmaro/documents/lists/uFrameLieferscheine.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/documents/lists/uPartnerVorgangsReiter.h"
#include "velmaro/partners/uFramePartnerListe.h"

namespace {

// The list's type is fixed here at compile time; from then on the shared code knows it only as a
// TFrameVorgangsListe.
template<class Liste> TPartnerVorgangsReiter reiter(const QString& seite)
{
    return { seite, [](ui::FrameHost* host, QWidget* p) -> TFrameVorgangsListe* { return new Liste(host, p); },
        [](TFrameVorgangsListe& l, int kundeID) { l.SetCustID(kundeID); } };
}

} // namespace

void KundenVorgangslistenEinbauen(TFramePartnerListe& kunden)
{
    // A page name must equal the page's object name exactly, umlaut included, or its list is not
    // created.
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
