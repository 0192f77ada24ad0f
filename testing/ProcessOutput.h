#pragma once
// Waiting for what a stand-in process started by a test prints (its port, a ready line). A
// loaded machine can take many seconds to start an interpreter, so the waits end on the
// content or on the end of the process, with a generous deadline, never on a short pause.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

#include <functional>

namespace testing_support {

inline constexpr int kStandInStartMs = 60000;

// reads standard output until `done` holds for all read so far, the process ends or the
// deadline passes; all read so far
inline QByteArray outputUntil(
    QProcess& p, const std::function<bool(const QByteArray&)>& done, int timeoutMs = kStandInStartMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray read;
    if (!p.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return read;
    for (;;) {
        read += p.readAllStandardOutput();
        if (done(read) || p.state() != QProcess::Running || deadline.hasExpired())
            return read;
        p.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

// the first line of standard output without its line end; empty when none came
inline QByteArray firstLine(QProcess& p, int timeoutMs = kStandInStartMs)
{
    const QByteArray read = outputUntil(
        p, [](const QByteArray& r) { return r.contains('\n'); }, timeoutMs);
    const qsizetype end = read.indexOf('\n');
    return end < 0 ? QByteArray() : read.left(end).trimmed();
}

} // namespace testing_support
