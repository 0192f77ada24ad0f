#pragma once
// The guardian protocol: on a server installation the guardian answers 2624-byte requests on a
// TCP port. Each connection is served on a thread of its own; a connection may carry any number
// of requests, answered in order. A connection takes in at most 64 KB of requests ahead and
// stops reading while 64 KB of its replies are not taken.
#include "guardian/protocol/uGuardianRecord.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace guardian {

// True when the settings file exists and "InstallType" of "PARVELIN" is "SERVER" (any case).
bool IsServerInstall();

// Serves one request: the reply record, or nothing when the request gets no reply (empty
// command, unknown command). Never raises.
std::optional<TGuardianRecord> GuardianCommandHandler(const TGuardianRecord& request);

// True when name is a plain database file name that "?NEW" may create: no folder separator,
// no "..", no control character, no leading blank, ending in ".GDB" or ".FDB" (any case) after
// a non-empty stem.
bool IsValidNewDatabaseName(const QString& name);

struct GuardianServerOptions
{
    quint16 port = kStandardPort;
    bool anyAddress = true; // false: 127.0.0.1 only
    // at the limit a new connection takes the place of the one that has waited longest for its
    // next request; when every connection is busy with a request it is closed at once
    int maxConnections = 32;
    // a connection is dropped when within this time it sends no request (from connecting or
    // its last request on), a started record is not complete, or its client takes none of
    // its pending replies
    std::chrono::milliseconds readTimeout { 30000 };
};

class GuardianServer
{
public:
    explicit GuardianServer(GuardianServerOptions options);
    ~GuardianServer();
    GuardianServer(const GuardianServer&) = delete;
    GuardianServer& operator=(const GuardianServer&) = delete;

    // Starts listening on a thread of its own. False when the port cannot be opened.
    bool start();
    // Stops listening and ends every connection (waits for their threads).
    void stop();
    bool listening() const;
    quint16 port() const; // the port actually listened on
    int activeConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The guardian's server as the service starts it: reads "GuardianPort" (12567 when missing or
// not a whole number), "MaxConnections" and "ReadTimeout" (seconds) of "DatabaseServer".
// Does nothing (and succeeds) when this is no server installation. False on failure.
bool StartGuardianServer();
void StopGuardianServer();
// The port the running server listens on, 0 when none.
quint16 GuardianServerPort();

} // namespace guardian
