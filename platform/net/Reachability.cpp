/*
 * Finds out whether a TCP port accepts a connection and whether a machine answers an ICMP echo.
 * Both checks pass the host text through the same plain-name test before it reaches a resolver or
 * a command line. A ping resolves the name to an IPv4 address and tries a datagram ICMP socket,
 * then a raw one; the ping program runs only when no address was found or neither socket could be
 * opened. The calls block their thread until the result is known.
 */
#include "platform/net/Reachability.h"

#include "platform/winsys/Process.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

using Clock = std::chrono::steady_clock;

bool isPortOpen(const QString& host, quint16 port, std::chrono::milliseconds timeout)
{
    const QString target = host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
    if (!isPlainHostName(target))
        return false;
    QTcpSocket socket;
    socket.connectToHost(target, port);
    if (!socket.waitForConnected(int(timeout.count()))) {
        socket.abort();
        return false;
    }
    // Closing may not be complete on return, and no event loop runs here to finish it, so abort()
    // ends what is left.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    return true;
}

bool isPlainHostName(const QString& host)
{
    // The first character class lacks '-', so "-c5" fails at once while "server-01" passes; a
    // program can therefore not take the host for an option. 253 is the longest DNS name in text
    // form.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:][A-Za-z0-9._:-]*$"));
    return !host.isEmpty() && host.size() <= 253 && plain.match(host).hasMatch();
}

namespace {

// The descriptor of one socket, closed on every path.
class SocketHolder
{
public:
    explicit SocketHolder(int fd)
        : fd_(fd)
    {
    }
    ~SocketHolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // file.
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The Internet checksum over big-endian 16-bit words; the checksum field must still be zero. For
// identifier 0x1234 the words 0x0800 and 0x1234 add up to 0x1A34, and the complement is 0xE5CB.
quint16 icmpChecksum(const unsigned char* data, size_t length)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (length % 2)
        sum += quint32(data[length - 1]) << 8;
    // Folding the carry can produce a new one, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Takes the first IPv4 address of the list. A name that has only IPv6 addresses fails here, and
// ping() leaves it to the ping program.
bool resolveIPv4(const QString& host, sockaddr_in& address)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list) != 0 || !list)
        return false;
    std::memcpy(&address, list->ai_addr, sizeof address);
    ::freeaddrinfo(list);
    return true;
}

// Only NoSocket lets ping() try the next way. A failed send or a missing reply is NoAnswer and
// final, so the wait is not spent twice.
enum class EchoResult { Answered, NoAnswer, NoSocket };

// One echo request over an ICMP socket of the given kind (SOCK_DGRAM: unprivileged, the
// kernel fills identifier and checksum; SOCK_RAW: replies carry the IP header).
EchoResult echoIPv4(const sockaddr_in& address, int kind, std::chrono::milliseconds wait)
{
    SocketHolder socket(::socket(AF_INET, kind, IPPROTO_ICMP));
    if (socket.get() < 0)
        return EchoResult::NoSocket;

    const quint16 identifier = quint16(::getpid());
    unsigned char request[8] = { ICMP_ECHO, 0, 0, 0, 0, 0, 0, 0 };
    request[4] = identifier >> 8;
    request[5] = identifier & 0xff;
    const quint16 sum = icmpChecksum(request, sizeof request);
    request[2] = sum >> 8;
    request[3] = sum & 0xff;
    if (::sendto(socket.get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address)
        < 0)
        return EchoResult::NoAnswer;

    // The deadline is set once, so interrupted polls and packets meant for others cannot lengthen
    // the wait.
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return EchoResult::NoAnswer;
        pollfd p { socket.get(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return EchoResult::NoAnswer;
        unsigned char reply[1500];
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const ssize_t n
            = ::recvfrom(socket.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        size_t offset = 0;
        if (kind == SOCK_RAW) {
            // The low four bits give the IP header length in 32-bit words: 5 means 20 bytes, which
            // puts the ICMP type at reply[20] and the identifier at reply[24] and reply[25].
            offset = size_t(reply[0] & 0x0f) * 4;
            if (size_t(n) < offset + 8)
                continue;
            // a raw socket sees every echo reply of the machine: ours carries our identifier
            if (reply[offset + 4] != (identifier >> 8) || reply[offset + 5] != (identifier & 0xff))
                continue;
        } else if (n < 8) {
            continue;
        }
        if (from.sin_addr.s_addr != address.sin_addr.s_addr)
            continue;
        if (reply[offset] == ICMP_ECHOREPLY)
            return EchoResult::Answered;
    }
}

bool pingProgram(const QString& host, std::chrono::milliseconds wait)
{
    // Rounded up to whole seconds for -W, at least 1: 1500 ms gives 2. The process limit is then
    // 3500 ms, which leaves ping time to end by itself.
    const long seconds = std::max<long>(1, long((wait.count() + 999) / 1000));
    winsys::RunOptions options;
    options.timeout = wait + std::chrono::milliseconds(2000);
    const auto r = winsys::runProcess(
        { "ping", "-n", "-q", "-c", "1", "-W", std::to_string(seconds), "--", host.toStdString() }, options);
    return r.started && !r.timedOut && r.exitCode == 0;
}

} // namespace

bool ping(const QString& host, std::chrono::milliseconds wait)
{
    if (!isPlainHostName(host))
        return false;
    sockaddr_in address {};
    if (resolveIPv4(host, address)) {
        for (int kind : { SOCK_DGRAM, SOCK_RAW }) {
            const EchoResult r = echoIPv4(address, kind, wait);
            if (r != EchoResult::NoSocket)
                return r == EchoResult::Answered;
        }
    }
    return pingProgram(host, wait);
}

} // namespace net
