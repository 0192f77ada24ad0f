// Protection of a mounted ext4 loop volume without a filter: a read-only hold while no
// file is open for writing, else message 505 and an unprotected read. Needs root and
// loop devices; skips elsewhere.
#include "gui/src/image/CVolumeFilter.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/volfilter/Router.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace image;

namespace {

class VolumeProtectionLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        volfilter::Router::Install();
        if (const std::string why = loop.Make(dir.path()); !why.empty())
            GTEST_SKIP() << why;
        device = loop.Device();
        mountPoint = loop.MountPoint();
        ASSERT_EQ(image_test::OpenNative(device, native::GENERIC_READ, &volume), native::STATUS_SUCCESS);
    }

    void TearDown() override
    {
        if (volume)
            native::NtClose(volume);
        loop.Release();
        unsetenv("HALVARD_HOLD_DIR");
    }

    std::string Options() const { return loop.AccessOption(); }

    Protection Start(native::ReadOnlyHold& hold)
    {
        ProtectionRequest request;
        request.volume = volume;
        request.lockAllowed = true;
        request.notifyUnprotected = [this] { ++notices; };
        return StartProtection(request, &hold);
    }

    testing_support::TempDir dir { "halvard-test-protect" };
    testing_support::MountedExt4Loop loop;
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
