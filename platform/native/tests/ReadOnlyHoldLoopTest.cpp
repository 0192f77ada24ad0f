// Read-only holds on a mounted ext4 loop volume. Needs root and loop devices; skips
// elsewhere.
#include "platform/native/MountTable.h"
#include "platform/native/ReadOnlyHold.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using native::ReadOnlyHold;

namespace {

std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        const int rc = pclose(p);
        if (status)
            *status = rc;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class ReadOnlyHoldLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        const std::string img = (dir / "vol.img").string();
        int rc = -1;
        Shell("truncate -s 16M " + img + " && mkfs.ext4 -q " + img, &rc);
        if (rc != 0)
            GTEST_SKIP() << "mkfs.ext4 missing";
        device = Shell("losetup -f --show " + img, &rc);
        if (rc != 0 || device.empty())
            GTEST_SKIP() << "no loop device";
        mountPoint = (dir / "mnt").string();
        std::filesystem::create_directory(mountPoint);
        if (mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
            mountPoint.clear();
            GTEST_SKIP() << "ext4 cannot be mounted here";
        }
    }

    void TearDown() override
    {
        if (!mountPoint.empty())
            umount2(mountPoint.c_str(), 0);
        if (!device.empty())
            Shell("losetup -d " + device);
        unsetenv("HALVARD_HOLD_DIR");
    }

    std::string Options() const
    {
        const std::string o = Shell("findmnt -no OPTIONS " + mountPoint);
        return o.substr(0, o.find(','));
    }

    testing_support::TempDir dir { "halvard-test-hold" };
    std::string device, mountPoint;
};

TEST_F(ReadOnlyHoldLoop, HoldsReadOnlyWhileHeldAndRestoresReadWrite)
{
    {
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
    EXPECT_EQ(ReadOnlyHold::Sweep(), 0);
}

} // namespace
