// A dynamic-disk group on loop devices: the storage reads the group's database from the
// block devices (one with an MBR, one with a GPT) and lists the dynamic drives and their
// volumes as it does for the image files. Needs root and loop devices.
#include "gui/src/storage/storage/CStorageLib.h"
#include "gui/src/storage/tests/StorageFixture.h"
#include "platform/ldm/LdmService.h"
#include "platform/ldm/testing/LdmImage.h"
#include "testing/HostFacilities.h"
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace storage;
using testing_support::TempDir;

namespace {

// detaches the loops it attached
struct Loops
{
    testing_support::LoopDisk disks[2];
    int used = 0;
    std::string Attach(const std::string& file)
    {
        testing_support::LoopDisk& disk = disks[used++];
        return disk.Attach(file).empty() ? disk.Device() : std::string();
    }
};

} // namespace

TEST(DynamicDiskLoop, TheGroupOnLoopDevicesIsListed)
{
    HALVARD_SKIP_UNLESS(testing_support::HaveLoop(), "needs root and loop devices");
    using namespace ldm::testing_images;
    ldm::SetService(nullptr);
    TempDir dir;
    const std::string disk1 = (dir.path() / "dyn1.img").string(), disk2 = (dir.path() / "dyn2.img").string();
    Group(kDisk1Guid).Save(disk1);
    Group(kDisk2Guid, true).Save(disk2); // the second disk with a GPT
    Loops loops;
    const std::string dev1 = loops.Attach(disk1), dev2 = loops.Attach(disk2);
    ASSERT_FALSE(dev1.empty());
    ASSERT_FALSE(dev2.empty());

    TempDir loopHome;
    test_support::FixtureCatalog catalog;
    catalog.Use(loopHome, { dev1, dev2 });
    CStorageLib lib;
    lib.GetDrives(true);
    EXPECT_TRUE(lib.IsLdmAvailable());
    std::vector<std::string> dynamicDrives;
    for (const CDrive* d : lib.GetDrives(false))
        if (d->kind == DriveKindDynamic)
            dynamicDrives.push_back(test_support::Narrow(d->GetDeviceName()));
    EXPECT_EQ(dynamicDrives, (std::vector<std::string> { dev1, dev2 }));
    size_t volumes = 0;
    for (const CVolume* v : lib.GetVolumes(false))
        if (v->flags & VolumeDynamic) {
            ++volumes;
            if (v->GetRegionCount() == 1) {
                EXPECT_EQ(v->driveLetter, u'E');
                EXPECT_EQ(v->size, 32768u * kSector);
                EXPECT_EQ(test_support::Narrow(v->GetRegionList().front()->GetOwner()->GetDeviceName()), dev1);
            }
        }
    EXPECT_EQ(volumes, 4u);
}
