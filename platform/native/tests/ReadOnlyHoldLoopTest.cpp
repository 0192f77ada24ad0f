// Read-only holds on a mounted ext4 loop volume. Needs root and loop devices; skips
// elsewhere.
#include "platform/native/MountTable.h"
#include "platform/native/ReadOnlyHold.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using native::ReadOnlyHold;

namespace {

class ReadOnlyHoldLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Keeps the hold records in the test's own folder, so that counting and sweeping them
        // meets no others.
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        if (const std::string why = loop.Make(dir.path()); !why.empty())
            GTEST_SKIP() << why;
        device = loop.Device();
        mountPoint = loop.MountPoint();
    }

    // Runs after a skipped SetUp as well, so the release may meet a loop that was never made.
    void TearDown() override
    {
        loop.Release();
        unsetenv("HALVARD_HOLD_DIR");
    }

    std::string Options() const { return loop.AccessOption(); }

    // Declared before the loop and so destroyed after it; the folder is where the loop volume is
    // made.
    testing_support::TempDir dir { "halvard-test-hold" };
    testing_support::MountedExt4Loop loop;
    std::string device, mountPoint;
};

TEST_F(ReadOnlyHoldLoop, HoldsReadOnlyWhileHeldAndRestoresReadWrite)
{
    {
        // The inner scope ends the hold: its destructor restores read-write and removes the one
        // record counted below.
        ReadOnlyHold hold;
        ASSERT_EQ(hold.Place(device), native::STATUS_SUCCESS);
        EXPECT_TRUE(hold.Held());
        EXPECT_EQ(Options(), "ro");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "holds"), {}), 1);
    }
    EXPECT_EQ(Options(), "rw");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "holds"));
}

TEST_F(ReadOnlyHoldLoop, AFileOpenForWritingRefusesTheHold)
{
    // The kernel refuses a read-only remount while a file is open for writing, so the descriptor
    // must stay open until the checks are done.
    const int fd = open((mountPoint + "/busy").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ReadOnlyHold hold;
    EXPECT_NE(hold.Place(device), native::STATUS_SUCCESS);
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(Options(), "rw");
    close(fd);
}

TEST_F(ReadOnlyHoldLoop, SweepUndoesTheHoldOfAKilledRun)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, since a failed assertion there would not reach the
    // parent. _exit runs no destructors, so both the read-only mount and its record stay behind.
    if (child == 0) {
        ReadOnlyHold hold;
        const bool placed = hold.Place(device) == native::STATUS_SUCCESS && hold.Held();
        _exit(placed ? 0 : 1); // ends without releasing, as a killed run would
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Options(), "ro");
    EXPECT_EQ(ReadOnlyHold::Sweep(), 1);
    EXPECT_EQ(Options(), "rw");
    // The first sweep also removed the record, so a second finds nothing to undo.
    EXPECT_EQ(ReadOnlyHold::Sweep(), 0);
}

} // namespace
