#pragma once
// Shows the virtual disks of a VirtualDiskHost as read-only files "disk<N>" (0400) in one
// folder, on a FUSE mount of type fuse.halvard served by threads of its own. A loop device
// backed by such a file is the disk the system sees. Needs root.
#include "platform/imgmount/VirtualDiskHost.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct fuse_session;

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
    bool Running() const { return session_ != nullptr; }
    const std::string& Folder() const { return folder_; }
    // the path of disk N's file
    std::string PathOf(uint32_t number) const;

    const VirtualDiskHost& Host() const { return host_; }

    // the serving threads' view: disk N is the file of node N + 1 (1 is the folder)
    static uint64_t InoOf(uint32_t number);
    std::shared_ptr<IVirtualDiskSource> DiskOf(uint64_t ino) const;
    // the node and generation of disk N's file; false when there is no such disk
    bool EntryOf(uint32_t number, uint64_t& ino, uint64_t& generation);

private:
    const VirtualDiskHost& host_;
    std::string folder_;
    struct fuse_session* session_ = nullptr;
    // the disk each number last stood for and its generation
    struct Generation
    {
        std::weak_ptr<IVirtualDiskSource> disk;
        uint64_t generation = 0;
    };
    std::mutex generationLock_;
    std::map<uint32_t, Generation> generations_;
    unsigned connection_ = 0; // the FUSE connection's number (minor of the mount's device)
    std::thread loop_;
};

} // namespace imgmount
