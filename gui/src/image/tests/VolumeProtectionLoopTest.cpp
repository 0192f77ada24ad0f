// Protection of a mounted ext4 loop volume without a filter: a read-only hold while no
// file is open for writing, else message 505 and an unprotected read. Needs root and
// loop devices; skips elsewhere.
#include "gui/src/image/CVolumeFilter.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/volfilter/Router.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace image;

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

class VolumeProtectionLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        volfilter::Router::Install();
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
        ASSERT_EQ(image_test::OpenNative(device, native::GENERIC_READ, &volume), native::STATUS_SUCCESS);
    }

    void TearDown() override
    {
        if (volume)
            native::NtClose(volume);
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

    Protection Start(native::ReadOnlyHold& hold)
    {
        ProtectionRequest request;
        request.volume = volume;
        request.lockAllowed = true;
        request.notifyUnprotected = [this] { ++notices; };
        return StartProtection(request, &hold);
    }

    testing_support::TempDir dir { "halvard-test-protect" };
    std::string device, mountPoint;
    native::HANDLE volume = nullptr;
    int notices = 0;
};

TEST_F(VolumeProtectionLoop, AVolumeWithoutWritersIsReadUnderAReadOnlyHold)
{
    native::ReadOnlyHold hold;
    ASSERT_EQ(Start(hold), Protection::Locked);
    EXPECT_EQ(Options(), "ro");
    EXPECT_EQ(notices, 0);
    StopProtection(volume, Protection::Locked, &hold);
    EXPECT_EQ(Options(), "rw");
}

TEST_F(VolumeProtectionLoop, AVolumeWithAWriterIsReadAfterMessage505)
{
    const int fd = open((mountPoint + "/busy").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    native::ReadOnlyHold hold;
    EXPECT_EQ(Start(hold), Protection::None);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Options(), "rw");
    close(fd);
}

} // namespace
