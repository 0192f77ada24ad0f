#include "platform/native/System.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace native {

namespace {
std::atomic<uint32_t> g_major { 6 }, g_minor { 1 };

std::u16string Widen(const std::string& s)
{
    std::u16string u;
    for (unsigned char c : s)
        u.push_back(c);
    return u;
}
} // namespace

NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))
        return STATUS_INVALID_PARAMETER;
    info->dwMajorVersion = g_major.load();
    info->dwMinorVersion = g_minor.load();
    info->dwBuildNumber = 7601;
    info->dwPlatformId = 2;
    return STATUS_SUCCESS;
}

void SetReportedVersion(uint32_t major, uint32_t minor)
{
    g_major = major;
    g_minor = minor;
}

void ResetReportedVersion()
{
    SetReportedVersion(6, 1);
}

std::vector<ProcessEntry> ListProcesses()
{
    std::vector<ProcessEntry> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0)
            continue;
        std::string base = "/proc/" + std::string(e->d_name);
        std::string name;
        char link[4096];
        ssize_t n = readlink((base + "/exe").c_str(), link, sizeof link - 1);
        if (n > 0) {
            link[n] = 0;
            std::string path = link;
            const std::string deleted = " (deleted)";
            if (path.size() > deleted.size()
                && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
                path.resize(path.size() - deleted.size());
            auto slash = path.rfind('/');
            name = slash == std::string::npos ? path : path.substr(slash + 1);
        } else {
            std::ifstream comm(base + "/comm");
            std::getline(comm, name);
        }
        if (!name.empty())
            out.push_back({ static_cast<uint32_t>(pid), Widen(name) });
    }
    closedir(d);
    return out;
}

bool QueryEnvironmentVariable(const char* name, std::u16string& value)
{
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v)
        return false;
    value = Widen(v);
    return true;
}

} // namespace native
