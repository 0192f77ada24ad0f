#pragma once
#include "guardian/protocol/uGuardianRecord.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace guardian_test {

// the stand-in database server and the guardian program, as the tests' registration names them
inline std::string fakeDbServer()
{
    return testing_support::PathFromEnv("GUARDIAN_FAKE_DBSERVER");
}
inline QString brenlowExe()
{
    return QString::fromStdString(testing_support::PathFromEnv("BRENLOW_EXE"));
}

// A guardian program folder: BRENLOW_HOME points at it while the instance lives.
class GuardianHome : public testing_support::TempDir
{
public:
    GuardianHome();
    ~GuardianHome();
    // writes Brenlow.ini
    void writeSettings(const std::string& text);
    // settings for the fake database server under direct supervision, plus extra lines
    std::string fakeServerSettings() const;
    std::string pidFile() const { return (path() / "MorvikDBServer.pid").string(); }

private:
    std::optional<std::string> old_;
};

guardian::TGuardianRecord request(const char* command, const QString& name = {});
// Sends one record and waits up to `wait` for the 2624-byte reply; nothing when none came.
std::optional<QByteArray> exchange(
    quint16 port, const QByteArray& record, std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

quint16 freePort();
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit);

} // namespace guardian_test
