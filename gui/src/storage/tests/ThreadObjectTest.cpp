/*
 * Runs CNativeThread through a small pipeline: three workers are created suspended and resumed one
 * by one, one of them fails, and the cancel event ends the others. Workers leave their error in
 * their own thread object, and the test copies the first failure into the process-wide record
 * before it cancels. The relay and the record are singletons, so they are reset before and after
 * the run.
 */
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/windows_system/CThreadObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace windows_system;

namespace {

struct Worker
{
    int index;
    CNativeThread* self;
    std::vector<int>* order;
    std::mutex* orderLock;
    bool fail;
};

// A pipeline-like worker: records that it started, fails when told to, otherwise waits
// for the relay's cancel event.
uint32_t WorkerRoutine(void* arg)
{
    auto* w = static_cast<Worker*>(arg);
    {
        // The workers share one vector with the test thread, so each access while they start needs
        // this lock.
        std::lock_guard<std::mutex> g(*w->orderLock);
        w->order->push_back(w->index);
    }
    if (w->fail) {
        // The line number carries the worker's index: worker 1 reports 301, which the test later
        // looks for in the record.
        w->self->SetError(
            native::STATUS_IO_DEVICE_ERROR, basement::ModuleImage, 21, 300 + w->index, basement::ErrorSystemCall);
        return native::STATUS_IO_DEVICE_ERROR;
    }
    native::HANDLE cancel = basement::CCommuncation::GetInstance().GetCancelEvent();
    native::WaitForSingleObject(cancel, nullptr);
    w->self->SetFailure(basement::ModuleImage, 21, 400, basement::ErrorCancelled);
    return native::STATUS_UNSUCCESSFUL;
}

TEST(CNativeThread, WorkersStartInOrderAndEndByCancel)
{
    auto& relay = basement::CCommuncation::GetInstance();
    auto& record = basement::CErrorInformation::GetInstance();
    relay.ResetCancel();
    record.Reset();

    constexpr int kWorkers = 3;
    CNativeThread threads[kWorkers];
    std::vector<int> order;
    std::mutex orderLock;
    Worker workers[kWorkers];
    for (int i = 0; i < kWorkers; ++i) {
        // Only worker 1 is told to fail; 0 and 2 wait for the cancel event.
        workers[i] = Worker { i, &threads[i], &order, &orderLock, i == 1 };
        EXPECT_FALSE(threads[i].HasError());
        ASSERT_EQ(threads[i].Create(native::NtCurrentProcess, nullptr, true, 0, 0, 0, &WorkerRoutine, &workers[i]), 0u);
        EXPECT_TRUE(threads[i].IsCreated());
        EXPECT_TRUE(threads[i].IsRunning()); // created suspended: not ended
    }
    // Gives a thread that was wrongly started time to show up in the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(order.empty());
    // resumed in creation order; each one is seen starting before the next is resumed
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_EQ(threads[i].Resume(nullptr), 0u);
        while (true) {
            // The guard is released on each pass, otherwise the worker could not get the lock to
            // add its index.
            std::lock_guard<std::mutex> g(orderLock);
            if (static_cast<int>(order.size()) > i)
                break;
        }
    }
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));

    // wait for any running worker together with the cancel event
    std::vector<native::HANDLE> handles;
    for (auto& t : threads)
        handles.push_back(t.GetHandle());
    // The handles stand in thread order with the cancel event last, at index 3. The wait must
    // therefore end with STATUS_WAIT_0 + 1, the failed worker.
    handles.push_back(relay.GetCancelEvent());
    NTSTATUS w = WaitForObjects(handles.data(), static_cast<uint32_t>(handles.size()), false, nullptr);
    ASSERT_EQ(w, native::STATUS_WAIT_0 + 1);
    EXPECT_FALSE(threads[1].IsRunning());
    EXPECT_EQ(threads[1].GetExitStatus(), 0xC0000185u);
    ASSERT_TRUE(threads[1].HasError());
    // The order matters: the failure is copied and the record locked before Cancel makes the other
    // workers report errors of their own.
    threads[1].CopyErrorTo(record);
    record.Lock();
    relay.Cancel();
    for (auto& t : threads)
        EXPECT_EQ(t.Close(-10000 * 1000), 0u);
    for (auto& t : threads)
        EXPECT_FALSE(t.IsCreated());
    // the first failure stays in the process record
    EXPECT_EQ(record.GetStatus(), 0xC0000185u);
    EXPECT_EQ(record.GetLine(), 301);
    EXPECT_EQ(threads[0].line, 400);
    relay.ResetCancel();
    record.Reset();
}

TEST(CNativeThread, StatesWithoutThread)
{
    CNativeThread t;
    // Closing an object that has no thread succeeds.
    EXPECT_EQ(t.Close(0), 0u);
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.GetExitStatus(), native::STATUS_INVALID_HANDLE);
    EXPECT_FALSE(t.IsRunning());
    t.SetFailure(2, 1, 1, 1);
    EXPECT_TRUE(t.HasError());
    // SetFailure takes no status from the caller and stores 0xC0000001, STATUS_UNSUCCESSFUL.
    EXPECT_EQ(t.status, 0xC0000001u);
    t.ResetError();
    EXPECT_FALSE(t.HasError());
    // The null process handle is refused, so the routine does not run with its null argument.
    EXPECT_EQ(t.Create(nullptr, nullptr, false, 0, 0, 0, &WorkerRoutine, nullptr), native::STATUS_INVALID_HANDLE);
    // a thread that is never resumed is let go and joined by Close
    CNativeThread held;
    ASSERT_EQ(held.Create(
                  native::NtCurrentProcess, nullptr, true, 0, 0, 0, [](void*) -> uint32_t { return 5; }, nullptr),
        0u);
    // Terminate is refused and leaves the thread to Close, which must still succeed.
    EXPECT_EQ(held.Terminate(1), native::STATUS_NOT_SUPPORTED);
    EXPECT_EQ(held.Close(0), 0u);
}

} // namespace
