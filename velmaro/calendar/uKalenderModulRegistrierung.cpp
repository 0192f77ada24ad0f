#include "velmaro/calendar/uKalenderModulRegistrierung.h"

#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uFrameKalender.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/partners/uPartnerDienste.h"

void KalenderModulRegistrieren()
{
    calendar::KalenderRegistrieren();
    // the entry editor picks its customer or supplier with the partner search
    calendar::setPartnerSearch([](int art) {
        const int id = uFormKundenSuche::KundenLieferantenSuche(QString(), 0, art);
        return id > 0 ? id : 0;
    });
    // "Gehe zu Kunde" and "Gehe zu Lieferant" bring the main window to the partner's list
    calendar::setPartnerNavigator([](int art, int id) {
        art == 0 ? FrameKundenKundenDetailsAnzeigen(id) : FrameLieferantenLieferantenDetailsAnzeigen(id);
    });
    // the entry's linked document opens in its editor
    calendar::setDocumentOpener([](calendar::EntryKind art, int id) {
        if (id < 1)
            return;
        switch (art) {
        case calendar::EntryKind::Letter:
            BriefBearbeiten(id);
            break;
        case calendar::EntryKind::Quote:
            AngebotBearbeiten(id);
            break;
        case calendar::EntryKind::Order:
            AuftragBearbeiten(id);
            break;
        case calendar::EntryKind::DeliveryNote:
            LieferscheinBearbeiten(id);
            break;
        case calendar::EntryKind::Invoice:
            RechnungBearbeiten(id);
            break;
        case calendar::EntryKind::PurchaseOrder:
            BestellungBearbeiten(id);
            break;
        case calendar::EntryKind::General:
            break;
        }
    });
    // the history below the customer and supplier lists edits through the calendar's dialog
    PartnerDienste().KalenderEintragNeu = [](int art, int partnerId, int& id) {
        return art == 0
            ? calendar::cxShowEventEditorNeu(id, partnerId, calendar::Herkunft::Kundenliste)
            : calendar::cxShowEventEditorNeuFuerLieferant(id, partnerId, calendar::Herkunft::Lieferantenliste);
    };
    PartnerDienste().KalenderEintragBearbeiten = [](int art, int id) {
        return calendar::cxShowEventEditorByID(
            id, art == 0 ? calendar::Herkunft::Kundenliste : calendar::Herkunft::Lieferantenliste);
    };
}
