#pragma once
// Helpers of the communication tests: environment variables set for one scope and stand-in
// programs that write down their arguments.
#include "testing/StandIn.h"
#include "testing/TempDir.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace komm_test {

using Umgebung = testing_support::ScopedEnv;

// a stand-in program in `dir` that appends its arguments to `protokoll`, one a line, and
// ends with `status`; its path
inline QString mitschreiber(
    const testing_support::TempDir& dir, const std::string& name, const QString& protokoll, int status = 0)
{
    return QString::fromStdString(testing_support::argumentRecorder(dir, name, protokoll.toStdString(), status));
}

inline QString lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace komm_test
