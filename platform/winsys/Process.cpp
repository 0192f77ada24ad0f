/*
 * Starts programs through posix_spawn, either captured or detached, and splits command lines into
 * argument lists. Both starts give the child /dev/null as input, close its descriptors from 3 up
 * and reset its signal state. runProcess then reads the child's joined output until end of file or
 * the time limit, and reaps it; spawnDetached returns at once with the process id. Argument and
 * environment arrays are pointers into local string vectors, which must stay unchanged until the
 * spawn call returns.
 */
#include "platform/winsys/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace winsys {

namespace {

// a child keeps standard input, output and error; the descriptors from here on stay behind
constexpr int kFirstPrivateDescriptor = 3;

// Copies the caller's environment without the names in extra, then appends those, so each
// overridden name occurs once. With PATH=/bin inherited and PATH=/opt given, the child sees just
// PATH=/opt. An entry without "=" is compared as a whole.
std::vector<std::string> buildEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        std::string key = eq == std::string::npos ? entry : entry.substr(0, eq);
        if (extra.count(key))
            continue;
        env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : extra)
        env.push_back(k + "=" + v);
    return env;
}

// Builds the null-terminated array the spawn call expects. The pointers refer to the strings' own
// storage, so v must outlive the result and not be changed meanwhile.
std::vector<char*> pointers(std::vector<std::string>& v)
{
    std::vector<char*> p;
    p.reserve(v.size() + 1);
    for (auto& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

RunResult runProcess(const std::vector<std::string>& argvIn, const RunOptions& options)
{
    RunResult result;
    // Returns the default result, with started false and exit code -1, as do the other failures
    // before the child runs.
    if (argvIn.empty() || argvIn[0].empty())
        return result;

    int fds[2];
    // Close-on-exec keeps both pipe ends out of programs that other threads start at the same
    // moment. The copies made by dup2 below do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added. The write end has to be copied to 1 and 2
    // before everything from 3 up is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, kFirstPrivateDescriptor);
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would stay so across exec. The child therefore starts with an
    // empty mask and default actions.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv = argvIn;
    auto argp = pointers(argv);
    std::vector<std::string> env = buildEnvironment(options.setEnv);
    auto envp = pointers(env);

    pid_t pid = -1;
    // No PATH search takes place, so argv[0] has to be a path. The folder change has been made by
    // then, so a relative one counts from workDir.
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process holds a write end, the read below could not reach end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // posix_spawn returns its error instead of setting errno. It is stored after the close,
        // which could overwrite it.
        errno = rc;
        return result;
    }
    result.started = true;

    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buf[4096];
    for (;;) {
        int waitMs = -1;
        if (options.timeout.count() > 0) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Less than a full millisecond is rounded down to 0 and counts as expired.
            if (left.count() <= 0) {
                // The child has not been waited for yet, so its id cannot have passed to another
                // process even if it has just ended. Its exit code then usually becomes 128 + 9 =
                // 137.
                kill(pid, SIGKILL);
                result.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(left.count());
        }
        pollfd p { fds[0], POLLIN, 0 };
        int n = poll(&p, 1, waitMs);
        if (n < 0 && errno == EINTR)
            continue;
        // When the wait runs out, the next round finds no time left and ends the child.
        if (n <= 0)
            continue;
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file comes once the last holder of the write end closes it, so a descendant that
        // keeps the output open prolongs the loop.
        if (got <= 0)
            break;
        result.output.append(buf, static_cast<size_t>(got));
    }
    close(fds[0]);

    int status = 0;
    // Collects the child on the timeout path too, so that no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// The new process leaves this session but is still a child of the caller, so somebody has to wait
// for it once it ends; processAlive does so as a side effect. The environment is passed on
// unchanged.
pid_t spawnDetached(const std::vector<std::string>& argvIn, const std::string& workDir)
{
    if (argvIn.empty() || argvIn[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> argv = argvIn;
    auto argp = pointers(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kFirstPrivateDescriptor);
    // Without a folder of its own the child starts in "/", so it does not keep the caller's
    // current folder in use.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.empty() ? "/" : workDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

void closeInheritedDescriptorsOnExec()
{
    // close-on-exec rather than closed: the starter may still need a descriptor of its own
    // until the exec (QProcess reports a failed exec through one)
    if (::close_range(kFirstPrivateDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // kernels before 5.11: each possible descriptor
    rlimit limit {};
    // The soft limit bounds the descriptors to visit; if it is unlimited or unreadable, 1048576 is
    // used. Marking a number that is not open just fails and changes nothing.
    const rlim_t end
        = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : rlim_t(1) << 20;
    for (rlim_t fd = kFirstPrivateDescriptor; fd < end; ++fd)
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// inArg records that an argument has begun even if it has no characters yet, which tells "" from a
// gap between blanks. The line a "b c" "" gives three arguments: a, b c and an empty one. A quote
// left open takes the rest of the line, blanks included.
std::vector<std::string> splitCommandLine(const std::string& line)
{
    std::vector<std::string> out;
    std::string cur;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Holds inside and outside quotes. A backslash before any other character is kept, so
        // C:\dir passes through unchanged.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            cur += line[++i];
            inArg = true;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg)
                out.push_back(std::move(cur));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        out.push_back(std::move(cur));
    return out;
}

} // namespace winsys
