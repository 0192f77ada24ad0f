#include "velmaro/purchasing/screens/uEinkaufFensterRegistrierung.h"

#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/partners/uFormLieferantenDialog.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFormLagerUebersicht.h"
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellvorschlaege.h"
#include "velmaro/purchasing/screens/uFrameLagerbestaende.h"
#include "velmaro/purchasing/screens/uFrameLagerbewegungen.h"
#include "velmaro/purchasing/screens/uFrameProduktionsliste.h"

#include <QPointer>

void EinkaufFensterRegistrieren()
{
    // the purchase-order window, and the supplier writer of its address frame
    VorgaengeDienste().BestellungZeigen = BestellungZeigen;
    // "weitere Lieferantendaten...": the supplier dialog in the order's transaction
    BestellMaskenDienste().LieferantBearbeiten
        = [](int id, fb::Transaction& t) { uFormLieferanten::Bearbeiten(id, &t); };
    // the stock-movement dialog (partial goods receipt of the order window) and the movement
    // list of the article list and form
    VorgaengeDienste().LagerbewegungenNeu = LagerbewegungenNeu;
    VorgaengeDienste().BestellungAuswahlAnzeigen = BestellungAuswahlAnzeigen;
    {
        static QPointer<QWidget> lagerbewegungenSeite;
        ArtikelFensterDienste().LagerbewegungenAktivieren = [](QWidget* seite, int id, fb::Transaction* t) {
            lagerbewegungenSeite = seite;
            LagerbewegungenSeiteAktivieren(seite, id, 0, t);
        };
        ArtikelFensterDienste().LagerbewegungenDeaktivieren
            = [] { LagerbewegungenSeiteDeaktivieren(lagerbewegungenSeite.data()); };
        ArtikelFensterDienste().LagerbewegungenZeigen
            = [](int id, fb::Transaction* t) { LagerbewegungenZeigen(id, 0, t); };
    }
    // "Aktuellen Bestand erfassen..." of the article form asks for the counted stock
    ArtikelFensterDienste().LagerbestandEingeben = [](int, double bestand, double& gezaehlt) {
        double wert = bestand;
        if (EingabeLagerbastand(wert) != 1)
            return false;
        gezaehlt = wert;
        return true;
    };
    // the stock levels (frame 32) and the production planning list (frame 15) with their lists
    LagerbestaendeFrameRegistrieren();
    ProduktionslisteFrameRegistrieren();
    // the purchase orders and proposals, as frames 28 and 29 and as tabs of the supplier list
    BestellungenFrameRegistrieren();
    BestellvorschlaegeFrameRegistrieren();
    LieferantenEinkaufslistenRegistrieren();
}
