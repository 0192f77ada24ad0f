/*
 * Decides which banking engine a run gets: an installed factory wins, otherwise an AqBanking
 * engine is made on the settings folder of the current client, with a PIN source only when an
 * entry is given.
 */
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/banking/AqBankingEngine.h"
#include "velmaro/core/data/uFormMainWerte.h"

namespace banking {

TOnlineDienste& OnlineDienste()
{
    static TOnlineDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(OnlineDienste,
    { QStringLiteral("EngineFabrik"), QStringLiteral("empty: the banking engine of the program") },
    { QStringLiteral("TresorEinrichten"), QStringLiteral("empty: the vault as the facade makes it") })

QString OnlineMandant()
{
    // Trimmed and cut just as the vault's kurz() does it, so both arrive at the same name.
    return AktuellerMandantenname.trimmed().left(kTresorNameLaenge);
}

std::unique_ptr<Engine> EngineErzeugen(const TTresorEintrag* eintrag)
{
    if (OnlineDienste().EngineFabrik)
        return OnlineDienste().EngineFabrik(eintrag);
    auto engine = std::make_unique<AqBankingEngine>(AqBankingEngine::settingsFolderFor(OnlineMandant()));
    if (eintrag)
        engine->setPinQuelle(TresorPinQuelle(*eintrag));
    return engine;
}

} // namespace banking
