#pragma once
// Child processes started with an argument list (never through a shell).
#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace winsys {

struct RunResult
{
    bool started = false; // the program could be executed
    bool timedOut = false; // killed after the time limit
    int exitCode = -1; // exit status, or 128 + signal when killed by a signal
    std::string output; // standard output and standard error together
};

struct RunOptions
{
    std::string workDir; // empty: the caller's current folder
    std::map<std::string, std::string> setEnv; // added to (or replacing in) the caller's environment
    std::chrono::milliseconds timeout { 60000 }; // 0: no limit
};

// Runs argv[0] with the arguments argv[1..], waits for it and collects its output.
RunResult runProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts argv[0] in a session of its own with standard input and output on /dev/null and
// every other descriptor of this process closed. Returns the process id, or -1 with errno
// set when the program could not be executed.
pid_t spawnDetached(const std::vector<std::string>& argv, const std::string& workDir = {});

// For starts made elsewhere: marks every descriptor above standard error close-on-exec, so
// that the program started inherits none of this process's open files, as with the two
// functions above. A viewer or mail program left open would otherwise hold the database
// engine's files and locks. QProcess::start: pass it to setChildProcessModifier (only
// async-signal-safe calls, it runs between fork and exec). QProcess::startDetached runs no
// child modifier: call it just before, in this process.
void closeInheritedDescriptorsOnExec();

// Splits a command line into arguments at blanks; double quotes group, a backslash before a
// double quote or a backslash escapes it. No other shell syntax is understood.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace winsys
