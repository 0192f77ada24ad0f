/*
 * Controls a service through one of two interchangeable controllers, picked by makeServiceControl.
 * SystemdControl launches systemctl for its questions and orders, then polls until the wanted
 * state appears. DirectControl starts the program itself and leaves the process id in a file.
 * directServicePid reads that file back and checks that the process lives and is the configured
 * program before it is treated as the service. Neither controller remembers a started service in
 * memory, so one built in another process from the same configuration finds it too.
 */
#include "platform/winsys/ServiceControl.h"

#include "platform/rtl/AtomicFile.h"
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace winsys {

namespace {

using namespace std::chrono_literals;

// Resolves symbolic links so that two spellings of one path compare equal. A path that cannot be
// resolved, such as that of a removed file, comes back unchanged.
std::string realPath(const std::string& p)
{
    // With a null buffer realpath allocates the result, which has to be freed here after copying.
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r)
        return p;
    std::string s(r);
    free(r);
    return s;
}

// The regular-file test is needed because access() with X_OK also succeeds on a folder that may be
// searched.
bool isExecutableFile(const std::string& p)
{
    struct stat st
    {
    };
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// ---------------------------------------------------------------- systemd

class SystemdControl final : public ServiceControl
{
public:
    explicit SystemdControl(ServiceConfig c)
        : cfg_(std::move(c))
    {
        // Only a bare name is looked up, with /usr/bin before /bin; a value containing a slash is
        // used as given. If neither folder has the program, the bare name stays.
        if (cfg_.systemctl.find('/') == std::string::npos) {
            for (const char* dir : { "/usr/bin/", "/bin/" }) {
                std::string p = std::string(dir) + cfg_.systemctl;
                if (isExecutableFile(p)) {
                    cfg_.systemctl = p;
                    break;
                }
            }
        }
    }
    ServiceBackend backend() const override { return ServiceBackend::Systemd; }

    ServiceState state() override
    {
        if (cfg_.unit.empty())
            return ServiceState::NotInstalled;
        RunOptions o;
        o.timeout = 15s;
        // The "--" ends the options, so a unit name that begins with a dash is still taken as a
        // name.
        auto r = runProcess({ cfg_.systemctl, "show", "--property=LoadState,ActiveState", "--", cfg_.unit }, o);
        // A failed query says nothing about the unit, so it must not be reported as NotInstalled.
        if (!r.started || r.exitCode != 0)
            return ServiceState::Unknown;
        std::string load, active;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            // rfind at position 0 is a prefix test, and 10 and 12 are the prefix lengths:
            // "ActiveState=active" leaves "active". Matching by name makes the order of the lines
            // irrelevant.
            if (line.rfind("LoadState=", 0) == 0)
                load = line.substr(10);
            else if (line.rfind("ActiveState=", 0) == 0)
                active = line.substr(12);
        }
        // This has to come before the active state: a unit that is not found also reports
        // "inactive" and would otherwise pass for Stopped.
        if (load != "loaded")
            return ServiceState::NotInstalled;
        if (active == "active" || active == "reloading")
            return ServiceState::Running;
        if (active == "activating")
            return ServiceState::StartPending;
        if (active == "deactivating")
            return ServiceState::StopPending;
        // Takes in "failed" as well as "inactive", so a crashed unit can be started again.
        return ServiceState::Stopped;
    }

    bool start(std::chrono::milliseconds wait) override { return control("start", wait, ServiceState::Running); }
    bool stop(std::chrono::milliseconds wait) override { return control("stop", wait, ServiceState::Stopped); }

private:
    // Queues the order and then polls state() every 200 ms. With --no-block systemctl returns
    // without waiting for the job, so this loop does the waiting. The state is read before the
    // deadline is tested, so even a wait of zero gets one look.
    bool control(const char* verb, std::chrono::milliseconds wait, ServiceState want)
    {
        RunOptions o;
        // This bounds the systemctl call alone: a wait of 6 s allows it 21 s. The polling deadline
        // is set only after the call has returned.
        o.timeout = wait + 15s;
        auto r = runProcess({ cfg_.systemctl, verb, "--no-block", "--", cfg_.unit }, o);
        if (!r.started || r.exitCode != 0)
            return false;
        auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            ServiceState s = state();
            // A unit that is no longer loaded after a stop counts as stopped; otherwise the loop
            // would run to its deadline.
            if (s == want || (want == ServiceState::Stopped && s == ServiceState::NotInstalled))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(200ms);
        }
    }
    ServiceConfig cfg_;
};

// ---------------------------------------------------------------- direct

pid_t readPidFile(const std::string& file)
{
    // Yields 0 for a missing, empty or non-numeric file. Values below 1 are refused as well,
    // because kill() reads 0 and negative numbers as process groups rather than a single process.
    std::ifstream in(file);
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return 0;
    return static_cast<pid_t>(pid);
}

bool writePidFile(const std::string& file, pid_t pid)
{
    return rtl::ReplaceFile(file, std::to_string(pid) + "\n", 0644) == 0;
}

