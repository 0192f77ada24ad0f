/*
 * Connects three purchasing functions to the document engine's service record as lambdas. Each one
 * turns the caller's transaction reference into the pointer the purchasing function takes and
 * hands its result back; the withdrawal of a delivery note gets only the date of the timestamp.
 */
#include "velmaro/purchasing/engine/uEinkaufLagerDienste.h"

#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

void EinkaufLagerDiensteEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    d.LagerbewegungenAusLieferscheinErzeugen
        = [](fb::Transaction& t, int lieferscheinID, int lieferscheinNr, const QDateTime& datum) {
              return LagerbewegungenAusLieferscheinErzeugen(&t, lieferscheinID, lieferscheinNr, datum.date());
          };
    d.BestellVorschlagAusAuftragErzeugen = [](int auftragID, fb::Transaction& t, bool fragen) {
        return BestellVorschlagAusAuftragErzeugen(auftragID, &t, fragen);
    };
    d.BestellungKomplettlieferung = [](int bestellungID, bool meldungen, fb::Transaction& t) {
        return BestellungKomplettlieferung(bestellungID, meldungen, &t);
    };
}
