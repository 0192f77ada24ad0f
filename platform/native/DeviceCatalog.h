#pragma once
// The disks the imaging system may see, numbered as "\Device\Harddisk<N>": the machine's
// disks from sysfs, or, when HALVARD_DEVICE_CATALOG names a file, only the disks that
// file lists (tests never see the machine's disks). A catalog file:
//   [disk0]
//   path=/tmp/halvard-test-1a2b/d0.img   ; a regular file as a disk, or a block device
//   heads=255                            ; optional, 255 unless given
//   sectors_per_track=63                 ; optional, 63 unless given
//   kind=floppy                          ; optional: "floppy" or "cdrom", a hard disk unless given
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace native {

// the bus types the storage reports
enum BusType : uint32_t {
    BusUnknown = 0x00,
    BusScsi = 0x01,
    BusAtapi = 0x02,
    BusAta = 0x03,
    BusUsb = 0x07,
    BusSd = 0x0C,
    BusVirtual = 0x0E,
    BusFileBackedVirtual = 0x0F,
    BusSata = 0x0B,
    BusNvme = 0x11,
};

struct CatalogDisk
{
    uint32_t number = 0; // N of "\Device\HarddiskN"
    std::string path; // block device or regular file
    bool isFile = false;
    bool isCdRom = false;
    bool isFloppy = false;
    uint32_t busType = BusUnknown;
    std::string model; // display name; empty when unknown
    uint32_t heads = 255;
    uint32_t sectorsPerTrack = 63;
    std::string backingFile; // a loop device's file
    // a loop device whose file was deleted: it may hold the last copy of that file's data,
    // so it is listed (its display name says so), but its volumes repeat the ids of the disk
    // the file was copied from and take no part in finding volumes by id
    bool backingDeleted = false;
};

class DeviceCatalog
{
public:
    virtual ~DeviceCatalog() = default;
    virtual std::vector<CatalogDisk> Disks() = 0;
};

// the disks listed in a catalog file, numbered by their [diskN] sections; sections
// without a path are passed over. The image mount service's virtual disks (loops whose
// file lies in the runtime folder $HALVARD_RUNTIME_DIR and still exists) follow, numbered
// after the last listed disk, unless the catalog lists them itself.
class FixtureCatalog : public DeviceCatalog
{
public:
    explicit FixtureCatalog(std::string file, std::string sysRoot = "/sys", std::string devRoot = "/dev");
    std::vector<CatalogDisk> Disks() override;

private:
    void AddServiceDisks(std::vector<CatalogDisk>& out) const;

    std::string file_, sysRoot_, devRoot_;
};

// the disks below <root>/block (sd, vd, nvme, mmcblk, xvd, sr, fd, and loops that have a
// backing file that still exists), numbered in name order; root is /sys unless tests give
// another
class SysfsCatalog : public DeviceCatalog
{
public:
    explicit SysfsCatalog(std::string root = "/sys", std::string devRoot = "/dev");
    std::vector<CatalogDisk> Disks() override;

private:
    std::string root_, devRoot_;
};

// whether HALVARD_DEVICE_CATALOG names a catalog file
bool CatalogFileInForce();

// FixtureCatalog when HALVARD_DEVICE_CATALOG is set, else SysfsCatalog
std::unique_ptr<DeviceCatalog> SystemDeviceCatalog();

} // namespace native
