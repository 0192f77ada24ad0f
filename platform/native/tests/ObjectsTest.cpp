#include "platform/native/Objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace native;

TEST(NativeObjects, EventAndWaits) {
    HANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(NtCreateEvent(&a, false), STATUS_SUCCESS);
    ASSERT_EQ(NtCreateEvent(&b, true), STATUS_SUCCESS);
    HANDLE both[2] = {a, b};
    int64_t zero = 0, shortWait = -10000 * 20;
    EXPECT_EQ(WaitForMultipleObjects(both, 2, false, &zero), STATUS_WAIT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, &shortWait), STATUS_TIMEOUT);
    NtSetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, false, &zero), STATUS_WAIT_0);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, &zero), STATUS_WAIT_0);
    NtSetEvent(a); // setting twice stays one signal
    NtResetEvent(a);
    EXPECT_EQ(WaitForSingleObject(a, &zero), STATUS_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(nullptr, &zero), STATUS_INVALID_HANDLE);
    NtClose(a);
    NtClose(b);
}

TEST(NativeObjects, SuspendedThreadStartsOnResume) {
    static std::atomic<int> ran;
    ran = 0;
    Thread t;
    ASSERT_EQ(t.Start([](void*) -> uint32_t { ran = 1; return 0x42; }, nullptr, true), STATUS_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(t.ExitStatus(), STATUS_PENDING);
    uint32_t prev = 9;
    EXPECT_EQ(t.Suspend(&prev), STATUS_SUCCESS);
    EXPECT_EQ(prev, 1u);
    t.Resume(&prev);
    EXPECT_EQ(prev, 2u);
    t.Resume(&prev);
    EXPECT_EQ(WaitForSingleObject(&t, nullptr), STATUS_WAIT_0);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(t.ExitStatus(), 0x42u);
    EXPECT_EQ(t.Suspend(nullptr), STATUS_NOT_SUPPORTED);
}
