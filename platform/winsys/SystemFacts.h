#pragma once
// Facts about the running system.
#include <string>

namespace winsys {

struct SystemFacts
{
    std::string hostName;
    std::string userName; // the user this process runs as
    std::string systemName; // e.g. "Linux"
    std::string release; // kernel release
    std::string osPrettyName; // PRETTY_NAME of /etc/os-release, e.g. "Debian GNU/Linux 12 (bookworm)"
    bool systemd = false; // booted with systemd as service manager
};

SystemFacts systemFacts();

} // namespace winsys
