#include "velmaro/banking/online/uOnlineDienste.h"

#include "platform/banking/AqBankingEngine.h"
#include "velmaro/core/uFormMainWerte.h"

namespace banking {

TOnlineDienste& OnlineDienste()
{
    static TOnlineDienste dienste;
    return dienste;
}

QString OnlineMandant()
{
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
