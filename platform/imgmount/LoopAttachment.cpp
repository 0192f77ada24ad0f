#include "platform/imgmount/LoopAttachment.h"

#include "platform/native/StatusFromErrno.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imgmount {

namespace {

// another program may take the free device between asking and configuring
constexpr int kAttachTries = 8;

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
    OwnedFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (control.fd < 0)
        return native::StatusFromErrno(errno);

    loop_config config {};
    config.fd = static_cast<uint32_t>(backing.fd);
    config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR | LO_FLAGS_PARTSCAN;
    const std::string name = LoopName(diskNumber);
    std::memcpy(config.info.lo_file_name, name.data(), std::min(name.size(), sizeof config.info.lo_file_name - 1));

    int error = EBUSY;
    for (int i = 0; i < kAttachTries && error == EBUSY; ++i) {
        const int number = ::ioctl(control.fd, LOOP_CTL_GET_FREE);
        if (number < 0)
            return native::StatusFromErrno(errno);
        const std::string device = "/dev/loop" + std::to_string(number);
        OwnedFd loop(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
        if (loop.fd < 0) {
            error = errno;
            continue;
        }
        if (::ioctl(loop.fd, LOOP_CONFIGURE, &config) != 0) {
            error = errno;
            continue;
        }
        fd_ = loop.release();
        device_ = device;
        return native::STATUS_SUCCESS;
    }
    return native::StatusFromErrno(error);
}

void LoopAttachment::Detach()
{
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
