#pragma once
// The protocol every block pipeline thread follows: its parameter record, the waits
// for a free or a filled queue entry (together with the neighbour's end and the cancel
// event), the cancel test before each entry, progress at most once a second, and the
// operation that starts a chain of threads and collects their error records.
#include "gui/src/image/CImageBlockQueue.h"
#include "gui/src/storage/windows_system/CThreadObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace image {

using native::NTSTATUS;

// Source units of the pipeline in the error record (module 2, image).
enum PipelineFileId : int32_t {
    FileSourceRead = 19,
    FileProcess = 20,
    FileImageWrite = 21,
    FileImageRead = 22,
    FileTargetWrite = 23,
    FileCompare = 30,
    FileReblockThread = 31,
    FileReblockObject = 32,
};

// Codes of the pipeline threads' error records.
enum PipelineErrorCode : int32_t {
    PipelineSystemCall = 2,
    PipelineNoMemory = 3,
    PipelineBadParameter = 4,
    PipelineCancelled = 6,
    PipelineRecordTooLarge = 108,
    PipelineUnknownImageKind = 109,
    PipelineCompressFailed = 111,
    PipelineEncipherFailed = 113,
    PipelineDecipherFailed = 114,
    PipelineOutsideTarget = 119,
    PipelineIndexOutOfStep = 123,
    PipelineHeaderBlock = 130,
    PipelineIndexOrTrailer = 131,
    PipelineObjectShort = 132,
    PipelineObjectTable = 133,
    PipelineBadRecordHeader = 135,
    PipelineNoCounterpart = 136,
    PipelineNoParentBlock = 139,
    PipelineDigestFailed = 140,
    PipelineThreadNotFound = 141,
    PipelineRegionWithoutVolume = 151,
    PipelineThreadNotCreated = 152,
    PipelineSkipNotAligned = 153,
};

// What a pipeline thread's parameter record holds at least. Thread records of the
// individual threads derive from it.
struct PipelineThreadParameter
{
    CImageBlockQueue* input = nullptr; // null for a first producer
    CImageBlockQueue* output = nullptr; // null for a last consumer
    windows_system::CThreadObject* thread = nullptr;
    native::HANDLE producer = nullptr; // the thread that feeds 'input'
    CImageBlockQueue* input2 = nullptr; // a second input (the compare thread)
    native::HANDLE producer2 = nullptr;
};

// Records (status, module 2, fileId, line, code) in the thread's own record.
void RecordThreadError(
    windows_system::CThreadObject* thread, NTSTATUS status, int32_t fileId, int32_t line, int32_t code);

// Names what the thread's failure is about (an image file, a target disk) unless its record
// names something already or holds no failure; the name goes with the record into the
// process-wide one.
void NameThreadFailure(windows_system::CThreadObject* thread, const std::u16string& name);

// Parameter check at a thread's start: a missing thread object or a missing required
// queue ends the thread with 0xC000000D (code 4 where a thread object exists).
NTSTATUS CheckPipelineParameter(const PipelineThreadParameter* p, bool needsInput, bool needsOutput, int32_t fileId);

// Before each entry: true when the operation is cancelled (code 6 recorded).
bool IsPipelineCancelled(windows_system::CThreadObject* thread, int32_t fileId, int32_t line);

// Producer: the next free entry of the queue, waiting for space while it is full.
// Null on cancel (code 6) or a failed wait (code 2); *status then holds the thread's
// exit status.
BlockDescriptor* WaitForWriteEntry(
    CImageBlockQueue* queue, windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status);

// Consumer: the oldest filled entry, waiting for data while the queue is empty. Once the
// producer's thread has ended (recorded in *producerEnded) what is left is drained; then
// null with *status 0 is the end of the stream. Null with another status: cancel (code
// 6) or a failed wait (code 2).
BlockDescriptor* WaitForReadEntry(CImageBlockQueue* queue, native::HANDLE producer, bool* producerEnded,
    windows_system::CThreadObject* thread, int32_t fileId, NTSTATUS* status);

// Between two passes of a producer: sets passDone and waits for nextPass, which it then
// resets. 0 to go on;
// a cancel records code 6 and gives the thread's exit status.
NTSTATUS WaitForNextPass(
    native::HANDLE passDone, native::HANDLE nextPass, windows_system::CThreadObject* thread, int32_t fileId);

// the processors this process may run on (its affinity), else those of the machine; 0 when
// neither can be told
uint32_t UsableProcessors();
// Helper threads for the work on blocks that a stage hands out beside its own: one fewer
// than the processors this process may run on, 1 to 4.
uint32_t HelperThreadCount();

