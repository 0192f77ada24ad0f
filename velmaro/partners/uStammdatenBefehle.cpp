/*
 * Enters the master-data editors into the table of dialogs that the main menu's commands use. Each
 * entry maps a command name to a lambda that opens one editor and returns an int. Nothing is
 * opened during registration; the editors run only when an entry is called.
 */
#include "velmaro/partners/uStammdatenBefehle.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/partners/uFormMitarbeiter.h"
#include "velmaro/partners/uFormStammdatenLieferbedingungen.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"

void StammdatenBefehleEinrichten()
{
    // Bound as a reference, since a copy would take the entries and vanish at the end of the
    // function.
    auto& d = MenueDienste().Dialoge;
    d[QStringLiteral("ActionLieferbedingungen")] = [] { return uFormStammdatenLieferbedingungen::Bearbeiten(0); };
    // The result is turned into 1 or 0 here so that this entry returns an int like the others.
    d[QStringLiteral("ActionZahlungsbedingungen")] = [] { return ZahlungsartenBearbeiten() ? 1 : 0; };
    d[QStringLiteral("ActionTextbausteine")] = [] { return uFormStammdatenTextbausteine::Bearbeiten(0); };
    d[QStringLiteral("ActionAnreden")] = [] { return uFormStammdatenAnreden::Bearbeiten(0); };
    d[QStringLiteral("ActionTitel")] = [] { return uFormStammdatenTitel::Bearbeiten(0); };
    d[QStringLiteral("ActionEinheiten")] = [] { return uFormStammdatenEinheiten::Bearbeiten(0); };
    d[QStringLiteral("ActionLaender")] = [] { return uFormStammdatenLaender::Bearbeiten(0); };
    d[QStringLiteral("Mitarbeiter1")] = [] { return uFormMitarbeiter::Bearbeiten(0); };
    // The key is matched as written, including its missing letter; correcting the spelling here
    // alone would detach the command from its editor.
    d[QStringLiteral("Produktionsvorgnge1")] = [] { return uFormStammdatenProduktionsvorgaenge::Bearbeiten(0); };
    d[QStringLiteral("Maschinen")] = [] { return uFormStammdatenMaschinen::Bearbeiten(0); };
    d[QStringLiteral("Kundenkategorien1")] = [] { return uFormStammdatenKundenkategorien::Bearbeiten(0); };
    d[QStringLiteral("Artikelkategorien1")] = [] { return uFormStammdatenArtikelkategorien::Bearbeiten(0); };
    // This entry reports 0 whatever happened in the editor, as the result of Bearbeiten is not
    // passed on.
    d[QStringLiteral("Artikelmerkmale1")] = [] {
        uFormStammdatenArtikelEigenschaften::Bearbeiten(0);
        return 0;
    };
    d[QStringLiteral("Preislisten1")] = [] { return uFormStammdatenPreislisten::Bearbeiten(0); };
    d[QStringLiteral("Auftragsarten1")] = [] { return uFormStammdatenAuftragsarten::Bearbeiten(0); };
}
