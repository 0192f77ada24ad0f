/*
 * Answers questions about volumes by identity or device path, for virtual disks from sysfs and for
 * the rest from the machine's directory. ListVirtualVolumes does the groundwork: it walks the loop
 * devices, keeps those that belong to a virtual disk and pairs each device with its identity. The
 * list is built anew on each call and nothing is cached, so disks that come and go show up at
 * once. MountPointOf builds on DeviceOf and then searches the mount table.
 */
#include "platform/imgmount/VirtualDiskVolumes.h"

#include "platform/native/MountTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace imgmount {

namespace {

constexpr const char* kIdentityPrefix = "VDISK=";

struct VirtualVolume
{
    std::string identity;
    std::string device;
};

// the loop devices of the service's disks and their partitions
std::vector<VirtualVolume> ListVirtualVolumes(const IdentifySources& sources)
{
    std::vector<VirtualVolume> found;
    std::error_code ec;
    // With the error code overload, a folder that can't be opened gives an empty walk and so no
    // volumes, rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(sources.sysRoot + "/block", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 4, "loop") != 0)
            continue;
        const std::string device = "/dev/" + name;
        const uint32_t number = VirtualDiskNumber(device, sources);
        if (number == 0)
            continue;
        const std::string disk = kIdentityPrefix + std::to_string(number);
        found.push_back({ disk, device });
        // Partitions are subfolders named after the loop device that hold a "partition" file with
        // their number; other subfolders fail the test. For disk 3 on loop0, the folder loop0p2
        // with number 2 becomes "VDISK=3/2" at "/dev/loop0p2".
        for (const auto& part : std::filesystem::directory_iterator(entry.path(), ec)) {
            const std::string partName = part.path().filename().string();
            std::ifstream in(part.path() / "partition");
            unsigned k = 0;
            if (partName.compare(0, name.size(), name) == 0 && in >> k && k > 0)
                found.push_back({ disk + "/" + std::to_string(k), "/dev/" + partName });
        }
    }
    return found;
}

// the machine's volume directory as it is now (the device catalog may change between calls)
std::unique_ptr<native::VolumeDirectory> Machine()
{
    return native::SystemVolumeDirectory();
}

bool IsVirtualIdentity(const std::string& identity)
{
    // 6 is the length of kIdentityPrefix and has to change with it.
    return identity.compare(0, 6, kIdentityPrefix) == 0;
}

} // namespace

VirtualDiskVolumes::VirtualDiskVolumes(std::unique_ptr<native::VolumeDirectory> machine, IdentifySources sources)
    : machine_(std::move(machine))
    , sources_(std::move(sources))
{
}

native::PresentVolumes VirtualDiskVolumes::Present()
{
    // Without a fixed machine_, a directory is fetched for this one call and lives until the call
    // has returned its result.
    native::PresentVolumes present = machine_ ? machine_->Present() : Machine()->Present();
    for (const VirtualVolume& v : ListVirtualVolumes(sources_))
        present.insert(v.identity);
    return present;
}

std::string VirtualDiskVolumes::IdentityOfDevice(const std::string& path)
{
    // Paths are compared as text, so a link to a loop device doesn't match here and goes on to the
    // machine's directory.
    for (const VirtualVolume& v : ListVirtualVolumes(sources_))
        if (v.device == path)
            return v.identity;
    return machine_ ? machine_->IdentityOfDevice(path) : Machine()->IdentityOfDevice(path);
}

std::string VirtualDiskVolumes::MountPointOf(const std::string& identity)
{
    if (!IsVirtualIdentity(identity))
        return machine_ ? machine_->MountPointOf(identity) : Machine()->MountPointOf(identity);
    const std::string device = DeviceOf(identity);
    struct stat st
    {
    };
    // The device's numbers are needed for the comparison below; a device that has gone counts as
    // not mounted.
    if (device.empty() || stat(device.c_str(), &st) != 0)
        return {};
    // a kernel mount names the device by its numbers, a FUSE one (ntfs-3g) by its path
    for (const native::MountEntry& m : native::ReadMountTable(sources_.mountTable))
        if ((m.major == major(st.st_rdev) && m.minor == minor(st.st_rdev)) || m.source == device)
            return m.mountPoint;
    return {};
}

std::string VirtualDiskVolumes::DeviceOf(const std::string& identity)
{
    if (!IsVirtualIdentity(identity))
        return machine_ ? machine_->DeviceOf(identity) : Machine()->DeviceOf(identity);
    for (const VirtualVolume& v : ListVirtualVolumes(sources_))
        if (v.identity == identity)
            return v.device;
    return {};
}

void InstallVirtualDiskVolumes()
{
    // lives as long as the process: the native layer keeps a pointer to it
    static VirtualDiskVolumes volumes(nullptr);
    native::SetVolumeSources(nullptr, &volumes);
}

} // namespace imgmount
