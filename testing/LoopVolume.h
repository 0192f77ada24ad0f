#pragma once
// Loop devices for tests: a disk image attached for the length of one test, and a small
// ext4 file system in an image file, attached and mounted below a test's folder. Need root
// and loop devices; they say why not where they are missing, so the test can skip with
// that reason.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The test's mounts go into a mount namespace of its own, made once before the first of
// them: when the program dies with a disk still mounted, the namespace and its mounts go
// with it, and the loop device with them. Threads started before keep the machine's view.
// Attach calls it; a test that mounts something else first calls it itself.
void OwnMounts();

// A disk image on a free loop device. The device is marked to clear itself on its last
// close and this owner keeps it open, so that it goes away with the test program even when
// a failed assertion, a crash or the test runner's kill ends it early. The program's mounts
// are its own (a private mount namespace, made at the first Attach), so a disk still
// mounted when it dies is let go as well. Release() unmounts what the test mounted from
// the disk first (a mount keeps the device open), then detaches.
class LoopDisk
{
public:
    LoopDisk() = default;
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    ~LoopDisk() { Release(); }

    // Attaches the file read-write. With partitions they are added from its partition
    // table (and dropped again before the detach); Attach then waits until the node of
    // partition `last` ("p6") is there. An empty text on success, else why not.
    std::string Attach(const std::string& file, bool partitions = false, const std::string& last = {});
    // a file system the test mounted from this disk, unmounted before the detach
    void Mounted(const std::string& mountPoint);
    // Unmounts and detaches; safe to call twice.
    void Release();

    const std::string& Device() const { return device_; }

private:
    int fd_ = -1;
    bool partitions_ = false;
    std::string device_;
    std::vector<std::string> mounts_;
};

class MountedExt4Loop
{
public:
    MountedExt4Loop() = default;
    MountedExt4Loop(const MountedExt4Loop&) = delete;
    MountedExt4Loop& operator=(const MountedExt4Loop&) = delete;
    ~MountedExt4Loop() { Release(); }

    // Makes "<folder>/vol.img" (16 MiB unless said otherwise), attaches it and mounts it on
    // "<folder>/mnt". Returns an empty text on success, else the reason for skipping.
    std::string Make(const std::filesystem::path& folder, int mebibytes = 16);
    // Unmounts and detaches; safe to call twice.
    void Release();

    const std::string& Device() const { return disk_.Device(); }
    const std::string& MountPoint() const { return mountPoint_; }
    // the first mount option ("ro" or "rw") as findmnt reports it
    std::string AccessOption() const;

private:
    LoopDisk disk_;
    std::string mountPoint_;
};

} // namespace testing_support
