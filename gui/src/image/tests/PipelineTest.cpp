/*
 * Runs the pipeline's queues, wait functions and failure reporting with small stages of its own.
 * RunChain joins a numbering producer, a copying stage and a checking consumer by two queues, so a
 * lost, repeated or swapped entry shows up as a number that differs from the consumer's count. A
 * stage stops by returning a status; the tests then compare the pipeline's result with the
 * process-wide error record and cancel state, which outlive a test and are therefore reset around
 * each one. The progress and thread exit tests call their subjects directly, without a pipeline,
 * so that the clock and the wait results are exact.
 */
#include "gui/src/image/PipelineProtocol.h"

#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace image;

namespace {

// With queues of 32 entries this is 3125 fillings of a queue (100000 / 32), so the wrap-around is
// exercised and not just the first filling.
constexpr uint32_t kEntries = 100000;

// A producer that numbers its entries, a process stage that copies them on (and may
// fail at one entry) and a consumer that checks the order.
struct StageParameter : PipelineThreadParameter
{
    uint32_t count = kEntries;
    uint32_t failAt = UINT32_MAX; // process stage: fail with code 111 at this entry
    // Compared with the count after an entry is taken: 5000 cancels once entries 0 to 4999 are
    // through. UINT32_MAX is out of reach with 100000 entries and so means no cancel.
    uint32_t cancelAt = UINT32_MAX; // consumer: the user cancels at this entry
    uint32_t received = 0; // consumer: entries taken in order
    bool inOrder = true;
    bool needsInput = false;
    bool needsOutput = false;
    int32_t fileId = FileSourceRead;
};

// The number goes into the descriptor and twice into the data, so the consumer notices a
// descriptor paired with the wrong buffer as well as a wrong order. A null entry means that the
// wait was given up, and its status becomes the thread's exit status.
uint32_t Producer(void* arg)
{
    auto* p = static_cast<StageParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, false, true, FileSourceRead);
    if (st)
        return st;
    for (uint32_t n = 0; n < p->count; ++n) {
        BlockDescriptor* d = WaitForWriteEntry(p->output, p->thread, FileSourceRead, &st);
        if (!d)
            return st;
        d->position = n;
        d->recordFlags = BlockRecordPlain;
        d->length = 8;
        std::memcpy(EntryBuffer(d), &n, 4);
        std::memcpy(EntryBuffer(d) + 4, &n, 4);
        p->output->Commit();
    }
    // No Commit follows the last entry, so a consumer that is still waiting is woken here to see
    // the end.
    p->output->WakeConsumer();
    return 0;
}

uint32_t Process(void* arg)
{
    auto* p = static_cast<StageParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, true, FileProcess);
    if (st)
        return st;
    bool ended = false;
    for (;;) {
        BlockDescriptor* in = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileProcess, &st);
        if (!in)
            break;
        // Tested before an output entry is taken, so the failing entry is not passed on: failAt
        // 1000 lets at most entries 0 to 999, that is 1000 of them, reach the consumer.
        if (in->position == p->failAt) {
            RecordThreadError(p->thread, native::STATUS_UNSUCCESSFUL, FileProcess, 4242, PipelineCompressFailed);
            return native::STATUS_UNSUCCESSFUL;
        }
        BlockDescriptor* out = WaitForWriteEntry(p->output, p->thread, FileProcess, &st);
        if (!out)
            return st;
        // The data lies in each entry's own buffer outside the descriptor, so it needs a copy of
        // its own.
        std::memcpy(out, in, sizeof *out);
        std::memcpy(EntryBuffer(out), EntryBuffer(in), 8);
        // The input entry is given back only after both copies; released earlier, it could be
        // refilled by the producer while it is still being read.
        p->input->Release();
        p->output->Commit();
    }
    // A null input entry has two meanings: with st at 0 the producer has ended and nothing is left
    // to read, otherwise the wait failed and its status is the exit status.
    if (st)
        return st;
    p->output->WakeConsumer();
    return 0;
}