// Protects against reused process ids: a pid file can outlive its process, and the kernel may
// later give the same number to another program.
bool runsProgram(pid_t pid, const std::string& program)
{
    ProcessEntry e;
    if (!readProcess(pid, e))
        return false;
    // A zombie still has its table entry but no longer runs anything.
    if (e.state == 'Z' || e.state == 'X')
        return false;
    std::string exe = e.exePath;
    // Linux adds this suffix to the exe link once the file has been removed or replaced, as a
    // package upgrade does. Cutting it off turns "/usr/sbin/firebird (deleted)" back into
    // "/usr/sbin/firebird", so the server still running is recognised.
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    // without the right to read the link, the first argument must do
    if (exe.empty())
        return !e.arguments.empty() && e.arguments[0] == program;
    // The first argument still matches when the configured path is a link that by now resolves to
    // a different file.
    return exe == realPath(program) || (!e.arguments.empty() && e.arguments[0] == program);
}

class DirectControl final : public ServiceControl
{
public:
    explicit DirectControl(ServiceConfig c)
        : cfg_(std::move(c))
    {
    }
    ServiceBackend backend() const override { return ServiceBackend::Direct; }

    ServiceState state() override
    {
        if (cfg_.command.empty() || !isExecutableFile(cfg_.command[0]))
            return ServiceState::NotInstalled;
        return directServicePid(cfg_) != 0 ? ServiceState::Running : ServiceState::Stopped;
    }

    bool start(std::chrono::milliseconds wait) override
    {
        // A pid file is required here, since without one no later call could find the started
        // process.
        if (cfg_.command.empty() || cfg_.pidFile.empty() || !isExecutableFile(cfg_.command[0]))
            return false;
        if (directServicePid(cfg_) != 0)
            return true;
        pid_t pid = spawnDetached(cfg_.command, cfg_.workDir);
        if (pid <= 0)
            return false;
        // A process with no recorded id would be lost to state() and stop(), so it is told to end
        // and the start fails.
        if (!writePidFile(cfg_.pidFile, pid)) {
            ::kill(pid, SIGTERM);
            processAlive(pid);
            return false;
        }
        // a program that ends at once (bad arguments, port in use) did not start
        auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(wait, 300ms);
        // The watch lasts for the shorter of the wait and 300 ms, so with the usual 6000 ms a
        // healthy start returns after about 300 ms.
        while (std::chrono::steady_clock::now() < deadline) {
            if (!processAlive(pid))
                break;
            std::this_thread::sleep_for(20ms);
        }
        return processAlive(pid);
    }

    bool stop(std::chrono::milliseconds wait) override
    {
        pid_t pid = directServicePid(cfg_);
        // Nothing to stop counts as success, and the leftover pid file goes. If its number now
        // belongs to another program, that process gets no signal.
        if (pid == 0) {
            if (!cfg_.pidFile.empty())
                std::remove(cfg_.pidFile.c_str());
            return true;
        }
        ::kill(pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (processAlive(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        // SIGKILL cannot be ignored, but the process may take a moment to vanish. With a wait of 5
        // s the whole stop can thus last about 7 s.
        if (processAlive(pid)) {
            ::kill(pid, SIGKILL);
            auto hard = std::chrono::steady_clock::now() + 2s;
            while (processAlive(pid) && std::chrono::steady_clock::now() < hard)
                std::this_thread::sleep_for(20ms);
        }
        bool gone = !processAlive(pid);
        // The pid file stays while the process survives, so that a later stop() can still find it.
        if (gone)
            std::remove(cfg_.pidFile.c_str());
        return gone;
    }

private:
    ServiceConfig cfg_;
};

} // namespace

// systemd creates this folder when it runs as the init process, so having the package installed is
// not enough. With lstat a symbolic link in its place does not count.
bool machineRunsSystemd()
{
    struct stat st
    {
    };
    return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<ServiceControl> makeServiceControl(const ServiceConfig& config)
{
    // Only Auto looks at the machine; a backend named outright is built without checking that it
    // is available.
    ServiceBackend b = config.backend;
    if (b == ServiceBackend::Auto)
        b = (!config.unit.empty() && machineRunsSystemd()) ? ServiceBackend::Systemd : ServiceBackend::Direct;
    if (b == ServiceBackend::Systemd)
        return std::make_unique<SystemdControl>(config);
    return std::make_unique<DirectControl>(config);
}

pid_t directServicePid(const ServiceConfig& config)
{
    if (config.pidFile.empty() || config.command.empty())
        return 0;
    pid_t pid = readPidFile(config.pidFile);
    if (pid <= 0 || !processAlive(pid))
        return 0;
    return runsProgram(pid, config.command[0]) ? pid : 0;
}

const char* serviceStateName(ServiceState s)
{
    // Without a default label the compiler can warn about a new enumerator that is not handled;
    // the final return serves Unknown and values outside the enumeration.
    switch (s) {
    case ServiceState::NotInstalled:
        return "not installed";
    case ServiceState::Stopped:
        return "stopped";
    case ServiceState::StartPending:
        return "start pending";
    case ServiceState::Running:
        return "running";
    case ServiceState::StopPending:
        return "stop pending";
    case ServiceState::Unknown:
        break;
    }
    return "unknown";
}

} // namespace winsys
