#pragma once
// Version tests of the running system and the process-wide system facts, shared by all
// instances: the first instance fills them, the last one clears them.
#include "gui/src/basement/CUString.h"
#include "platform/native/System.h"

#include <cstdint>

namespace windows_system {

using native::NTSTATUS;

class CSystemObject
{
public:
    virtual ~CSystemObject() = default;
    virtual NTSTATUS Refresh() = 0;
    virtual bool IsNT4OrLater() = 0;
    virtual bool IsWindows2000OrLater() = 0;
    virtual bool IsXPFamily() = 0;
    virtual bool IsServer2003Family() = 0;
    virtual NTSTATUS Acquire() = 0;
    virtual NTSTATUS Release() = 0;
};

struct SecurityAttributes
{
    uint32_t length = sizeof(SecurityAttributes);
    void* securityDescriptor = nullptr;
    int32_t inheritHandle = 0;
};

// One entry of the handle list: a descriptor a process holds open.
struct SystemHandleEntry
{
    uint32_t processId;
    uint8_t objectType;
    uint8_t flags;
    uint16_t handleValue;
    uint64_t object; // device and inode of the open object
};

class CNativeSystemObject : public CSystemObject
{
public:
    CNativeSystemObject();
    ~CNativeSystemObject() override;

    NTSTATUS Refresh() override;
    bool IsNT4OrLater() override;
    bool IsWindows2000OrLater() override;
    bool IsXPFamily() override;
    bool IsServer2003Family() override;
    NTSTATUS Acquire() override;
    NTSTATUS Release() override;
    // The open descriptors of the processes this process may inspect: a u32 count
    // followed by SystemHandleEntry records; the caller frees it with FreeSystemHandles.
    virtual NTSTATUS QuerySystemHandles(void** out);
    // Security descriptors in text form have no meaning here: always false.
    virtual bool StringToSecurityDescriptor(SecurityAttributes* attributes, const basement::WCHAR* text);
    virtual NTSTATUS ReadVersion();

    static void FreeSystemHandles(void* list);

    // process-wide data
    static uint32_t GetSystemProcessId();
    static uint16_t GetSystemDriveLetter();
    static uint32_t GetInstanceCount();
    static const native::OSVERSIONINFOEXW& GetVersion();
};

class CProcessObject
{
public:
    virtual bool FindProcessId(const basement::CUString& imageName, uint32_t* processId) = 0;
    virtual bool FindProcessIdByName(const basement::WCHAR* imageName, uint32_t* processId) = 0;
    virtual ~CProcessObject() = default;
};

class CNativeProcessObject : public CProcessObject
{
public:
    bool FindProcessId(const basement::CUString& imageName, uint32_t* processId) override;
    bool FindProcessIdByName(const basement::WCHAR* imageName, uint32_t* processId) override;
    ~CNativeProcessObject() override = default;
};

} // namespace windows_system
