#include "platform/shellext/Spawn.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>

extern char** environ;

namespace shellext {

int SpawnProgram(const std::string& path, const std::vector<std::string>& args)
{
    if (path.empty())
        return ENOENT;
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

} // namespace shellext
