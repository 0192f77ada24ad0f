#include "velmaro/documents/engine/uVorgangsDienste.h"

#include "velmaro/core/uAnwendungsFunktionen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

void VorgangsDiensteEinrichten()
{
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
