/*
 * Exercises events and waits, a thread started suspended, and control codes sent through handles,
 * all within the process. The last test registers handlers for a device name and for a range of
 * control codes; these are process-wide, so each is removed again by registering null, and the
 * call that worked is repeated to show it is refused.
 */
#include "platform/native/Objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace native;

TEST(NativeObjects, EventAndWaits)
{
    HANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(NtCreateEvent(&a, false), STATUS_SUCCESS);
    ASSERT_EQ(NtCreateEvent(&b, true), STATUS_SUCCESS);
    HANDLE both[2] = { a, b };
    // Negative times are relative and count units of 100 ns, so -10000 * 20 is 20 ms; zero only
    // polls.
    int64_t zero = 0, shortWait = -10000 * 20;
    // The flag at creation is the initial state: b starts signalled, so waiting for either one
    // returns its index, 1.
    EXPECT_EQ(WaitForMultipleObjects(both, 2, false, &zero), STATUS_WAIT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, &shortWait), STATUS_TIMEOUT);
    NtSetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, false, &zero), STATUS_WAIT_0);
    // The wait above did not consume a's signal; otherwise waiting for both would time out here.
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, &zero), STATUS_WAIT_0);
    NtSetEvent(a); // setting twice stays one signal
    NtResetEvent(a);
    EXPECT_EQ(WaitForSingleObject(a, &zero), STATUS_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(nullptr, &zero), STATUS_INVALID_HANDLE);
    NtClose(a);
    NtClose(b);
}

TEST(NativeObjects, SuspendedThreadStartsOnResume)
{
    static std::atomic<int> ran;
    // The thread function captures nothing, so it reports through a static, which is reset in case
    // the test runs again in this process.
    ran = 0;
    Thread t;
    ASSERT_EQ(t.Start(
                  [](void*) -> uint32_t {
                      ran = 1;
                      return 0x42;
                  },
                  nullptr, true),
        STATUS_SUCCESS);
    // Gives a thread that wrongly ignored the suspended start time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(t.ExitStatus(), STATUS_PENDING);
    uint32_t prev = 9;
    // The calls return the count before the change: the suspended start made it 1, this raises it
    // to 2, and two resumes bring it to 0. Only then does the thread run.
    EXPECT_EQ(t.Suspend(&prev), STATUS_SUCCESS);
    EXPECT_EQ(prev, 1u);
    t.Resume(&prev);
    EXPECT_EQ(prev, 2u);
    t.Resume(&prev);
    EXPECT_EQ(WaitForSingleObject(&t, nullptr), STATUS_WAIT_0);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(t.ExitStatus(), 0x42u);
    // By now the thread has finished, and suspending it is refused.
    EXPECT_EQ(t.Suspend(nullptr), STATUS_NOT_SUPPORTED);
}

#include "platform/native/NtFile.h"

#include <cstring>
#include <unistd.h>

namespace {

struct ServiceObject : KernelObject
{
    NTSTATUS IoControl(
        uint32_t code, const void*, uint32_t, void* out, uint32_t outLength, uint64_t* information) override
    {
        // The length is checked before the copy, so a buffer under 4 bytes is never written to.
        if (code != 0xC0DE0008 || outLength < 4)
            return STATUS_INVALID_DEVICE_REQUEST;
        uint32_t v = 7;
        std::memcpy(out, &v, 4);
        *information = 4;
        return STATUS_SUCCESS;
    }
};

// Borrows the string's buffer, so the string must outlive the result and not be resized. Lengths
// are in bytes: 17 characters give 34.
UNICODE_STRING Counted(std::u16string& s)
{
    UNICODE_STRING u;
    u.Buffer = s.data();
    u.Length = static_cast<uint16_t>(s.size() * 2);
    u.MaximumLength = u.Length;
    return u;
}

TEST(NativeHooks, DeviceNamesAndControlCodes)
{
    std::u16string name = u"\\Device\\h4service";
    UNICODE_STRING u = Counted(name);
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb {};
    EXPECT_EQ(NtOpenFile(&h, GENERIC_READ, &u, &iosb, 3, 0x60), STATUS_OBJECT_NAME_NOT_FOUND);
    RegisterDeviceName(name, [](const std::u16string&, uint32_t, HANDLE* out) {
        *out = new ServiceObject;
        return STATUS_SUCCESS;
    });
    ASSERT_EQ(NtOpenFile(&h, GENERIC_READ, &u, &iosb, 3, 0x60), STATUS_SUCCESS);
    uint32_t answer = 0;
    EXPECT_EQ(NtDeviceIoControlFile(h, &iosb, 0xC0DE0008, nullptr, 0, &answer, 4), STATUS_SUCCESS);
    EXPECT_EQ(answer, 7u);
    EXPECT_EQ(iosb.Information, 4u);
    EXPECT_EQ(NtDeviceIoControlFile(h, &iosb, 0x1234, nullptr, 0, nullptr, 0), STATUS_INVALID_DEVICE_REQUEST);
    NtClose(h);
    RegisterDeviceName(name, nullptr);
    EXPECT_EQ(NtOpenFile(&h, GENERIC_READ, &u, &iosb, 3, 0x60), STATUS_OBJECT_NAME_NOT_FOUND);

    // a control code on a file handle that another layer answers
    char tmpl[] = "/tmp/h4hookXXXXXX";
    // mkstemp writes the final name into the array, so the object name below must be built after
    // it.
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::u16string path = u"\\??\\";
    for (char* p = tmpl; *p; ++p)
        path.push_back(static_cast<char16_t>(*p));
    UNICODE_STRING file = Counted(path);
    ASSERT_EQ(NtOpenFile(&h, GENERIC_READ, &file, &iosb, 3, 0x60), STATUS_SUCCESS);
    EXPECT_EQ(NtDeviceIoControlFile(h, &iosb, 0xC0DE0004, nullptr, 0, nullptr, 0), STATUS_INVALID_DEVICE_REQUEST);
    // The first value is a mask, the second what must remain: 0xC0DE0004 & 0xFFFF0000 is
    // 0xC0DE0000, so the handler gets the call.
    RegisterIoControl(0xFFFF0000, 0xC0DE0000,
        [](const std::string& p, bool block, int, uint32_t code, const void*, uint32_t, void*, uint32_t,
            uint64_t* information) -> NTSTATUS {
            *information = p.size();
            return block || code != 0xC0DE0004 ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
        });
    EXPECT_EQ(NtDeviceIoControlFile(h, &iosb, 0xC0DE0004, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, std::string(tmpl).size());
    RegisterIoControl(0xFFFF0000, 0xC0DE0000, nullptr);
    EXPECT_EQ(NtDeviceIoControlFile(h, &iosb, 0xC0DE0004, nullptr, 0, nullptr, 0), STATUS_INVALID_DEVICE_REQUEST);
    NtClose(h);
    unlink(tmpl);
}

} // namespace
