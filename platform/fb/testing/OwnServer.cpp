#include "platform/fb/testing/OwnServer.h"

#include "platform/fb/ServerFacts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

const char* const kInstalled = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kSecurityDatabase = "/var/lib/firebird/3.0/system/security3.fdb";
const char* const kServer = "/usr/sbin/firebird";
// how long a server may take to open its port or to end (a machine under the load of a full
// test run starts it slowly)
constexpr qint64 kWaitMs = 120000;
// how long a server may take to end its attachments when asked to end
constexpr int kEndMs = 10000;

sockaddr_in socketAddress(const QString& address)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(fb::kServerPort);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    return a;
}

// whether nothing listens on (or holds) the port on that address: a bind succeeds
bool addressFree(const QString& address)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    const sockaddr_in a = socketAddress(address);
    const bool free = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return free;
}

// a loopback address of this process on which the server port is free; tests of several
// processes (and of several worktrees) run at once, so the address follows the process id
QString freeAddress()
{
    const auto pid = static_cast<unsigned>(::getpid());
    for (unsigned i = 0; i < 4096; ++i) {
        const unsigned n = (pid + i * 7919u) % (200u * 250u);
        const QString a
            = QStringLiteral("127.%1.%2.%3").arg(51 + n / 62500u).arg(1 + (n / 250u) % 250u).arg(2 + n % 250u);
        if (addressFree(a))
            return a;
    }
    return QString();
}

} // namespace

OwnServer::OwnServer()
    : folder_("fbown")
    , address_(freeAddress())
{
    // the server writes its database files here
    ::chmod(folder_.str().c_str(), 0777);
}

OwnServer::~OwnServer()
{
    if (running())
        stop();
}

bool OwnServer::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

QString OwnServer::server() const
{
    return fb::WithServerPort(address_);
}

bool OwnServer::portAnswers() const
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    const sockaddr_in a = socketAddress(address_);
    const bool answers = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return answers;
}

QString OwnServer::log() const
{
    QFile f(QString::fromStdString((folder_ / "server.log").string()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// the root folder: the installed files, the settings with the address and the port, the
// databases file naming the copy of the security database
bool OwnServer::setUp()
{
    if (setUp_)
        return true;
    if (address_.isEmpty()) {
        output_ = QStringLiteral("no free loopback address for port %1").arg(fb::kServerPort);
        return false;
    }
    const fs::path root = folder_ / "root";
    const fs::path security = folder_ / "security3.fdb";
    std::error_code ec;
    fs::create_directories(root, ec);
    fs::create_directories(folder_ / "lock", ec);
    for (const auto& entry : fs::directory_iterator(kInstalled, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "firebird.conf" || name == "databases.conf")
            continue;
        // the character sets: over a link the engine does not load them
        if (name == "intl")
            fs::copy(entry.path(), root / name, fs::copy_options::recursive, ec);
        else
            fs::create_symlink(entry.path(), root / name, ec);
        if (ec) {
            output_ = QStringLiteral("root folder: %1: %2")
                          .arg(QString::fromStdString(name), QString::fromStdString(ec.message()));
            return false;
        }
    }
    if (!fs::copy_file(kSecurityDatabase, security, ec)) {
        output_ = QStringLiteral("security database: %1").arg(QString::fromStdString(ec.message()));
        return false;
    }
    QFile installed(QString::fromLatin1(kInstalled) + QStringLiteral("/firebird.conf"));
    if (!installed.open(QIODevice::ReadOnly)) {
        output_ = QStringLiteral("cannot read %1").arg(installed.fileName());
        return false;
    }
    QString conf = QString::fromUtf8(installed.readAll());
    conf.remove(QRegularExpression(
        QStringLiteral("^[ \\t]*(RemoteBindAddress|RemoteServicePort|RemoteServiceName|SecurityDatabase)[ \\t]*=.*$"),
        QRegularExpression::MultilineOption));
    // the security database is named by its path: by default the server opens the installed
    // one, which another server running holds open ("Database already opened with engine
    // instance, incompatible with current"), and its login fails
    conf += QStringLiteral("\n# a test's own server: its loopback address, the program's port, its own accounts\n"
                           "RemoteBindAddress = %1\nRemoteServicePort = %2\nSecurityDatabase = %3\n")
                .arg(address_)
                .arg(fb::kServerPort)
                .arg(QString::fromStdString(security.string()));
    const QString databases = QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n")
                                  .arg(QString::fromStdString(security.string()));
    for (const auto& [name, text] :
        { std::pair { "firebird.conf", conf }, std::pair { "databases.conf", databases } }) {
        QFile f(QString::fromStdString((root / name).string()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
            output_ = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
    }
    setUp_ = true;
    return true;
}

bool OwnServer::start()
{
    if (running())
        return true;
    if (!setUp())
        return false;
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), QString::fromStdString((folder_ / "root").string()));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), QString::fromStdString((folder_ / "lock").string()));
    env.insert(QStringLiteral("FIREBIRD_TMP"), QString::fromStdString(folder_.str()));
    process_->setProcessEnvironment(env);
    process_->setStandardOutputFile(QString::fromStdString((folder_ / "server.log").string()), QIODevice::Append);
    process_->setStandardErrorFile(QString::fromStdString((folder_ / "server.log").string()), QIODevice::Append);
    process_->start(QString::fromLatin1(kServer), {});
    if (!process_->waitForStarted(kWaitMs)) {
        output_ = QStringLiteral("%1 did not start: %2").arg(QString::fromLatin1(kServer), process_->errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!portAnswers()) {
        if (process_->state() == QProcess::NotRunning) {
            output_ = QStringLiteral("the server ended before it listened on %1:\n%2").arg(server(), log());
            return false;
        }
        if (clock.elapsed() > kWaitMs) {
            output_ = QStringLiteral("the server did not listen on %1:\n%2").arg(server(), log());
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    output_ = QStringLiteral("listening on %1").arg(server());
    return true;
}

bool OwnServer::stop()
{
    if (!running())
        return true;
    // the server ends its attachments and itself; with a client that does not answer it may
    // hang in that, and then it ends at once, as a server machine that goes away does
    process_->terminate();
    if (!process_->waitForFinished(kEndMs)) {
        process_->kill();
        process_->waitForFinished(kWaitMs);
    }
    if (running()) {
        output_ = QStringLiteral("the server on %1 did not end").arg(server());
        return false;
    }
    output_ = QStringLiteral("stopped %1").arg(server());
    return true;
}

} // namespace testing_support
