/*
 * Checks the system object's version tests against a reported version the test sets itself, then
 * its process and handle queries against the running system. The reported version and the instance
 * count are shared by the whole process, so the test puts both back.
 */
#include "gui/src/storage/windows_system/CSystemObject.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace windows_system;

TEST(CNativeSystemObject, VersionTestsTable)
{
    struct Case
    {
        uint32_t major, minor;
        bool nt4, w2k, xp, srv;
    };
    // 6.0 answers like 5.0 and 6.1 like 5.1, so the XP and server columns are not plain "or later"
    // tests: the minor number counts there even for a higher major one.
    const Case cases[] = {
        { 4, 0, true, false, false, false },
        { 5, 0, true, true, false, false },
        { 5, 1, true, true, true, false },
        { 5, 2, true, true, true, true },
        { 6, 0, true, true, false, false },
        { 6, 1, true, true, true, false },
        { 3, 51, false, false, false, false },
    };
    for (const auto& c : cases) {
        native::SetReportedVersion(c.major, c.minor);
        CNativeSystemObject o;
        EXPECT_EQ(o.Refresh(), 0u);
        EXPECT_EQ(o.IsNT4OrLater(), c.nt4) << c.major << "." << c.minor;
        EXPECT_EQ(o.IsWindows2000OrLater(), c.w2k) << c.major << "." << c.minor;
        EXPECT_EQ(o.IsXPFamily(), c.xp) << c.major << "." << c.minor;
        EXPECT_EQ(o.IsServer2003Family(), c.srv) << c.major << "." << c.minor;
    }
    // The check on the next object needs the default version, which must count as XP family.
    native::ResetReportedVersion();
    // no instance alive: every test answers false
    CNativeSystemObject* last = new CNativeSystemObject;
    EXPECT_TRUE(last->IsXPFamily());
    delete last;
    EXPECT_EQ(CNativeSystemObject::GetInstanceCount(), 0u);
    CNativeSystemObject probe;
    probe.Release(); // count back to 0 while the object lives
    EXPECT_FALSE(probe.IsNT4OrLater());
    EXPECT_FALSE(probe.IsXPFamily());
    // Evens out the Release above before the destructor lowers the count again.
    probe.Acquire();
}

TEST(CNativeSystemObject, ProcessesAndHandles)
{
    CNativeProcessObject p;
    char self[256];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator; the buffer size passed to it left one byte free for this.
    self[n] = 0;
    std::string name = self;
    name = name.substr(name.rfind('/') + 1);
    std::u16string wide(name.begin(), name.end());
    uint32_t pid = 0;
    EXPECT_TRUE(p.FindProcessIdByName(wide.c_str(), &pid));
    EXPECT_NE(pid, 0u);
    // A marker value, to show that a failed search leaves the output alone.
    pid = 77;
    EXPECT_FALSE(p.FindProcessIdByName(u"no-such-process-h4.exe", &pid));
    EXPECT_EQ(pid, 77u);

    CNativeSystemObject o;
    EXPECT_EQ(o.QuerySystemHandles(nullptr), 0xC000000Du);
    void* list = nullptr;
    ASSERT_EQ(o.QuerySystemHandles(&list), 0u);
    // The returned block begins with its 32-bit entry count.
    uint32_t count = *static_cast<uint32_t*>(list);
    EXPECT_GT(count, 2u); // at least our own standard descriptors
    CNativeSystemObject::FreeSystemHandles(list);
}
