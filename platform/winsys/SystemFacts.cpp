#include "platform/winsys/SystemFacts.h"

#include "platform/winsys/ServiceControl.h"

#include <fstream>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace winsys {

SystemFacts systemFacts()
{
    SystemFacts f;
    char host[256] = {};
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
            std::string v = line.substr(12);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            f.osPrettyName = v;
        }
    }
    f.systemd = machineRunsSystemd();
    return f;
}

} // namespace winsys
