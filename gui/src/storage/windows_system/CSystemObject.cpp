/*
 * Keeps one process-wide record of the Windows version, the System process id and the system drive
 * letter, and counts the objects that use it. Constructors go through Acquire, which fills the
 * record, and destructors through Release, which clears part of it when the count falls to zero.
 * The version tests read that record and need a count above zero. Separately, open descriptors are
 * packed into a handle list, and process ids are looked up by image name.
 */
#include "gui/src/storage/windows_system/CSystemObject.h"

#include "gui/src/basement/CErrorInformation.h"

#include "platform/winsys/ProcessTable.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace windows_system {

namespace {
// Passed with __LINE__ to the error record to tell where in the program an error was set.
constexpr int32_t kUnit = 17;

struct SystemData
{
    native::OSVERSIONINFOEXW version;
    uint32_t systemProcessId;
    uint32_t systemProcessOpen; // the System process is held (no handle object needed here)
    uint32_t instanceCount;
    uint16_t systemDriveLetter;
};
// Zero-initialized, so before the first Acquire the count is 0, the version tests answer false and
// the getters return zeros.
SystemData g_data {};
} // namespace

CNativeSystemObject::CNativeSystemObject()
{
    // The status is dropped here; a failed version read shows up only in CErrorInformation.
    // Virtual calls made during construction stay in this class, so a derived ReadVersion is not
    // used yet.
    Acquire();
}

CNativeSystemObject::~CNativeSystemObject()
{
    Release();
}

NTSTATUS CNativeSystemObject::Acquire()
{
    NTSTATUS result = native::STATUS_SUCCESS;
    bool first = g_data.instanceCount == 0;
    // The search runs again on a later Acquire as long as no earlier one found the process,
    // because systemProcessOpen is set only on a match.
    if (first || !g_data.systemProcessOpen) {
        g_data.systemProcessId = 0;
        CNativeProcessObject process;
        uint32_t pid = 0;
        if (process.FindProcessIdByName(u"System", &pid)) {
            g_data.systemProcessId = pid;
            g_data.systemProcessOpen = 1;
        }
    }
    if (first) {
        // Read only when the count was 0. After a failure, further instances do not retry and get
        // success from Acquire; Refresh does read it again.
        NTSTATUS s = ReadVersion();
        if (s != native::STATUS_SUCCESS) {
            basement::CErrorInformation::GetInstance().Set(
                s, basement::ModuleWindowsSystem, kUnit, __LINE__, basement::ErrorSystemCall);
            result = s;
        }
    }
    if (first || g_data.systemDriveLetter == 0) {
        std::u16string drive;
        // Keeps just the first character: "C:" is stored as 'C'. If the variable is missing or
        // empty, the old value stays and the next Acquire tries again while it is 0.
        if (native::QueryEnvironmentVariable("SYSTEMDRIVE", drive) && !drive.empty())
            g_data.systemDriveLetter = drive[0];
    }
    // Counted even when the version read failed, so the matching Release in the destructor still
    // balances.
    ++g_data.instanceCount;
    return result;
}

NTSTATUS CNativeSystemObject::Release()
{
    // An extra Release is harmless: without this test the unsigned count would wrap around from 0.
    if (g_data.instanceCount == 0)
        return native::STATUS_SUCCESS;
    // Compares the count before the decrement, so the block runs on the step from 1 to 0. The
    // process id and drive letter are left in place and stay readable.
    if (g_data.instanceCount-- == 1) {
        g_data.systemProcessOpen = 0;
        std::memset(&g_data.version, 0, sizeof g_data.version);
    }
    return native::STATUS_SUCCESS;
}

NTSTATUS CNativeSystemObject::Refresh()
{
    uint32_t saved = g_data.instanceCount;
    // Forcing the count to 1 makes Release drop to 0 and clear, so Acquire then acts as for a
    // first instance and rereads everything. With three instances the count goes 3, 1, 0, 1 and
    // back to 3.
    g_data.instanceCount = 1;
    Release();
    NTSTATUS s = Acquire();
    g_data.instanceCount = saved;
    return s;
}

bool CNativeSystemObject::IsNT4OrLater()
{
    const auto& v = g_data.version;
    return g_data.instanceCount > 0 && (v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion == 0));
}

bool CNativeSystemObject::IsWindows2000OrLater()
{
    return g_data.instanceCount > 0 && g_data.version.dwMajorVersion >= 5;
}

