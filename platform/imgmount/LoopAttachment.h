#pragma once
// A read-only loop device over one virtual disk's file: attached with LOOP_CONFIGURE
// (read-only, autoclear, partition scan, named "halvard-vdisk:<N>") and held open until the
// disk is released; the kernel detaches it when the last holder closes it. Needs root.
#include "platform/imgmount/Protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imgmount {

class LoopAttachment
{
public:
    LoopAttachment() = default;
    ~LoopAttachment(); // detaches
    LoopAttachment(const LoopAttachment&) = delete;
    LoopAttachment& operator=(const LoopAttachment&) = delete;

    // Attaches file to a free loop device as virtual disk diskNumber.
    NTSTATUS Attach(const std::string& file, uint32_t diskNumber);
    // Lets the device go; it detaches once nobody else holds it open.
    void Detach();
    bool Attached() const { return fd_ >= 0; }
    // "/dev/loop<N>"; empty when not attached
    const std::string& Device() const { return device_; }
    int Fd() const { return fd_; }

    struct Partition
    {
        int number = 0; // as in "/dev/loop<N>p<number>"
        uint64_t start = 0; // bytes
        uint64_t size = 0; // bytes
        std::string device;
    };
    // Adds the partitions that libblkid finds in the disk's table (the kernel reads none
    // itself); one the kernel has already is kept. The partitions of the device afterwards.
    NTSTATUS AddPartitions(std::vector<Partition>& partitions);
    // Deletes the partitions added; one still in use stays and gives its status.
    NTSTATUS DeletePartitions();
    const std::vector<Partition>& Partitions() const { return partitions_; }

    // the name a service's loop carries: "halvard-vdisk:<N>"
    static std::string LoopName(uint32_t diskNumber);
    // Detaches a loop device left behind (LOOP_CLR_FD); for the clean-up at start.
    static NTSTATUS DetachDevice(const std::string& device);

private:
    int fd_ = -1;
    std::string device_;
    std::vector<Partition> partitions_;
};

} // namespace imgmount
