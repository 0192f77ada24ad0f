#pragma once
// The engine's side of the image mount service's socket: one message per control request
// and one reply, over a SOCK_SEQPACKET connection to <runtime>/imgmount.sock. Installed, it
// makes the control device name of the driver client open such a connection.
#include "platform/imgmount/Protocol.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imgmount {

// the service's socket in its runtime folder
std::string SocketPath(const std::string& runtimeDir);
// the service's runtime folder: $HALVARD_RUNTIME_DIR, else /run/halvard
std::string DefaultRuntimeDir();

// One datagram of at most kMaxMessage bytes. Receiving: STATUS_END_OF_FILE when the peer
// closed, STATUS_INVALID_PARAMETER for a longer message (dropped whole).
NTSTATUS SendMessage(int fd, const std::vector<uint8_t>& message);
NTSTATUS ReceiveMessage(int fd, std::vector<uint8_t>& message);
// Lets a socket send messages of kMaxMessage bytes (the default send buffer holds less).
void AllowLargestMessage(int fd);
// the user id of the process at the other end of a connected local socket
bool PeerUid(int fd, uid_t& uid);

class ControlChannel
{
public:
    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Connects to the service and accepts it only when its process runs as serviceUid.
    // STATUS_OBJECT_NAME_NOT_FOUND when no service listens there ("driver not available"),
    // STATUS_ACCESS_DENIED for a socket we may not use or a peer of another user.
    NTSTATUS Connect(const std::string& socketPath, uid_t serviceUid = 0);
    // Sends one control request and waits for its reply; the answer goes to out (never more
    // than outLength bytes), information gets its length. The copy of the input is wiped once
    // sent. A connection that breaks or a reply that does not fit gives STATUS_IO_DEVICE_ERROR.
    NTSTATUS Call(
        uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information) const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Lets kControlDeviceName open a channel to the service of runtimeDir (empty: the
    // default), which must run as serviceUid; replaces an earlier installation.
    static void Install(const std::string& runtimeDir = {}, uid_t serviceUid = 0);

private:
    int fd_ = -1;
};

} // namespace imgmount
