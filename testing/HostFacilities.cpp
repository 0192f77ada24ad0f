/*
 * Runs outside tools and finds out what the machine can offer. RunTool spawns a tool without a
 * shell, gives it its input through one pipe, reads its output from another until the end and only
 * then waits for it. The other functions look for tools, device nodes and kernel file systems, or
 * pick a number out of a tool's text.
 */
#include "testing/HostFacilities.h"

#include "platform/winsys/SystemFacts.h"

#include <algorithm>

#include <cstdlib>
#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input)
{
    ToolResult r;
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // A tool that kept the write end of its own stdin open would never see the end of its input.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = { "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", "MTOOLS_SKIP_CHECK=1" };
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // While the parent holds this write end, the read loop below cannot reach the end of the
    // output.
    close(out[1]);
    close(in[0]);
    if (rc != 0) {
        close(out[0]);
        close(in[1]);
        return r;
    }
    if (!input.empty())
        (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool HaveTool(const std::string& name)
{
    // The same folders as in the PATH that RunTool hands on.
    for (const char* dir : { "/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/" })
        if (access((std::string(dir) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool NumberAfter(const std::string& text, const std::string& label, unsigned long long& value)
{
    // "Free blocks:  123" with the label "Free blocks" gives 123: the colon and blanks are
    // skipped. Without a number there strtoull leaves end at its start, and the result is false.
    auto at = text.find(label);
    if (at == std::string::npos)
        return false;
    at += label.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ':'))
        ++at;
    char* end = nullptr;
    value = std::strtoull(text.c_str() + at, &end, 10);
    return end != text.c_str() + at;
}

bool HaveLoop()
{
    if (geteuid() != 0)
        return false;
    int fd = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // This only names a free device and does not reserve it, so LoopDisk::Attach asks again for
    // itself.
    int n = ioctl(fd, LOOP_CTL_GET_FREE);
    close(fd);
    return n >= 0;
}

bool HaveFuse()
{
    int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool HaveKernelFs(const std::string& type)
{
    const std::vector<std::string> known = winsys::kernelFileSystems();
    return std::find(known.begin(), known.end(), type) != known.end();
}

bool HaveDeviceMapper()
{
    return access("/dev/mapper/control", F_OK) == 0;
}

} // namespace testing_support
