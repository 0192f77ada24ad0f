#include "velmaro/receivables/uZahlungenRegistrierung.h"

#include "velmaro/core/start/Velmaro.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungenDienste.h"
#ifdef VELMARO_ZAHLUNGSEINGAENGE
#include "velmaro/core/routines/uKontenplanDienste.h"
#include "velmaro/receivables/uFormKassenbuch.h"
#include "velmaro/receivables/uFrameKassenbuch.h"
#include "velmaro/receivables/uFrameMahnwesen.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"
#endif
#ifdef VELMARO_LASTSCHRIFTEN
#include "velmaro/receivables/uFrameLastschriften.h"
#endif

void ZahlungenRegistrieren()
{
    ZahlungenDiensteEinrichten();
    // the statement-line module works on the main connection: it goes before the connection does
    AnwendungsstartDienste().DataModuleVorgaengeFreigeben
        = [vorher = AnwendungsstartDienste().DataModuleVorgaengeFreigeben] {
              FO_ZahlungenDMFreigeben();
              if (vorher)
                  vorher();
          };
#ifdef VELMARO_ZAHLUNGSEINGAENGE
    ZahlungseingangFrameRegistrieren();
    KassenbuchFrameRegistrieren();
    MahnwesenFrameRegistrieren();
    // the cash book's account picker: the chart of accounts
    KassenbuchDienste().KontoWaehlen = [](int konto) { return KontoAuswaehlen(konto); };
#endif
#ifdef VELMARO_LASTSCHRIFTEN
    // the direct debits (frame 24) and their run
    LastschriftenFrameRegistrieren();
#endif
}
