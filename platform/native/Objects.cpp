/*
 * Signals and waits through eventfd descriptors: an event's descriptor is readable while the event
 * is set, and a thread sets its own event once its routine has returned, so one poll covers both
 * kinds. A started thread may first be held at the head of Body until its suspend count falls to
 * 0, and only then enters the routine. Waiting looks at the descriptors without reading them, so a
 * satisfied wait leaves its objects signalled. The calls that take handles check them first and
 * answer with a status.
 */
#include "platform/native/Objects.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace native {

Event::Event(bool signalled)
{
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalled)
        Set();
}

Event::~Event()
{
    if (fd_ >= 0)
        close(fd_);
}

void Event::Set()
{
    std::lock_guard<std::mutex> g(m_);
    // Repeated calls write nothing, so the counter stays at 0 or 1. set_ changes only after a
    // complete write and so follows the descriptor.
    if (set_ || fd_ < 0)
        return;
    uint64_t one = 1;
    if (write(fd_, &one, sizeof one) == sizeof one)
        set_ = true;
}

void Event::Reset()
{
    std::lock_guard<std::mutex> g(m_);
    if (!set_ || fd_ < 0)
        return;
    uint64_t v = 0;
    // One read empties the counter and makes the descriptor unreadable again. It is non-blocking,
    // so it cannot hang while m_ is held.
    if (read(fd_, &v, sizeof v) == sizeof v)
        set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> g(m_);
    return set_;
}

Thread::~Thread()
{
    // Body uses the members, so the thread has to end before they go; destroying a joinable
    // std::thread would also terminate the program.
    Join();
}

NTSTATUS Thread::Start(ThreadRoutine routine, void* argument, bool suspended)
{
    // A second start is refused while t_ is joinable. Without a descriptor in done_ the end of the
    // thread could not be waited for.
    if (!routine || t_.joinable() || !done_.ok())
        return STATUS_INVALID_PARAMETER;
    routine_ = routine;
    argument_ = argument;
    suspendCount_ = suspended ? 1 : 0;
    try {
        t_ = std::thread([this] { Body(); });
    } catch (...) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // the id is known once the thread has entered its body
    std::unique_lock<std::mutex> l(m_);
    // Body sets the id before it waits on the suspend count, so this returns for a suspended
    // thread too. The predicate covers an id set before the wait began.
    cv_.wait(l, [this] { return id_ != 0; });
    return STATUS_SUCCESS;
}

void Thread::Body()
{
    {
        std::unique_lock<std::mutex> l(m_);
        id_ = static_cast<uint32_t>(syscall(SYS_gettid));
        cv_.notify_all();
        cv_.wait(l, [this] { return suspendCount_ == 0; });
        // Set under the same lock that saw the count at 0, so Suspend cannot add a count that the
        // thread would no longer heed.
        running_ = true;
    }
    uint32_t r = routine_(argument_);
    // The order matters: whoever sees finished_ true must find the exit value in place, and
    // whoever is woken by done_ must find both.
    exit_.store(r);
    finished_.store(true);
    done_.Set();
}

NTSTATUS Thread::Resume(uint32_t* previous)
{
    std::lock_guard<std::mutex> g(m_);
    if (previous)
        *previous = suspendCount_;
    // With a count of 2 the first call reports 2 and leaves 1, the second reports 1 and wakes the
    // thread. A count of 0 stays 0.
    if (suspendCount_ > 0 && --suspendCount_ == 0)
        cv_.notify_all();
    return STATUS_SUCCESS;
}

NTSTATUS Thread::Suspend(uint32_t* previous)
{
    std::lock_guard<std::mutex> g(m_);
    // a thread that already runs cannot be stopped from outside
    if (running_ || finished_.load())
        return STATUS_NOT_SUPPORTED;
    if (previous)
        *previous = suspendCount_;
    ++suspendCount_;
    return STATUS_SUCCESS;
}

