/*
 * Fetches one address with a GET request and returns the body or the reason it failed.
 * herunterladen checks the address, starts the request and runs a local event loop, in which a
 * silence timer, the progress signal and a polling timer can each abort the reply. Each of them
 * sets a flag before aborting. After the loop the flags are read ahead of the reply's own error,
 * because an aborted reply reports an error too.
 */
#include "platform/update/Download.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace update {

bool adresseErlaubt(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString schema = url.scheme().toLower();
    if (schema == QLatin1String("https"))
        return true;
    // The host must be the address itself: "localhost" does not parse as one and is refused. The
    // port is not looked at.
    return schema == QLatin1String("http") && QHostAddress(url.host()) == QHostAddress(QHostAddress::LocalHost);
}

DownloadErgebnis herunterladen(const QUrl& url, const Fortschritt& fortschritt, const DownloadOptionen& o)
{
    DownloadErgebnis e;
    if (!adresseErlaubt(url)) {
        e.fehler = QStringLiteral("address not allowed: %1").arg(url.toDisplayString());
        return e;
    }
    QNetworkAccessManager nam;
    nam.setProxy(o.proxy);
    QNetworkRequest anfrage(url);
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    anfrage.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Velmaro-Update"));
    QNetworkReply* antwort = nam.get(anfrage);

    QEventLoop schleife;
    QTimer stille;
    stille.setSingleShot(true);
    stille.setInterval(o.zeitlimit);
    bool zeitUm = false;
    bool zuGross = false;
    QObject::connect(&stille, &QTimer::timeout, &schleife, [&] {
        zeitUm = true;
        antwort->abort();
    });
    QObject::connect(antwort, &QNetworkReply::downloadProgress, &schleife, [&](qint64 empfangen, qint64 gesamt) {
        // Each progress report restarts the timer, so it measures silence and not the length of
        // the whole download.
        stille.start();
        // The announced total counts too: with a limit of 1000 and a total of 5000 the first
        // report ends the download. An unknown total (-1) never exceeds the limit, so then the
        // received bytes decide.
        if (o.hoechstens >= 0 && (empfangen > o.hoechstens || gesamt > o.hoechstens)) {
            zuGross = true;
            antwort->abort();
            return;
        }
        if (fortschritt && !fortschritt(empfangen, gesamt)) {
            e.abgebrochen = true;
            antwort->abort();
        }
    });
    QObject::connect(antwort, &QNetworkReply::finished, &schleife, &QEventLoop::quit);
    QTimer abfrage;
    if (o.abbrechen) {
        QObject::connect(&abfrage, &QTimer::timeout, &schleife, [&] {
            if (!e.abgebrochen && o.abbrechen()) {
                e.abgebrochen = true;
                antwort->abort();
            }
        });
        abfrage.start(100);
    }
    stille.start();
    // A reply that has already finished sends no further signal, and nothing would end the loop.
    if (!antwort->isFinished())
        schleife.exec();

    // Stays 0 when no HTTP answer came.
    e.status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (e.abgebrochen) {
        e.fehler = QStringLiteral("cancelled");
    } else if (zeitUm) {
        e.keineVerbindung = true;
        e.fehler = QStringLiteral("time-out");
    } else if (zuGross) {
        e.fehler = QStringLiteral("larger than announced");
    } else if (antwort->error() != QNetworkReply::NoError) {
        const auto f = antwort->error();
        e.keineVerbindung = f == QNetworkReply::ConnectionRefusedError || f == QNetworkReply::HostNotFoundError
            || f == QNetworkReply::TimeoutError || f == QNetworkReply::RemoteHostClosedError
            || f == QNetworkReply::ProxyConnectionRefusedError || f == QNetworkReply::ProxyNotFoundError
            || f == QNetworkReply::UnknownNetworkError || f == QNetworkReply::NetworkSessionFailedError
            || f == QNetworkReply::TemporaryNetworkFailureError;
        e.fehler = antwort->errorString();
    } else if (e.status < 200 || e.status > 299) {
        // Redirects end here as well, for example as "HTTP 302".
        e.fehler = QStringLiteral("HTTP %1").arg(e.status);
    } else {
        e.daten = antwort->readAll();
        e.ok = true;
    }
    antwort->deleteLater();
    return e;
}

} // namespace update
