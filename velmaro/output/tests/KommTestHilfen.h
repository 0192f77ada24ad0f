#pragma once
// Helpers of the communication tests: environment variables set for one scope and stand-in
// programs that write down their arguments.
#include "testing/TempDir.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace komm_test {

// sets an environment variable while the instance lives
class Umgebung
{
public:
    Umgebung(const char* name, const QByteArray& wert)
        : name_(name)
        , alt_(qgetenv(name))
        , hatte_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, wert);
    }
    ~Umgebung()
    {
        if (hatte_)
            qputenv(name_, alt_);
        else
            qunsetenv(name_);
    }
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;

private:
    const char* name_;
    QByteArray alt_;
    bool hatte_;
};

// a stand-in program in `dir` that appends its arguments to `protokoll`, one a line, and
// ends with `status`; its path
inline QString mitschreiber(
    const testing_support::TempDir& dir, const std::string& name, const QString& protokoll, int status = 0)
{
    const auto p = dir.writeFile(name,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + protokoll.toStdString() + "'; done\nexit "
            + std::to_string(status) + "\n");
    QFile::setPermissions(QString::fromStdString(p.string()), QFile::ReadOwner | QFile::ExeOwner);
    return QString::fromStdString(p.string());
}

inline QString lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace komm_test
