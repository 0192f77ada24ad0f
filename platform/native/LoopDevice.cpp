/*
 * Asks the kernel for a free loop device, opens and configures it, and starts over with another
 * when it turns out to be busy.
 */
#include "platform/native/LoopDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace native {

namespace {
// another program may take the free device between asking and configuring
constexpr int kAttachTries = 8;
}

int AttachFreeLoop(const loop_config& config, int openFlags, std::string& device)
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0)
        return -errno;
    // Starts as EBUSY to enter the loop, then holds the latest failure; any other error ends the
    // tries.
    int error = EBUSY;
    for (int i = 0; i < kAttachTries && error == EBUSY; ++i) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            error = errno;
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(number);
        const int loop = ::open(path.c_str(), openFlags | O_CLOEXEC);
        if (loop < 0) {
            error = errno;
            continue;
        }
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            error = errno;
            ::close(loop);
            continue;
        }
        ::close(control);
        // Set only on success; the caller then owns the returned descriptor and must close it.
        device = path;
        return loop;
    }
    ::close(control);
    return -error;
}

} // namespace native
