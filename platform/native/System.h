#pragma once
// System facts: the version record, the process list and the handle list.
#include "platform/native/NtTypes.h"

#include <string>
#include <vector>

namespace native {

// RTL_OSVERSIONINFOEXW (284 bytes)
struct OSVERSIONINFOEXW
{
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    WCHAR szCSDVersion[128];
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint16_t wSuiteMask;
    uint8_t wProductType;
    uint8_t wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// The feature level this layer offers, in the version numbers the callers test
// (6.1: extended disk requests). Tests may set another one.
NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info);
void SetReportedVersion(uint32_t major, uint32_t minor);
void ResetReportedVersion();

struct ProcessEntry
{
    uint32_t pid;
    std::u16string imageName; // file name of the executable
};
// All processes whose entries can be read.
std::vector<ProcessEntry> ListProcesses();

// Environment variable as UTF-16; false when unset.
bool QueryEnvironmentVariable(const char* name, std::u16string& value);

} // namespace native
