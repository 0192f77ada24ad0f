/*
 * Uses flock on two files to keep one normal instance running and to mark exclusive operations,
 * and a local socket to wake the running instance. ActivateRunningInstance either takes the
 * instance lock and starts listening, or sends a short request to the holder. There the request
 * passes through OnConnection to BringToFront. The locks belong to open descriptors, so they end
 * with the process even after a crash, and the lock files themselves are left in place.
 */
#include "gui/src/app/foundation/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gui {

namespace {

constexpr int kConnectMs = 1000;
constexpr const char kActivate[] = "activate\n";

int OpenLockFile(const QString& path)
{
    // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
    // after this process ends. O_NOFOLLOW makes the call fail when the file name is a symbolic
    // link.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

CSingleInstance::CSingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , folder_(std::move(runtimeFolder))
{
}

CSingleInstance::~CSingleInstance()
{
    // The server closes while the instance lock is still held, so a successor cannot start
    // listening on the same name before this one has let go.
    if (server_)
        server_->close();
    if (exclusiveFd_ >= 0)
        ::close(exclusiveFd_);
    if (instanceFd_ >= 0)
        ::close(instanceFd_);
}

QString CSingleInstance::RuntimeFolder()
{
    const QString fromEnv = qEnvironmentVariable("HALVARD_RUNTIME_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (::geteuid() == 0)
        return QStringLiteral("/run/halvard");
    // another user gets as far as the administrator check, in a folder of its own
    const QString userRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return userRuntime.isEmpty() ? QStringLiteral("/tmp/halvard-%1").arg(::geteuid()) : userRuntime + "/halvard";
}

QString CSingleInstance::ServerName() const
{
    return QDir(folder_).filePath(QStringLiteral("halvard-%1").arg(::geteuid()));
}

bool CSingleInstance::OpenExclusiveLock()
{
    if (exclusiveFd_ >= 0)
        return true;
    if (!QDir().mkpath(folder_))
        return false;
    exclusiveFd_ = OpenLockFile(QDir(folder_).filePath(QStringLiteral("exclusive.lock")));
    return exclusiveFd_ >= 0;
}

int CSingleInstance::TestExclusiveLock() const
{
    if (exclusiveHeld_)
        return 0;
    // a second open file: flock then conflicts with holders in this process too
    const int fd = OpenLockFile(QDir(folder_).filePath(QStringLiteral("exclusive.lock")));
    // A file that cannot be opened counts as taken. The folder is not created here, so a missing
    // one gives 0 too.
    if (fd < 0)
        return 0;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? 1 : 0;
}

bool CSingleInstance::LockExclusive(bool take)
{
    // Taking and releasing both need the descriptor, so either answers false when the file cannot
    // be opened.
    if (exclusiveFd_ < 0 && !OpenExclusiveLock())
        return false;
    if (!take) {
        ::flock(exclusiveFd_, LOCK_UN);
        exclusiveHeld_ = false;
        return true;
    }
    if (exclusiveHeld_)
        return true;
    exclusiveHeld_ = ::flock(exclusiveFd_, LOCK_EX | LOCK_NB) == 0;
    return exclusiveHeld_;
}

int CSingleInstance::ActivateRunningInstance()
{
    if (instanceFd_ >= 0)
        return 1;
    QDir().mkpath(folder_);
    const int fd = OpenLockFile(QDir(folder_).filePath(QStringLiteral("instance.lock")));
    if (fd < 0)
        return 1; // no instance record: counted as the first instance
    // Holding this lock proves that no other instance is alive, which is what allows the old
    // socket to be removed below. The descriptor stays open because closing it would release the
    // lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        instanceFd_ = fd;
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(ServerName()); // left by an instance that died
        // A failed listen still answers 1: this is the first instance, but later starts cannot
        // reach it.
        if (server_->listen(ServerName()))
            connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
        return 1;
    }
    ::close(fd);
    // another instance runs: ask it to come to the front; while it is still starting
    // nobody listens and nothing is activated
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    // Connecting and writing may each wait up to 1000 ms, so a start beside a hung instance ends
    // after about two seconds at most.
    if (socket.waitForConnected(kConnectMs)) {
        socket.write(kActivate, sizeof kActivate - 1);
        socket.waitForBytesWritten(kConnectMs);
        socket.disconnectFromServer();
    }
    return 0;
}

void CSingleInstance::OnConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained. Each socket
    // deletes itself once its peer disconnects.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            if (request.contains("activate"))
                BringToFront();
        });
    }
}

void CSingleInstance::BringToFront()
{
    // Counted before the signal, so a handler of activated() reads the new number. Both happen
    // even when no window is set or it has been destroyed.
    ++activations_;
    if (QWidget* w = mainWindow_.data()) {
        if (w->isMinimized())
            w->showNormal();
        // the last active pop-up of the window: an open modal dialog, else the window
        QWidget* popup = QApplication::activeModalWidget();
        QWidget* target = popup ? popup : w;
        target->raise();
        target->activateWindow();
    }
    emit activated();
}

} // namespace gui
