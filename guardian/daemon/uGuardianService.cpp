/*
 * Runs the guardian as a service. RunGuardianService installs the signal handler and enters
 * GuardianServiceMain, which opens the guardian port and then calls GuardianWatchStep once per
 * tick until a stop is requested. Handler and loop share one GuardianServiceState.
 */
#include "guardian/daemon/uGuardianService.h"

#include "guardian/daemon/uGuardianProtocol.h"
#include "guardian/daemon/uServerFunktionen.h"

#include <csignal>
#include <cstdio>
#include <thread>

namespace guardian {

void GuardianWatchStep(GuardianServiceState& s)
{
    if (s.checkCounter > s.checkInterval) {
        const QString server = QLatin1String(DBServerService);
        // A failed start leaves the counter past the limit: with an interval of 3 it becomes 4, so
        // the next step checks again.
        auto restart = [&] { s.checkCounter = StartServiceNT(server) == 0 ? 0 : s.checkInterval + 1; };
        if (IsServiceRunningNT(server) != 0) {
            restart();
        } else if (IsDBServerRunning()) {
            s.checkCounter = 0;
        } else {
            StopServiceNT(server);
            restart();
        }
    }
    ++s.checkCounter;
}

int GuardianServiceMain(GuardianServiceState& s, std::chrono::milliseconds tick)
{
    // stopRequested is not reset, so a stop signal that came earlier still ends the loop.
    s.paused = false;
    s.checkCounter = 0;
    s.checkInterval = 3;
    int exitCode = 0;
    if (!StartGuardianServer()) {
        std::fprintf(stderr, "brenlow: the guardian port cannot be opened\n");
        // Skips the loop but not the shutdown below it, so the database service is stopped in this
        // case too.
        s.stopRequested = true;
        exitCode = 1;
    }
    while (!s.stopRequested.load()) {
        GuardianWatchStep(s);
        // sleep one tick, waking early for a stop
        const auto until = std::chrono::steady_clock::now() + tick;
        while (!s.stopRequested.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // stopping the guardian stops the database server
    StopServiceNT(QLatin1String(DBServerService));
    StopGuardianServer();
    return exitCode;
}

namespace {
GuardianServiceState* g_state = nullptr;

extern "C" void onSignal(int sig)
{
    if (!g_state)
        return;
    if (sig == SIGUSR1)
        g_state->paused = true;
    else if (sig == SIGUSR2)
        g_state->paused = false;
    else
        g_state->stopRequested = true;
}
} // namespace

int RunGuardianService()
{
    // Static because the handlers stay installed after this function returns and still reach the
    // state through g_state.
    static GuardianServiceState state;
    g_state = &state;
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : { SIGTERM, SIGINT, SIGUSR1, SIGUSR2 })
        sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return GuardianServiceMain(state);
}

} // namespace guardian
