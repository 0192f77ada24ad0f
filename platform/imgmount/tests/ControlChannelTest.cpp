/*
 * Runs the client end of the mount service's socket against a listener in a thread of the test
 * itself. Requests enter through NtOpenFile and NtDeviceIoControlFile on the control device, cross
 * a Unix socket in a temporary folder, and come back as the status and bytes that the test's
 * handler chose. Install has to name the folder before the device is opened. The listener records
 * the calls it decodes, so a test can compare what left the caller with what arrived.
 */
#include "platform/imgmount/ControlChannel.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace imgmount;
using testing_support::TempDir;

namespace {

// A listener on <dir>/imgmount.sock that answers each call of one connection with the
// handler's reply; a handler giving no message ends the connection.
class FakeService
{
public:
    using Handler = std::function<std::vector<uint8_t>(const Call&)>;

    FakeService(const std::string& runtimeDir, Handler handler)
        : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = SocketPath(runtimeDir);
        std::memcpy(address.sun_path, path.data(), path.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(::listen(listener_, 4), 0);
        // Started last, since Serve uses listener_ and handler_ from the new thread. With the
        // socket already listening, a client can connect as soon as the constructor returns.
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown makes a waiting accept4 fail, which is Serve's way out. The descriptor is
    // closed after the join, so the thread cannot accept on a number that has been given to
    // something else. A client still connected would hold up the join, because Serve then waits in
    // ReceiveMessage.
    ~FakeService()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    // Appended to by the service thread before it replies, so a test reads it once its own calls
    // have returned.
    std::vector<Call> calls;

private:
    // Handles one connection at a time: the next is accepted only after the current one ends, by
    // the client closing it or by an empty reply.
    void Serve()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::vector<uint8_t> message;
            while (ReceiveMessage(fd, message) == native::STATUS_SUCCESS) {
                Call call;
                ASSERT_EQ(DecodeCall(message.data(), message.size(), call), native::STATUS_SUCCESS);
                // Recorded ahead of the handler, so a call that gets no reply is counted too.
                calls.push_back(call);
                const std::vector<uint8_t> reply = handler_(call);
                if (reply.empty())
                    break;
                SendMessage(fd, reply);
            }
            ::close(fd);
        }
    }

    Handler handler_;
    int listener_ = -1;
    std::thread thread_;
};

std::vector<uint8_t> ReplyWith(NTSTATUS status, const std::vector<uint8_t>& answer)
{
    std::vector<uint8_t> message;
    EncodeReply(status, answer.data(), answer.size(), message);
    return message;
}

NTSTATUS OpenControl(native::HANDLE* h)
{
    std::u16string name = kControlDeviceName;
    native::UNICODE_STRING text {};
    text.Buffer = name.data();
    // The lengths are in bytes, two for each UTF-16 unit. The text only points into name, which
    // therefore has to live until NtOpenFile returns.
    text.Length = text.MaximumLength = static_cast<uint16_t>(name.size() * 2);
    native::IO_STATUS_BLOCK iosb {};
    return native::NtOpenFile(h, 0xC0100000, &text, &iosb, 3, 0x60);
}

} // namespace

