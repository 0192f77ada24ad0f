/*
 * Drives the relay that stands between code reporting progress and a client, and checks its cancel
 * flag and event, its trace file, and the interface base class that reads the process-wide error
 * record. A counting client shows whether a call was forwarded or answered by the relay itself.
 * The string table and the error record outlive a single test, so the tests that use them set them
 * up first and clear them at the end.
 */
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CInterface.h"
#include "platform/native/StringResources.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace basement;

namespace {

// Request returns 7 because the relay answers 0 or 1 on its own, so a 7 can only have come from
// this client.
struct Client : CCommunicate
{
    int32_t answer = 0;
    int notifies = 0;
    int requests = 0;
    int32_t Notify(int32_t, int32_t, int32_t, int32_t, const WCHAR*) override
    {
        ++notifies;
        return answer;
    }
    int32_t Request(int32_t, const WCHAR*, WCHAR*, uint32_t*) override
    {
        ++requests;
        return 7;
    }
};

// One relay and one client live through the whole table, so a row depends on the rows before it
// and the call counts are running totals. Reordering or inserting a row changes the expected
// values after it.
TEST(CCommuncation, NotifyAndRequestTable)
{
    // step: action, then the expected Notify result and client call counts
    enum Action { NotifyOnly, Cancel, Reset, SetClient, ClientCancels, Unregister };
    struct Step
    {
        Action action;
        int32_t notifyResult;
        int32_t requestResult;
        int notifies;
        int requests;
    };
    // In the ClientCancels row the Notify still reaches the client, so notifies goes from 1 to 2.
    // Its answer of 1 cancels the relay, and the Request that follows is answered 1 with requests
    // still at 1.
    const Step steps[] = {
        { NotifyOnly, 0, 0, 0, 0 }, // no client
        { Cancel, 1, 1, 0, 0 }, // no client, cancelled
        { Reset, 0, 0, 0, 0 },
        { SetClient, 0, 7, 1, 1 }, // forwarded
        { ClientCancels, 1, 1, 2, 1 }, // the client answers 1: not called again
        { NotifyOnly, 1, 1, 2, 1 },
        { Reset, 0, 7, 3, 2 },
        { Cancel, 1, 1, 3, 2 },
        { Unregister, 1, 1, 3, 2 },
    };
    CCommuncation relay;
    Client client;
    for (const auto& s : steps) {
        switch (s.action) {
        case NotifyOnly:
            break;
        case Cancel:
            relay.Cancel();
            break;
        case Reset:
            // The client has to stop answering 1 before the next Notify, or that call would cancel
            // the relay again right after the reset.
            client.answer = 0;
            relay.ResetCancel();
            break;
        case SetClient:
            relay.SetClient(&client, false);
            break;
        case ClientCancels:
            client.answer = 1;
            break;
        case Unregister:
            // The flag set by the Cancel step outlives the client, so both calls still answer 1
            // with no client set.
            relay.SetClient(nullptr, false);
            break;
        }
        EXPECT_EQ(relay.Notify(10, 50, -1, -1, nullptr), s.notifyResult) << int(s.action);
        WCHAR buffer[8];
        uint32_t size = 8;
        EXPECT_EQ(relay.Request(RequestPassword, nullptr, buffer, &size), s.requestResult) << int(s.action);
        EXPECT_EQ(client.notifies, s.notifies);
        EXPECT_EQ(client.requests, s.requests);
    }
}

TEST(CCommuncation, CancelEventFollowsTheFlag)
{
    CCommuncation relay;
    native::HANDLE ev = relay.GetCancelEvent();
    ASSERT_NE(ev, nullptr);
    // A timeout of zero turns the wait into a poll: STATUS_TIMEOUT means the event is not
    // signalled, and the test never blocks.
    int64_t zero = 0;
    EXPECT_EQ(native::WaitForSingleObject(ev, &zero), native::STATUS_TIMEOUT);
    relay.Cancel();
    EXPECT_TRUE(relay.IsCancelled());
    EXPECT_EQ(native::WaitForSingleObject(ev, &zero), native::STATUS_WAIT_0);
    relay.ResetCancel();
    EXPECT_FALSE(relay.IsCancelled());
    EXPECT_EQ(native::WaitForSingleObject(ev, &zero), native::STATUS_TIMEOUT);
}

TEST(CCommuncation, TraceFile)
{
    testing_support::TempDir dir("h4trace");
    // The table ids are the message number plus the offset 329 given to SetMessageResource, so
    // Notify(501) finds the text stored under 830.
    native::RegisterStringTable(
        u"halvard-test.res", { { 501 + 329, u"Schritt eins" }, { 502 + 329, u" " }, { 503 + 329, u"" } });
    CCommuncation relay;
    relay.SetMessageResource(CUString(u"halvard-test.res"), 329);
    std::u16string path;
    // Widening byte by byte gives the right path only while the temporary directory has a plain
    // ASCII name.
    for (char c : (dir / "trace.txt").string())
        path.push_back(static_cast<char16_t>(c));
    EXPECT_FALSE(relay.OpenTraceFile(nullptr));
    ASSERT_TRUE(relay.OpenTraceFile(path.c_str()));
    // Number 500 leaves no line although it brings extra text; 501 is the lowest number here that
    // is traced.
    relay.Notify(500, -1, -1, -1, u"not traced");
    relay.Notify(501, -1, -1, -1, nullptr);
    relay.Notify(502, -1, -1, -1, u"extra \u00e4"); // blank text: only the extra line
    relay.Notify(503, -1, -1, -1, nullptr); // empty text: nothing
    relay.Notify(504, -1, -1, -1, nullptr); // no text: the number
    ASSERT_TRUE(relay.OpenTraceFile(path.c_str())); // appends
    relay.Notify(501, -1, -1, -1, nullptr);
    relay.SetClient(nullptr, true); // closes the trace
    EXPECT_FALSE(relay.IsTraceOpen());
    // Lines end in CR LF and the character U+00E4 is written as the single byte E4, not as UTF-8.
    // The second "Schritt eins" comes from the reopened file.
    EXPECT_EQ(
        testing_support::TempDir::readFile(dir / "trace.txt"), "Schritt eins\r\nextra \xe4\r\n504\r\nSchritt eins\r\n");
    CUString text;
    EXPECT_FALSE(relay.LoadMessageText(999, text));
    native::UnregisterStringTable(u"halvard-test.res");
}

struct TestInterface : CInterface
{
    NTSTATUS Initialize(CInterfaceParameter*) override { return 0; }
};

TEST(CInterface, ReachesTheProcessWideObjects)
{
    TestInterface i;
    CErrorInformation::GetInstance().Reset();
    EXPECT_FALSE(i.HasError());
    CErrorInformation::GetInstance().SetUnsuccessful(2, 34, 114, 128);
    EXPECT_TRUE(i.HasError());
    EXPECT_EQ(i.GetErrorCode(), 128);
    // Five fields of eight hex digits make 40 characters, and the terminator needs the 41st.
    WCHAR buffer[41];
    uint32_t size = 41;
    EXPECT_EQ(i.GetErrorString(buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"c000000100000002000000220000007200000080");
    CErrorInformation::GetInstance().Reset();
    CInterfaceParameter p;
    EXPECT_EQ(p.GetInterfaceType(), InterfaceTypeLocal);
    EXPECT_TRUE(p.GetName().IsEmpty());
}

} // namespace