uint32_t Consumer(void* arg)
{
    auto* p = static_cast<StageParameter*>(arg);
    NTSTATUS st = CheckPipelineParameter(p, true, false, FileImageWrite);
    if (st)
        return st;
    bool ended = false;
    for (;;) {
        BlockDescriptor* d = WaitForReadEntry(p->input, p->producer, &ended, p->thread, FileImageWrite, &st);
        if (!d)
            return st;
        uint32_t a = 0, b = 0;
        std::memcpy(&a, EntryBuffer(d), 4);
        std::memcpy(&b, EntryBuffer(d) + 4, 4);
        // The expected number is the count of entries taken so far, so one lost entry makes all
        // later ones mismatch. The flag is not set back to true.
        if (d->position != p->received || a != p->received || b != p->received)
            p->inOrder = false;
        ++p->received;
        p->input->Release();
        // Cancelling does not leave the loop. The thread goes on until WaitForReadEntry returns
        // null, so a few entries beyond cancelAt may still be counted.
        if (p->received == p->cancelAt)
            basement::CCommuncation::GetInstance().Cancel();
    }
}

struct Client : basement::CCommunicate
{
    std::atomic<int> notifies { 0 };
    // What Notify returns: 0 lets the work go on, and the progress test sets 1 to cancel it.
    int32_t answer = 0;
    int32_t Notify(int32_t, int32_t, int32_t, int32_t, const basement::WCHAR*) override
    {
        ++notifies;
        return answer;
    }
    int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
};

class Pipeline : public ::testing::Test
{
protected:
    // A cancel left over from one test would stop the threads of the next, and a locked record
    // would keep the next failure out.
    void SetUp() override
    {
        basement::CCommuncation::GetInstance().ResetCancel();
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CErrorInformation::GetInstance().Reset();
    }
    void TearDown() override { SetUp(); }

    // producer -> process -> consumer over two queues of 32 entries
    NTSTATUS RunChain(StageParameter& a, StageParameter& b, StageParameter& c)
    {
        // The queues are declared before the pipeline and so are destroyed after it. The
        // parameters keep pointers to them that are dead once RunChain returns.
        CImageBlockQueue q1(32), q2(32);
        a.output = &q1;
        b.input = &q1;
        b.output = &q2;
        c.input = &q2;
        CPipeline pipeline;
        pipeline.Add(&Producer, &a);
        // The last argument is the index of the stage that feeds this one, in the order of the Add
        // calls.
        pipeline.Add(&Process, &b, 0);
        pipeline.Add(&Consumer, &c, 1);
        return pipeline.Run();
    }
};

} // namespace

// The one the thread sanitizer build runs as well.
TEST_F(Pipeline, MovesNumberedEntriesInOrder)
{
    StageParameter a, b, c;
    EXPECT_EQ(RunChain(a, b, c), native::STATUS_SUCCESS);
    EXPECT_EQ(c.received, kEntries);
    EXPECT_TRUE(c.inOrder);
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());
    EXPECT_FALSE(a.thread == nullptr);
}

TEST_F(Pipeline, CancelStopsEveryThreadWithCode6)
{
    StageParameter a, b, c;
    c.cancelAt = 5000;
    EXPECT_EQ(RunChain(a, b, c), native::STATUS_UNSUCCESSFUL);
    EXPECT_GE(c.received, 5000u);
    EXPECT_LT(c.received, kEntries);
    EXPECT_TRUE(c.inOrder);
    auto& rec = basement::CErrorInformation::GetInstance();
    EXPECT_EQ(rec.GetCode(), PipelineCancelled);
    EXPECT_EQ(rec.GetModule(), basement::ModuleImage);
}

