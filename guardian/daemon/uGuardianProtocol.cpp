#include "guardian/daemon/uGuardianProtocol.h"

#include "guardian/daemon/uServerFunktionen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace guardian {

namespace {

constexpr int PathLimit = 250;

QString setting(const char* key)
{
    return ReadSetting(QStringLiteral("PARVELIN"), QLatin1String(key)).left(PathLimit);
}

// The template file in its folder; an installation may have it in another letter case.
QString templateDatabase()
{
    QString folder = ReadSetting(QStringLiteral("PARVELIN"), QStringLiteral("PathDBCopy"));
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString exact = folder + QStringLiteral("Parvelin.gdb");
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& n : names)
        if (n.compare(QLatin1String("Parvelin.gdb"), Qt::CaseInsensitive) == 0)
            return folder + n;
    return {};
}

// Copies source to target; the target must not exist and is never overwritten. A partial
// copy is removed again.
bool copyNew(const QString& source, const QString& target)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    if (ok && ::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok)
        ::unlink(dst.constData());
    return ok;
}

void serveNew(const TGuardianRecord& request, TGuardianRecord& reply)
{
    const QString full = ReadSetting(QStringLiteral("PARVELIN"), QStringLiteral("PathDatabase"));
    QString path = full.left(PathLimit);
    if (!path.endsWith(u'/') && path.size() < PathLimit)
        path += u'/';
    reply.setText(TGuardianRecord::Path, path);

    bool ok = false;
    const QString name = request.text(TGuardianRecord::NameOrResult);
    // the folder must be the configured one, whole, and the name a plain new database file
    if (!full.isEmpty() && full.size() <= PathLimit && path.endsWith(u'/') && IsValidNewDatabaseName(name)) {
        const QString source = templateDatabase();
        const QString target = path + name;
        if (!source.isEmpty() && QFileInfo(path).isDir())
            ok = copyNew(source, target);
    }
    reply.setText(TGuardianRecord::NameOrResult, ok ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED"));
}

} // namespace

bool IsServerInstall()
{
    try {
        if (!SettingsFileExists())
            return false;
        return ReadSetting(QStringLiteral("PARVELIN"), QStringLiteral("InstallType")).toUpper()
            == QLatin1String("SERVER");
    } catch (...) {
        return false;
    }
}

bool IsValidNewDatabaseName(const QString& name)
{
    if (name.size() < 5 || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String(".."))
        || name.front().isSpace())
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return name.endsWith(QLatin1String(".GDB"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".FDB"), Qt::CaseInsensitive);
}

std::optional<TGuardianRecord> GuardianCommandHandler(const TGuardianRecord& request)
{
    try {
        if (request.rawText(TGuardianRecord::Command).isEmpty())
            return std::nullopt;
        TGuardianRecord reply;
        if (request.commandIs("?ECHO")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!ECHO"));
        } else if (request.commandIs("?PATHDB")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!PATHDB"));
            reply.setText(TGuardianRecord::Path, setting("PathDatabase"));
        } else if (request.commandIs("?PATHDRAW")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!PATHDRAW"));
            reply.setText(TGuardianRecord::DrawingsPath, setting("PathDrawings"));
        } else if (request.commandIs("?PATHREP")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!PATHREP"));
            reply.setText(TGuardianRecord::ReportsPath, setting("PathReports"));
        } else if (request.commandIs("?SERVICE")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!SERVICE"));
            reply.setResultFlag(IsServiceInstalledNT(QLatin1String(DBGuardService)) == 0 ? 1 : 0);
        } else if (request.commandIs("?START")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!START"));
            reply.setResultFlag(StartServiceNT(QLatin1String(DBGuardService)) == 0 ? 1 : 0);
        } else if (request.commandIs("?LIST")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!LIST"));
            ListDatabases(reply);
        } else if (request.commandIs("?NEW")) {
            reply.setText(TGuardianRecord::Command, QStringLiteral("!NEW"));
            serveNew(request, reply);
        } else {
            return std::nullopt;
        }
        return reply;
    } catch (...) {
        return std::nullopt;
    }
}

// ------------------------------------------------------------------ server

class ConnectionThread;

