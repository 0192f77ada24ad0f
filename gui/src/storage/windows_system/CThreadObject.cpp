/*
 * Runs a worker on a native thread and keeps an error record beside it. Create stores the started
 * thread in handle, and the later calls turn that back into a native::Thread. Close joins the
 * thread and clears handle but leaves the error record alone, so it can still be copied after the
 * join.
 */
#include "gui/src/storage/windows_system/CThreadObject.h"

#include <unistd.h>

namespace windows_system {

CThreadObject::CThreadObject()
    : handle(nullptr)
    , processId(0)
    , threadId(0)
{
    ResetError();
}

void CThreadObject::ResetError()
{
    status = native::STATUS_UNSUCCESSFUL;
    module = -1;
    unit = -1;
    line = -1;
    code = -1;
    subject.clear();
}

bool CThreadObject::HasError() const
{
    // status takes no part: it is STATUS_UNSUCCESSFUL even after a reset, so only a field other
    // than -1 marks an error.
    return module != -1 || unit != -1 || line != -1 || code != -1;
}

void CThreadObject::SetError(uint32_t st, int32_t mod, int32_t uni, int32_t lin, int32_t cod)
{
    status = st;
    module = mod;
    unit = uni;
    line = lin;
    code = cod;
    // A subject belongs to one failure, so SetSubject has to follow SetError; set earlier, it is
    // lost here.
    subject.clear();
}

void CThreadObject::SetFailure(int32_t mod, int32_t uni, int32_t lin, int32_t cod)
{
    SetError(native::STATUS_UNSUCCESSFUL, mod, uni, lin, cod);
}

void CThreadObject::CopyErrorTo(basement::CErrorInformation& record) const
{
    record.Set(status, module, unit, line, code);
    record.SetSubject(subject);
}

static native::Thread* AsThread(HANDLE h)
{
    // dynamic_cast reads the object behind h, so invalid handle values must be sorted out first; a
    // handle of another kind gives nullptr too.
    return native::IsValidHandle(h) ? dynamic_cast<native::Thread*>(h) : nullptr;
}

CNativeThread::~CNativeThread()
{
    // Once the base destructor runs, Close is pure virtual again, so the join has to happen here.
    Close(0);
}

NTSTATUS CNativeThread::GetExitStatus()
{
    native::Thread* t = AsThread(handle);
    if (!t)
        return native::STATUS_INVALID_HANDLE;
    return t->ExitStatus();
}

bool CNativeThread::IsRunning()
{
    // Without a thread the status is STATUS_INVALID_HANDLE, so an object not yet started or
    // already closed reads as not running.
    return GetExitStatus() == native::STATUS_PENDING;
}

NTSTATUS CNativeThread::Create(HANDLE process, void*, bool createSuspended, uint32_t, uint32_t, uint32_t,
    ThreadStartRoutine startRoutine, void* argument)
{
    if (process != native::NtCurrentProcess)
        return native::STATUS_INVALID_HANDLE;
    if (!startRoutine || IsCreated())
        return native::STATUS_INVALID_PARAMETER;
    auto* t = new (std::nothrow) native::Thread();
    if (!t)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS s = t->Start(startRoutine, argument, createSuspended);
    if (s != native::STATUS_SUCCESS) {
        delete t;
        return s;
    }
    // Set only after a successful start, so a failed Create leaves the object free for another
    // try.
    handle = t;
    processId = static_cast<uint32_t>(getpid());
    threadId = t->Id();
    return native::STATUS_SUCCESS;
}

NTSTATUS CNativeThread::Resume(uint32_t* previousSuspendCount)
{
    native::Thread* t = AsThread(handle);
    if (!t)
        return native::STATUS_INVALID_HANDLE;
    return t->Resume(previousSuspendCount);
}

NTSTATUS CNativeThread::Suspend(uint32_t* previousSuspendCount)
{
    native::Thread* t = AsThread(handle);
    if (!t)
        return native::STATUS_INVALID_HANDLE;
    return t->Suspend(previousSuspendCount);
}

NTSTATUS CNativeThread::Close(int64_t timeout)
{
    native::Thread* t = AsThread(handle);
    if (!t)
        return native::STATUS_SUCCESS;
    // The result of this wait is dropped: -10000000 waits up to one second, then NtClose follows
    // either way.
    if (timeout != 0)
        native::WaitForSingleObject(t, &timeout);
    // the worker ends by itself (it watches the cancel event); wait for it
    NTSTATUS s = native::NtClose(t);
    handle = nullptr;
    return s;
}

NTSTATUS CNativeThread::Terminate(NTSTATUS)
{
    return native::STATUS_NOT_SUPPORTED;
}

NTSTATUS WaitForObjects(const HANDLE* handles, uint32_t count, bool waitAll, const int64_t* timeout)
{
    return native::WaitForMultipleObjects(handles, count, waitAll, timeout);
}

} // namespace windows_system
