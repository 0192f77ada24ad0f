#pragma once
// Waitable objects of the native layer: a common base, manual-reset events and threads.
// Waiting uses poll() on an eventfd per object, so an event and several threads can be
// waited for together.
#include "platform/native/NtTypes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace native {

class KernelObject
{
public:
    virtual ~KernelObject() = default;
    // descriptor that is readable while the object is signalled; -1 when not waitable
    virtual int WaitFd() const { return -1; }
    // control requests on objects that other layers provide (see RegisterDeviceName)
    virtual NTSTATUS IoControl(uint32_t /*code*/, const void* /*in*/, uint32_t /*inLength*/, void* /*out*/,
        uint32_t /*outLength*/, uint64_t* /*information*/)
    {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
};

// Manual-reset (notification) event.
class Event : public KernelObject
{
public:
    explicit Event(bool signalled = false);
    ~Event() override;
    bool ok() const { return fd_ >= 0; }
    void Set();
    void Reset();
    bool IsSet() const;
    int WaitFd() const override { return fd_; }

private:
    int fd_ = -1;
    mutable std::mutex m_;
    bool set_ = false;
};

using ThreadRoutine = uint32_t (*)(void* argument);

// A thread that may start suspended. It ends only by returning from its routine:
// nothing here stops a running thread from outside.
class Thread : public KernelObject
{
public:
    Thread() = default;
    ~Thread() override; // joins
    NTSTATUS Start(ThreadRoutine routine, void* argument, bool suspended);
    // suspend count of a thread that has not started running yet
    NTSTATUS Resume(uint32_t* previous);
    NTSTATUS Suspend(uint32_t* previous);
    bool Finished() const { return finished_.load(); }
    NTSTATUS ExitStatus() const { return finished_.load() ? exit_.load() : STATUS_PENDING; }
    uint32_t Id() const { return id_; }
    void Join();
    int WaitFd() const override { return done_.WaitFd(); }

private:
    void Body();
    std::thread t_;
    std::mutex m_;
    std::condition_variable cv_;
    uint32_t suspendCount_ = 0;
    bool running_ = false; // left the suspended start
    ThreadRoutine routine_ = nullptr;
    void* argument_ = nullptr;
    std::atomic<bool> finished_ { false };
    std::atomic<uint32_t> exit_ { 0 };
    uint32_t id_ = 0;
    Event done_;
};

// NT time-out: null waits for ever, 0 does not wait, negative values are relative in
// 100 ns units, positive values are taken as relative too (no absolute clock here).
// Result: STATUS_WAIT_0 + index of the first signalled object, STATUS_TIMEOUT,
// STATUS_INVALID_HANDLE for an object that cannot be waited for.
NTSTATUS WaitForSingleObject(HANDLE h, const int64_t* timeout);
NTSTATUS WaitForMultipleObjects(const HANDLE* handles, uint32_t count, bool waitAll, const int64_t* timeout);

// Event calls in the native form.
NTSTATUS NtCreateEvent(HANDLE* out, bool signalled);
NTSTATUS NtSetEvent(HANDLE h);
NTSTATUS NtResetEvent(HANDLE h);
// Closes any handle of this layer (file, event, thread). A thread handle joins the thread.
NTSTATUS NtClose(HANDLE h);

} // namespace native
