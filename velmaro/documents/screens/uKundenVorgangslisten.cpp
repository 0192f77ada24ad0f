#include "velmaro/documents/screens/uKundenVorgangslisten.h"

#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/uFrameRegister.h"
#include "velmaro/documents/screens/uFrameAngebote.h"
#include "velmaro/documents/screens/uFrameAuftraege.h"
#include "velmaro/documents/screens/uFrameBriefe.h"
#include "velmaro/documents/screens/uFrameLieferscheine.h"
#include "velmaro/documents/screens/uFrameRechnungen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QItemSelectionModel>
#include <QLayout>
#include <QPointer>

#include <memory>

namespace {

struct Tab
{
    int seite = -1;
    QPointer<TFrameVorgangsListe> liste;
};

} // namespace

void KundenVorgangslistenEinbauen(TFramePartnerListe& kunden)
{
    ui::PageControl* reiter = kunden.PageControlDetails;
    if (!reiter || kunden.property("VorgangslistenEingebaut").toBool())
        return;
    kunden.setProperty("VorgangslistenEingebaut", true);
    auto tabs = std::make_shared<std::vector<Tab>>();
    for (int i = 0; i < reiter->count(); ++i) {
        QWidget* seite = reiter->page(i);
        TFrameVorgangsListe* liste = nullptr;
        if (seite->objectName() == QLatin1String("TabSheetBriefe"))
            liste = new TFrameBriefe(kunden.host(), seite);
        else if (seite->objectName() == QLatin1String("TabSheetAngebote"))
            liste = new TFrameAngebote(kunden.host(), seite);
        else if (seite->objectName() == QStringLiteral("TabSheetAufträge"))
            liste = new TFrameAuftraege(kunden.host(), seite);
        else if (seite->objectName() == QLatin1String("TabSheetLieferscheine"))
            liste = new TFrameLieferscheine(kunden.host(), seite);
        else if (seite->objectName() == QLatin1String("TabSheetRechnungen"))
            liste = new TFrameRechnungen(kunden.host(), seite);
        if (!liste)
            continue;
        liste->setEmbedded(true);
        liste->createOnce(seite);
        if (seite->layout())
            seite->layout()->addWidget(liste);
        tabs->push_back({ i, liste });
    }
    auto aktive = std::make_shared<int>(-1);
    auto verlassen = [tabs, aktive] {
        for (Tab& t : *tabs)
            if (t.seite == *aktive && t.liste)
                t.liste->ClientDeactivate();
        *aktive = -1;
    };
    auto betreten = [tabs, aktive, &kunden](int seite) {
        for (Tab& t : *tabs)
            if (t.seite == seite && t.liste) {
                t.liste->SetCustID(kunden.AktuelleID());
                t.liste->ClientActivate();
                *aktive = seite;
            }
    };
    QObject::connect(reiter, &ui::PageControl::changed, &kunden, [verlassen, betreten](int seite) {
        verlassen();
        betreten(seite);
    });
    // the shown tab follows the customer focused in the list
    QObject::connect(kunden.GridViewListe->selectionModel(), &QItemSelectionModel::currentRowChanged, &kunden,
        [tabs, aktive, &kunden] {
            for (Tab& t : *tabs)
                if (t.seite == *aktive && t.liste) {
                    t.liste->SetCustID(kunden.AktuelleID());
                    t.liste->view()->focusFirst();
                }
        });
    if (reiter->activePageIndex() >= 0)
        betreten(reiter->activePageIndex());
}

void KundenVorgangslistenRegistrieren()
{
    constexpr int kKundenliste = 1;
    const TFrameEintrag* eintrag = FrameEintrag(kKundenliste);
    if (!eintrag)
        return;
    TFrameEintrag mitTabs = *eintrag;
    mitTabs.Aktivieren = [aktivieren = eintrag->Aktivieren](QWidget* panel) {
        aktivieren(panel);
        if (TFramePartnerListe* kunden = FrameKunden())
            KundenVorgangslistenEinbauen(*kunden);
    };
    FrameRegistrieren(kKundenliste, std::move(mitTabs));
}