struct GuardianServer::Impl
{
    GuardianServerOptions options;
    std::atomic<bool> stopping { false };
    std::atomic<int> active { 0 };
    std::atomic<quint16> boundPort { 0 };
    std::mutex mutex;
    std::set<ConnectionThread*> connections;
    QThread* listener = nullptr;

    void finished(ConnectionThread* t);
};

namespace {

// Requests a connection takes in ahead of serving them, and replies its client has not taken
// yet. Past the second bound the connection reads nothing more until the client takes them.
constexpr qint64 ReadAheadBound = 64 * 1024;
constexpr qint64 UnsentRepliesBound = 64 * 1024;
// how often a waiting connection looks at the stop and close flags
constexpr int PollMs = 200;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class ConnectionThread : public QThread
{
public:
    ConnectionThread(GuardianServer::Impl* server, qintptr descriptor)
        : server_(server)
        , descriptor_(descriptor)
        , waitingSince_(nowMs())
    {
    }

    // Since when the connection waits for its next request; nothing while a request is
    // arriving or already asked to close.
    std::optional<qint64> waitingSince() const
    {
        if (closeAsked_.load() || !waiting_.load())
            return std::nullopt;
        return waitingSince_.load();
    }
    // Asks the connection to close; it does within PollMs.
    void askToClose() { closeAsked_ = true; }

protected:
    void run() override
    {
        QTcpSocket socket;
        if (!socket.setSocketDescriptor(descriptor_)) {
            ::close(static_cast<int>(descriptor_));
            return;
        }
        socket.setReadBufferSize(ReadAheadBound);
        const qint64 size = static_cast<qint64>(TGuardianRecord::Size);
        const qint64 timeout = server_->options.readTimeout.count();
        QByteArray buffer;
        // since the connection began, its last request was served, a request began to
        // arrive, or the client last took some of its replies
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        while (!server_->stopping.load() && !closeAsked_.load()) {
            if (socket.bytesToWrite() > UnsentRepliesBound) {
                // the client does not take its replies: read nothing until it does, drop it
                // when it takes nothing within the time-out
                const qint64 unsent = socket.bytesToWrite();
                socket.waitForBytesWritten(PollMs);
                if (socket.state() != QAbstractSocket::ConnectedState)
                    break;
                if (socket.bytesToWrite() < unsent)
                    sinceProgress.restart();
                else if (sinceProgress.elapsed() > timeout)
                    break;
                continue;
            }
            if (buffer.size() < size) {
                // a connection that sends nothing, or a record not complete in time: drop it
                if (sinceProgress.elapsed() > timeout)
                    break;
                if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(PollMs)) {
                    if (socket.state() != QAbstractSocket::ConnectedState)
                        break;
                    continue;
                }
                if (buffer.isEmpty()) {
                    waiting_ = false;
                    sinceProgress.restart();
                }
                buffer += socket.read(size - buffer.size());
                continue;
            }
            const auto request = TGuardianRecord::fromBytes(buffer);
            buffer.clear();
            if (auto reply = GuardianCommandHandler(request)) {
                socket.write(reply->toBytes());
                socket.flush();
            }
            sinceProgress.restart();
            waitingSince_ = nowMs();
            waiting_ = true;
        }
        socket.abort();
    }

private:
    GuardianServer::Impl* server_;
    qintptr descriptor_;
    std::atomic<bool> waiting_ { true };
    std::atomic<qint64> waitingSince_;
    std::atomic<bool> closeAsked_ { false };
};

void GuardianServer::Impl::finished(ConnectionThread* t)
{
    std::lock_guard lock(mutex);
    if (connections.erase(t)) {
        --active;
        t->deleteLater();
    }
}

namespace {

class Listener : public QTcpServer
{
public:
    explicit Listener(GuardianServer::Impl* impl)
        : impl_(impl)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping.load()) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        if (impl_->active.load() >= impl_->options.maxConnections && !closeLongestWaiting()) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        auto* t = new ConnectionThread(impl_, descriptor);
        impl_->connections.insert(t);
        ++impl_->active;
        auto* impl = impl_;
        QObject::connect(t, &QThread::finished, this, [impl, t] { impl->finished(t); });
        t->start();
    }

