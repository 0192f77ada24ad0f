/*
 * Gathers facts about the machine from system calls and from text files of the kernel and the
 * distribution. The sources are read anew on each call, and one that cannot be read leaves its
 * field or result empty instead of reporting an error.
 */
#include "platform/winsys/SystemFacts.h"

#include "platform/winsys/ServiceControl.h"

#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace winsys {

SystemFacts systemFacts()
{
    SystemFacts f;
    char host[256] = {};
    // The last byte is held back and stays zero, so even a truncated name is terminated.
    if (gethostname(host, sizeof host - 1) == 0)
        f.hostName = host;
    if (passwd* pw = getpwuid(geteuid()))
        f.userName = pw->pw_name;
    utsname u {};
    if (uname(&u) == 0) {
        f.systemName = u.sysname;
        f.release = u.release;
    }
    std::ifstream os("/etc/os-release");
    for (std::string line; std::getline(os, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". Quotes are stripped only as a pair, and a later
            // line of the same name would win.
            std::string v = line.substr(12);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            f.osPrettyName = v;
        }
    }
    f.systemd = machineRunsSystemd();
    return f;
}

std::string mountInfoText()
{
    std::ifstream in("/proc/self/mountinfo");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> kernelFileSystems()
{
    return kernelFileSystems("/proc/filesystems");
}

std::vector<std::string> kernelFileSystems(const std::string& table)
{
    // "nodev\tsysfs" or "\text4": the type is the last field
    std::vector<std::string> out;
    std::ifstream in(table);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.rfind('\t');
        // A line without a tab is taken whole, and blank lines yield nothing.
        std::string type = tab == std::string::npos ? line : line.substr(tab + 1);
        if (!type.empty())
            out.push_back(std::move(type));
    }
    return out;
}

} // namespace winsys