bool CNativeSystemObject::IsXPFamily()
{
    return g_data.instanceCount > 0 && g_data.version.dwMajorVersion >= 5 && g_data.version.dwMinorVersion >= 1;
}

bool CNativeSystemObject::IsServer2003Family()
{
    return g_data.instanceCount > 0 && g_data.version.dwMajorVersion >= 5 && g_data.version.dwMinorVersion >= 2;
}

NTSTATUS CNativeSystemObject::ReadVersion()
{
    std::memset(&g_data.version, 0, sizeof g_data.version);
    // RtlGetVersion uses the size field to tell which structure it was given, so it must be set
    // after the memset and before the call.
    g_data.version.dwOSVersionInfoSize = sizeof(native::OSVERSIONINFOEXW);
    return native::RtlGetVersion(&g_data.version);
}

NTSTATUS CNativeSystemObject::QuerySystemHandles(void** out)
{
    auto& err = basement::CErrorInformation::GetInstance();
    if (!out) {
        err.Set(native::STATUS_INVALID_PARAMETER, basement::ModuleWindowsSystem, kUnit, __LINE__,
            basement::ErrorInvalidParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    *out = nullptr;
    std::vector<SystemHandleEntry> entries;
    for (const auto& d : winsys::listOpenDescriptors()) {
        SystemHandleEntry e {};
        e.processId = static_cast<uint32_t>(d.pid);
        e.objectType = S_ISREG(d.mode) ? 28 : S_ISDIR(d.mode) ? 3 : 0;
        e.handleValue = static_cast<uint16_t>(d.fd);
        // Folds device and inode into one value for comparing objects: device 1 with inode 5 gives
        // 0x10000000005.
        e.object = (static_cast<uint64_t>(d.device) << 40) ^ static_cast<uint64_t>(d.inode);
        entries.push_back(e);
    }
    // The records follow the 4-byte count directly, without padding. With 16-byte records, three
    // entries take 4 + 48 = 52 bytes, and the allocation adds one zeroed spare record, 68 in all.
    size_t bytes = sizeof(uint32_t) + entries.size() * sizeof(SystemHandleEntry);
    auto* mem = static_cast<uint8_t*>(std::calloc(1, bytes + sizeof(SystemHandleEntry)));
    if (!mem) {
        err.Set(native::STATUS_INSUFFICIENT_RESOURCES, basement::ModuleWindowsSystem, kUnit, __LINE__,
            basement::ErrorNoMemory);
        return native::STATUS_INSUFFICIENT_RESOURCES;
    }
    uint32_t count = static_cast<uint32_t>(entries.size());
    std::memcpy(mem, &count, sizeof count);
    // An empty vector may return a null data pointer, which memcpy must not get even for zero
    // bytes.
    if (count)
        std::memcpy(mem + sizeof(uint32_t), entries.data(), entries.size() * sizeof(SystemHandleEntry));
    *out = mem;
    return native::STATUS_SUCCESS;
}

void CNativeSystemObject::FreeSystemHandles(void* list)
{
    std::free(list);
}

bool CNativeSystemObject::StringToSecurityDescriptor(SecurityAttributes*, const basement::WCHAR*)
{
    return false;
}

uint32_t CNativeSystemObject::GetSystemProcessId()
{
    return g_data.systemProcessId;
}
uint16_t CNativeSystemObject::GetSystemDriveLetter()
{
    return g_data.systemDriveLetter;
}
uint32_t CNativeSystemObject::GetInstanceCount()
{
    return g_data.instanceCount;
}
const native::OSVERSIONINFOEXW& CNativeSystemObject::GetVersion()
{
    // A reference to the shared record, not a snapshot: a later Refresh or the last Release
    // changes what the caller sees.
    return g_data.version;
}

// The first match in list order wins when several processes share the name. processId may be null
// for a pure existence test, and it is left untouched when nothing matches.
bool CNativeProcessObject::FindProcessId(const basement::CUString& imageName, uint32_t* processId)
{
    if (imageName.IsEmpty())
        return false;
    for (const auto& p : native::ListProcesses()) {
        basement::CUString name(p.imageName.c_str());
        if (name.EqualNoCase(imageName)) {
            if (processId)
                *processId = p.pid;
            return true;
        }
    }
    return false;
}

bool CNativeProcessObject::FindProcessIdByName(const basement::WCHAR* imageName, uint32_t* processId)
{
    basement::CUString name(imageName);
    return FindProcessId(name, processId);
}

} // namespace windows_system
