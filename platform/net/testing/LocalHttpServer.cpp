/*
 * Serves prepared replies over a loopback TCP socket. The bytes of a connection collect in its
 * buffer until the request head is complete; then the target is recorded, its path is looked up
 * among the silent paths and in the reply table, and the answer is written before the connection
 * closes. A reply must be entered before its request arrives, or the client gets a 404.
 */
#include "platform/net/testing/LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace net::test {

LocalHttpServer::LocalHttpServer()
    : server_(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { lesen(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                // The buffer is keyed by the socket's address, which a later socket may get again,
                // so it must go with the socket.
                puffer_.remove(s);
                s->deleteLater();
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

quint16 LocalHttpServer::port() const
{
    return server_->serverPort();
}

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::antwort(const QString& path, const QByteArray& body, int status, const QByteArray& contentType)
{
    antworten_.insert(path, { body, status, contentType });
}

void LocalHttpServer::stumm(const QString& path)
{
    stumm_.insert(path);
}

void LocalHttpServer::lesen(QTcpSocket* s)
{
    QByteArray& b = puffer_[s];
    b += s->readAll();
    const qsizetype ende = b.indexOf("\r\n\r\n");
    // A head split over several packets stays in the buffer until the next readyRead.
    if (ende < 0)
        return;
    const QList<QByteArray> zeile = b.left(b.indexOf("\r\n")).split(' ');
    b.clear();
    const QString ziel = zeile.size() > 1 ? QString::fromLatin1(zeile[1]) : QString();
    anfragen_ << ziel;
    const QString pfad = QUrl(ziel).path();
    // The request is already recorded, and the connection stays open until the client gives up.
    if (stumm_.contains(pfad))
        return;
    const auto it = antworten_.constFind(pfad);
    const Eintrag e = it != antworten_.constEnd() ? *it : Eintrag { "nicht gefunden", 404, "text/plain" };
    QByteArray antwort = "HTTP/1.1 " + QByteArray::number(e.status) + " X\r\nContent-Type: " + e.contentType
        + "\r\nContent-Length: " + QByteArray::number(e.body.size()) + "\r\nConnection: close\r\n\r\n" + e.body;
    s->write(antwort);
    s->flush();
    s->disconnectFromHost();
}

} // namespace net::test
