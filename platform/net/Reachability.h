#pragma once
// Whether a machine or one of its TCP ports can be reached.
#include <QString>

#include <chrono>

namespace net {

inline constexpr std::chrono::milliseconds DefaultConnectTimeout { 3000 };

// True when a TCP connection to host:port could be opened within `timeout`; an empty host is
// "127.0.0.1". The connection is closed again at once.
bool isPortOpen(const QString& host, quint16 port, std::chrono::milliseconds timeout = DefaultConnectTimeout);

// True when a plain host name or IPv4/IPv6 address: letters, digits, '.', '-', ':' and '_',
// not starting with '-'. Anything else is never handed to the resolver or to a program.
bool isPlainHostName(const QString& host);

// Sends one ICMP echo request to `host` and waits up to `wait` for the reply. Uses an
// unprivileged ICMP socket, else a raw one, else the system's ping program (argument list).
// False for a host text that is not plain, one that cannot be resolved, or no reply.
bool ping(const QString& host, std::chrono::milliseconds wait);

} // namespace net
