/*
 * Checks command-line splitting, child processes, the process table and the system facts against
 * the real machine instead of mocks. Programs from /bin serve for short runs, and the fake server
 * named by the environment serves where a process has to stay alive. Process changes show up with
 * a delay, so the process-table test polls within a bound before it asserts.
 */
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"
#include "platform/winsys/SystemFacts.h"

#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace winsys;
using namespace std::chrono_literals;

namespace {
// the stand-in server program, as the test's registration names it
std::string fakeServer()
{
    return testing_support::PathFromEnv("WINSYS_FAKE_SERVER");
}
} // namespace

// The rows fix the quoting rules: quotes join words, an empty pair gives an empty argument, and an
// escaped quote is literal. The semicolon row shows that shell operators have no meaning, as
// "a;rm" stays one word.
TEST(SplitCommandLine, Cases)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { "/usr/sbin/firebird -p 5143", { "/usr/sbin/firebird", "-p", "5143" } },
        { "  a   b  ", { "a", "b" } },
        { "\"/opt/My Server/fb\" -a", { "/opt/My Server/fb", "-a" } },
        { "x \"\" y", { "x", "", "y" } },
        { "say \\\"hi\\\"", { "say", "\"hi\"" } },
        { "a;rm -rf /", { "a;rm", "-rf", "/" } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.want) << c.line;
}

TEST(RunProcess, OutputExitCodeEnvironmentAndNoShell)
{
    // A shell would run the part after the semicolon as a second command and print two lines; here
    // it comes back as plain text.
    auto r = runProcess({ "/bin/echo", "hello; echo injected" });
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "hello; echo injected\n");

    r = runProcess({ "/bin/sh", "-c", "echo out; echo err >&2; exit 3" });
    EXPECT_EQ(r.exitCode, 3);
    // Both streams end up in the one output. Only their presence is tested, so the test does not
    // depend on their order.
    EXPECT_NE(r.output.find("out"), std::string::npos);
    EXPECT_NE(r.output.find("err"), std::string::npos);

    RunOptions o;
    o.setEnv["WINSYS_SECRET_TEST"] = "s3cr3t";
    // printf adds no newline, which lets the value be compared exactly.
    r = runProcess({ "/bin/sh", "-c", "printf %s \"$WINSYS_SECRET_TEST\"" }, o);
    EXPECT_EQ(r.output, "s3cr3t");

    testing_support::TempDir dir;
    // Resets the options so that the variable set above does not carry over into this run.
    o = {};
    o.workDir = dir.str();
    r = runProcess({ "/bin/pwd" }, o);
    EXPECT_EQ(r.output, dir.str() + "\n");

    r = runProcess({ "/nonexistent/program" });
    // A program that cannot be executed shows up as not started, not as an exit code.
    EXPECT_FALSE(r.started);
}

TEST(RunProcess, TimeoutKillsTheChild)
{
    RunOptions o;
    o.timeout = 200ms;
    auto t0 = std::chrono::steady_clock::now();
    // The child would sleep for 10 s, so finishing in under 5 s proves that the 200 ms limit ended
    // it. SIGKILL is 9, so the expected exit code is 137, the form shells use for a death by
    // signal.
    auto r = runProcess({ "/bin/sleep", "10" }, o);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(ProcessTable, FindsByNameAndPathWithoutRegardToCase)
{
    pid_t pid = spawnDetached({ fakeServer() });
    ASSERT_GT(pid, 0);
    // the child carries the program's name once it has run exec
    auto ids = findProcessIds("WINSYS_FAKE_SERVER");
    // Polls for up to 500 rounds of 10 ms, about 5 s, and stops as soon as the child is listed.
    for (int i = 0; i < 500 && std::find(ids.begin(), ids.end(), pid) == ids.end(); ++i) {
        std::this_thread::sleep_for(10ms);
        ids = findProcessIds("WINSYS_FAKE_SERVER");
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
    ids = findProcessIds(fakeServer());
    EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
    // The file name is right but the folder is wrong, so a search that compared names alone would
    // fail here.
    EXPECT_EQ(findProcessId("/no/such/winsys_fake_server"), 0);
    EXPECT_TRUE(processAlive(pid));

    ProcessEntry e;
    ASSERT_TRUE(readProcess(pid, e));
    // Detached or not, the process is still a direct child of the test. This would break if
    // spawnDetached went through a helper process that exits.
    EXPECT_EQ(e.parentPid, getpid());
    EXPECT_EQ(imageName(e), "winsys_fake_server");

    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && processAlive(pid); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(processAlive(pid));
    // Once ended, the process must drop out of the search as well as fail the alive test.
    ids = findProcessIds(fakeServer());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), pid), ids.end());
}

TEST(ProcessTable, OpenDescriptorsNameTheirObjects)
{
    testing_support::TempDir dir;
    // The blank in the name shows that a target is not cut off at a space.
    const std::string path = dir.str() + "/held file";
    int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct stat st
    {
    };
    ASSERT_EQ(fstat(fd, &st), 0);

    const auto all = listOpenDescriptors();
    // Descriptor numbers repeat from process to process, so the process id has to match too.
    auto mine = std::find_if(
        all.begin(), all.end(), [&](const OpenDescriptor& d) { return d.pid == getpid() && d.fd == fd; });
    ASSERT_NE(mine, all.end());
    EXPECT_TRUE(S_ISREG(mine->mode));
    // Device and inode together identify a file; an inode number alone is unique only within its
    // file system.
    EXPECT_EQ(mine->device, st.st_dev);
    EXPECT_EQ(mine->inode, st.st_ino);
    EXPECT_EQ(descriptorTarget(getpid(), fd), path);

    // the descriptor's path opens the same object
    int again = open(descriptorPath(getpid(), fd).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    struct stat st2
    {
    };
    EXPECT_EQ(fstat(again, &st2), 0);
    EXPECT_EQ(st2.st_ino, st.st_ino);
    close(again);
    close(fd);
    // After the close the number refers to nothing, and the answer is an empty string.
    EXPECT_EQ(descriptorTarget(getpid(), fd), "");
}

TEST(SystemFacts, Basics)
{
    auto f = systemFacts();
    EXPECT_FALSE(f.hostName.empty());
    EXPECT_EQ(f.systemName, "Linux");
}

TEST(SystemFacts, KernelTables)
{
    // every Linux system knows proc and mounts a root
    const auto types = kernelFileSystems();
    EXPECT_NE(std::find(types.begin(), types.end(), "proc"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "nodev"), types.end()); // the flag column is not a type
    EXPECT_NE(mountInfoText().find(" - "), std::string::npos); // the separator of every mountinfo line

    // a list of the kernel's form given by name (the mount service's tests name their own)
    testing_support::TempDir dir("winsys_fs");
    // The table holds a flagged type, an unflagged one, a blank line and a last line without a
    // newline. The blank must vanish and the unterminated line must still count, which leaves
    // three types.
    const auto table = dir.writeFile("filesystems", "nodev\tsysfs\n\text4\n\n\tvfat").string();
    EXPECT_EQ(kernelFileSystems(table), (std::vector<std::string> { "sysfs", "ext4", "vfat" }));
    EXPECT_TRUE(kernelFileSystems((dir.path() / "missing").string()).empty());
}
