/*
 * Runs the stages of an image job as threads chained by block queues, and gives those threads the
 * waits, checks and error notes they share. Stages are added first, feeders ahead of the stages
 * they feed; Run then creates the threads suspended, hands out the producer handles, resumes the
 * threads and waits until the last stage ends or something fails. Inside a stage, the entry waits
 * alternate between trying the queue and sleeping on its event, the producer and the cancel event.
 * A failing stage notes its error in its own thread object; the waiting side moves it into the
 * process-wide record and then cancels the relay, which makes the other stages leave their waits.
 */
#include "gui/src/image/PipelineProtocol.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace image {

namespace {

constexpr int32_t kProgressMessage = 6;
constexpr uint64_t kProgressPeriodMs = 1000;
// The operation's own failures (a thread that cannot be created) are those of the
// writer that builds the pipeline.
constexpr int32_t kOperationFileId = 13;

} // namespace

// Stores the failure in the thread object alone; it reaches the process-wide record when
// CheckThreadExit or Run takes the ended thread. A null thread is accepted and the failure is then
// not noted.
void RecordThreadError(
    windows_system::CThreadObject* thread, NTSTATUS status, int32_t fileId, int32_t line, int32_t code)
{
    if (thread)
        thread->SetError(status, basement::ModuleImage, fileId, line, code);
}

// Takes effect only after RecordThreadError, because a thread without an error gets no subject.
// The first name given stays; later calls leave it alone.
void NameThreadFailure(windows_system::CThreadObject* thread, const std::u16string& name)
{
    if (thread && thread->HasError() && thread->GetSubject().empty())
        thread->SetSubject(name);
}

namespace {

// The failed thread's record into the process-wide one, unless that holds a failure already
// (which a unit the thread ran may have set itself: it then gets the thread's subject when
// it names none).
void TakeThreadFailure(const windows_system::CThreadObject* thread, basement::CErrorInformation& record)
{
    if (!record.IsSet())
        thread->CopyErrorTo(record);
    else if (record.GetSubject().empty())
        record.SetSubject(thread->GetSubject());
}

} // namespace

