/*
 * Places document lists on the pages of a partner list and keeps the active one on the focused
 * partner. The tab records and the active page's index are shared by the signal handlers, which
 * outlive the building call. A page change leaves the old list before entering the new one; a row
 * change reaches the active list alone.
 */
#include "velmaro/documents/lists/uPartnerVorgangsReiter.h"

#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QItemSelectionModel>
#include <QLayout>
#include <QPointer>

#include <memory>

namespace {

struct Tab
{
    int seite = -1;
    // Becomes null when the list is destroyed, hence the tests before each use.
    QPointer<TFrameVorgangsListe> liste;
    std::function<void(TFrameVorgangsListe& liste, int partnerID)> partnerSetzen;
};

} // namespace

void PartnerVorgangsReiterEinbauen(
    TFramePartnerListe& partner, const char* merker, const std::vector<TPartnerVorgangsReiter>& reiter)
{
    ui::PageControl* seiten = partner.PageControlDetails;
    // Without a page control the mark stays unset, so a later call can still build the tabs.
    if (!seiten || partner.property(merker).toBool())
        return;
    partner.setProperty(merker, true);
    auto tabs = std::make_shared<std::vector<Tab>>();
    for (int i = 0; i < seiten->count(); ++i) {
        QWidget* seite = seiten->page(i);
        for (const TPartnerVorgangsReiter& r : reiter) {
            if (seite->objectName() != r.Seite)
                continue;
            TFrameVorgangsListe* liste = r.Erzeugen(partner.host(), seite);
            liste->setEmbedded(true);
            liste->createOnce(seite);
            if (seite->layout())
                seite->layout()->addWidget(liste);
            // The page's index is the key the handlers compare, so the pages must keep their
            // positions.
            tabs->push_back({ i, liste, r.PartnerSetzen });
            break;
        }
    }
    auto aktive = std::make_shared<int>(-1);
    auto verlassen = [tabs, aktive] {
        for (Tab& t : *tabs)
            if (t.seite == *aktive && t.liste)
                t.liste->ClientDeactivate();
        *aktive = -1;
    };
    auto betreten = [tabs, aktive, &partner](int seite) {
        for (Tab& t : *tabs)
            if (t.seite == seite && t.liste) {
                // The partner is set first so that the list is activated on the right one.
                t.partnerSetzen(*t.liste, partner.AktuelleID());
                t.liste->ClientActivate();
                *aktive = seite;
            }
    };
    QObject::connect(seiten, &ui::PageControl::changed, &partner, [verlassen, betreten](int seite) {
        verlassen();
        betreten(seite);
    });
    // the shown tab follows the partner focused in the list
    QObject::connect(partner.GridViewListe->selectionModel(), &QItemSelectionModel::currentRowChanged, &partner,
        [tabs, aktive, &partner] {
            for (Tab& t : *tabs)
                if (t.seite == *aktive && t.liste) {
                    t.partnerSetzen(*t.liste, partner.AktuelleID());
                    t.liste->view()->focusFirst();
                }
        });
    // The page already open sends no change, so it is entered here.
    if (seiten->activePageIndex() >= 0)
        betreten(seiten->activePageIndex());
}

void PartnerVorgangsReiterRegistrieren(
    int nummer, TFramePartnerListe* (*frame)(), void (*einbauen)(TFramePartnerListe& partner))
{
    const TFrameEintrag* eintrag = FrameEintrag(nummer);
    if (!eintrag)
        return;
    TFrameEintrag mitTabs = *eintrag;
    mitTabs.Aktivieren = [aktivieren = eintrag->Aktivieren, frame, einbauen](QWidget* panel) {
        // The frame's own activation runs first because the list may not exist before it. If there
        // is still none, the next activation tries again.
        aktivieren(panel);
        if (TFramePartnerListe* partner = frame())
            einbauen(*partner);
    };
    FrameRegistrieren(nummer, std::move(mitTabs));
}
