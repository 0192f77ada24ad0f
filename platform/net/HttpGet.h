#pragma once
// One HTTP or HTTPS GET or POST with a time-out, run to its end on the calling thread (the event
// queue keeps running meanwhile, so windows stay painted).
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

namespace net {

inline constexpr std::chrono::milliseconds DefaultHttpTimeout { 15000 };

struct HttpAntwort
{
    bool ok = false; // a reply with a status of 200 to 299 arrived in time
    int status = 0; // the HTTP status, 0 when none arrived
    QByteArray body;
    QString error; // why ok is false
};

// Requests `url` (http or https only; redirects are followed within the same scheme) and
// waits at most `timeout` for the whole reply. A non-empty `userAgent` names the program.
HttpAntwort httpGet(
    const QUrl& url, std::chrono::milliseconds timeout = DefaultHttpTimeout, const QByteArray& userAgent = {});

// Sends `body` with the content type `contentType` to `url` by POST (http or https only; no
// redirects are followed, a redirect status comes back as not ok) and waits at most
// `timeout` for the whole reply.
HttpAntwort httpPost(const QUrl& url, const QByteArray& body, const QString& contentType,
    std::chrono::milliseconds timeout = DefaultHttpTimeout);

// Whether secrets may travel to `url`: https anywhere, plain http only to this machine
// (a loopback address or "localhost"), nothing else.
bool isSecureEndpoint(const QUrl& url);

} // namespace net