TEST_F(Pipeline, FailingThreadRecordReachesTheProcessRecord)
{
    StageParameter a, b, c;
    b.failAt = 1000;
    EXPECT_EQ(RunChain(a, b, c), native::STATUS_UNSUCCESSFUL);
    EXPECT_LE(c.received, 1000u); // nothing after the failed entry (the cancel may stop it earlier)
    EXPECT_TRUE(c.inOrder);
    auto& rec = basement::CErrorInformation::GetInstance();
    EXPECT_EQ(rec.GetStatus(), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(rec.GetModule(), 2);
    EXPECT_EQ(rec.GetFile(), FileProcess);
    EXPECT_EQ(rec.GetLine(), 4242);
    EXPECT_EQ(rec.GetCode(), PipelineCompressFailed);
    EXPECT_TRUE(rec.IsLocked()); // the producer's later cancel (code 6) did not overwrite it
}

TEST_F(Pipeline, MissingQueueIsABadParameter)
{
    StageParameter a, c;
    CImageBlockQueue q(32);
    a.output = &q;
    // the consumer has no input queue
    CPipeline pipeline;
    // Nobody drains this queue, so the producer cannot place its 100000 entries in 32 slots and
    // ends only when the consumer's failure stops it.
    pipeline.Add(&Producer, &a);
    pipeline.Add(&Consumer, &c, 0);
    EXPECT_EQ(pipeline.Run(), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(pipeline.ExitStatus(1), native::STATUS_INVALID_PARAMETER);
    auto& rec = basement::CErrorInformation::GetInstance();
    EXPECT_EQ(rec.GetCode(), PipelineBadParameter);
    EXPECT_EQ(rec.GetFile(), FileImageWrite);
    // the producer stopped as well (cancelled, or ended once its queue was full and cancel came)
    EXPECT_NE(pipeline.ExitStatus(0), native::STATUS_PENDING);
}

TEST_F(Pipeline, ProgressAtMostOncePerSecondAndCancelByAnswer)
{
    // Static because the clock is a lambda turned into a plain function pointer, which cannot
    // capture a local variable.
    static uint64_t now = 0;
    Client client;
    basement::CCommuncation::GetInstance().SetClient(&client, false);
    windows_system::CNativeThread self;
    CProgressReporter progress(+[]() -> uint64_t { return now; });
    struct Step
    {
        uint64_t now;
        bool sent;
    };
    // due when the last report + 1000 < now
    const Step steps[]
        = { { 0, false }, { 1000, false }, { 1001, true }, { 1500, false }, { 2001, false }, { 2002, true } };
    int sent = 0;
    // The last report starts at 0: 1000 is not yet due (0 + 1000 < 1000 is false), 1001 is. From
    // then on 2001 is too early and 2002 is due, so the client has been notified twice at the end.
    for (const auto& s : steps) {
        now = s.now;
        EXPECT_FALSE(progress.Report(50, 1, 10, &self, FileSourceRead, 1));
        if (s.sent)
            ++sent;
        EXPECT_EQ(client.notifies.load(), sent) << "at " << s.now;
    }
    client.answer = 1; // the user cancels
    // Due again, as 2002 + 1000 < 5000, so the client's answer is fetched. The cancel must then
    // show in the thread's own record and in the process-wide state.
    now = 5000;
    EXPECT_TRUE(progress.Report(60, 1, 20, &self, FileSourceRead, 77));
    EXPECT_TRUE(self.HasError());
    EXPECT_EQ(self.code, PipelineCancelled);
    EXPECT_TRUE(basement::CCommuncation::GetInstance().IsCancelled());
    EXPECT_TRUE(IsPipelineCancelled(&self, FileSourceRead, 2));
}

namespace {

// A thread that ends at once with the status given, its own record filled on failure.
struct Ending
{
    windows_system::CNativeThread* self = nullptr;
    NTSTATUS status = 0;
    int32_t code = 0;
};

uint32_t EndAtOnce(void* arg)
{
    auto* e = static_cast<Ending*>(arg);
    if (e->status)
        e->self->SetError(e->status, basement::ModuleImage, FileProcess, 77, e->code);
    return e->status;
}

} // namespace

// One wait step: what ended, whether the wait is over, and what the process-wide record
// says, for three ended threads (read, process, write) and the cancel event.
TEST_F(Pipeline, CheckThreadExitStepByStep)
{
    windows_system::CNativeThread read, process, write;
    Ending ends[3]
        = { { &read, 0, 0 }, { &process, native::STATUS_UNSUCCESSFUL, PipelineCompressFailed }, { &write, 0, 0 } };
    windows_system::CNativeThread* all[3] = { &read, &process, &write };
    // Each thread has ended before any case runs, so the exit statuses are final and the cases do
    // not depend on timing.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(all[i]->Create(native::NtCurrentProcess, nullptr, false, 0, 0, 0, &EndAtOnce, &ends[i]), 0u);
        native::WaitForSingleObject(all[i]->GetHandle(), nullptr);
    }
    windows_system::CNativeThread stranger;
    Ending none { &stranger, 0, 0 };
    ASSERT_EQ(stranger.Create(native::NtCurrentProcess, nullptr, false, 0, 0, 0, &EndAtOnce, &none), 0u);
    auto& relay = basement::CCommuncation::GetInstance();
    native::HANDLE cancel = relay.GetCancelEvent();
    ASSERT_NE(cancel, nullptr);
    const std::vector<windows_system::CThreadObject*> threads { &read, &process, &write };
    // The positions matter, as the wait results below are indexes into this array: 0 to 2 are the
    // listed threads, 3 is the cancel event, 4 a thread missing from the list, and 5 lies past the
    // end.
    native::HANDLE handles[]
        = { read.GetHandle(), process.GetHandle(), write.GetHandle(), cancel, stranger.GetHandle() };

    struct Case
    {
        const char* what;
        NTSTATUS wait;
        bool empty; // no threads listed
        NTSTATUS status;
        bool finished;
        int32_t code; // -1: no record
        bool cancelled;
    };
    const NTSTATUS w0 = native::STATUS_WAIT_0;
    const Case cases[] = {
        { "the first stage ended well: wait on", w0, false, 0, false, -1, false },
        { "the last stage ended well: done", w0 + 2, false, 0, true, -1, false },
        { "a stage failed: its record, locked, all cancelled", w0 + 1, false, native::STATUS_UNSUCCESSFUL, true,
            PipelineCompressFailed, true },
        { "the client cancelled", w0 + 3, false, native::STATUS_UNSUCCESSFUL, true, PipelineCancelled, false },
        { "a handle of no listed thread", w0 + 4, false, native::STATUS_UNSUCCESSFUL, false, PipelineThreadNotFound,
            false },
        { "an index beyond the handles", w0 + 5, false, native::STATUS_INVALID_PARAMETER, false, PipelineBadParameter,
            false },
        { "no threads", w0, true, native::STATUS_INVALID_PARAMETER, false, PipelineBadParameter, false },
        { "a failed wait", native::STATUS_INVALID_HANDLE, false, native::STATUS_INVALID_HANDLE, false,
            PipelineSystemCall, false },
    };
    auto& record = basement::CErrorInformation::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are reset for each case, because the failed stage leaves a locked record and a set
        // cancel behind.
        record.Reset();
        relay.ResetCancel();
        bool finished = false;
        EXPECT_EQ(CheckThreadExit(c.wait, c.empty ? std::vector<windows_system::CThreadObject*> {} : threads, handles,
                      5, &finished),
            c.status);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(record.GetCode(), c.code);
        // The wait result is passed in and the cancel event is not set, so the client's case
        // expects false here: CheckThreadExit reports the cancel but does not raise it itself.
        EXPECT_EQ(relay.IsCancelled(), c.cancelled);
        if (c.code == PipelineCompressFailed) {
            EXPECT_EQ(record.GetLine(), 77) << "the thread's own record";
            EXPECT_TRUE(record.IsLocked());
        }
    }

    // a second failure after the first keeps the first one's record
    record.Reset();
    relay.ResetCancel();
    bool finished = false;
    // Stands for an earlier failure. The later one still decides the returned status, but the
    // locked record keeps STATUS_ACCESS_DENIED and its file.
    record.Set(native::STATUS_ACCESS_DENIED, basement::ModuleImage, FileImageWrite, 12, PipelineSystemCall);
    record.Lock();
    EXPECT_EQ(CheckThreadExit(w0 + 1, threads, handles, 5, &finished), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(record.GetStatus(), native::STATUS_ACCESS_DENIED);
    EXPECT_EQ(record.GetFile(), FileImageWrite);
    // Closed only now, since the handles array holds the same handles for all the checks above.
    for (auto* t : all)
        t->Close(0);
    stranger.Close(0);
}
