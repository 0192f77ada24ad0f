// The business program velmaro.
#include "platform/ui/core/Termination.h"
#include "velmaro/app/uProgrammZusammenbau.h"
#include "velmaro/core/start/Velmaro.h"
#ifdef VELMARO_ONLINEUPDATE
#include "velmaro/settings/uOnlineUpdateDienste.h"
#endif

int main(int argc, char** argv)
{
#ifdef VELMARO_ONLINEUPDATE
    // the program restarted by the online update installs the staged files first
    if (const auto installiert = OnlineUpdateAnwenden(argc, argv))
        return *installiert;
#endif
    ProgrammZusammensetzen();
    ui::endOnTerminationRequest();
    return VelmaroProgramm(argc, argv);
}
