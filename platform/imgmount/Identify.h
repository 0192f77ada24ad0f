#pragma once
// Recognises the virtual disks of the image mount service without asking the service: a
// block device (or the disk of a partition) is virtual disk N when it is a loop device
// whose backing file is "disk<N>" on a fuse.halvard mount. Works unprivileged.
#include "platform/imgmount/Protocol.h"
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>

namespace imgmount {

// the mark after the record size and version: the driver signature
constexpr uint32_t kVirtualDiskMark = kDriverSignature;

// Where the facts come from; tests give a fake sysfs and mount table.
struct IdentifySources
{
    std::string sysRoot = "/sys";
    std::string mountTable; // a file of the mountinfo form; empty: this process's table
    bool requireBlockDevice = true; // tests name plain files after the loops of their fake sysfs
};

// The virtual disk number of a device; 0 when it is no virtual disk.
uint32_t VirtualDiskNumber(const std::string& device, const IdentifySources& sources = {});

// Answers kIdentifyCode ({u32 size, u32 1, u32 mark, UTF-16 "Kelvo Kastervol Virtual Disk
// <N>" and a zero}; a buffer too small gets its first bytes and STATUS_BUFFER_OVERFLOW) and
// kDiskNumberCode ({u32 N}); any other code or device gets STATUS_INVALID_DEVICE_REQUEST.
native::NTSTATUS Identify(const std::string& device, uint32_t code, void* out, uint32_t outLength,
    uint64_t* information, const IdentifySources& sources = {});

// Lets disk handles of the native layer answer the two codes through Identify.
void InstallIdentify(const IdentifySources& sources = {});

} // namespace imgmount
