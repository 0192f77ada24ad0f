#pragma once
// Facts about the running system.
#include <string>
#include <vector>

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

// The text of this process's mount table (the kernel's mountinfo form); empty when unreadable.
std::string mountInfoText();
// The file-system types the running kernel knows ("ext4", "vfat", "fuse", ...).
std::vector<std::string> kernelFileSystems();
// The types listed in a file of the kernel's form ("nodev\tsysfs", "\text4"); empty when unreadable.
std::vector<std::string> kernelFileSystems(const std::string& table);

} // namespace winsys
