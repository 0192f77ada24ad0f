#pragma once
// Native threads with an error record of their own. A worker fills its record with
// SetError/SetFailure; the thread that started it copies the record over once it ended.
// Threads end by returning from their routine: Close waits for that, nothing is killed.
#include "gui/src/basement/CErrorInformation.h"
#include "platform/native/Objects.h"

#include <cstdint>
#include <string>

namespace windows_system {

using native::HANDLE;
using native::NTSTATUS;
using ThreadStartRoutine = native::ThreadRoutine;

class CThreadObject
{
public:
    CThreadObject();
    virtual ~CThreadObject() = default;

    virtual NTSTATUS GetExitStatus() = 0;
    virtual bool IsRunning() = 0;
    virtual NTSTATUS Create(HANDLE process, void* securityDescriptor, bool createSuspended, uint32_t stackZeroBits,
        uint32_t stackReserve, uint32_t stackCommit, ThreadStartRoutine startRoutine, void* argument)
        = 0;
    virtual NTSTATUS Resume(uint32_t* previousSuspendCount) = 0;
    virtual NTSTATUS Suspend(uint32_t* previousSuspendCount) = 0;
    // time-out in 100 ns units (negative = relative), 0 = do not wait before joining
    virtual NTSTATUS Close(int64_t timeout) = 0;
    virtual NTSTATUS Terminate(NTSTATUS exitStatus) = 0;

    bool IsCreated() const { return native::IsValidHandle(handle); }
    void ResetError();
    bool HasError() const;
    void SetError(uint32_t st, int32_t mod, int32_t uni, int32_t lin, int32_t cod);
    void SetFailure(int32_t mod, int32_t uni, int32_t lin, int32_t cod);
    // What the failure is about (a file's name, a disk), for the sentence the user reads;
    // the copy into the process-wide record takes it along.
    void SetSubject(const std::u16string& name) { subject = name; }
    const std::u16string& GetSubject() const { return subject; }
    // copies this thread's record into the process-wide one (which may be locked)
    void CopyErrorTo(basement::CErrorInformation& record) const;
    HANDLE GetHandle() const { return handle; }

    HANDLE handle;
    uint32_t processId;
    uint32_t threadId;
    uint32_t status;
    int32_t module;
    int32_t unit;
    int32_t line;
    int32_t code;

private:
    std::u16string subject;
};

class CNativeThread : public CThreadObject
{
public:
    CNativeThread() = default;
    ~CNativeThread() override;

    NTSTATUS GetExitStatus() override;
    bool IsRunning() override;
    NTSTATUS Create(HANDLE process, void* securityDescriptor, bool createSuspended, uint32_t stackZeroBits,
        uint32_t stackReserve, uint32_t stackCommit, ThreadStartRoutine startRoutine, void* argument) override;
    NTSTATUS Resume(uint32_t* previousSuspendCount) override;
    NTSTATUS Suspend(uint32_t* previousSuspendCount) override;
    NTSTATUS Close(int64_t timeout) override;
    // A running thread cannot be stopped from outside: answers STATUS_NOT_SUPPORTED.
    // Workers watch the relay's cancel event instead.
    NTSTATUS Terminate(NTSTATUS exitStatus) override;
};

// Waits for any (or all) of the handles, e.g. running workers and the cancel event.
// Result STATUS_WAIT_0 + index, or STATUS_TIMEOUT.
NTSTATUS WaitForObjects(const HANDLE* handles, uint32_t count, bool waitAll, const int64_t* timeout);

} // namespace windows_system
