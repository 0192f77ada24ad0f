#include "velmaro/settings/uKonfigurationDienste.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFormEinstellungenIndividuelleFelder.h"

#include <QString>

void KonfigurationDiensteEinrichten()
{
    auto& m = MenueDienste();
    m.Dialoge[QStringLiteral("ActionMeineFirma")] = [] { return Anzeigen(nullptr, 0, -1) ? 1 : 0; };
    m.Dialoge[QStringLiteral("EinrichtungsAssistent1")] = [] { return AssistentAnzeigen(nullptr) ? 1 : 0; };
    // the field group is a signed byte; anything outside -1 .. 7 opens the company data
    m.FirmendatenAnzeigen = [](int seite, int index) {
        return Anzeigen(
            nullptr, seite, index >= -1 && index < kFeldgruppenAnzahl ? static_cast<signed char>(index) : -1);
    };
    // the editor of the user-definable fields on its first tab, in its own transaction
    m.Dialoge[QStringLiteral("ActionEinstellungenIndividuelleFelder")]
        = [] { return IndividuelleFelderBearbeiten(ifsArtikel, nullptr) ? 1 : 0; };
    HauptfensterDienste().AssistentAnzeigen = [] { return AssistentAnzeigen(nullptr); };
}
