#pragma once
// The fixture disk on a loop device with its partitions and its ext4 volume mounted, for
// the tests that need the system's own view of a disk in use: the volume filter installed,
// the local engine registered over a catalog of the looped disk and any further disk
// files. Needs root and loop devices; skips elsewhere.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "platform/volfilter/Router.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace image_test {

// the fixture disk on a loop device with its partitions, the ext4 one mounted; undone in
// reverse order
struct LoopedDisk
{
    std::string device, mountPoint;
    testing_support::LoopDisk loop;
    std::string Attach(const std::string& disk, const fs::path& mountAt)
    {
        if (std::string why = loop.Attach(disk, true, "p2"); !why.empty())
            return why;
        device = loop.Device();
        const std::string ext = device + "p2";
        fs::create_directories(mountAt);
        // without the kernel's background zeroing of inode tables and without access times
        // (the first look at a directory would write one at the next commit), which would
        // change the bytes of the mounted volume under a test that reads them twice
        if (mount(ext.c_str(), mountAt.c_str(), "ext4", MS_NOATIME, "noinit_itable") != 0)
            return "ext4 cannot be mounted here";
        mountPoint = mountAt.string();
        loop.Mounted(mountPoint);
        // the mount's own superblock update goes to the journal at the next commit, seconds
        // later, and from there to its home when the kernel's writeback gets to it, which a
        // busy machine starts at any moment. A freeze does both now and writes the journal's
        // head; after it the volume's bytes stay as they are while the tests run.
        if (const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
            ::syncfs(fd);
            if (::ioctl(fd, FIFREEZE, 0) == 0)
                ::ioctl(fd, FITHAW, 0);
            ::close(fd);
        }
        return {};
    }
};

class LoopedFixtureTest : public ::testing::Test
{
protected:
    explicit LoopedFixtureTest(const std::string& name)
        : dir(name)
    {
    }

    // Makes the fixture, lets others copy it (the disk files they return come after the
    // looped disk in the catalog), loops and mounts it and finds its drive and ext4
    // volume. The caller returns when the test is skipped or failed.
    void SetUpLooped(const std::function<std::vector<std::string>(const std::string& disk)>& others = {})
    {
        HALVARD_SKIP_UNLESS(geteuid() == 0, "needs root");
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs loop devices");
        setenv("HALVARD_HOLD_DIR", (dir / "holds").c_str(), 1);
        volfilter::Router::Install();
        std::string why;
        const std::string disk = MakeCreateFixture(dir, why);
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        const std::vector<std::string> more = others ? others(disk) : std::vector<std::string> {};
        why = looped.Attach(disk, dir / "mnt");
        HALVARD_SKIP_UNLESS(why.empty(), why);
        std::ofstream catalog(dir / "catalog.ini");
        catalog << "[disk0]\npath=" << looped.device << "\n";
        for (size_t i = 0; i < more.size(); ++i)
            catalog << "[disk" << i + 1 << "]\npath=" << more[i] << "\n";
        catalog.close();
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        image::RegisterLocalEngine();
        engine = dynamic_cast<image::CImageEngineLib*>(image::CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
        engine->GetDrives(true);
        ASSERT_TRUE(engine->FindDriveByNumber(&drive, 0));
        ASSERT_TRUE(engine->FindVolumeByDeviceName(&ext, basement::CUString(Wide(looped.device + "p2").c_str())));
    }
    void TearDown() override
    {
        image::CImageEngine::ReleaseInstance();
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        unsetenv("HALVARD_HOLD_DIR");
    }

    int Asked(int32_t type) const
    {
        return static_cast<int>(
            std::count_if(client.asked.begin(), client.asked.end(), [type](const auto& a) { return a.first == type; }));
    }

    testing_support::TempDir dir;
    LoopedDisk looped;
    ScriptedClient client;
    image::CImageEngineLib* engine = nullptr;
    storage::CDrive* drive = nullptr;
    storage::CVolume* ext = nullptr;
};

} // namespace image_test
