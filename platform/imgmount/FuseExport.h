#pragma once
// Shows the virtual disks of a VirtualDiskHost as read-only files "disk<N>" (0400) in one
// folder, on a FUSE mount of type fuse.halvard served by threads of its own. A loop device
// backed by such a file is the disk the system sees. Needs root.
#include "platform/imgmount/VirtualDiskHost.h"

#include <string>
#include <thread>

struct fuse;

namespace imgmount {

class FuseExport
{
public:
    explicit FuseExport(const VirtualDiskHost& host);
    ~FuseExport(); // stops
    FuseExport(const FuseExport&) = delete;
    FuseExport& operator=(const FuseExport&) = delete;

    // Mounts folder (made 0700 when missing) and starts serving.
    NTSTATUS Start(const std::string& folder);
    // Unmounts the folder and ends the connection, so that nothing that still holds a disk file
    // open keeps the service waiting; such readers get I/O errors from then on.
    void Stop();
    bool Running() const { return fuse_ != nullptr; }
    const std::string& Folder() const { return folder_; }
    // the path of disk N's file
    std::string PathOf(uint32_t number) const;

    const VirtualDiskHost& Host() const { return host_; }

private:
    const VirtualDiskHost& host_;
    std::string folder_;
    struct fuse* fuse_ = nullptr;
    unsigned connection_ = 0; // the FUSE connection's number (minor of the mount's device)
    std::thread loop_;
};

} // namespace imgmount
