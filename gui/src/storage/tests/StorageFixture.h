#pragma once
// Helpers of the storage enumeration tests: a fixture device catalog, the tools' view of
// fixture disks (sfdisk, blkid, fsck.fat, dumpe2fs), synthetic drives and hostile tables.
#include "gui/src/storage/model/CDrive.h"
#include "gui/src/storage/storage/CStorageLib.h"
#include "platform/imgmount/Identify.h"
#include "platform/native/MountManager.h"
#include "platform/native/layout/DriveLayout.h"
#include "testing/TempDir.h"

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace test_support {

struct RegionRow
{
    uint64_t start, length;
    uint16_t flags;
    auto operator<=>(const RegionRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RegionRow& r);

// the drive's regions, sorted by start, length and flags
std::vector<RegionRow> Rows(const storage::CDrive& drive);
// a drive of 512-byte sectors, 63 sectors per track and 255 tracks per cylinder
storage::CDrive* MakeDrive(uint8_t kind, uint64_t size, const std::vector<RegionRow>& regions, uint32_t number = 0);

std::u16string Wide(const std::string& s);
std::string Narrow(const basement::CUString& s);

// what a storage says of its first drive and the volumes on it, names left out
std::string Picture(storage::CStorageLib& lib);

// HALVARD_DEVICE_CATALOG names the disks given (disk0, disk1, ...) and HALVARD_STATE_DIR a
// letter table of the test while this lives
class FixtureCatalog
{
public:
    FixtureCatalog() = default;
    ~FixtureCatalog();
    FixtureCatalog(const FixtureCatalog&) = delete;
    FixtureCatalog& operator=(const FixtureCatalog&) = delete;
    void Use(const testing_support::TempDir& dir, const std::vector<std::string>& disks);
    // a catalog file of the text given
    void UseText(const testing_support::TempDir& dir, const std::string& text);
};

// A sparse disk file of `bytes` at path holding the layout the layout writer writes; false
// when the file could not be sized or the layout not written.
bool LayoutDisk(const std::string& path, uint64_t bytes, const native::layout::DriveLayout& layout);

struct ListedPartition
{
    uint32_t number;
    uint64_t start, size; // sectors
    std::string type; // as sfdisk writes it: "c", "83", "5"
};
std::vector<ListedPartition> SfdiskPartitions(const std::string& disk);

struct Probe
{
    std::string type, label;
};
Probe BlkidProbe(const std::string& disk, uint64_t offset, uint64_t size);

struct FatFacts
{
    uint32_t clusterSize = 0;
    uint64_t totalClusters = 0, usedClusters = 0;
};
FatFacts FatCheck(const testing_support::TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors);

struct ExtFacts
{
    uint32_t blockSize = 0;
    uint64_t blockCount = 0, freeBlocks = 0;
};
ExtFacts ExtHeader(const testing_support::TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors);

// renames the ext volume at start with e2label (on a copy written back in place)
bool RelabelExt(const testing_support::TempDir& dir, const std::string& disk, uint64_t start, uint64_t sectors,
    const std::string& label);

enum class Chain { Loop, Long, PastEnd };
// a 4 MiB MBR disk whose extended partition holds a hostile chain of boot records
std::string HostileDisk(const testing_support::TempDir& dir, Chain chain);

// a volume directory of fixed present identities
class FakeVolumes : public native::VolumeDirectory
{
public:
    explicit FakeVolumes(native::PresentVolumes present)
        : present_(std::move(present))
    {
    }
    native::PresentVolumes Present() override { return present_; }
    std::string IdentityOfDevice(const std::string&) override { return {}; }
    std::string MountPointOf(const std::string&) override { return {}; }
    std::string DeviceOf(const std::string&) override { return {}; }

private:
    native::PresentVolumes present_;
};

// a fake sysfs and mount table: loop7 is backed by disk3 on the mount service's FUSE
// mount, loop2 by a file elsewhere
imgmount::IdentifySources FakeServiceSysfs(const testing_support::TempDir& dir);

} // namespace test_support
