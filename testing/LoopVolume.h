#pragma once
// A small ext4 file system in an image file, attached to a loop device and mounted below a
// test's folder. Needs root, loop devices and mkfs.ext4; Make() says why not where they are
// missing, so the test can skip with that reason.
#include <filesystem>
#include <string>

namespace testing_support {

class MountedExt4Loop
{
public:
    MountedExt4Loop() = default;
    MountedExt4Loop(const MountedExt4Loop&) = delete;
    MountedExt4Loop& operator=(const MountedExt4Loop&) = delete;
    ~MountedExt4Loop() { Release(); }

    // Makes "<folder>/vol.img" (16 MiB), attaches it and mounts it on "<folder>/mnt".
    // Returns an empty text on success, else the reason for skipping.
    std::string Make(const std::filesystem::path& folder);
    // Unmounts and detaches; safe to call twice.
    void Release();

    const std::string& Device() const { return device_; }
    const std::string& MountPoint() const { return mountPoint_; }
    // the first mount option ("ro" or "rw") as findmnt reports it
    std::string AccessOption() const;

private:
    std::string device_, mountPoint_;
};

} // namespace testing_support
