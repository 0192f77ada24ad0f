#include "platform/net/HttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace net {

HttpAntwort httpGet(const QUrl& url, std::chrono::milliseconds timeout)
{
    HttpAntwort a;
    const QString schema = url.scheme().toLower();
    if (!url.isValid() || (schema != QLatin1String("http") && schema != QLatin1String("https"))) {
        a.error = QStringLiteral("Keine HTTP-Adresse: %1").arg(url.toString());
        return a;
    }
    QNetworkAccessManager manager;
    QNetworkRequest anfrage(url);
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    anfrage.setTransferTimeout(int(timeout.count()));
    QNetworkReply* antwort = manager.get(anfrage);

    // the transfer time-out restarts with every received byte; this one bounds the whole reply
    QEventLoop schleife;
    QTimer frist;
    frist.setSingleShot(true);
    bool abgelaufen = false;
    QObject::connect(&frist, &QTimer::timeout, &schleife, [&] {
        abgelaufen = true;
        antwort->abort();
    });
    QObject::connect(antwort, &QNetworkReply::finished, &schleife, &QEventLoop::quit);
    frist.start(timeout);
    if (!antwort->isFinished())
        schleife.exec(QEventLoop::ExcludeUserInputEvents);

    a.status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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

} // namespace net
