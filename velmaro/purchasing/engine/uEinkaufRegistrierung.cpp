#include "velmaro/purchasing/engine/uEinkaufRegistrierung.h"

#include "velmaro/core/start/Velmaro.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/engine/uEinkaufLagerDienste.h"
#ifdef VELMARO_ARTIKELLISTE
#include "velmaro/articles/uArtikelFensterDienste.h"
#endif

void EinkaufRegistrieren()
{
    EinkaufLagerDiensteEinrichten();
    // the purchasing engine works on the main connection: it goes before the connection does
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben
        = [vorher = AnwendungsstartDienste().DataModuleVorgaengeFreigeben] {
              DataModuleEinkaufLagerFreigeben();
              if (vorher)
                  vorher();
          };
#ifdef VELMARO_ARTIKELLISTE
    // a saved article gets its purchase proposals checked, asking allowed
    ArtikelFensterDienste().BestellvorschlagPruefen
        = [](fb::Transaction* t, int id) { return BestellvorschlagArtikelPruefenErzeugen(t, id, true); };
    // the article form's purchase page: proposals not yet ordered and the booked stock count
    ArtikelFensterDienste().BestellvorschlagMenge = AnzahlArtikelInDenBestellvorschlaegenErmitteln;
    ArtikelFensterDienste().BestandAktualisieren
        = [](fb::Transaction* t, int id, const QString& grund, double alt, double neu) {
              return ArtikelbestandAktualisieren(t, id, grund, alt, neu, true);
          };
#endif
}
