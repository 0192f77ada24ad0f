#include "platform/fb/testing/OwnServer.h"

#include "platform/fb/ServerFacts.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace testing_support {

OwnServer::OwnServer(const QString& address)
    : address_(address)
    , folder_("fbown")
{
    // the server process writes its database files here
    ::chmod(folder_.str().c_str(), 0777);
}

OwnServer::~OwnServer()
{
    if (running_)
        stop();
}

bool OwnServer::run(const char* command)
{
    const QString quelle = qEnvironmentVariable("VELMARO_SOURCE_DIR");
    if (quelle.isEmpty()) {
        output_ = QStringLiteral("VELMARO_SOURCE_DIR is not set");
        return false;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMARO_FB_ADDRESS"), address_);
    env.insert(QStringLiteral("VELMARO_FB_PORT"), QString::number(fb::kServerPort));
    env.insert(QStringLiteral("VELMARO_FB_PIDFILE"), QString::fromStdString((folder_ / "server.pid").string()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), { quelle + QStringLiteral("/scripts/fb-server.sh"), QString::fromLatin1(command) });
    const bool fertig = p.waitForFinished(60000);
    output_ = QString::fromUtf8(p.readAll());
    return fertig && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool OwnServer::start()
{
    running_ = run("start");
    return running_;
}

bool OwnServer::stop()
{
    const bool ok = run("stop");
    running_ = running_ && !ok;
    return ok;
}

QString OwnServer::server() const
{
    return fb::WithServerPort(address_);
}

} // namespace testing_support