// Meant as the first call of a thread routine. Without a parameter or thread object there is
// nowhere to note the error, so that case is told by the return value alone.
NTSTATUS CheckPipelineParameter(const PipelineThreadParameter* p, bool needsInput, bool needsOutput, int32_t fileId)
{
    if (p == nullptr || p->thread == nullptr)
        return native::STATUS_INVALID_PARAMETER;
    // A stage with input needs a valid producer handle besides its queue, since WaitForReadEntry
    // waits on that handle to learn that no more blocks will come.
    if ((needsInput && (p->input == nullptr || !native::IsValidHandle(p->producer)))
        || (needsOutput && p->output == nullptr)) {
        RecordThreadError(p->thread, native::STATUS_INVALID_PARAMETER, fileId, __LINE__, PipelineBadParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    return native::STATUS_SUCCESS;
}

bool IsPipelineCancelled(windows_system::CThreadObject* thread, int32_t fileId, int32_t line)
{
    if (!basement::CCommuncation::GetInstance().IsCancelled())
        return false;
    RecordThreadError(thread, native::STATUS_UNSUCCESSFUL, fileId, line, PipelineCancelled);
    return true;
}

// Returns a free entry, or null with *status holding the reason; *status is not written when an
// entry is returned. A wake-up by the space event is only a hint to try the queue again.
BlockDescriptor* WaitForWriteEntry(
    CImageBlockQueue* queue, windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status)
{
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    for (;;) {
        // Cancel is looked at before the queue in each round, so a stage that never has to wait
        // for space still stops at its next entry.
        if (IsPipelineCancelled(thread, fileId, __LINE__)) {
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
        if (BlockDescriptor* entry = queue->GetWriteEntry())
            return entry;
        native::HANDLE handles[2] = { queue->GetSpaceEvent(), cancel };
        // Without a cancel event the count is 1, so the null second handle is not waited on.
        const NTSTATUS w = windows_system::WaitForObjects(handles, cancel ? 2 : 1, false, nullptr);
        if (w == native::STATUS_WAIT_0)
            continue;
        if (w == native::STATUS_WAIT_0 + 1) {
            RecordThreadError(thread, native::STATUS_UNSUCCESSFUL, fileId, __LINE__, PipelineCancelled);
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
        RecordThreadError(thread, w, fileId, __LINE__, PipelineSystemCall);
        *status = w;
        return nullptr;
    }
}

// Returns the next filled entry, or null at the end of the stream or on failure; *status tells the
// two apart, success meaning the end. The caller keeps *producerEnded from call to call, starting
// at false, and releases the entry when done with it.
BlockDescriptor* WaitForReadEntry(CImageBlockQueue* queue, native::HANDLE producer, bool* producerEnded,
    windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status)
{
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    for (;;) {
        if (IsPipelineCancelled(thread, fileId, __LINE__)) {
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
        // The queue is tried before the ended flag is looked at, so blocks left behind by a
        // finished producer are still delivered. If it ends with three blocks queued, the next
        // three calls return them and the fourth returns null with success.
        if (BlockDescriptor* entry = queue->GetReadEntry())
            return entry;
        if (*producerEnded) {
            *status = native::STATUS_SUCCESS; // drained: end of the stream
            return nullptr;
        }
        native::HANDLE handles[3];
        uint32_t n = 0;
        handles[n++] = queue->GetDataEvent();
        const uint32_t producerIndex = n;
        handles[n++] = producer;
        // With a cancel event the order is data 0, producer 1, cancel 2. Without one, UINT32_MAX
        // stands for a position that no handle has.
        const uint32_t cancelIndex = cancel ? n : UINT32_MAX;
        if (cancel)
            handles[n++] = cancel;
        const NTSTATUS w = windows_system::WaitForObjects(handles, n, false, nullptr);
        if (w == native::STATUS_WAIT_0)
            continue;
        if (w == native::STATUS_WAIT_0 + producerIndex) {
            *producerEnded = true; // take what is left, then end
            continue;
        }
        if (w == native::STATUS_WAIT_0 + cancelIndex) {
            RecordThreadError(thread, native::STATUS_UNSUCCESSFUL, fileId, __LINE__, PipelineCancelled);
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
        RecordThreadError(thread, w, fileId, __LINE__, PipelineSystemCall);
        *status = w;
        return nullptr;
    }
}

// Reports the finished pass before it sleeps, so that the side waiting for passDone can go on and
// set nextPass. Any wait result other than nextPass, a failed wait included, ends the stage as
// cancelled.
NTSTATUS WaitForNextPass(
    native::HANDLE passDone, native::HANDLE nextPass, windows_system::CThreadObject* thread, int32_t fileId)
{
    native::NtSetEvent(passDone);
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    native::HANDLE handles[2] = { nextPass, cancel };
    if (windows_system::WaitForObjects(handles, cancel ? 2 : 1, false, nullptr) == native::STATUS_WAIT_0) {
        native::NtResetEvent(nextPass); // taken: the pass after this one waits for its own
        return 0;
    }
    RecordThreadError(thread, native::STATUS_UNSUCCESSFUL, fileId, __LINE__, PipelineCancelled);
    return native::STATUS_UNSUCCESSFUL;
}

// Counts the processors this process may run on, not those of the machine: pinned to 2 of 16, it
// yields 2. If the affinity call fails, for instance because the kernel's mask is larger than
// cpu_set_t, the standard library's count is used, which may be 0.
uint32_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Leaves one processor for the thread that hands out the work, but gives at least one helper and
// at most four: 0, 1 or 2 processors give 1, 4 give 3, 16 give 4.
uint32_t HelperThreadCount()
{
    constexpr uint32_t kMaxHelpers = 4;
    const uint32_t processors = UsableProcessors();
    return std::clamp<uint32_t>(processors > 1 ? processors - 1 : 1, 1, kMaxHelpers);
}

// Rounds down and stops at 100; a whole of 0 gives 0 instead of a division by zero. 1 of 3 gives
// 33. The product needs done below about 1.8e17 to fit 64 bits.
int32_t ProgressPercent(uint64_t done, uint64_t whole)
{
    return whole ? static_cast<int32_t>(std::min<uint64_t>(100, done * 100 / whole)) : 0;
}

// Uses the steady clock, so setting the system time neither stalls nor floods the progress
// reports. Only differences between two values mean anything.
uint64_t TickCount()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// True means that the answer to the message asked to cancel, and the caller must stop; false
// covers both a report that was sent and one held back. A held-back call does not ask, so a cancel
// is seen here only when a message goes out.
bool CProgressReporter::Report(int32_t overallPercent, int32_t subMessage, int32_t subPercent,
    windows_system::CThreadObject* thread, int32_t fileId, int32_t line)
{
    const uint64_t now = tick();
    // The period must be exceeded, not just reached: after a report at 5000 ms, a call at 6000 is
    // held back and one at 6001 goes out.
    if (!(lastTick + kProgressPeriodMs < now))
        return false;
    lastTick = now;
    if (basement::CCommuncation::GetInstance().Notify(kProgressMessage, overallPercent, subMessage, subPercent, nullptr)
        == 0)
        return false;
    RecordThreadError(thread, native::STATUS_UNSUCCESSFUL, fileId, line, PipelineCancelled);
    return true;
}

CPipeline::~CPipeline()
{
    // Run leaves no thread behind; this covers a pipeline that was never run.
    for (auto& s : slots)
        if (s.thread)
            s.thread->Close(0);
}

// The returned index is what later stages pass as feeder and what Watch takes; a negative feeder
// means none. Order matters: the end of the stage added last ends the wait in Run, and threads are
// closed from the last one back.
int CPipeline::Add(native::ThreadRoutine routine, PipelineThreadParameter* parameter, int feeder, int feeder2)
{
    Slot s;
    s.routine = routine;
    s.parameter = parameter;
    s.feeder = feeder;
    s.feeder2 = feeder2;
    slots.push_back(std::move(s));
    return static_cast<int>(slots.size()) - 1;
}

// Turns one wait result into a step of the chain. With threads A, B and C, a successful end of B
// returns its status with *finished false, while the end of C, or a failure of any of them, sets
// it true. Callers must look at the returned status too, since the early error returns leave
// *finished untouched.
NTSTATUS CheckThreadExit(NTSTATUS waitResult, const std::vector<windows_system::CThreadObject*>& threads,
    const native::HANDLE* handles, uint32_t count, bool* finished)
{
    auto& record = basement::CErrorInformation::GetInstance();
    auto& relay = basement::CCommuncation::GetInstance();
    // An NTSTATUS with its top bit set is an error, so as a signed number it is negative;
    // 0xC000000D is one. The same test is used on exit statuses below.
    if (static_cast<int32_t>(waitResult) < 0) {
        record.Set(waitResult, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
        return waitResult;
    }
    const uint32_t index = waitResult - native::STATUS_WAIT_0;
    if (!handles || !finished || index >= count || threads.empty()) {
        record.Set(
            native::STATUS_INVALID_PARAMETER, basement::ModuleImage, kOperationFileId, __LINE__, PipelineBadParameter);
        return native::STATUS_INVALID_PARAMETER;
    }
    // The cancel event belongs to no thread, so it has to be recognised before the search, which
    // would otherwise report it as PipelineThreadNotFound.
    native::HANDLE cancel = relay.GetCancelEvent();
    if (cancel && handles[index] == cancel) {
        *finished = true;
        record.Set(native::STATUS_UNSUCCESSFUL, basement::ModuleImage, kOperationFileId, __LINE__, PipelineCancelled);
        return native::STATUS_UNSUCCESSFUL;
    }
    const auto found = std::find_if(threads.begin(), threads.end(),
        [&](const windows_system::CThreadObject* t) { return t && t->GetHandle() == handles[index]; });
    if (found == threads.end()) {
        record.Set(
            native::STATUS_UNSUCCESSFUL, basement::ModuleImage, kOperationFileId, __LINE__, PipelineThreadNotFound);
        return native::STATUS_UNSUCCESSFUL;
    }
    windows_system::CThreadObject* thread = *found;
    const NTSTATUS exit = thread->GetExitStatus();
    const bool failed = static_cast<int32_t>(exit) < 0;
    *finished = found + 1 == threads.end() || failed;
    if (!failed)
        return exit;
    // The thread's own record says where it failed, so it goes before the bare exit status, which
    // is used only when nothing else has been recorded.
    if (thread->HasError())
        TakeThreadFailure(thread, record);
    else if (!record.IsSet())
        record.Set(exit, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
    // The failure has to be in the record before the cancel goes out: the cancel makes the other
    // stages fail with PipelineCancelled, and the record takes the first failure it gets.
    record.Lock();
    relay.Cancel(); // the other stages stop at their next entry or wait
    return exit;
}

CLinkageEvents::~CLinkageEvents()
{
    for (native::HANDLE h : { linkageRead, nextLinkage })
        if (h)
            native::NtClose(h);
}

// If the second event cannot be created, the first one stays open until the destructor closes it.
NTSTATUS CLinkageEvents::Create()
{
    if (NTSTATUS st = native::NtCreateEvent(&linkageRead, false))
        return st;
    return native::NtCreateEvent(&nextLinkage, false);
}

// Holds one watch; a second call replaces the first. The callback runs on the thread that is
// inside Run, between two waits, so the ends of stages are not noticed until it returns.
void CPipeline::Watch(int index, native::HANDLE event, std::function<NTSTATUS()> onSignal)
{
    watched = index;
    watchEvent = event;
    onWatchEvent = std::move(onSignal);
}

// Blocks until the created threads have ended, on failure as well, so the parameters and queues of
// the stages must outlive the call. The result is the first status other than success that the
// loop meets, or else that of a stage found failed after the join.
NTSTATUS CPipeline::Run()
{
    auto& relay = basement::CCommuncation::GetInstance();
    auto& record = basement::CErrorInformation::GetInstance();
    NTSTATUS result = native::STATUS_SUCCESS;

    std::vector<windows_system::CThreadObject*> threads;
    // The thread objects are made for all slots before any thread is created, so the later loops
    // can ask IsCreated even for slots that a failed start never reached.
    for (auto& s : slots) {
        s.thread = std::make_unique<windows_system::CNativeThread>();
        if (s.parameter)
            s.parameter->thread = s.thread.get();
        threads.push_back(s.thread.get());
    }
    for (auto& s : slots) {
        if (s.routine == nullptr || s.parameter == nullptr) {
            record.Set(native::STATUS_INVALID_PARAMETER, basement::ModuleImage, kOperationFileId, __LINE__,
                PipelineBadParameter);
            result = native::STATUS_INVALID_PARAMETER;
            break;
        }
        // Created suspended, because a producer's handle exists only after its creation, and a
        // stage running before it is filled in would fail CheckPipelineParameter.
        const NTSTATUS st = s.thread->Create(native::NtCurrentProcess, nullptr, true, 0, 0, 0, s.routine, s.parameter);
        if (st != native::STATUS_SUCCESS) {
            record.Set(st, basement::ModuleImage, kOperationFileId, __LINE__, PipelineThreadNotCreated);
            result = st;
            break;
        }
    }
    if (result != native::STATUS_SUCCESS) {
        // the threads already created are let go too: cancelled, they end at once
        record.Lock();
        relay.Cancel();
    }
    // Producer handles, then resume first producer first.
    for (auto& s : slots) {
        if (!s.thread->IsCreated())
            continue;
        // An index outside the slots, such as -1, leaves the producer field as the caller set it.
        if (s.feeder >= 0 && s.feeder < static_cast<int>(slots.size()))
            s.parameter->producer = slots[static_cast<size_t>(s.feeder)].thread->GetHandle();
        if (s.feeder2 >= 0 && s.feeder2 < static_cast<int>(slots.size()))
            s.parameter->producer2 = slots[static_cast<size_t>(s.feeder2)].thread->GetHandle();
    }
    // Needed after a failed start too: a thread left suspended would never end, and the join below
    // would wait for it forever.
    for (auto& s : slots)
        if (s.thread->IsCreated())
            s.thread->Resume(nullptr);

    // Wait for the threads and the cancel event, one step at a time. A thread stays in the
    // wait until its end has been taken by a step (its handle stays signalled), so that
    // one that ends before the first wait is seen too.
    bool finished = result != native::STATUS_SUCCESS;
    std::vector<bool> taken(slots.size(), false);
    while (!finished) {
        std::vector<native::HANDLE> handles;
        // Maps a position in the wait back to its slot, since ended stages drop out: with slot 0
        // of three taken, the handles are those of slots 1 and 2, and position 0 means slot 1.
        std::vector<size_t> slotOf;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].thread->IsCreated() && !taken[i]) {
                handles.push_back(slots[i].thread->GetHandle());
                slotOf.push_back(i);
            }
        if (handles.empty()) {
            // every thread has ended between two waits: the last one's status is the result
            windows_system::CThreadObject* last = threads.back();
            result = last->GetExitStatus();
            if (static_cast<int32_t>(result) < 0 && last->HasError())
                TakeThreadFailure(last, record);
            break;
        }
        // the watched event, while its thread runs
        size_t watchAt = SIZE_MAX;
        if (watchEvent && watched >= 0 && static_cast<size_t>(watched) < slots.size() && !taken[watched]
            && slots[watched].thread->IsCreated()) {
            // Placed behind the thread handles, so their positions still match slotOf.
            watchAt = handles.size();
            handles.push_back(watchEvent);
        }
        if (native::HANDLE cancel = relay.GetCancelEvent())
            handles.push_back(cancel);
        const NTSTATUS w
            = windows_system::WaitForObjects(handles.data(), static_cast<uint32_t>(handles.size()), false, nullptr);
        // For an error status this becomes a number far beyond the handles, so it matches no
        // position and CheckThreadExit deals with it.
        const size_t index = w - native::STATUS_WAIT_0;
        if (watchAt != SIZE_MAX && index == watchAt) {
            // Reset before the callback, so that a signal set while the callback runs is kept for
            // the next wait.
            native::NtResetEvent(watchEvent);
            if ((result = onWatchEvent()) != native::STATUS_SUCCESS)
                break;
            continue;
        }
        // the step sees the threads and the cancel event alone
        NTSTATUS seen = w;
        // Takes the watched event out and moves the result along. With two threads, the event at 2
        // and cancel at 3, a result of 3 becomes 2, which is where the cancel handle then stands.
        if (watchAt != SIZE_MAX) {
            if (index > watchAt && index < handles.size())
                --seen;
            handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(watchAt));
        }
        result = CheckThreadExit(seen, threads, handles.data(), static_cast<uint32_t>(handles.size()), &finished);
        if (result != native::STATUS_SUCCESS)
            break;
        // The unshifted result serves here, because thread positions lie before the watched event;
        // a position past slotOf is no thread.
        if (w - native::STATUS_WAIT_0 < slotOf.size())
            taken[slotOf[w - native::STATUS_WAIT_0]] = true;
    }
    if (result != native::STATUS_SUCCESS) {
        // a failed wait or a cancel: the stages stop by themselves, then they are joined
        record.Lock();
        relay.Cancel();
    }
    for (auto& s : slots)
        if (s.thread->IsCreated()) {
            // There is no timeout, so each stage has to leave its loops on a cancel or Run hangs
            // here. The exit status is read now because the handles are closed next.
            native::WaitForSingleObject(s.thread->GetHandle(), nullptr);
            s.exitStatus = s.thread->GetExitStatus();
        }
    // a stage waits on the handles of the stages that feed it, which come before it: closing
    // from the last stage back joins every stage before the thread objects it reads go
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        it->thread->Close(0);
    // a stage that failed after the last one had ended fails the chain as well
    for (auto& s : slots)
        if (result == native::STATUS_SUCCESS && s.exitStatus != native::STATUS_PENDING
            && static_cast<int32_t>(s.exitStatus) < 0) {
            // Only the first such stage in slot order counts, as its status ends the search for a
            // result.
            if (s.thread->HasError())
                TakeThreadFailure(s.thread.get(), record);
            else if (!record.IsSet())
                record.Set(s.exitStatus, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
            result = s.exitStatus;
        }
    return result;
}

} // namespace image
