/*
 * Reads processes, their open descriptors and this process's threads from /proc. readProcess
 * builds one entry from the stat, exe and cmdline files; listProcesses gathers and sorts them, and
 * the find functions filter that list. Processes can end between any two steps, so entries that
 * vanish while being read are skipped. Results are snapshots, and a returned id may be out of date
 * when it is used.
 */
#include "platform/winsys/ProcessTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace winsys {

namespace {

// Works byte by byte. The unsigned char parameter matters because tolower is undefined for
// negative values, which bytes above 127 could otherwise be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string baseName(const std::string& p)
{
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Reads to the end of the stream rather than asking for a size, since files in /proc report 0. A
// file that cannot be opened gives an empty string, which readProcess takes as a missing process.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// the executable's path without the mark the kernel adds when it was replaced or removed
std::string livePath(const ProcessEntry& e)
{
    std::string exe = e.exePath;
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

bool isNumber(const char* n)
{
    // The first test is needed because all_of is true for an empty string.
    return *n && std::all_of(n, n + std::char_traits<char>::length(n), [](char c) { return c >= '0' && c <= '9'; });
}

// Either the executable or argument 0 may match, so a process running /usr/bin/busybox as "sh" is
// found under both names. A wanted text with a slash is compared with full paths, otherwise with
// file names. An empty one matches nothing.
bool matches(const ProcessEntry& e, const std::string& want)
{
    if (want.empty())
        return false;
    const std::string w = lower(want);
    const bool isPath = want.find('/') != std::string::npos;
    const std::string exe = livePath(e);
    std::string arg0 = e.arguments.empty() ? std::string() : e.arguments[0];
    if (isPath)
        return lower(exe) == w || lower(arg0) == w;
    if (!exe.empty() && lower(baseName(exe)) == w)
        return true;
    if (!arg0.empty() && lower(baseName(arg0)) == w)
        return true;
    // The short name is a last resort for processes that show neither an executable nor arguments,
    // such as kernel threads.
    return exe.empty() && arg0.empty() && lower(e.name) == w;
}

} // namespace

bool readProcess(pid_t pid, ProcessEntry& e)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string stat = readWhole(dir + "/stat");
    if (stat.empty())
        return false;
    // Cleared after the stat file was read, so a process that does not exist leaves the caller's
    // entry as it was.
    e = ProcessEntry {};
    e.pid = pid;
    auto open = stat.find('(');
    // The short name may contain parentheses and blanks itself, so it runs from the first "(" to
    // the last ")". From "42 (a) b) S 1" come the name "a) b", state S and parent 1.
    auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    e.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> e.state >> e.parentPid;

    char buf[4096];
    ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    // readlink adds no terminator, so the length it returns is used. On failure exePath stays
    // empty and the process is still reported.
    if (n > 0)
        e.exePath.assign(buf, static_cast<size_t>(n));

    std::string cmd = readWhole(dir + "/cmdline");
    size_t start = 0;
    // Arguments are separated by zero bytes. Empty ones are kept, so "ls", "" and "-l" give three
    // entries, and a last one without a zero byte is taken as well.
    while (start < cmd.size()) {
        auto end = cmd.find('\0', start);
        if (end == std::string::npos)
            end = cmd.size();
        e.arguments.push_back(cmd.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::vector<ProcessEntry> listProcesses()
{
    std::vector<ProcessEntry> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* ent = readdir(d)) {
        const char* n = ent->d_name;
        if (!isNumber(n))
            continue;
        ProcessEntry e;
        if (readProcess(static_cast<pid_t>(std::stol(n)), e))
            out.push_back(std::move(e));
    }
    closedir(d);
    // Ordering by id makes the first match of findProcessId the one with the lowest id.
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

// Zombies and dead processes are left out. The calling process is not, so it can find itself.
std::vector<pid_t> findProcessIds(const std::string& nameOrPath)
{
    std::vector<pid_t> ids;
    for (const auto& e : listProcesses())
        if (e.state != 'Z' && e.state != 'X' && matches(e, nameOrPath))
            ids.push_back(e.pid);
    return ids;
}

pid_t findProcessId(const std::string& nameOrPath)
{
    auto ids = findProcessIds(nameOrPath);
    return ids.empty() ? 0 : ids.front();
}

// Argument 0 is not consulted here, although matching does use it.
std::string imageName(const ProcessEntry& entry)
{
    const std::string exe = livePath(entry);
    return exe.empty() ? entry.name : baseName(exe);
}

// Covers the calling process too, including the directory streams this function holds open while
// it scans.
std::vector<OpenDescriptor> listOpenDescriptors()
{
    std::vector<OpenDescriptor> out;
    DIR* procs = opendir("/proc");
    if (!procs)
        return out;
    while (dirent* p = readdir(procs)) {
        if (!isNumber(p->d_name))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(p->d_name));
        const std::string fdDir = "/proc/" + std::string(p->d_name) + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds)
            continue; // another user's process
        while (dirent* f = readdir(fds)) {
            if (!isNumber(f->d_name))
                continue;
            struct stat st
            {
            };
            // stat follows the link to the object itself, so pipes, sockets and removed files
            // yield a device and inode as well.
            if (stat((fdDir + "/" + f->d_name).c_str(), &st) != 0)
                continue; // closed meanwhile
            out.push_back({ pid, std::stoi(f->d_name), st.st_mode, st.st_dev, st.st_ino });
        }
        closedir(fds);
    }
    closedir(procs);
    return out;
}

std::string descriptorPath(pid_t pid, int fd)
{
    return "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
}

// For pipes and sockets the text is the kernel's label, such as "pipe:[123]", not a path. A "
// (deleted)" mark is kept here, unlike in imageName.
std::string descriptorTarget(pid_t pid, int fd)
{
    char buf[4096];
    ssize_t n = readlink(descriptorPath(pid, fd).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool processAlive(pid_t pid)
{
    // Zero and negative ids address groups of processes in waitpid and kill, so they must not get
    // that far.
    if (pid <= 0)
        return false;
    int status = 0;
    // Returns at once: pid for a child that has ended, 0 for one still running, -1 for a process
    // that is not a child. Reaping uses up the exit status, so a later waitpid for it finds
    // nothing.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
        return false; // our own child, ended and now reaped
    // Any other failure, such as a missing permission, still means that the process exists.
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    ProcessEntry e;
    // Signal 0 also succeeds for a zombie with another parent, so the state has to be read as
    // well.
    if (!readProcess(pid, e))
        return false;
    return e.state != 'Z' && e.state != 'X';
}

std::vector<pid_t> threadsOfThisProcess()
{
    std::vector<pid_t> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    // The digit test skips "." and "..".
    while (dirent* d = readdir(dir))
        if (std::isdigit(static_cast<unsigned char>(d->d_name[0])))
            out.push_back(static_cast<pid_t>(std::atol(d->d_name)));
    closedir(dir);
    return out;
}

bool threadAlive(pid_t tid)
{
    struct stat st;
    // A thread has a directory here while it exists. Ids from other processes are not found, as
    // the lookup is limited to this one.
    return tid > 0 && ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

} // namespace winsys
