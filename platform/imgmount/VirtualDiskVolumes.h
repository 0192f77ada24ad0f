#pragma once
// The volumes of the mount service's virtual disks under the identities the service gives
// them in the letter table: "VDISK=<n>" for the loop device of disk n, "VDISK=<n>/<k>" for its
// partition k. Put before the machine's volume directory, it lets drive-letter names ("E:",
// "E:\x") reach them; every other identity goes to that directory.
#include "platform/imgmount/Identify.h"
#include "platform/native/MountManager.h"

#include <memory>
#include <string>

namespace imgmount {

class VirtualDiskVolumes : public native::VolumeDirectory
{
public:
    // machine null: the machine's directory as it is at each call
    explicit VirtualDiskVolumes(std::unique_ptr<native::VolumeDirectory> machine, IdentifySources sources = {});

    native::PresentVolumes Present() override;
    std::string IdentityOfDevice(const std::string& path) override;
    std::string MountPointOf(const std::string& identity) override;
    std::string DeviceOf(const std::string& identity) override;

private:
    std::unique_ptr<native::VolumeDirectory> machine_;
    IdentifySources sources_;
};

// Makes drive-letter names of the native layer use the machine's volumes with the virtual
// disks' volumes before them (native::SetVolumeSources with the default letter table).
void InstallVirtualDiskVolumes();

} // namespace imgmount