TEST(ControlChannel, CarriesRequestsAndAnswersThroughTheControlDevice)
{
    TempDir dir("imgch");
    FakeService service(dir.str(), [](const Call& call) {
        if (call.code == kQueryReleaseCode)
            return ReplyWith(native::STATUS_BUFFER_OVERFLOW, EncodeQueryReleaseAnswer({ 2, 1, 99, 0 }));
        if (call.code == kRegisterCode)
            return ReplyWith(native::STATUS_SUCCESS, EncodeRegisterAnswer({ 1, 0, 'E' }));
        if (call.code == kReleaseCode)
            return ReplyWith(native::STATUS_SUCCESS, std::vector<uint8_t>(8)); // more than asked for
        // Reached by kDiskNumberCode below.
        return std::vector<uint8_t> {};
    });
    ControlChannel::Install(dir.str(), getuid());
    native::HANDLE h = nullptr;
    ASSERT_EQ(OpenControl(&h), native::STATUS_SUCCESS);

    // the register request travels as it is, the answer comes back with its length
    std::vector<uint8_t> request;
    ASSERT_EQ(EncodeRegisterRequest(kDriverSignature, { { { u"/img/a.kzi" }, u"pw" } }, request), 0u);
    uint32_t answer[4] {};
    native::IO_STATUS_BLOCK iosb {};
    EXPECT_EQ(native::NtDeviceIoControlFile(
                  h, &iosb, kRegisterCode, request.data(), static_cast<uint32_t>(request.size()), answer, 12),
        native::STATUS_SUCCESS);
    // The array has 16 bytes but the call offers 12, which the three 32-bit words 1, 0 and 'E'
    // fill exactly.
    EXPECT_EQ(iosb.Information, 12u);
    EXPECT_EQ(answer[0], 1u);
    EXPECT_EQ(answer[2], uint32_t('E'));

    // a request close to the largest size travels whole
    std::vector<RegisterEntry> large(1);
    // Five names of 26001 UTF-16 units make 130005 units, or 260010 bytes, which puts the request
    // above the 250000 checked below.
    for (int i = 0; i < 5; ++i)
        large[0].files.push_back(u"/" + std::u16string(26000, u'x'));
    std::vector<uint8_t> largeRequest;
    ASSERT_EQ(EncodeRegisterRequest(kDriverSignature, large, largeRequest), 0u);
    ASSERT_GT(largeRequest.size(), 250000u);
    EXPECT_EQ(native::NtDeviceIoControlFile(
                  h, &iosb, kRegisterCode, largeRequest.data(), static_cast<uint32_t>(largeRequest.size()), answer, 12),
        native::STATUS_SUCCESS);

    // a status that is no success still carries its answer
    const uint32_t disk = 2;
    EXPECT_EQ(native::NtDeviceIoControlFile(h, &iosb, kQueryReleaseCode, &disk, 4, answer, 16),
        native::STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(answer[2], 99u);

    // an answer longer than the caller's buffer is the service's fault, nothing is copied
    answer[0] = 0x55;
    EXPECT_EQ(
        native::NtDeviceIoControlFile(h, &iosb, kReleaseCode, answer, 8, answer, 4), native::STATUS_IO_DEVICE_ERROR);
    EXPECT_EQ(answer[0], 0x55u);
    // the service hangs up
    EXPECT_EQ(native::NtDeviceIoControlFile(h, &iosb, kDiskNumberCode, nullptr, 0, answer, 4),
        native::STATUS_IO_DEVICE_ERROR);
    native::NtClose(h);

    // Two register calls, the query, the release and the disk number call that was never answered.
    ASSERT_EQ(service.calls.size(), 5u);
    EXPECT_EQ(service.calls[0].input, request);
    // The room the caller offers travels with the request, so the service can tell how long an
    // answer may be.
    EXPECT_EQ(service.calls[0].answerCapacity, 12u);
    EXPECT_TRUE(service.calls[1].input == largeRequest);
    EXPECT_EQ(service.calls[2].code, kQueryReleaseCode);
    native::RegisterDeviceName(kControlDeviceName, {});
}

TEST(ControlChannel, RefusesAMissingOrForeignService)
{
    TempDir dir("imgch");
    native::HANDLE h = nullptr;
    // no socket, and a socket nobody listens on: the driver is not available
    ControlChannel::Install(dir.str(), getuid());
    EXPECT_EQ(OpenControl(&h), native::STATUS_OBJECT_NAME_NOT_FOUND);
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = SocketPath(dir.str());
        std::memcpy(address.sun_path, path.data(), path.size());
        // Binding creates the socket's file and closing the descriptor does not remove it, so the
        // path exists while a connection to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_EQ(OpenControl(&h), native::STATUS_OBJECT_NAME_NOT_FOUND);
    // The leftover file has to go first: bind fails on a path that exists, and FakeService binds
    // the same one.
    std::filesystem::remove(SocketPath(dir.str()));

    // a listener of another user gets no request
    FakeService service(dir.str(), [](const Call&) { return std::vector<uint8_t> {}; });
    // The listener runs as the test's own user, so expecting the next user id makes it foreign
    // without a second account.
    ControlChannel::Install(dir.str(), getuid() + 1);
    EXPECT_EQ(OpenControl(&h), native::STATUS_ACCESS_DENIED);
    EXPECT_EQ(h, nullptr);

    // a name too long for a socket
    ControlChannel channel;
    // A socket address holds 108 bytes of path on Linux, so a folder of 200 characters cannot fit,
    // whatever file name follows it.
    EXPECT_EQ(channel.Connect(std::string(200, 'x')), native::STATUS_OBJECT_NAME_INVALID);
    // After the failed Connect the channel has no connection, and Call reports that.
    EXPECT_EQ(channel.Call(kRegisterCode, nullptr, 0, nullptr, 0, nullptr), native::STATUS_INVALID_HANDLE);
    native::RegisterDeviceName(kControlDeviceName, {});
}
