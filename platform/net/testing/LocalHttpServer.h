#pragma once
// A small HTTP server on 127.0.0.1 for tests: answers GET requests by path from a table,
// remembers every request line and can leave a path unanswered (time-outs). It runs on the
// test's thread and serves while that thread's event queue runs (e.g. inside net::httpGet).
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace net::test {

class LocalHttpServer : public QObject
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" + path
    QString url(const QString& path) const;

    // the reply to GET path (the path without its query)
    void antwort(const QString& path, const QByteArray& body, int status = 200,
        const QByteArray& contentType = "text/xml; charset=utf-8");
    // requests of this path get no reply
    void stumm(const QString& path);

    // the targets of the requests received, with their query ("/zaehler?campaign=x")
    const QStringList& anfragen() const { return anfragen_; }

private:
    void lesen(QTcpSocket* s);

    struct Eintrag
    {
        QByteArray body;
        int status;
        QByteArray contentType;
    };
    QTcpServer* server_;
    QHash<QString, Eintrag> antworten_;
    QSet<QString> stumm_;
    QHash<QTcpSocket*, QByteArray> puffer_;
    QStringList anfragen_;
};

} // namespace net::test
