/*
 * Carries control requests to the mount service over a local socket and hands its answers back.
 * Install registers an opener for the control device name; each open builds an object with its own
 * ControlChannel, and that object's IoControl goes straight to Call. Connect has to succeed first,
 * because Call refuses to work without a descriptor. A call is strictly one message out and one
 * message in, and the calling thread blocks until the reply arrives.
 */
#include "platform/imgmount/ControlChannel.h"

#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace imgmount {

std::string SocketPath(const std::string& runtimeDir)
{
    return runtimeDir + "/imgmount.sock";
}

std::string DefaultRuntimeDir()
{
    const char* dir = std::getenv("HALVARD_RUNTIME_DIR");
    // A variable that is set but empty counts as unset; otherwise the socket path would become
    // "/imgmount.sock" in the root folder.
    return dir && *dir ? dir : "/run/halvard";
}

NTSTATUS SendMessage(int fd, const std::vector<uint8_t>& message)
{
    if (message.size() > kMaxMessage)
        return native::STATUS_INVALID_PARAMETER;
    ssize_t sent;
    // MSG_NOSIGNAL turns a send to a closed peer into an error return; without it SIGPIPE would by
    // default end the whole process.
    do
        sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(message.size()) ? native::STATUS_SUCCESS : native::STATUS_IO_DEVICE_ERROR;
}

NTSTATUS ReceiveMessage(int fd, std::vector<uint8_t>& message)
{
    // one byte more than allowed tells an oversized message from one of the largest size
    message.resize(kMaxMessage + 1);
    ssize_t got;
    // With MSG_TRUNC the result is the datagram's real length, even when that exceeds the buffer.
    // It must therefore be checked against kMaxMessage before it is used as a size.
    do
        got = ::recv(fd, message.data(), message.size(), MSG_TRUNC);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        message.clear();
        return native::STATUS_IO_DEVICE_ERROR;
    }
    if (got == 0) {
        message.clear();
        return native::STATUS_END_OF_FILE;
    }
    if (static_cast<size_t>(got) > kMaxMessage) {
        message.clear();
        return native::STATUS_INVALID_PARAMETER;
    }
    message.resize(static_cast<size_t>(got));
    return native::STATUS_SUCCESS;
}

void AllowLargestMessage(int fd)
{
    // the kernel doubles the value for its bookkeeping; a datagram must fit in what is left
    const int size = static_cast<int>(kMaxMessage + 4096);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

bool PeerUid(int fd, uid_t& uid)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    uid = cred.uid;
    return true;
}

ControlChannel::~ControlChannel()
{
    Close();
}

void ControlChannel::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

NTSTATUS ControlChannel::Connect(const std::string& socketPath, uid_t serviceUid)
{
    Close();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the zeroed address supplies: with
    // Linux's 108 byte sun_path, 107 characters pass and 108 are refused.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return native::STATUS_OBJECT_NAME_INVALID;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return native::STATUS_INSUFFICIENT_RESOURCES;
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EACCES || error == EPERM ? native::STATUS_ACCESS_DENIED : native::STATUS_OBJECT_NAME_NOT_FOUND;
    }
    // passwords go to this peer: it must be the service's user
    uid_t peer = 0;
    if (!PeerUid(fd, peer) || peer != serviceUid) {
        ::close(fd);
        return native::STATUS_ACCESS_DENIED;
    }
    AllowLargestMessage(fd);
    // Stored only after the peer check, so a failed Connect leaves the channel closed and IsOpen
    // false.
    fd_ = fd;
    return native::STATUS_SUCCESS;
}

NTSTATUS ControlChannel::Call(
    uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information) const
{
    // Cleared before the first check, so that each early return reports a length of zero.
    if (information)
        *information = 0;
    if (fd_ < 0)
        return native::STATUS_INVALID_HANDLE;
    if ((inLength && !in) || (outLength && !out))
        return native::STATUS_INVALID_PARAMETER;
    std::vector<uint8_t> message;
    NTSTATUS status = EncodeCall(code, in, inLength, outLength, message);
    if (status != native::STATUS_SUCCESS)
        return status;
    status = SendMessage(fd_, message);
    // Wiped before the status is looked at, so a failed send leaves no input behind either.
    Wipe(message);
    if (status != native::STATUS_SUCCESS)
        return status;

    if (ReceiveMessage(fd_, message) != native::STATUS_SUCCESS)
        return native::STATUS_IO_DEVICE_ERROR;
    Reply reply;
    // An answer larger than the caller's buffer is refused whole, not cut: 20 bytes for an
    // outLength of 16 copy nothing.
    if (DecodeReply(message.data(), message.size(), reply) != native::STATUS_SUCCESS || reply.answer.size() > outLength)
        return native::STATUS_IO_DEVICE_ERROR;
    if (!reply.answer.empty())
        std::memcpy(out, reply.answer.data(), reply.answer.size());
    if (information)
        *information = reply.answer.size();
    // The service's own status, returned after the answer is copied, so a status other than
    // success can still come with data.
    return reply.status;
}

namespace {

// the control device's handle: one connection to the service
class ChannelObject : public native::KernelObject
{
public:
    ControlChannel channel;

    NTSTATUS IoControl(
        uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint64_t* information) override
    {
        return channel.Call(code, in, inLength, out, outLength, information);
    }
};

} // namespace

void ControlChannel::Install(const std::string& runtimeDir, uid_t serviceUid)
{
    // Resolved once here and captured by value: a later change of the environment variable does
    // not affect opens.
    const std::string socket = SocketPath(runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir);
    native::RegisterDeviceName(
        kControlDeviceName, [socket, serviceUid](const std::u16string&, uint32_t, native::HANDLE* out) {
            // Owned here until connected, so a failed Connect frees the object; release then
            // passes ownership to the handle.
            auto object = std::make_unique<ChannelObject>();
            const NTSTATUS status = object->channel.Connect(socket, serviceUid);
            if (status != native::STATUS_SUCCESS)
                return status;
            *out = object.release();
            return native::STATUS_SUCCESS;
        });
}

} // namespace imgmount
