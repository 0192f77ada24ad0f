/*
 * Starts programs by path through posix_spawn, with the rights of the process or by way of pkexec.
 * Both public starters end in the same internal Spawn, which reports an errno value and does not
 * wait for the child. The elevated way first takes one copy of the Elevation setting and notes the
 * pid of a started pkexec, which WaitForElevatedPrograms collects later. One mutex guards both the
 * setting and the list of pids.
 */
#include "platform/shellext/Spawn.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shellext {

namespace {

std::mutex elevationLock;
std::optional<Elevation> elevationSet;
std::vector<pid_t> elevatedPrograms; // started through pkexec, not yet waited for

bool HasNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

int Spawn(const std::string& path, const std::vector<std::string>& args, pid_t* started)
{
    if (path.empty())
        return ENOENT;
    // The pointers borrow the text of path and args, which outlive the call; the list has to end
    // with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // the host's descriptors are opened close-on-exec by Qt and the registry; a new session
    // keeps the started program alive when the host ends
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // the program starts with default signal handling, whatever the host ignores
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn would ignore the signal set above and start no new session.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno, so rc is handed on as it is.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc == 0 && started)
        *started = pid;
    return rc;
}

} // namespace

int SpawnProgram(const std::string& path, const std::vector<std::string>& args)
{
    return Spawn(path, args, nullptr);
}

Elevation CurrentElevation()
{
    std::lock_guard<std::mutex> g(elevationLock);
    if (elevationSet)
        return *elevationSet;
    Elevation own;
    own.administrator = ::geteuid() == 0;
    return own;
}

void SetElevation(std::optional<Elevation> elevation)
{
    std::lock_guard<std::mutex> g(elevationLock);
    elevationSet = std::move(elevation);
}

std::vector<std::string> ElevatedArguments(
    const std::string& pkexec, const std::string& program, const std::vector<std::string>& args)
{
    // pkexec takes options only before the program; an absolute path is never one
    if (program.empty() || program.front() != '/' || HasNul(program) || HasNul(pkexec))
        return {};
    std::vector<std::string> argv { pkexec, program };
    for (const std::string& a : args) {
        // As a C string the argument would end at the NUL and reach the program shortened, so the
        // whole vector is refused.
        if (HasNul(a))
            return {};
        argv.push_back(a);
    }
    return argv;
}

bool CanStartAsAdministrator()
{
    const Elevation e = CurrentElevation();
    return e.administrator || (!e.pkexec.empty() && ::access(e.pkexec.c_str(), X_OK) == 0);
}

int SpawnAsAdministrator(const std::string& program, const std::vector<std::string>& args)
{
    const Elevation e = CurrentElevation();
    if (e.administrator)
        return SpawnProgram(program, args);
    if (e.pkexec.empty() || ::access(e.pkexec.c_str(), X_OK) != 0)
        return ENOEXEC;
    std::vector<std::string> argv = ElevatedArguments(e.pkexec, program, args);
    if (argv.empty())
        return EINVAL;
    // Spawn puts the path in front as argv[0] itself, so {pkexec, "/opt/x", "a"} is cut to
    // {"/opt/x", "a"} here.
    argv.erase(argv.begin());
    pid_t pid = 0;
    const int rc = Spawn(e.pkexec, argv, &pid);
    if (rc == 0) {
        std::lock_guard<std::mutex> g(elevationLock);
        elevatedPrograms.push_back(pid);
    }
    return rc;
}

void WaitForElevatedPrograms()
{
    std::vector<pid_t> started;
    {
        std::lock_guard<std::mutex> g(elevationLock);
        // Taking the list out under the lock lets other threads start programs during the wait; a
        // pid added after the swap is left for the next call.
        started.swap(elevatedPrograms);
    }
    for (const pid_t pid : started) {
        int status = 0;
        // A signal can interrupt the wait, which is then repeated; any other error gives up on
        // this pid alone.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
}

} // namespace shellext