private:
    // At the limit a new client gets the place of the connection that has waited longest
    // for its next request, so clients that hold connections open without asking anything
    // cannot shut out the others. False when every connection is busy with a request.
    bool closeLongestWaiting()
    {
        ConnectionThread* longest = nullptr;
        qint64 longestSince = 0;
        for (ConnectionThread* t : impl_->connections) {
            const auto since = t->waitingSince();
            if (since && (!longest || *since < longestSince)) {
                longest = t;
                longestSince = *since;
            }
        }
        if (!longest)
            return false;
        longest->askToClose();
        return true;
    }

    GuardianServer::Impl* impl_;
};

class ListenerThread : public QThread
{
public:
    ListenerThread(GuardianServer::Impl* impl, std::promise<bool> started)
        : impl_(impl)
        , started_(std::move(started))
    {
    }

protected:
    void run() override
    {
        Listener server(impl_);
        server.setMaxPendingConnections(impl_->options.maxConnections);
        const QHostAddress address
            = impl_->options.anyAddress ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
        if (!server.listen(address, impl_->options.port)) {
            started_.set_value(false);
            return;
        }
        impl_->boundPort = server.serverPort();
        started_.set_value(true);
        exec();
        server.close();
        // the connection threads end on the stop flag; collect them here, where their
        // finished signals arrive
        for (;;) {
            std::set<ConnectionThread*> left;
            {
                std::lock_guard lock(impl_->mutex);
                left = impl_->connections;
                impl_->connections.clear();
                impl_->active = 0;
            }
            if (left.empty())
                break;
            for (auto* t : left) {
                t->wait();
                delete t;
            }
        }
        impl_->boundPort = 0;
    }

private:
    GuardianServer::Impl* impl_;
    std::promise<bool> started_;
};

} // namespace

GuardianServer::GuardianServer(GuardianServerOptions options)
    : d(std::make_unique<Impl>())
{
    d->options = options;
    if (d->options.maxConnections < 1)
        d->options.maxConnections = 1;
}

GuardianServer::~GuardianServer()
{
    stop();
}

bool GuardianServer::start()
{
    if (d->listener)
        return true;
    d->stopping = false;
    std::promise<bool> started;
    auto result = started.get_future();
    auto* t = new ListenerThread(d.get(), std::move(started));
    t->start();
    if (!result.get()) {
        t->wait();
        delete t;
        return false;
    }
    d->listener = t;
    return true;
}

void GuardianServer::stop()
{
    if (!d->listener)
        return;
    d->stopping = true;
    d->listener->quit();
    d->listener->wait();
    delete d->listener;
    d->listener = nullptr;
    // the listener's last writes (the emptied list of connections) come over through the
    // lock they were made under: Qt's wait for a thread is no hand-over that the thread
    // checker sees, Qt being built without it
    const std::lock_guard lock(d->mutex);
}

bool GuardianServer::listening() const
{
    return d->listener != nullptr;
}

quint16 GuardianServer::port() const
{
    return d->boundPort.load();
}

int GuardianServer::activeConnections() const
{
    return d->active.load();
}

// ------------------------------------------------------------------ the service's server

namespace {
std::mutex g_serverMutex;
std::unique_ptr<GuardianServer> g_server;

int settingInt(const char* key, int def, int min, int max)
{
    bool ok = false;
    int v = ReadSetting(QStringLiteral("DatabaseServer"), QLatin1String(key)).toInt(&ok);
    return ok && v >= min && v <= max ? v : def;
}
} // namespace

bool StartGuardianServer()
{
    try {
        std::lock_guard lock(g_serverMutex);
        if (!IsServerInstall())
            return true;
        GuardianServerOptions o;
        o.port = static_cast<quint16>(settingInt("GuardianPort", kStandardPort, 0, 65535));
        o.maxConnections = settingInt("MaxConnections", 32, 1, 10000);
        o.readTimeout = std::chrono::seconds(settingInt("ReadTimeout", 30, 1, 86400));
        auto server = std::make_unique<GuardianServer>(o);
        if (!server->start())
            return false;
        g_server = std::move(server);
        return true;
    } catch (...) {
        return false;
    }
}

void StopGuardianServer()
{
    try {
        std::lock_guard lock(g_serverMutex);
        if (g_server)
            g_server->stop();
        g_server.reset();
    } catch (...) {
        // the service is ending; its listening socket closes with the process
    }
}

quint16 GuardianServerPort()
{
    std::lock_guard lock(g_serverMutex);
    return g_server ? g_server->port() : 0;
}

} // namespace guardian