void Thread::Join()
{
    if (!t_.joinable())
        return;
    {
        // a thread still held at its start is let go so that it can end
        std::lock_guard<std::mutex> g(m_);
        suspendCount_ = 0;
        cv_.notify_all();
    }
    t_.join();
}

// Gives poll its time-out, -1 meaning for ever. For -15000 the sum is (15000 + 9999) / 10000 = 2
// ms; rounding up keeps a very short wait from becoming no wait at all.
static int TimeoutMs(const int64_t* timeout)
{
    if (!timeout)
        return -1;
    int64_t t = *timeout;
    if (t < 0)
        t = -t;
    // 100 ns units, rounded up to whole milliseconds
    int64_t ms = (t + 9999) / 10000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

NTSTATUS WaitForMultipleObjects(const HANDLE* handles, uint32_t count, bool waitAll, const int64_t* timeout)
{
    if (!handles || count == 0)
        return STATUS_INVALID_PARAMETER;
    std::vector<pollfd> fds(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsValidHandle(handles[i]) || handles[i]->WaitFd() < 0)
            return STATUS_INVALID_HANDLE;
        fds[i] = pollfd { handles[i]->WaitFd(), POLLIN, 0 };
    }
    int ms = TimeoutMs(timeout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        for (auto& f : fds)
            f.revents = 0;
        int left = ms;
        if (ms > 0) {
            auto rest
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            // Worked out anew on each pass, so that interrupted polls and partly signalled sets do
            // not stretch the whole wait.
            left = rest < 0 ? 0 : static_cast<int>(rest);
        }
        int r = poll(fds.data(), count, left);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return STATUS_UNSUCCESSFUL;
        }
        if (r == 0)
            return STATUS_TIMEOUT;
        if (!waitAll) {
            // When several objects are signalled, the lowest index wins.
            for (uint32_t i = 0; i < count; ++i)
                if (fds[i].revents & POLLIN)
                    return STATUS_WAIT_0 + i;
        } else {
            // All objects must be signalled in one and the same poll result; one that was seen
            // earlier and reset since counts as missing.
            bool all = true;
            for (uint32_t i = 0; i < count; ++i)
                if (!(fds[i].revents & POLLIN))
                    all = false;
            if (all)
                return STATUS_WAIT_0;
            // wait a little for the others; polling again would spin on the signalled ones
            if (ms == 0)
                return STATUS_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (ms > 0 && std::chrono::steady_clock::now() >= deadline)
                return STATUS_TIMEOUT;
        }
    }
}

NTSTATUS WaitForSingleObject(HANDLE h, const int64_t* timeout)
{
    return WaitForMultipleObjects(&h, 1, false, timeout);
}

NTSTATUS NtCreateEvent(HANDLE* out, bool signalled)
{
    if (!out)
        return STATUS_INVALID_PARAMETER;
    auto* e = new (std::nothrow) Event(signalled);
    if (!e || !e->ok()) {
        delete e;
        *out = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *out = e;
    return STATUS_SUCCESS;
}

NTSTATUS NtSetEvent(HANDLE h)
{
    // The cast of a null pointer gives null, so a bad handle and a handle to another kind of
    // object end in the same status.
    auto* e = dynamic_cast<Event*>(IsValidHandle(h) ? h : nullptr);
    if (!e)
        return STATUS_INVALID_HANDLE;
    e->Set();
    return STATUS_SUCCESS;
}

NTSTATUS NtResetEvent(HANDLE h)
{
    auto* e = dynamic_cast<Event*>(IsValidHandle(h) ? h : nullptr);
    if (!e)
        return STATUS_INVALID_HANDLE;
    e->Reset();
    return STATUS_SUCCESS;
}

NTSTATUS NtClose(HANDLE h)
{
    if (!IsValidHandle(h))
        return STATUS_INVALID_HANDLE;
    // The virtual destructor does the closing. For a thread this blocks until its routine returns,
    // and a thread still held at its start runs its routine first.
    delete h;
    return STATUS_SUCCESS;
}

} // namespace native
