#pragma once
// A read-only loop device over one virtual disk's file: attached with LOOP_CONFIGURE
// (read-only, autoclear, partition scan, named "halvard-vdisk:<N>") and held open until the
// disk is released; the kernel detaches it when the last holder closes it. Needs root.
#include "platform/imgmount/Protocol.h"

#include <string>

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

    // the name a service's loop carries: "halvard-vdisk:<N>"
    static std::string LoopName(uint32_t diskNumber);
    // Detaches a loop device left behind (LOOP_CLR_FD); for the clean-up at start.
    static NTSTATUS DetachDevice(const std::string& device);

private:
    int fd_ = -1;
    std::string device_;
};

} // namespace imgmount
