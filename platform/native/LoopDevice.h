#pragma once
// Loop devices: a configured backing attached to a free loop device.
#include <linux/loop.h>

#include <string>

namespace native {

// Attaches the backing that config describes to a free loop device opened with openFlags
// (O_RDONLY or O_RDWR; O_CLOEXEC is added). Another process may take the same free device
// between asking for it and configuring it; that device is then passed over for the next
// free one, a few times. The open loop device and its path, or -errno.
int AttachFreeLoop(const loop_config& config, int openFlags, std::string& device);

} // namespace native
