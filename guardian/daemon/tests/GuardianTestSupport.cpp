/*
 * Gives guardian tests a program folder of their own and a plain blocking client for the record
 * protocol. GuardianHome points BRENLOW_HOME at its temporary folder, so it has to exist before
 * code that looks for Brenlow.ini runs. A record built by request goes out as bytes through
 * exchange, which opens a new connection each time.
 */
#include "GuardianTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace guardian_test {

GuardianHome::GuardianHome()
    : TempDir("brenlow")
{
    // Copied into a string, because the setenv below may invalidate the pointer from getenv.
    if (const char* v = std::getenv("BRENLOW_HOME"))
        old_ = v;
    setenv("BRENLOW_HOME", str().c_str(), 1);
}

GuardianHome::~GuardianHome()
{
    if (old_)
        setenv("BRENLOW_HOME", old_->c_str(), 1);
    else
        unsetenv("BRENLOW_HOME");
}

void GuardianHome::writeSettings(const std::string& text)
{
    writeFile("Brenlow.ini", text);
}

std::string GuardianHome::fakeServerSettings() const
{
    return "[DatabaseServer]\nServiceControl=direct\n"
           "[MorvikDBServer]\nCommand="
        + fakeDbServer() + "\nPidFile=" + pidFile() + "\n";
}

guardian::TGuardianRecord request(const char* command, const QString& name)
{
    guardian::TGuardianRecord r;
    r.setText(guardian::TGuardianRecord::Command, QString::fromLatin1(command));
    if (!name.isNull())
        r.setText(guardian::TGuardianRecord::NameOrResult, name);
    return r;
}

std::optional<QByteArray> exchange(quint16 port, const QByteArray& record, std::chrono::milliseconds wait)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        return std::nullopt;
    s.write(record);
    s.waitForBytesWritten(3000);
    QByteArray reply;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (reply.size() < 2624 && std::chrono::steady_clock::now() < deadline) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(50)) {
            // A quiet 50 ms slice is no error while the connection stands; the loop goes on until
            // the deadline.
            if (s.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        reply += s.readAll();
    }
    // A partial reply is returned as it is, so callers check for 2624 bytes themselves.
    if (reply.isEmpty())
        return std::nullopt;
    return reply;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The probe closes on return, which frees the port for the caller.
    return probe.serverPort();
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, for a condition that came true during the final sleep.
    return cond();
}

} // namespace guardian_test
