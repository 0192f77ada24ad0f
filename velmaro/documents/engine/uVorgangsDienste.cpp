#include "velmaro/documents/engine/uVorgangsDienste.h"

#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

void VorgangsDiensteEinrichten()
{
    // the chain prints a delivery note it has just made (without refresh: still in its unit of
    // work) and previews an invoice it has committed
    TVorgaengeDienste& v = VorgaengeDienste();
    v.LieferscheinDrucken = [](int id, bool refresh) { LieferscheinDrucken(id, false, true, false, refresh); };
    v.RechnungDrucken = [](int id) { RechnungDrucken(id, true, true, false); };

    TAnwendungsFunktionenDienste& d = AnwendungsFunktionenDienste();
    // the menus select the new document in their list when it was saved
    d.AngebotNeu = [](int kundeID) {
        int id = 0;
        AngebotNeu(id, kundeID);
        return id;
    };
    d.AuftragNeu = [](int kundeID) {
        int id = 0;
        AuftragNeu(id, kundeID);
        return id;
    };
    d.RechnungNeu = [](int kundeID) { return RechnungNeu(kundeID); };
    d.BestellungNeu = [](int lieferantID) {
        int id = 0;
        BestellungNeu(id, lieferantID);
        return id;
    };
    d.BriefNeu = [](int art, int partnerID, int textID) {
        int id = 0;
        BriefNeu(art, id, partnerID, textID);
        return id;
    };
}
