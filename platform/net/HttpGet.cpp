/*
 * Runs one HTTP request to its end on the calling thread and turns the outcome into an
 * HttpAntwort. The GET and POST functions first refuse an address that is not http or https, then
 * send the request through a manager of their own and give the reply to abwarten, which spins a
 * local event loop until the reply finishes or the deadline aborts it. The endpoint check stands
 * apart: it judges an address without sending anything, and the request functions do not call it.
 */
#include "platform/net/HttpGet.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace net {

namespace {

bool istHttpAdresse(const QUrl& url, HttpAntwort& a)
{
    const QString schema = url.scheme().toLower();
    if (!url.isValid() || (schema != QLatin1String("http") && schema != QLatin1String("https"))) {
        a.error = QStringLiteral("Keine HTTP-Adresse: %1").arg(url.toString());
        return false;
    }
    return true;
}

HttpAntwort abwarten(QNetworkReply* antwort, std::chrono::milliseconds timeout);

} // namespace

HttpAntwort httpGet(const QUrl& url, std::chrono::milliseconds timeout, const QByteArray& userAgent)
{
    HttpAntwort a;
    if (!istHttpAdresse(url, a))
        return a;
    QNetworkAccessManager manager;
    QNetworkRequest anfrage(url);
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    anfrage.setTransferTimeout(int(timeout.count()));
    if (!userAgent.isEmpty())
        anfrage.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return abwarten(manager.get(anfrage), timeout);
}

HttpAntwort httpPost(
    const QUrl& url, const QByteArray& body, const QString& contentType, std::chrono::milliseconds timeout)
{
    HttpAntwort a;
    if (!istHttpAdresse(url, a))
        return a;
    QNetworkAccessManager manager;
    QNetworkRequest anfrage(url);
    // A 302 then arrives as a finished reply without a network error, and abwarten reports it as
    // "HTTP-Status 302" with ok false.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    anfrage.setTransferTimeout(int(timeout.count()));
    anfrage.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return abwarten(manager.post(anfrage, body), timeout);
}

namespace {

HttpAntwort abwarten(QNetworkReply* antwort, std::chrono::milliseconds timeout)
{
    HttpAntwort a;

    // the transfer time-out restarts with every received byte; this one bounds the whole reply
    QEventLoop schleife;
    QTimer frist;
    frist.setSingleShot(true);
    bool abgelaufen = false;
    // abort() makes the reply emit finished, and that signal ends the loop; the flag records that
    // the deadline was the cause.
    QObject::connect(&frist, &QTimer::timeout, &schleife, [&] {
        abgelaufen = true;
        antwort->abort();
    });
    QObject::connect(antwort, &QNetworkReply::finished, &schleife, &QEventLoop::quit);
    frist.start(timeout);
    // A reply that has already finished will not emit the signal again, so entering the loop would
    // wait for nothing.
    if (!antwort->isFinished())
        schleife.exec(QEventLoop::ExcludeUserInputEvents);

    // Without a status the attribute is an invalid QVariant, which toInt() turns into 0.
    a.status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt counts a status such as 404 as an error too: its text goes to a.error and the body stays
    // empty, while a.status still says 404.
    if (abgelaufen || antwort->error() == QNetworkReply::OperationCanceledError
        || antwort->error() == QNetworkReply::TimeoutError)
        a.error = QStringLiteral("Zeitüberschreitung nach %1 ms").arg(timeout.count());
    else if (antwort->error() != QNetworkReply::NoError)
        a.error = antwort->errorString();
    else
        a.body = antwort->readAll();
    a.ok = a.error.isEmpty() && a.status >= 200 && a.status < 300;
    if (a.error.isEmpty() && !a.ok)
        a.error = QStringLiteral("HTTP-Status %1").arg(a.status);
    delete antwort;
    return a;
}

} // namespace

bool isSecureEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || QHostAddress(url.host()).isLoopback();
}

} // namespace net
