/*
 * Answers questions about the system from a settable version pair, the process table and the
 * environment, turning UTF-8 names and values into UTF-16.
 */
#include "platform/native/System.h"

#include "platform/rtl/Utf.h"
#include "platform/winsys/ProcessTable.h"

#include <atomic>
#include <cstdlib>

namespace native {

namespace {
std::atomic<uint32_t> g_major { 6 }, g_minor { 1 };
} // namespace

NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info)
{
    // The caller must fill in the size beforehand; it shows which layout the record has.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))
        return STATUS_INVALID_PARAMETER;
    info->dwMajorVersion = g_major.load();
    info->dwMinorVersion = g_minor.load();
    // Build and platform stay fixed whatever version is set; the fields after them are left as the
    // caller had them.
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
    for (const auto& p : winsys::listProcesses()) {
        const std::string name = winsys::imageName(p);
        // Processes without an image name are left out.
        if (!name.empty())
            out.push_back({ static_cast<uint32_t>(p.pid), rtl::utf16FromUtf8(name) });
    }
    return out;
}

bool QueryEnvironmentVariable(const char* name, std::u16string& value)
{
    // A null name counts as unset, and value is then left untouched.
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v)
        return false;
    value = rtl::utf16FromUtf8(v);
    return true;
}

} // namespace native
