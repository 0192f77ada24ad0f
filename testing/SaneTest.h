#pragma once
// SANE in tests: the `test` backend (libsane1) kept loaded, a configuration folder of the
// test, and the page size the `scanimage` tool (sane-utils) reports for the test device.
#include "testing/TempDir.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string>

namespace testing_support {

// SANE unloads its backends at sane_exit. The test backend keeps a buffer it never frees, and
// once the backend is gone the leak checker can no longer name the library it came from
// (cmake/lsan.supp lists it). Loading it first with RTLD_NODELETE keeps it mapped.
inline void* KeepSaneTestBackendLoaded()
{
    for (const char* arch : { "x86_64-linux-gnu", "aarch64-linux-gnu", "i386-linux-gnu" }) {
        const std::string path = std::string("/usr/lib/") + arch + "/sane/libsane-test.so.1";
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE))
            return h;
    }
    return nullptr;
}
[[maybe_unused]] inline void* const kSaneTestBackend = KeepSaneTestBackendLoaded();

// SANE reads its configuration from a folder of the test: a dll.conf with the given backends.
// SANE keeps the first configuration it read for the whole process.
class SaneConfig
{
public:
    explicit SaneConfig(const std::string& backends)
    {
        dir_.writeFile("dll.conf", backends);
        if (const char* old = std::getenv("SANE_CONFIG_DIR"))
            old_ = old;
        setenv("SANE_CONFIG_DIR", dir_.str().c_str(), 1);
    }
    ~SaneConfig()
    {
        if (old_)
            setenv("SANE_CONFIG_DIR", old_->c_str(), 1);
        else
            unsetenv("SANE_CONFIG_DIR");
    }
    SaneConfig(const SaneConfig&) = delete;
    SaneConfig& operator=(const SaneConfig&) = delete;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_ { "sane" };
    std::optional<std::string> old_;
};

// The width and height scanimage reports for the test device (from its PNM header); invalid
// when scanimage is missing or fails, and `error` then says why. scanimage reads a
// configuration folder of its own that names only the test backend, whatever the caller's
// environment holds: the machine's configuration lists network backends (net, escl, airscan)
// that look for scanners on the LAN. The scan is the test device's small default page at low
// resolution and takes milliseconds, so one that does not finish within the limit is a hang.
inline QSize scanimageSize(const QString& mode, int depth, int resolution, QString* error = nullptr)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QSize();
    };
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    if (tool.isEmpty())
        return fail(QStringLiteral("scanimage (sane-utils) is not installed"));
    const TempDir config("scanimage");
    config.writeFile("dll.conf", "test\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), QString::fromStdString(config.str()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool,
        { "-d", "test", "--mode", mode, "--depth", QString::number(depth), "--resolution", QString::number(resolution),
            "--format=pnm" });
    constexpr int kTimeoutMs = 20000;
    if (!p.waitForStarted(kTimeoutMs))
        return fail(QStringLiteral("scanimage did not start: ") + p.errorString());
    if (!p.waitForFinished(kTimeoutMs)) {
        p.kill();
        p.waitForFinished(kTimeoutMs);
        return fail(QStringLiteral("scanimage did not finish within %1 s: %2")
                        .arg(kTimeoutMs / 1000)
                        .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(QStringLiteral("scanimage failed (exit code %1): %2")
                        .arg(p.exitCode())
                        .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    // "P4" or "P5" or "P6", comment lines, then "width height"
    QList<QByteArray> header;
    for (const QByteArray& line : p.readAllStandardOutput().left(256).split('\n'))
        if (!line.startsWith('#'))
            header << line;
    if (header.size() < 2)
        return fail(QStringLiteral("scanimage wrote no PNM header"));
    const QList<QByteArray> wh = header[1].split(' ');
    if (wh.size() != 2)
        return fail(QStringLiteral("scanimage wrote an unexpected PNM header: ") + QString::fromLatin1(header[1]));
    return QSize(wh[0].toInt(), wh[1].toInt());
}

} // namespace testing_support
