#include "gui/src/image/PipelineProtocol.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"

#include <algorithm>
#include <chrono>

namespace image {

namespace {

constexpr int32_t kProgressMessage = 6;
constexpr uint64_t kProgressPeriodMs = 1000;
// The operation's own failures (a thread that cannot be created) are those of the
// writer that builds the pipeline.
constexpr int32_t kOperationFileId = 13;

} // namespace

void RecordThreadError(
    windows_system::CThreadObject* thread, NTSTATUS status, int32_t fileId, int32_t line, int32_t code)
{
    if (thread)
        thread->SetError(status, basement::ModuleImage, fileId, line, code);
}

NTSTATUS CheckPipelineParameter(const PipelineThreadParameter* p, bool needsInput, bool needsOutput, int32_t fileId)
{
    if (p == nullptr || p->thread == nullptr)
        return native::STATUS_INVALID_PARAMETER;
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

BlockDescriptor* WaitForWriteEntry(
    CImageBlockQueue* queue, windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status)
{
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    for (;;) {
        if (IsPipelineCancelled(thread, fileId, __LINE__)) {
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
        if (BlockDescriptor* entry = queue->GetWriteEntry())
            return entry;
        native::HANDLE handles[2] = { queue->GetSpaceEvent(), cancel };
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

BlockDescriptor* WaitForReadEntry(CImageBlockQueue* queue, native::HANDLE producer, bool* producerEnded,
    windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status)
{
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    for (;;) {
        if (IsPipelineCancelled(thread, fileId, __LINE__)) {
            *status = native::STATUS_UNSUCCESSFUL;
            return nullptr;
        }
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

int32_t ProgressPercent(uint64_t done, uint64_t whole)
{
    return whole ? static_cast<int32_t>(std::min<uint64_t>(100, done * 100 / whole)) : 0;
}

uint64_t TickCount()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool CProgressReporter::Report(int32_t overallPercent, int32_t subMessage, int32_t subPercent,
    windows_system::CThreadObject* thread, int32_t fileId, int32_t line)
{
    const uint64_t now = tick();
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

NTSTATUS CPipeline::Run()
{
    auto& relay = basement::CCommuncation::GetInstance();
    auto& record = basement::CErrorInformation::GetInstance();
    NTSTATUS firstFailure = native::STATUS_SUCCESS;
    auto fail = [&](NTSTATUS st) {
        if (firstFailure == native::STATUS_SUCCESS)
            firstFailure = st;
        record.Lock();
        relay.Cancel(); // the other threads stop at their next entry or wait
    };

    for (auto& s : slots) {
        s.thread = std::make_unique<windows_system::CNativeThread>();
        if (s.parameter)
            s.parameter->thread = s.thread.get();
    }
    for (auto& s : slots) {
        if (s.routine == nullptr || s.parameter == nullptr) {
            record.Set(native::STATUS_INVALID_PARAMETER, basement::ModuleImage, kOperationFileId, __LINE__,
                PipelineBadParameter);
            fail(native::STATUS_INVALID_PARAMETER);
            break;
        }
        const NTSTATUS st = s.thread->Create(native::NtCurrentProcess, nullptr, true, 0, 0, 0, s.routine, s.parameter);
        if (st != native::STATUS_SUCCESS) {
            record.Set(st, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
            fail(st);
            break;
        }
    }
    // Producer handles, then resume first producer first. After a failed creation the
    // threads already created are let go too: the relay is cancelled, so they end at once.
    for (auto& s : slots) {
        if (!s.thread->IsCreated())
            continue;
        if (s.feeder >= 0 && s.feeder < static_cast<int>(slots.size()))
            s.parameter->producer = slots[static_cast<size_t>(s.feeder)].thread->GetHandle();
        if (s.feeder2 >= 0 && s.feeder2 < static_cast<int>(slots.size()))
            s.parameter->producer2 = slots[static_cast<size_t>(s.feeder2)].thread->GetHandle();
    }
    for (auto& s : slots)
        if (s.thread->IsCreated())
            s.thread->Resume(nullptr);

    // Wait for the threads (and the cancel event, once); collect each one as it ends.
    bool cancelSeen = false;
    for (;;) {
        std::vector<native::HANDLE> handles;
        for (auto& s : slots) {
            if (!s.thread->IsCreated() || s.exitStatus != native::STATUS_PENDING)
                continue;
            if (s.thread->IsRunning()) {
                handles.push_back(s.thread->GetHandle());
                continue;
            }
            s.exitStatus = s.thread->GetExitStatus();
            if (s.exitStatus != native::STATUS_SUCCESS) {
                if (!record.IsLocked()) {
                    if (s.thread->HasError())
                        s.thread->CopyErrorTo(record);
                    else
                        record.Set(s.exitStatus, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
                }
                fail(s.exitStatus);
            }
        }
        if (handles.empty())
            break;
        native::HANDLE cancel = relay.GetCancelEvent();
        if (cancel && !cancelSeen && !relay.IsCancelled())
            handles.push_back(cancel);
        const NTSTATUS w
            = windows_system::WaitForObjects(handles.data(), static_cast<uint32_t>(handles.size()), false, nullptr);
        if (w >= native::STATUS_WAIT_0 + handles.size()) {
            // The wait itself failed: stop the threads, then join them below.
            if (!record.IsLocked())
                record.Set(w, basement::ModuleImage, kOperationFileId, __LINE__, PipelineSystemCall);
            fail(w);
            break;
        }
        if (cancel && w == native::STATUS_WAIT_0 + handles.size() - 1 && handles.back() == cancel)
            cancelSeen = true; // the threads end by themselves; wait on them alone now
    }
    for (auto& s : slots) {
        if (s.exitStatus == native::STATUS_PENDING && s.thread->IsCreated()) {
            // only after a failed wait: every thread ends by itself once cancelled
            native::WaitForSingleObject(s.thread->GetHandle(), nullptr);
            s.exitStatus = s.thread->GetExitStatus();
        }
        s.thread->Close(0);
    }
    return firstFailure;
}

} // namespace image