// done out of whole in percent, at most 100; 0 when whole is 0
int32_t ProgressPercent(uint64_t done, uint64_t whole);

// Milliseconds of a monotonic clock.
uint64_t TickCount();

// Progress notifications (message 6) at most once per 1000 ms.
class CProgressReporter
{
public:
    using TickFunction = uint64_t (*)();
    explicit CProgressReporter(TickFunction tick = &TickCount)
        : tick(tick)
    {
    }
    // Sends the report when it is due. Returns true when the answer asks for cancel
    // (code 6 recorded in the thread's record).
    bool Report(int32_t overallPercent, int32_t subMessage, int32_t subPercent, windows_system::CThreadObject* thread,
        int32_t fileId, int32_t line);
    uint64_t LastReport() const { return lastTick; }

private:
    TickFunction tick;
    uint64_t lastTick = 0;
};

// One step of an operation's wait on its pipeline threads (any-object wait on the handles
// of the threads still running, in list order, then the relay's cancel event when it has
// one), given the wait's result:
// - a failed wait: its status, code 2;
// - an index beyond the handles or no threads: 0xC000000D, code 4;
// - the cancel event: finished, 0xC0000001 with code 6;
// - a handle of no listed thread: 0xC0000001, code 141;
// - the last thread ended: finished; an earlier one: finished only when it failed;
// - a failed thread: its record goes to the process-wide record unless that one already
//   holds an error, the record is locked and every stage is cancelled; its exit status.
// Otherwise the ended thread's status (0). The caller joins the threads afterwards: they
// end by themselves once cancelled, so no pause is needed before that.
NTSTATUS CheckThreadExit(NTSTATUS waitResult, const std::vector<windows_system::CThreadObject*>& threads,
    const native::HANDLE* handles, uint32_t count, bool* finished);

// The two events of the hand-over of linkages to a read stage that runs passes: the
// stage sets linkageRead after the objects of one linkage and waits for nextLinkage.
class CLinkageEvents
{
public:
    CLinkageEvents() = default;
    ~CLinkageEvents();
    CLinkageEvents(const CLinkageEvents&) = delete;
    CLinkageEvents& operator=(const CLinkageEvents&) = delete;
    NTSTATUS Create();

    native::HANDLE linkageRead = nullptr;
    native::HANDLE nextLinkage = nullptr;
};

// A chain of pipeline threads of one operation.
class CPipeline
{
public:
    CPipeline() = default;
    ~CPipeline();
    CPipeline(const CPipeline&) = delete;
    CPipeline& operator=(const CPipeline&) = delete;

    // Adds a thread, in start order (first producer first). The parameter record gets
    // the thread's object; 'feeder' and 'feeder2' are the indexes of the threads whose
    // handles go into its producer fields (-1: none). Returns the thread's index.
    int Add(native::ThreadRoutine routine, PipelineThreadParameter* parameter, int feeder = -1, int feeder2 = -1);

    // Creates every thread suspended (a failure: its status, code 152), resumes them in
    // order and waits for them and the cancel event, step by step through
    // CheckThreadExit, until the last thread has ended, a thread failed or the client
    // cancelled. A thread that ends with a failure has its record copied into the
    // process-wide error record, which is then locked, and the relay is cancelled so
    // that the other threads stop. Returns 0, the exit status of the first thread that
    // failed, or 0xC0000001 (code 6) on cancel. Every thread has ended when Run returns.
    NTSTATUS Run();

    // While the thread runs, Run also waits for the event: once it is signalled it is
    // reset and handed to onSignal on the calling thread (the hand-over of the next
    // linkage to a read stage that runs passes). A failure of onSignal, with its record
    // set, ends the chain like a failed thread.
    void Watch(int index, native::HANDLE event, std::function<NTSTATUS()> onSignal);

    windows_system::CThreadObject* Thread(int index) { return slots[static_cast<size_t>(index)].thread.get(); }
    NTSTATUS ExitStatus(int index) const { return slots[static_cast<size_t>(index)].exitStatus; }

private:
    struct Slot
    {
        native::ThreadRoutine routine = nullptr;
        PipelineThreadParameter* parameter = nullptr;
        int feeder = -1;
        int feeder2 = -1;
        std::unique_ptr<windows_system::CNativeThread> thread;
        NTSTATUS exitStatus = native::STATUS_PENDING;
    };
    std::vector<Slot> slots;
    int watched = -1;
    native::HANDLE watchEvent = nullptr;
    std::function<NTSTATUS()> onWatchEvent;
};

} // namespace image
