/*
 * Looks a tool up in the search path, starts it, passes its output on line by line while it runs,
 * and turns the way it ended into one number. Run depends on Find for the full path, and the same
 * search path becomes the child's PATH. The order matters: the pipe is read to its end before
 * waitpid, so a tool with much output cannot block on a full pipe.
 */
#include "platform/fmifs/ToolRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fmifs {

std::string ToolRunner::Find(const std::string& tool) const
{
    // A slash would let the name lead outside the searched folders.
    if (tool.empty() || tool.find('/') != std::string::npos)
        return {};
    size_t from = 0;
    while (from <= searchPath_.size()) {
        size_t end = searchPath_.find(':', from);
        if (end == std::string::npos)
            end = searchPath_.size();
        const std::string folder = searchPath_.substr(from, end - from);
        // An empty entry, as in "/bin::/sbin", is skipped and not taken as the current folder.
        if (!folder.empty()) {
            const std::string path = folder + "/" + tool;
            struct stat st
            {
            };
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
                return path;
        }
        from = end + 1;
    }
    return {};
}

int ToolRunner::Run(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& line) const
{
    if (argv.empty())
        return -1;
    const std::string path = Find(argv[0]);
    if (path.empty())
        return -1;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    // The pointers lead into args, which must stay unchanged until posix_spawn has returned.
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::string pathVar = "PATH=" + searchPath_;
    // untranslated messages as with C, and texts in argv (labels) read as UTF-8: under plain
    // C udflabel and mkudffs refuse every label beyond ASCII
    std::string locale = "LC_ALL=C.UTF-8";
    char* env[] = { pathVar.data(), locale.data(), nullptr };

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, cargs.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or read would never see the end of the output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }

    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, size_t(n));
        size_t start = 0;
        // Progress redrawn with \r counts as lines too: "10%\r20%\r\nok" gives "10%" and "20%",
        // and "ok" waits in pending.
        for (size_t end; (end = pending.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
            if (end > start && line)
                line(pending.substr(start, end - start));
        pending.erase(0, start);
    }
    if (!pending.empty() && line)
        line(pending);
    close(fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace fmifs
