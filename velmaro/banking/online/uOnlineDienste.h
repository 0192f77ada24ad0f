#pragma once
// Where the online banking of the program gets its engine: by default the AqBanking engine
// on the user's folder of the current client, with the PIN kept in the account's vault
// entry; a test puts a fixture engine or a prepared vault in its place.
#include "platform/banking/Engine.h"
#include "velmaro/banking/online/uPaydrelTresor.h"

#include <functional>
#include <memory>

namespace banking {

struct TOnlineDienste
{
    // the engine of one run or one set-up; `eintrag` is the account's vault entry when known
    std::function<std::unique_ptr<Engine>(const TTresorEintrag* eintrag)> EngineFabrik;
    // prepares each vault object the facade creates (password source, engine of the vault)
    std::function<void(TPaydrelTresor&)> TresorEinrichten;
};
TOnlineDienste& OnlineDienste();

// A new engine through the installed factory or the default.
std::unique_ptr<Engine> EngineErzeugen(const TTresorEintrag* eintrag = nullptr);

// The client's name as the vault and the engine's settings folder know it.
QString OnlineMandant();

} // namespace banking
