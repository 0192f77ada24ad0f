#pragma once
// Control of system services. Two backends:
//  - the system service manager (systemd, driven through systemctl with an argument list)
//    when the machine runs one;
//  - direct supervision: the configured command line is started as a process of its own
//    session and tracked through a pid file.
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace winsys {

enum class ServiceBackend { Auto, Systemd, Direct };

enum class ServiceState { NotInstalled, Stopped, StartPending, Running, StopPending, Unknown };

struct ServiceConfig
{
    std::string name; // the service name callers use (for messages)
    ServiceBackend backend = ServiceBackend::Auto;
    std::string unit; // systemd: unit name, e.g. "firebird3.0.service"
    std::vector<std::string> command; // direct: program and arguments
    std::string pidFile; // direct: where the process id is kept
    std::string workDir; // direct: current folder of the process ("/" when empty)
    std::string systemctl = "systemctl"; // systemd: the control program (looked up in /usr/bin, /bin)
};

class ServiceControl
{
public:
    virtual ~ServiceControl() = default;
    virtual ServiceBackend backend() const = 0;
    virtual ServiceState state() = 0;
    bool installed() { return state() != ServiceState::NotInstalled; }
    bool running() { return state() == ServiceState::Running; }
    // Starts the service and waits up to `wait` for it to run. True when it runs.
    virtual bool start(std::chrono::milliseconds wait = std::chrono::milliseconds(6000)) = 0;
    // Stops the service and waits up to `wait` (then ends it by force in the direct backend).
    // True when it no longer runs.
    virtual bool stop(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) = 0;
};

// True when the machine was booted with systemd as its service manager.
bool machineRunsSystemd();

// Creates the backend the configuration asks for; Auto picks systemd when the machine runs it
// and a unit is configured, else direct supervision.
std::unique_ptr<ServiceControl> makeServiceControl(const ServiceConfig& config);

// Direct backend only: the process id recorded in the pid file when that process still lives
// and runs the configured program, else 0.
pid_t directServicePid(const ServiceConfig& config);

const char* serviceStateName(ServiceState s);

} // namespace winsys
