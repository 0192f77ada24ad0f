#pragma once
// Service mode of the guardian: a foreground daemon for the system's service manager. It
// keeps the database server service "MorvikDBServer" running, answers the guardian protocol
// on a server installation, and stops the database server when it is stopped itself.
#include <atomic>
#include <chrono>

namespace guardian {

struct GuardianServiceState
{
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> paused { false }; // only changes the reported state; the watch goes on
    int checkCounter = 0;
    int checkInterval = 3;
};

// The watch loop with its start and end; returns the program's exit code (0 after a clean
// stop, 1 when the protocol server could not be started). `tick` is the pause between passes.
int GuardianServiceMain(GuardianServiceState& state, std::chrono::milliseconds tick = std::chrono::milliseconds(1000));

// One pass of the watch: checks the database server when the counter has passed the interval.
void GuardianWatchStep(GuardianServiceState& state);

// "brenlow S": installs the handlers of SIGTERM, SIGINT (stop), SIGUSR1 (pause) and SIGUSR2
// (continue) and runs GuardianServiceMain.
int RunGuardianService();

} // namespace guardian
