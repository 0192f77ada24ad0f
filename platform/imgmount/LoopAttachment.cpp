#include "platform/imgmount/LoopAttachment.h"

#include "platform/native/LoopDevice.h"
#include "platform/native/StatusFromErrno.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/blkpg.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace imgmount {

namespace {

// a partition busy only for a moment is deleted on a later try
constexpr int kDeleteTries = 10;
constexpr std::chrono::milliseconds kDeletePause { 20 };

struct OwnedFd
{
    int fd;
    explicit OwnedFd(int f)
        : fd(f)
    {
    }
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

} // namespace

LoopAttachment::~LoopAttachment()
{
    Detach();
}

std::string LoopAttachment::LoopName(uint32_t diskNumber)
{
    return "halvard-vdisk:" + std::to_string(diskNumber);
}

NTSTATUS LoopAttachment::Attach(const std::string& file, uint32_t diskNumber)
{
    if (fd_ >= 0)
        return native::STATUS_INVALID_PARAMETER;
    OwnedFd backing(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (backing.fd < 0)
        return native::StatusFromErrno(errno);
    loop_config config {};
    config.fd = static_cast<uint32_t>(backing.fd);
    // Direct reads of the disk file: the loop's requests go to the service whole and side by
    // side, and the file's pages are not kept in a second page cache beside the loop's own.
    config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR | LO_FLAGS_PARTSCAN | LO_FLAGS_DIRECT_IO;
    const std::string name = LoopName(diskNumber);
    std::memcpy(config.info.lo_file_name, name.data(), std::min(name.size(), sizeof config.info.lo_file_name - 1));

    std::string device;
    int loop = native::AttachFreeLoop(config, O_RDONLY, device);
    if (loop == -EINVAL) {
        // a kernel that refuses direct reads of this file reads it through its page cache
        config.info.lo_flags &= ~LO_FLAGS_DIRECT_IO;
        loop = native::AttachFreeLoop(config, O_RDONLY, device);
    }
    if (loop < 0)
        return native::StatusFromErrno(-loop);
    fd_ = loop;
    device_ = device;
    // File systems on the disk read ahead in the kernel's usual steps. With large steps
    // (4 MiB) the kernel's copying into the pages being read ahead took several times as
    // long on a busy virtual machine, and reads of the mounted volumes slowed down with it.
    constexpr unsigned long kReadAheadSectors = 256; // 128 KiB
    ::ioctl(loop, BLKRASET, kReadAheadSectors);
    return native::STATUS_SUCCESS;
}

namespace {

// BLKPG_ADD_PARTITION or BLKPG_DEL_PARTITION of one partition
int PartitionRequest(int fd, int op, const LoopAttachment::Partition& p)
{
    blkpg_partition part {};
    part.pno = p.number;
    part.start = static_cast<long long>(p.start);
    part.length = static_cast<long long>(p.size);
    blkpg_ioctl_arg arg {};
    arg.op = op;
    arg.datalen = sizeof part;
    arg.data = &part;
    return ::ioctl(fd, BLKPG, &arg) == 0 ? 0 : errno;
}

} // namespace

NTSTATUS LoopAttachment::AddPartitions(std::vector<Partition>& partitions)
{
    partitions.clear();
    if (fd_ < 0)
        return native::STATUS_INVALID_HANDLE;
    // the partition table as libblkid reads it
    blkid_probe probe = blkid_new_probe();
    if (!probe)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    std::vector<Partition> found;
    if (blkid_probe_set_device(probe, fd_, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe, 0);
        blkid_probe_enable_partitions(probe, 1);
        blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
        blkid_partlist list = blkid_probe_get_partitions(probe);
        const int count = list ? blkid_partlist_numof_partitions(list) : 0;
        for (int i = 0; i < count; ++i) {
            blkid_partition part = blkid_partlist_get_partition(list, i);
            // an extended partition holds others and is no volume
            if (blkid_partition_is_extended(part))
                continue;
            Partition p;
            p.number = blkid_partition_get_partno(part);
            p.start = static_cast<uint64_t>(blkid_partition_get_start(part)) * 512;
            p.size = static_cast<uint64_t>(blkid_partition_get_size(part)) * 512;
            p.device = device_ + "p" + std::to_string(p.number);
            if (p.number > 0 && p.size > 0)
                found.push_back(p);
        }
    }
    blkid_free_probe(probe);

    for (const Partition& p : found) {
        const int error = PartitionRequest(fd_, BLKPG_ADD_PARTITION, p);
        // EBUSY: the kernel has it already
        if (error != 0 && error != EBUSY)
            return native::StatusFromErrno(error);
        partitions_.push_back(p);
    }
    partitions = partitions_;
    return native::STATUS_SUCCESS;
}

NTSTATUS LoopAttachment::DeletePartitions()
{
    NTSTATUS status = native::STATUS_SUCCESS;
    std::vector<Partition> kept;
    for (const Partition& p : partitions_) {
        // a prober (udev, a disk listing) may hold a free partition for a moment
        int error = PartitionRequest(fd_, BLKPG_DEL_PARTITION, p);
        for (int i = 0; i < kDeleteTries && error == EBUSY; ++i) {
            std::this_thread::sleep_for(kDeletePause);
            error = PartitionRequest(fd_, BLKPG_DEL_PARTITION, p);
        }
        if (error != 0 && error != ENXIO) {
            status = native::StatusFromErrno(error);
            kept.push_back(p);
        }
    }
    partitions_ = std::move(kept);
    return status;
}

void LoopAttachment::Detach()
{
    if (fd_ >= 0 && !partitions_.empty())
        DeletePartitions();
    partitions_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    device_.clear();
}

NTSTATUS LoopAttachment::DetachDevice(const std::string& device)
{
    OwnedFd loop(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
    if (loop.fd < 0)
        return native::StatusFromErrno(errno);
    if (::ioctl(loop.fd, LOOP_CLR_FD, 0) != 0 && errno != ENXIO)
        return native::StatusFromErrno(errno);
    return native::STATUS_SUCCESS;
}

} // namespace imgmount
